// The zip reader on any bytes: it fails with a message or gives every wanted
// member within the size limit.
#include "app/zip_reader.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kel::app;
    std::string_view archive(reinterpret_cast<const char*>(data), size);
    static const std::vector<std::string> wanted = {"Pellix/pellix", "Pellix/README.txt", "a"};
    std::vector<ZipEntry> out;
    std::string error;
    if (zip_extract(archive, wanted, out, error)) {
        if (out.size() != wanted.size()) std::abort();
        for (size_t i = 0; i < out.size(); ++i)
            if (out[i].name != wanted[i] || out[i].data.size() > zip_max_member_size) std::abort();
    } else if (error.empty()) {
        std::abort();
    }
    return 0;
}

// The JSON reader on any bytes, and the release digest lookup built on it.
#include "app/json.h"
#include "app/update_release.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kel::app;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    std::optional<JsonValue> value = parse_json(text);
    if (value && value->kind != JsonKind::Object) std::abort();
    std::optional<std::string> digest = release_asset_digest(text, "Pellix-1.0.0-linux-x64.zip");
    if (digest && digest->size() != 64) std::abort();
    return 0;
}

/*
 * Opens, flushes and closes row-written text files so that write errors surface, and reads console
 * words without requiring a mapped address.
 */
#include "app/run_files.h"

#include "app/file_io.h"
#include "vtr/machine.h"

namespace kel::app {

TextFile open_text_file(const std::string& path) {
    std::string error;
    if (!check_output_path(path, error)) return nullptr;
    return TextFile(std::fopen(path.c_str(), "w"));
}

bool flush_text_file(std::FILE* file) {
    return std::fflush(file) == 0 && !std::ferror(file);
}

bool close_text_file(TextFile& file) {
    if (!file) return true;
    // The error flag must be read before fclose, which frees the stream.
    const bool written = !std::ferror(file.get());
    return std::fclose(file.release()) == 0 && written;
}

uint32_t peek32(vtr::Machine& machine, uint32_t address) {
    // Directly reachable memory is assembled high byte first; other mapped addresses go through
    // read32.
    if (const uint8_t* p = machine.pagePointer(address, 4))
        return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
    if (machine.hostPointer(address, 4) || machine.deviceAt(address))
        return machine.read32(address);
    return 0;
}

} // namespace kel::app

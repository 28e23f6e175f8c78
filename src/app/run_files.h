// Small helpers shared by the run command and its experiments: the text files
// they write row by row, and reads of console memory at addresses taken from
// the game's own pointers.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace kel::vtr {
class Machine;
}

namespace kel::app {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
// A file written row by row; closed when released.
using TextFile = std::unique_ptr<std::FILE, FileCloser>;

// Creates or truncates the file for writing; null when it cannot be opened or
// is a guarded file (check_output_path).
TextFile open_text_file(const std::string& path);

// Flushes what was written to the file; false when any write to it so far
// failed (errno holds why).
bool flush_text_file(std::FILE* file);

// Closes the file; false when any write to it failed or the close did. An
// empty handle closes without fault.
bool close_text_file(TextFile& file);

// The 32-bit word at a console address that may lie anywhere: RAM and device
// registers are read, an address the machine does not map reads as 0 (a
// pointer taken from memory or a mistyped watch must not end the run).
uint32_t peek32(vtr::Machine& machine, uint32_t address);

// The same as a signed value.
inline int32_t peek_s32(vtr::Machine& machine, uint32_t address) {
    return static_cast<int32_t>(peek32(machine, address));
}

// The same for a typed console name, which must be a 32-bit one.
template <class A>
requires requires(A x) {
    A::bytes + x.addr;
}
uint32_t peek32(vtr::Machine& machine, A name) {
    static_assert(A::bytes == 4, "32-bit read of a name of another width");
    return peek32(machine, name.addr);
}
template <class A>
requires requires(A x) {
    A::bytes + x.addr;
}
int32_t peek_s32(vtr::Machine& machine, A name) {
    return static_cast<int32_t>(peek32(machine, name));
}

} // namespace kel::app

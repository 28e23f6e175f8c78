// The routine registry: the game's 1078 routines that the port map knows, with
// the entry callback that stands in the map for each of them.
#pragma once

#include "port/thunks.h"

#include <cstdint>
#include <span>

namespace kel::vtr {

class Machine;

enum class RoutineKind : uint8_t {
    Thunk,    // forwards R4..R7 to the routine's body
    Inline,   // holds the routine's logic itself
    Unported, // never carried over: reaching it ends the run
    NoOp,     // does nothing and returns 0
};

struct RoutineInfo {
    uint32_t address; // SH-2 address
    RoutineKind kind;
    uint32_t module;        // lowest address of the routine's module (src/port/mod_<module>.cpp)
    bool returnsResult;     // thunk only: R0 is the body's result
    uint32_t entry;         // address whose callback serves this routine
    bool pending;           // thunk or inline whose body is not carried over yet
    EntryCallback callback; // what the port map calls
    const char* name;       // "f_" and eight lower-case hex digits
};

// Every registered routine in ascending address order.
std::span<const RoutineInfo> routine_table();

// Thunks and inline routines whose bodies are not carried over yet.
uint32_t pending_body_count();

// Registers the 1078 routines in ascending address order, replacing any entry
// already at their addresses.
void register_ports(Machine& machine);

// The one callback of every no-op routine.
uint32_t noop_entry(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7);

} // namespace kel::vtr

/*
 * Expands one routine list twice: first into declarations of the built callbacks, then into the
 * constant table of routine records. Each row's state word, BUILT or PENDING, is pasted into
 * helper macro names and so picks both the declaration and the callback. The lookup functions and
 * the registration loop all read that one table, so a routine's address, name and callback cannot
 * drift apart.
 */
#include "port/registry.h"

#include "vtr/machine.h"

#include <array>

namespace kel::vtr {

// The callbacks of the built bodies, provided by the module files.
#define PORT_DECLARE_BUILT(e) uint32_t entry_##e(uint32_t, uint32_t, uint32_t, uint32_t);
// A pending row declares nothing, because its table record points at unported_entry and never
// names an entry_ function.
#define PORT_DECLARE_PENDING(e)
#define PORT_THUNK(a, m, r, e, s) PORT_DECLARE_##s(e)
#define PORT_INLINE(a, m, e, s) PORT_DECLARE_##s(e)
#define PORT_UNPORTED(a, m)
#define PORT_NOOP(a, m)
#include "port/registry_list.inc"
#undef PORT_THUNK
#undef PORT_INLINE
#undef PORT_UNPORTED
#undef PORT_NOOP

namespace {

// An unported routine, or one whose body is not carried over yet: the run ends
// naming the routine.
template <uint32_t Address> uint32_t unported_entry(uint32_t, uint32_t, uint32_t, uint32_t) {
    raise_unported(Address);
}

#define PORT_CALLBACK_BUILT(a, e) &entry_##e
// Uses the routine's own address a, not e, so the run ends naming the routine that was called even
// when another address serves it.
#define PORT_CALLBACK_PENDING(a, e) &unported_entry<0x##a>
#define PORT_IS_PENDING_BUILT false
#define PORT_IS_PENDING_PENDING true
// The list gives addresses as bare hex digits: a = 06035844 becomes the address 0x06035844 and the
// name "f_06035844". The name copies the digits as spelled, so their case and leading zeros
// matter.
#define PORT_THUNK(a, m, r, e, s)                                                                  \
    RoutineInfo{0x##a,                                                                             \
                RoutineKind::Thunk,                                                                \
                0x##m,                                                                             \
                r != 0,                                                                            \
                0x##e,                                                                             \
                PORT_IS_PENDING_##s,                                                               \
                PORT_CALLBACK_##s(a, e),                                                           \
                "f_" #a},
#define PORT_INLINE(a, m, e, s)                                                                    \
    RoutineInfo{0x##a,                                                                             \
                RoutineKind::Inline,                                                               \
                0x##m,                                                                             \
                false,                                                                             \
                0x##e,                                                                             \
                PORT_IS_PENDING_##s,                                                               \
                PORT_CALLBACK_##s(a, e),                                                           \
                "f_" #a},
// Pending stays false here, which keeps these rows out of pending_body_count although they share
// the callback template with pending ones.
#define PORT_UNPORTED(a, m)                                                                        \
    RoutineInfo{0x##a, RoutineKind::Unported,  0x##m,  false, 0x##a,                               \
                false, &unported_entry<0x##a>, "f_" #a},
#define PORT_NOOP(a, m)                                                                            \
    RoutineInfo{0x##a, RoutineKind::NoOp, 0x##m, false, 0x##a, false, &noop_entry, "f_" #a},

// Rows keep the list's order and nothing here sorts them, so the ascending order promised in the
// header must come from the list.
constexpr RoutineInfo routines[] = {
#include "port/registry_list.inc"
};

#undef PORT_THUNK
#undef PORT_INLINE
#undef PORT_UNPORTED
#undef PORT_NOOP

} // namespace

uint32_t noop_entry(uint32_t, uint32_t, uint32_t, uint32_t) {
    return 0;
}

std::span<const RoutineInfo> routine_table() {
    // The array has static storage, so the span stays valid for the whole run.
    return routines;
}

uint32_t pending_body_count() {
    uint32_t n = 0;
    // Counts rows, not distinct bodies: two pending rows with the same entry add 2.
    for (const RoutineInfo& r : routines) n += r.pending ? 1 : 0;
    return n;
}

void register_ports(Machine& machine) {
    for (const RoutineInfo& r : routines) machine.registerRoutine(r.address, r.callback, r.name);
}

} // namespace kel::vtr

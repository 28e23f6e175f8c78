// Entry callbacks: how the four SH-2 argument registers reach a body and how
// its result comes back as R0. A module file provides, beside a body f_X,
//     uint32_t entry_X(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7)
// usually as one line over forward<f_X> or forward_result<f_X>.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <tuple>
#include <type_traits>
#include <utility>

namespace kel::vtr {

// The shape of every entry callback: R4..R7 in, R0 out.
using EntryCallback = uint32_t (*)(uint32_t, uint32_t, uint32_t, uint32_t);

namespace thunk_detail {

// A parameter narrower than 32 bits takes the low bits of its register.
template <typename P> P take_register(uint32_t r) {
    using T = std::remove_cvref_t<P>;
    if constexpr (std::is_same_v<T, bool>) {
        return (r & 0xFF) != 0;
    } else if constexpr (std::is_enum_v<T>) {
        return static_cast<T>(static_cast<std::underlying_type_t<T>>(r));
    } else {
        static_assert(std::is_integral_v<T>, "a body reached through its entry takes integers");
        return static_cast<T>(r);
    }
}

constexpr uint32_t register_at(const uint32_t (&regs)[4], std::size_t i) {
    return i < 4 ? regs[i] : 0;
}

} // namespace thunk_detail

// R0 from a body's result: integers zero-extended from their own width, a
// one-word record passes its word.
template <typename R> uint32_t result_to_r0(R value) {
    using T = std::remove_cvref_t<R>;
    if constexpr (std::is_same_v<T, bool>) {
        return value ? 1u : 0u;
    } else if constexpr (std::is_enum_v<T>) {
        using U = std::make_unsigned_t<std::underlying_type_t<T>>;
        return static_cast<uint32_t>(static_cast<U>(value));
    } else if constexpr (std::is_integral_v<T>) {
        return static_cast<uint32_t>(static_cast<std::make_unsigned_t<T>>(value));
    } else {
        static_assert(sizeof(T) == 4 && std::is_trivially_copyable_v<T>,
                      "a body's result is an integer or a one-word record");
        return std::bit_cast<uint32_t>(value);
    }
}

// Calls body with the bound values first, then R4, R5, R6, R7 for its further
// parameters in order; parameters past the fourth register get 0.
template <typename R, typename... P, typename... B>
R call_with_registers(R (*body)(P...), const uint32_t (&regs)[4], B&&... bound) {
    constexpr std::size_t nb = sizeof...(B);
    static_assert(nb <= sizeof...(P), "more bound values than parameters");
    using Params = std::tuple<P...>;
    return [&]<std::size_t... I>(std::index_sequence<I...>)->R {
        return body(std::forward<B>(bound)...,
                    thunk_detail::take_register<std::tuple_element_t<nb + I, Params>>(
                        thunk_detail::register_at(regs, I))...);
    }
    (std::make_index_sequence<sizeof...(P) - nb>{});
}

// The plain thunk: R4..R7 to the body, R0 = 0 whatever the body computes.
template <auto Body> uint32_t forward(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    const uint32_t regs[4] = {r4, r5, r6, r7};
    call_with_registers(Body, regs);
    return 0;
}

// The thunk whose R0 is the body's result.
template <auto Body> uint32_t forward_result(uint32_t r4, uint32_t r5, uint32_t r6, uint32_t r7) {
    const uint32_t regs[4] = {r4, r5, r6, r7};
    return result_to_r0(call_with_registers(Body, regs));
}

} // namespace kel::vtr

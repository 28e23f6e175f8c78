// Console names that carry their data width and sign: a work-RAM word (`Word<T>`), a record
// field (`Field<T>`) and tables of either. The accessors take them only at their own width
// (console_memory.h, race_car.h), so a 16-bit access of a 32-bit word does not compile and a
// signed 16-bit word is read sign-extended. Where the game touches part of a word, or uses
// the address as the base of a table, the code names the plain address: `.addr` / `.off`.
// Helpers outside the game code (tests, tools) may still pass a name where a plain address
// is taken.
#pragma once

#include "port/arith.h"

#include <concepts>
#include <cstdint>
#include <type_traits>

namespace kel::vtr {

template <class T>
concept ConsoleValue = std::is_same_v<T, std::uint8_t> || std::is_same_v<T, std::int8_t> ||
    std::is_same_v<T, std::uint16_t> || std::is_same_v<T, std::int16_t> ||
    std::is_same_v<T, std::uint32_t> || std::is_same_v<T, std::int32_t>;

// A value of type T at a fixed console address.
template <ConsoleValue T> struct Word {
    using type = T;
    static constexpr std::uint32_t bytes = sizeof(T);
    std::uint32_t addr;
    // The plain address, for tables and helpers that take one; the accessors themselves
    // refuse a name of another width (their mismatched overloads are deleted).
    constexpr operator std::uint32_t() const { return addr; }
};

// A field of type T at byte offset `off` of a record; record address + field is its Word.
template <ConsoleValue T> struct Field {
    using type = T;
    static constexpr std::uint32_t bytes = sizeof(T);
    std::uint32_t off;
    constexpr operator std::uint32_t() const { return off; }
};
template <class T> constexpr Word<T> operator+(std::uint32_t record, Field<T> f) {
    return {record + f.off};
}

// A name is not a base to count from: `Name + 2` would touch part of a word, or the next one,
// without saying so. Such code names the plain address (`.addr`, `.off`) instead.
template <class T, std::integral I> Word<T> operator+(Word<T>, I) = delete;
template <class T, std::integral I> Word<T> operator+(I, Word<T>) = delete;
template <class T, std::integral I> Word<T> operator-(Word<T>, I) = delete;
template <class T, std::integral I> Field<T> operator+(Field<T>, I) = delete;
template <class T, std::integral I> Field<T> operator-(Field<T>, I) = delete;

// A table of values of type T from `addr`, entry i at addr + Stride * i.
template <ConsoleValue T, std::uint32_t Stride = sizeof(T)> struct Table {
    using type = T;
    static constexpr std::uint32_t stride = Stride;
    std::uint32_t addr;
    constexpr Word<T> operator[](std::uint32_t i) const { return {addr + Stride * i}; }
};

// Fields of type T inside a record from offset `off`, entry i at off + Stride * i.
template <ConsoleValue T, std::uint32_t Stride = sizeof(T)> struct FieldTable {
    using type = T;
    static constexpr std::uint32_t stride = Stride;
    std::uint32_t off;
    constexpr Field<T> operator[](std::uint32_t i) const { return {off + Stride * i}; }
};

} // namespace kel::vtr

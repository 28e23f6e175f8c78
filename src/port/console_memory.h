// Short names for the machine's accessors in the carried-over module files: big-endian
// 8-, 16- and 32-bit reads and writes of console memory, by plain address or by typed name.
#pragma once

#include "port/typed_memory.h"
#include "vtr/machine.h"

#include <cstdint>
#include <cstring>

namespace kel::vtr::mem {

inline uint8_t rd8(uint32_t a) {
    return machine()->read8(a);
}
inline uint16_t rd16(uint32_t a) {
    return machine()->read16(a);
}
inline uint32_t rd32(uint32_t a) {
    return machine()->read32(a);
}
inline void wr8(uint32_t a, uint8_t v) {
    machine()->write8(a, v);
}
inline void wr16(uint32_t a, uint16_t v) {
    machine()->write16(a, v);
}
inline void wr32(uint32_t a, uint32_t v) {
    machine()->write32(a, v);
}

// Typed names at their own width. rd8/rd16 read unsigned names only (a signed one is read with
// `get`, sign-extended); rd32 reads either sign (the register's 32 bits); stores take either.
inline uint8_t rd8(Word<uint8_t> w) {
    return rd8(w.addr);
}
inline uint16_t rd16(Word<uint16_t> w) {
    return rd16(w.addr);
}
template <class T>
requires(sizeof(T) == 4) inline uint32_t rd32(Word<T> w) {
    return rd32(w.addr);
}
template <class T>
requires(sizeof(T) == 1) inline void wr8(Word<T> w, uint8_t v) {
    wr8(w.addr, v);
}
template <class T>
requires(sizeof(T) == 2) inline void wr16(Word<T> w, uint16_t v) {
    wr16(w.addr, v);
}
template <class T>
requires(sizeof(T) == 4) inline void wr32(Word<T> w, uint32_t v) {
    wr32(w.addr, v);
}
// Every other width or sign of a typed name is refused (rather than taken as a plain address).
template <class T> uint8_t rd8(Word<T>) = delete;
template <class T> uint16_t rd16(Word<T>) = delete;
template <class T> uint32_t rd32(Word<T>) = delete;
template <class T> void wr8(Word<T>, uint8_t) = delete;
template <class T> void wr16(Word<T>, uint16_t) = delete;
template <class T> void wr32(Word<T>, uint32_t) = delete;

// The value of a typed name as its own type, and its store.
template <class T> inline T get(Word<T> w) {
    if constexpr (sizeof(T) == 1)
        return static_cast<T>(rd8(w.addr));
    else if constexpr (sizeof(T) == 2)
        return static_cast<T>(rd16(w.addr));
    else
        return static_cast<T>(rd32(w.addr));
}
template <class T> inline void set(Word<T> w, std::type_identity_t<T> v) {
    if constexpr (sizeof(T) == 1)
        wr8(w.addr, static_cast<uint8_t>(v));
    else if constexpr (sizeof(T) == 2)
        wr16(w.addr, static_cast<uint16_t>(v));
    else
        wr32(w.addr, static_cast<uint32_t>(v));
}

// A run of console memory [address, address + size), checked once: while work RAM high
// holds all of it its values are read (and, without a write watch, written) in place, the
// same bytes the accessors reach. Otherwise, and for any value not wholly inside the run,
// each access goes through the accessors as rd8..wr32 do, so bad data still ends in the
// accessors' fatal error. Values are read and written when asked, in the caller's order.
// The check is made when the run is made: nothing that sets or clears the write watch may
// run while it is held. `Run` has a size known at run time,
// `Record<N>` a fixed size of N bytes (its bounds checks fold away for constant offsets).
// The accessors out of line, for the rare values that a run does not hold in place.
[[gnu::noinline]] inline uint8_t far8(uint32_t a) {
    return rd8(a);
}
[[gnu::noinline]] inline uint16_t far16(uint32_t a) {
    return rd16(a);
}
[[gnu::noinline]] inline uint32_t far32(uint32_t a) {
    return rd32(a);
}
[[gnu::noinline]] inline void far8(uint32_t a, uint8_t v) {
    wr8(a, v);
}
[[gnu::noinline]] inline void far16(uint32_t a, uint16_t v) {
    wr16(a, v);
}
[[gnu::noinline]] inline void far32(uint32_t a, uint32_t v) {
    wr32(a, v);
}

template <class Extent> class BasicRun {
  public:
    BasicRun(uint32_t address, Extent extent) : a_(address), e_(extent) {
        Machine* m = machine();
        r_ = m->readSpan(address, e_.size());
        w_ = m->writeSpan(address, e_.size());
    }

    uint8_t get8(uint32_t off) const { return fits(r_, off, 1) ? r_[off] : far8(a_ + off); }
    uint16_t get16(uint32_t off) const {
        if (!fits(r_, off, 2)) return far16(a_ + off);
        uint16_t v;
        std::memcpy(&v, r_ + off, 2);
        return __builtin_bswap16(v);
    }
    uint32_t get32(uint32_t off) const {
        if (!fits(r_, off, 4)) return far32(a_ + off);
        uint32_t v;
        std::memcpy(&v, r_ + off, 4);
        return __builtin_bswap32(v);
    }
    void put8(uint32_t off, uint8_t v) const {
        if (fits(w_, off, 1))
            w_[off] = v;
        else
            far8(a_ + off, v);
    }
    void put16(uint32_t off, uint16_t v) const {
        if (!fits(w_, off, 2)) return far16(a_ + off, v);
        const uint16_t s = __builtin_bswap16(v);
        std::memcpy(w_ + off, &s, 2);
    }
    void put32(uint32_t off, uint32_t v) const {
        if (!fits(w_, off, 4)) return far32(a_ + off, v);
        const uint32_t s = __builtin_bswap32(v);
        std::memcpy(w_ + off, &s, 4);
    }

    // Typed fields at their own width (either sign: these are the raw values).
    template <class T> uint8_t get8(Field<T> f) const requires(sizeof(T) == 1) {
        return get8(f.off);
    }
    template <class T> uint16_t get16(Field<T> f) const requires(sizeof(T) == 2) {
        return get16(f.off);
    }
    template <class T> uint32_t get32(Field<T> f) const requires(sizeof(T) == 4) {
        return get32(f.off);
    }
    template <class T> void put8(Field<T> f, uint8_t v) const requires(sizeof(T) == 1) {
        put8(f.off, v);
    }
    template <class T> void put16(Field<T> f, uint16_t v) const requires(sizeof(T) == 2) {
        put16(f.off, v);
    }
    template <class T> void put32(Field<T> f, uint32_t v) const requires(sizeof(T) == 4) {
        put32(f.off, v);
    }
    template <class T> uint8_t get8(Field<T>) const = delete;
    template <class T> uint16_t get16(Field<T>) const = delete;
    template <class T> uint32_t get32(Field<T>) const = delete;
    template <class T> void put8(Field<T>, uint8_t) const = delete;
    template <class T> void put16(Field<T>, uint16_t) const = delete;
    template <class T> void put32(Field<T>, uint32_t) const = delete;

    // The run's host bytes when it is read (written) in place as a whole, else null.
    const uint8_t* readable() const { return r_; }
    uint8_t* writable() const { return w_; }

  private:
    bool fits(const uint8_t* p, uint32_t off, uint32_t len) const {
        return p != nullptr && e_.holds(off, len);
    }
    uint32_t a_;
    Extent e_;
    const uint8_t* r_;
    uint8_t* w_;
};

// Whether two spans of n host bytes do not overlap (a whole copy then equals any order).
inline bool apart(const uint8_t* x, const uint8_t* y, uint32_t n) {
    return x + n <= y || y + n <= x;
}

struct RunExtent {
    uint32_t n;
    uint32_t size() const { return n; }
    bool holds(uint32_t off, uint32_t len) const { return off < n && n - off >= len; }
};
template <uint32_t N> struct RecordExtent {
    static constexpr uint32_t size() { return N; }
    static constexpr bool holds(uint32_t off, uint32_t len) { return len <= N && off <= N - len; }
};

class Run : public BasicRun<RunExtent> {
  public:
    Run(uint32_t address, uint32_t size) : BasicRun(address, RunExtent{size}) {}
};
template <uint32_t N> class Record : public BasicRun<RecordExtent<N>> {
  public:
    explicit Record(uint32_t address) : BasicRun<RecordExtent<N>>(address, {}) {}
};

} // namespace kel::vtr::mem

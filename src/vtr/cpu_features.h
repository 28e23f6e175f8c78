// What the processor offers beyond baseline x86-64, asked once at start-up, for the sound
// model's paths written with AVX2 intrinsics (each has a plain path that gives the same bits).
#pragma once

namespace kel::vtr {

#if defined(__x86_64__)
inline const bool kCpuHasAvx2 = __builtin_cpu_supports("avx2");
#endif

} // namespace kel::vtr

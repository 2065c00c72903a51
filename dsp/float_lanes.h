// Vectors of floats for the modules' sample loops, as wide as the build allows: eight lanes in the
// build for processors with AVX (dsp/avx_build.h), four (SSE2) in the other.
//
// NOTE: a module includes this header itself, after dsp/avx_build.h in its AVX build, and
// everything here has internal linkage: each build of a module gets its own width and its own
// copies of these functions, never the other build's.
#pragma once

#include <cstdint>
#include <cstring>

namespace {

#ifdef RYN_DSP_AVX_BUILD
constexpr int kLanes = 8;
#else
constexpr int kLanes = 4;
#endif
using Floats = float __attribute__((vector_size(4 * kLanes)));

// Lanes of V, which is Floats or float.
template <typename V>
constexpr int kLanesOf = sizeof(V) / sizeof(float);

// V from consecutive floats, and back.
template <typename V>
V loadFloats(const float* values) {
  V v;
  std::memcpy(&v, values, sizeof v);
  return v;
}

template <typename V>
void storeFloats(float* values, V v) {
  std::memcpy(values, &v, sizeof v);
}

}  // namespace

// The exciter's sine in SSE lanes against its one-value form, bit for bit.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>

#include "dsp/com_dsp.h"
#include "dsp/exciter_sine.h"

namespace {

// The lane forms, each over kFormLanes consecutive floats.
constexpr int kFormLanes = 8;
void sse2Form(const float* v, float* out) {
  for (int i = 0; i < kFormLanes; i += 4) _mm_storeu_ps(out + i, exciterSine4(_mm_loadu_ps(v + i)));
}
__attribute__((target("avx"))) void avxForm(const float* v, float* out) {
  _mm256_storeu_ps(out, exciterSine8Avx(_mm256_loadu_ps(v)));
}

// Compares a lane form with the scalar form for the floats with bit patterns first, first +
// stride, ... up to last (both signs), and returns the number of values that differ.
uint64_t differingValues(uint32_t first, uint32_t last, uint32_t stride, void (*form)(const float*, float*)) {
  uint64_t differing = 0;
  for (uint64_t bits = first; bits <= last; bits += kFormLanes * static_cast<uint64_t>(stride)) {
    float v[kFormLanes], lanes[kFormLanes];
    for (int i = 0; i < kFormLanes; ++i) {
      const uint64_t pattern = std::min<uint64_t>(bits + i * static_cast<uint64_t>(stride), last);
      v[i] = std::bit_cast<float>(static_cast<uint32_t>(pattern) ^ (i % 2 == 0 ? 0u : 0x80000000u));
    }
    form(v, lanes);
    for (int i = 0; i < kFormLanes; ++i)
      differing += std::bit_cast<uint32_t>(lanes[i]) != std::bit_cast<uint32_t>(exciterSine(v[i]));
  }
  return differing;
}

}  // namespace

TEST(ExciterSine, LanesGiveTheScalarBits) {
  // The AVX form where the build runs AVX routines (the processor has AVX).
  void (*const forms[])(const float*, float*) = {sse2Form, avxForm};
  const int formCount = comAvxRoutinesAvailable() ? 2 : 1;
  for (int form = 0; form < formCount; ++form) {
    SCOPED_TRACE(form == 0 ? "SSE2" : "AVX");
    // Densely over the range the exciter reaches (|v| up to 781.45, pattern 0x443d5ccd), then
    // sparsely over every pattern, infinities and NaNs included.
    EXPECT_EQ(0u, differingValues(0, 0x443d5ccdu, 101, forms[form]));
    EXPECT_EQ(0u, differingValues(0, 0x7fffffffu, 7919, forms[form]));
    EXPECT_EQ(0u, differingValues(0x7f7ffff0u, 0x7fffffffu, 1, forms[form]));
  }
}

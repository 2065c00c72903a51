// The exciter's sine in SSE lanes against its one-value form, bit for bit.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>

#include "dsp/com_dsp.h"
#include "dsp/exciter_sine.h"

namespace {

// Compares a lane form with the scalar form for the floats with bit patterns first, first +
// stride, ... up to last (both signs), and returns the number of values that differ.
uint64_t differingValues(uint32_t first, uint32_t last, uint32_t stride, __m128 (*exciterSine4)(__m128)) {
  uint64_t differing = 0;
  for (uint64_t bits = first; bits <= last; bits += 4 * static_cast<uint64_t>(stride)) {
    alignas(16) float v[4], lanes[4];
    for (int i = 0; i < 4; ++i) {
      const uint32_t pattern = static_cast<uint32_t>(bits + i * static_cast<uint64_t>(stride));
      v[i] = std::bit_cast<float>(pattern ^ (i % 2 == 0 ? 0u : 0x80000000u));
    }
    _mm_store_ps(lanes, exciterSine4(_mm_load_ps(v)));
    for (int i = 0; i < 4; ++i)
      differing += std::bit_cast<uint32_t>(lanes[i]) != std::bit_cast<uint32_t>(exciterSine(v[i]));
  }
  return differing;
}

}  // namespace

TEST(ExciterSine, LanesGiveTheScalarBits) {
  // The AVX form where the build runs AVX routines (the processor has AVX).
  __m128 (*const forms[])(__m128) = {exciterSine4, exciterSine4Avx};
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

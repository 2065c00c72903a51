// The exciter's sine, one value at a time, four at a time in SSE2 lanes and eight with AVX, all
// giving the same bits for every float (the lanes perform the scalar operations in the same order).
#pragma once

#include <immintrin.h>

#include <algorithm>
#include <bit>
#include <cstdint>

namespace exciter_sine {
constexpr double kOneOverPi = 0x1.45f306dc9c883p-2;
constexpr double kPiHigh = 0x1.921fb544p+1;       // 31 bits of pi
constexpr double kPiMiddle = 0x1.0b4611a6p-33;    // the next 32 bits
constexpr double kPiLow = 0x1.3198a2e037073p-68;  // the rest
constexpr double kRoundingBias = 0x1.8p52;        // adding and subtracting it rounds to an integer
constexpr double kReducedLimit = 1.5709;          // just above pi/2
// Taylor coefficients of sin, highest power first.
constexpr double kSeries[7] = {-1.0 / 1307674368000.0, 1.0 / 6227020800.0, -1.0 / 39916800.0, 1.0 / 362880.0,
                               -1.0 / 5040.0,          1.0 / 120.0,        -1.0 / 6.0};
}  // namespace exciter_sine

// sin(v) in single precision from a double-precision evaluation made of IEEE-exact operations
// only (no library call), so that the native and the i686 build compute the same bits: v - k pi
// with pi in three parts (each product with k exact while |k| < 2^20), then the Taylor series of
// sin to the 15th power on [-pi/2, pi/2], its sign flipped for odd k.
//
// NOTE: v = drive * y reaches at most |v| <= 781.45 (drive 3.39292 at level 127, times samples the
// pipeline keeps within +-100, times 2.2804, the largest L1 norm of the high-pass's impulse
// response at the processing rates 16 kHz to 96 kHz, plus 1 %). Over every float of that range
// (both signs, 2290530808 values) the result is the correctly rounded sine but for 984 values, and
// those are off by at most 0.5001 ulp (measured against the long double sine on x86_64); the
// native and the i686 build give the same bits for every one of those values. The float
// polynomial used before erred by up to 1.34e7 ulp next to the multiples of pi. The C library's
// sinf is not an option: on glibc it errs by up to 0.561 ulp and differs from the i686 build's
// sinf for 3561230 of those values. Beyond the range (|v| past 2^50, never reached) the reduction
// fails and some value within about -1..1 comes out.
inline float exciterSine(float v) {
  using namespace exciter_sine;
  const double x = v;
  const double biased = x * kOneOverPi + kRoundingBias;  // k in the low bits of its mantissa
  const double k = biased - kRoundingBias;
  const double reduced = ((x - k * kPiHigh) - k * kPiMiddle) - k * kPiLow;
  const double r = std::clamp(reduced, -kReducedLimit, kReducedLimit);
  const double r2 = r * r;
  double p = kSeries[0];
  for (int i = 1; i < 7; ++i) p = p * r2 + kSeries[i];
  const double sine = r + r * r2 * p;
  // sin(r + k pi) = (-1)^k sin(r): the parity of k is the lowest mantissa bit of biased.
  const uint64_t parity = std::bit_cast<uint64_t>(biased) & 1;
  return static_cast<float>(std::bit_cast<double>(std::bit_cast<uint64_t>(sine) ^ (parity << 63)));
}

namespace exciter_sine {

using Double2 = double __attribute__((vector_size(16)));
using Word2 = uint64_t __attribute__((vector_size(16)));
using Double4 = double __attribute__((vector_size(32)));
using Word4 = uint64_t __attribute__((vector_size(32)));

// exciterSine's operations on every lane of a vector of doubles, in two parts around the clamp,
// which each caller performs with its processor's maximum and minimum as
// min(kReducedLimit, max(-kReducedLimit, reduced)): the maximum gives low > v ? low : v and the
// minimum high < v ? high : v, so the result is std::clamp's, a NaN passing through.
// The reduction, in place: x becomes x - k pi, with k in the lowest mantissa bits of biased.
template <typename Doubles>
[[gnu::always_inline]] inline void reduceLanes(Doubles& x, Doubles& biased) {
  biased = x * kOneOverPi + kRoundingBias;
  const Doubles k = biased - kRoundingBias;
  x = ((x - k * kPiHigh) - k * kPiMiddle) - k * kPiLow;
}

// The series of the clamped r, in place, its sign flipped for odd k.
template <typename Doubles, typename Words>
[[gnu::always_inline]] inline void sineOfClampedLanes(Doubles& r, const Doubles& biased) {
  const Doubles r2 = r * r;
  Doubles p = Doubles{} + kSeries[0];
  for (int i = 1; i < 7; ++i) p = p * r2 + kSeries[i];
  const Doubles sine = r + r * r2 * p;
  const Words parity = ((Words)biased & 1) << 63;
  r = (Doubles)((Words)sine ^ parity);
}

}  // namespace exciter_sine

// exciterSine of each of four floats.
inline __m128 exciterSine4(__m128 v) {
  using namespace exciter_sine;
  const auto sine = [](Double2 x) {
    Double2 biased;
    reduceLanes(x, biased);
    x = _mm_min_pd(_mm_set1_pd(kReducedLimit), _mm_max_pd(_mm_set1_pd(-kReducedLimit), x));
    sineOfClampedLanes<Double2, Word2>(x, biased);
    return x;
  };
  return _mm_movelh_ps(_mm_cvtpd_ps(sine(_mm_cvtps_pd(v))), _mm_cvtpd_ps(sine(_mm_cvtps_pd(_mm_movehl_ps(v, v)))));
}

// exciterSine of each of eight floats, four doubles per AVX register (the build of the modules for
// AVX uses it, dsp/avx_build.h): the same operations per lane, so the same bits.
__attribute__((target("avx"))) inline __m256 exciterSine8Avx(__m256 v) {
  using namespace exciter_sine;
  const __m256d lowest = _mm256_set1_pd(-kReducedLimit), highest = _mm256_set1_pd(kReducedLimit);
  Double4 low = _mm256_cvtps_pd(_mm256_castps256_ps128(v)), high = _mm256_cvtps_pd(_mm256_extractf128_ps(v, 1));
  Double4 lowBiased, highBiased;
  reduceLanes(low, lowBiased);
  reduceLanes(high, highBiased);
  low = _mm256_min_pd(highest, _mm256_max_pd(lowest, low));
  high = _mm256_min_pd(highest, _mm256_max_pd(lowest, high));
  sineOfClampedLanes<Double4, Word4>(low, lowBiased);
  sineOfClampedLanes<Double4, Word4>(high, highBiased);
  return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm256_cvtpd_ps(low)), _mm256_cvtpd_ps(high), 1);
}

// The exciter's sine, one value at a time and four at a time in SSE2 lanes, the two giving the
// same bits for every float (the lanes perform the scalar operations in the same order).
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

// Two doubles of the lanes above: the reduction, the clamp (min(hi, max(lo, r)) keeps a NaN as
// std::clamp does), the series and the sign of odd multiples of pi.
inline __m128d sine2(__m128d x) {
  const __m128d bias = _mm_set1_pd(kRoundingBias);
  const __m128d biased = _mm_add_pd(_mm_mul_pd(x, _mm_set1_pd(kOneOverPi)), bias);
  const __m128d k = _mm_sub_pd(biased, bias);
  __m128d reduced = _mm_sub_pd(x, _mm_mul_pd(k, _mm_set1_pd(kPiHigh)));
  reduced = _mm_sub_pd(reduced, _mm_mul_pd(k, _mm_set1_pd(kPiMiddle)));
  reduced = _mm_sub_pd(reduced, _mm_mul_pd(k, _mm_set1_pd(kPiLow)));
  const __m128d r = _mm_min_pd(_mm_set1_pd(kReducedLimit), _mm_max_pd(_mm_set1_pd(-kReducedLimit), reduced));
  const __m128d r2 = _mm_mul_pd(r, r);
  __m128d p = _mm_set1_pd(kSeries[0]);
  for (int i = 1; i < 7; ++i) p = _mm_add_pd(_mm_mul_pd(p, r2), _mm_set1_pd(kSeries[i]));
  const __m128d sine = _mm_add_pd(r, _mm_mul_pd(_mm_mul_pd(r, r2), p));
  const __m128i parity = _mm_slli_epi64(_mm_castpd_si128(biased), 63);
  return _mm_castsi128_pd(_mm_xor_si128(_mm_castpd_si128(sine), parity));
}

}  // namespace exciter_sine

// exciterSine of each of four floats.
inline __m128 exciterSine4(__m128 v) {
  const __m128 low = _mm_cvtpd_ps(exciter_sine::sine2(_mm_cvtps_pd(v)));
  const __m128 high = _mm_cvtpd_ps(exciter_sine::sine2(_mm_cvtps_pd(_mm_movehl_ps(v, v))));
  return _mm_movelh_ps(low, high);
}

// exciterSine4 with the four doubles in one AVX register (the build of the modules for AVX uses
// it, dsp/avx_build.h): the same operations per lane, so the same bits.
__attribute__((target("avx"))) inline __m128 exciterSine4Avx(__m128 v) {
  using namespace exciter_sine;
  const __m256d x = _mm256_cvtps_pd(v);
  const __m256d bias = _mm256_set1_pd(kRoundingBias);
  const __m256d biased = _mm256_add_pd(_mm256_mul_pd(x, _mm256_set1_pd(kOneOverPi)), bias);
  const __m256d k = _mm256_sub_pd(biased, bias);
  __m256d reduced = _mm256_sub_pd(x, _mm256_mul_pd(k, _mm256_set1_pd(kPiHigh)));
  reduced = _mm256_sub_pd(reduced, _mm256_mul_pd(k, _mm256_set1_pd(kPiMiddle)));
  reduced = _mm256_sub_pd(reduced, _mm256_mul_pd(k, _mm256_set1_pd(kPiLow)));
  const __m256d r =
      _mm256_min_pd(_mm256_set1_pd(kReducedLimit), _mm256_max_pd(_mm256_set1_pd(-kReducedLimit), reduced));
  const __m256d r2 = _mm256_mul_pd(r, r);
  __m256d p = _mm256_set1_pd(kSeries[0]);
  for (int i = 1; i < 7; ++i) p = _mm256_add_pd(_mm256_mul_pd(p, r2), _mm256_set1_pd(kSeries[i]));
  const __m256d sine = _mm256_add_pd(r, _mm256_mul_pd(_mm256_mul_pd(r, r2), p));
  // The parity of k, the lowest mantissa bit of biased, moved to the sign (AVX has no 256-bit
  // integer shift: the low bit is selected and compared instead).
  const __m256d lowBit = _mm256_and_pd(biased, _mm256_castsi256_pd(_mm256_set1_epi64x(1)));
  const __m256d odd = _mm256_cmp_pd(lowBit, _mm256_setzero_pd(), _CMP_NEQ_UQ);
  const __m256d sign = _mm256_and_pd(odd, _mm256_set1_pd(-0.0));
  return _mm256_cvtpd_ps(_mm256_xor_pd(sine, sign));
}

// aural0, the Fidelity exciter: a second-order high-pass isolates the upper spectrum, a sine
// nonlinearity driven by auralDrive generates harmonics, and the result is mixed with the input.
// Runs on the playback thread; allocates nothing. Words are slot-relative (see dsp_words.h).
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

#include "dsp/dsp_words.h"

namespace {

// Frames per pass: the recursive high-pass runs first over a chunk, then the sine and the mix
// run over the same chunk in a loop without recursion.
constexpr int kChunkFrames = 256;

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
float exciterSine(float v) {
  constexpr double kOneOverPi = 0x1.45f306dc9c883p-2;
  constexpr double kPiHigh = 0x1.921fb544p+1;       // 31 bits of pi
  constexpr double kPiMiddle = 0x1.0b4611a6p-33;    // the next 32 bits
  constexpr double kPiLow = 0x1.3198a2e037073p-68;  // the rest
  constexpr double kRoundingBias = 0x1.8p52;        // adding and subtracting it rounds to an integer
  constexpr double kReducedLimit = 1.5709;          // just above pi/2
  const double x = v;
  const double biased = x * kOneOverPi + kRoundingBias;  // k in the low bits of its mantissa
  const double k = biased - kRoundingBias;
  const double reduced = ((x - k * kPiHigh) - k * kPiMiddle) - k * kPiLow;
  const double r = std::clamp(reduced, -kReducedLimit, kReducedLimit);
  const double r2 = r * r;
  double p = -1.0 / 1307674368000.0;
  p = p * r2 + 1.0 / 6227020800.0;
  p = p * r2 - 1.0 / 39916800.0;
  p = p * r2 + 1.0 / 362880.0;
  p = p * r2 - 1.0 / 5040.0;
  p = p * r2 + 1.0 / 120.0;
  p = p * r2 - 1.0 / 6.0;
  const double sine = r + r * r2 * p;
  // sin(r + k pi) = (-1)^k sin(r): the parity of k is the lowest mantissa bit of biased.
  const uint64_t parity = std::bit_cast<uint64_t>(biased) & 1;
  return static_cast<float>(std::bit_cast<double>(std::bit_cast<uint64_t>(sine) ^ (parity << 63)));
}

struct AuralParams {
  float dry, wet, drive, sineGain, rectGain, g, a1, a2;
};

inline float highPass(float x, HighPassState& s, const AuralParams& p) { return highPassStep(x, s, p.g, p.a1, p.a2); }

// The values of one chunk: the high-pass outputs, then the excited mix in place of the input.
void exciteChunk(float* samples, const float* highPassed, int count, const AuralParams& p) {
  for (int i = 0; i < count; ++i) {
    float x = samples[i];
    float v = p.drive * highPassed[i];
    float e = x + p.rectGain * (v > 0.0f ? v : 0.0f) + p.sineGain * exciterSine(v);
    samples[i] = p.dry * x + p.wet * e;
  }
}

}  // namespace

int aural0Init(ComWord* data, float* large, int32_t largeWords, ComWord* coefficients, int flags, float sampleRate) {
  if ((flags & kComInitDefaults) != 0) {
    storeFloat(data, kAuralDry, 0.0f);
    storeFloat(data, kAuralWet, 0.0f);
    storeFloat(data, kAuralDrive, 1.76993f);
    storeFloat(data, kAuralSineGain, 1.5f);
    storeFloat(data, kAuralRectGain, 0.0f);
    storeFloat(data, kAuralHpG, 0.78895f);
    storeFloat(data, kAuralHpA1, 1.53285f);
    storeFloat(data, kAuralHpA2, -0.62295f);
  }
  if ((flags & (kComInitDefaults | kComInitClearState)) != 0) clearWords(data, kAuralState, 8);
  return 0;
}

int aural0Process(float* samples, int frames, ComWord* data, float* large, ComWord* coefficients, int format) {
  const AuralParams p{loadFloat(data, kAuralDry),      loadFloat(data, kAuralWet),      loadFloat(data, kAuralDrive),
                      loadFloat(data, kAuralSineGain), loadFloat(data, kAuralRectGain), loadFloat(data, kAuralHpG),
                      loadFloat(data, kAuralHpA1),     loadFloat(data, kAuralHpA2)};
  const bool stereo = loadInt(data, kWordStereo) != 0;
  HighPassState first = loadHighPass(data, kAuralState);
  HighPassState second = loadHighPass(data, kAuralState + 4);
  float highPassed[2 * kChunkFrames];
  for (int done = 0; done < frames; done += kChunkFrames) {
    const int count = std::min(kChunkFrames, frames - done);
    if (stereo) {
      float* chunk = samples + 2 * done;
      for (int i = 0; i < count; ++i) {
        highPassed[2 * i] = highPass(chunk[2 * i], first, p);
        highPassed[2 * i + 1] = highPass(chunk[2 * i + 1], second, p);
      }
      exciteChunk(chunk, highPassed, 2 * count, p);
    } else {
      float* chunk = samples + done;
      for (int i = 0; i < count; ++i) highPassed[i] = highPass(chunk[i], first, p);
      exciteChunk(chunk, highPassed, count, p);
    }
  }
  storeHighPass(data, kAuralState, first);
  if (stereo) storeHighPass(data, kAuralState + 4, second);
  return 0;
}

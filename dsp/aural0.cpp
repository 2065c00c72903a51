// aural0, the Fidelity exciter: a second-order high-pass isolates the upper spectrum, a sine
// nonlinearity driven by auralDrive generates harmonics, and the result is mixed with the input.
// Runs on the playback thread; allocates nothing. Words are slot-relative (see dsp_words.h).
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

#include "dsp/dsp_words.h"
#include "dsp/exciter_sine.h"

namespace {

// Frames per pass: the recursive high-pass runs first over a chunk, then the sine and the mix
// run over the same chunk in a loop without recursion.
constexpr int kChunkFrames = 256;

struct AuralParams {
  float dry, wet, drive, sineGain, rectGain, g, a1, a2;
};

inline float highPass(float x, HighPassState& s, const AuralParams& p) { return highPassStep(x, s, p.g, p.a1, p.a2); }

// The values of one chunk: the high-pass outputs, then the excited mix in place of the input,
// four values per pass in SSE lanes (the sine two per double lane pair), the rest one by one.
// max(v, 0) gives what v > 0 ? v : 0 gives, also for -0 and NaN.
void exciteChunk(float* samples, const float* highPassed, int count, const AuralParams& p) {
  const __m128 drive = _mm_set1_ps(p.drive), rectGain = _mm_set1_ps(p.rectGain), sineGain = _mm_set1_ps(p.sineGain);
  const __m128 dry = _mm_set1_ps(p.dry), wet = _mm_set1_ps(p.wet);
  int i = 0;
  for (; i + 4 <= count; i += 4) {
    const __m128 x = _mm_loadu_ps(samples + i);
    const __m128 v = _mm_mul_ps(drive, _mm_loadu_ps(highPassed + i));
    const __m128 rectified = _mm_max_ps(v, _mm_setzero_ps());
    const __m128 e = _mm_add_ps(_mm_add_ps(x, _mm_mul_ps(rectGain, rectified)), _mm_mul_ps(sineGain, exciterSine4(v)));
    _mm_storeu_ps(samples + i, _mm_add_ps(_mm_mul_ps(dry, x), _mm_mul_ps(wet, e)));
  }
  for (; i < count; ++i) {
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
  HighPassPair pair = highPassPair(first, second);
  const HighPassLanes lanes = highPassLanes(p.g, p.a1, p.a2);
  float highPassed[2 * kChunkFrames];
  for (int done = 0; done < frames; done += kChunkFrames) {
    const int count = std::min(kChunkFrames, frames - done);
    if (stereo) {
      float* chunk = samples + 2 * done;
      for (int i = 0; i < count; ++i) storeFrame(highPassed + 2 * i, highPassStep2(loadFrame(chunk + 2 * i), pair, lanes));
      exciteChunk(chunk, highPassed, 2 * count, p);
    } else {
      float* chunk = samples + done;
      for (int i = 0; i < count; ++i) highPassed[i] = highPass(chunk[i], first, p);
      exciteChunk(chunk, highPassed, count, p);
    }
  }
  if (stereo) splitHighPassPair(pair, first, second);
  storeHighPass(data, kAuralState, first);
  if (stereo) storeHighPass(data, kAuralState + 4, second);
  return 0;
}

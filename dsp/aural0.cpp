// aural0, the Fidelity exciter: a second-order high-pass isolates the upper spectrum, a sine
// nonlinearity driven by auralDrive generates harmonics, and the result is mixed with the input.
// Runs on the playback thread; allocates nothing. Words are slot-relative (see dsp_words.h).
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "dsp/dsp_words.h"
#include "dsp/exciter_sine.h"
#include "dsp/float_lanes.h"

namespace {

// Frames per chunk. A chunk's high-pass computes the input term g * (x + 1e-30 - 2 x1 + x2) of
// several values per vector operation, and the recursion y = term + a1 y1 + a2 y2 one frame
// after another (both channels in SSE lanes). The sine and the mix then run over the chunk
// without recursion.
constexpr int kChunkFrames = 256;

struct AuralParams {
  float dry, wet, drive, sineGain, rectGain, g, a1, a2;
};

// The high-pass's recursion over frames first .. first + frames - 1 of a chunk, each input term
// replaced by the output. y1 and y2 hold each channel's outputs in lanes 0 and 1.
template <int kChannels>
[[gnu::always_inline]] inline void highPassRecursion(float* values, int first, int frames, __m128& y1, __m128& y2,
                                                     const AuralParams& p) {
  if constexpr (kChannels == 2) {
    const __m128 a1 = _mm_set1_ps(p.a1), a2 = _mm_set1_ps(p.a2);
    for (int i = first; i < first + frames; ++i) {
      const __m128 y = _mm_add_ps(_mm_add_ps(loadFrame(values + 2 * i), _mm_mul_ps(a1, y1)), _mm_mul_ps(a2, y2));
      storeFrame(values + 2 * i, y);
      y2 = y1;
      y1 = y;
    }
  } else {
    float previous = lane0(y1), beforePrevious = lane0(y2);
    for (int i = first; i < first + frames; ++i) {
      const float y = values[i] + p.a1 * previous + p.a2 * beforePrevious;
      values[i] = y;
      beforePrevious = previous;
      previous = y;
    }
    y1 = _mm_set_ss(previous);
    y2 = _mm_set_ss(beforePrevious);
  }
}

// The high-pass of one chunk of kChannels interleaved channels, the outputs into highPassed.
// inputs holds the chunk's values, preceded by each channel's x2, then each channel's x1; its
// last two frames become those of the next chunk. y1 and y2 hold each channel's outputs in lanes
// 0 and 1. The input terms of kLanes values come first, then the recursion over them, in one
// loop: the processor computes the next terms while the recursion's chain of dependent steps
// runs.
template <int kChannels>
void highPassChunk(float* inputs, float* highPassed, int count, __m128& y1, __m128& y2, const AuralParams& p) {
  const float* x = inputs + 2 * kChannels;
  const int values = kChannels * count;
  int k = 0;
  for (; k + kLanes <= values; k += kLanes) {
    const Floats input = loadFloats<Floats>(x + k);
    const Floats x1 = loadFloats<Floats>(x + k - kChannels), x2 = loadFloats<Floats>(x + k - 2 * kChannels);
    storeFloats(highPassed + k, p.g * (input + 1e-30f - 2.0f * x1 + x2));
    highPassRecursion<kChannels>(highPassed, k / kChannels, kLanes / kChannels, y1, y2, p);
  }
  for (int i = k; i < values; ++i) highPassed[i] = p.g * (x[i] + 1e-30f - 2.0f * x[i - kChannels] + x[i - 2 * kChannels]);
  highPassRecursion<kChannels>(highPassed, k / kChannels, count - k / kChannels, y1, y2, p);
  std::memmove(inputs, inputs + values, 2 * kChannels * sizeof(float));
}

// The exciter's sine and max(v, 0) of every lane. max(v, 0) gives what v > 0 ? v : 0 gives,
// also for -0 and NaN.
#ifdef RYN_DSP_AVX_BUILD
Floats sineOfLanes(Floats v) { return exciterSine8Avx(v); }
Floats positivePart(Floats v) { return _mm256_max_ps(v, _mm256_setzero_ps()); }
#else
Floats sineOfLanes(Floats v) { return exciterSine4(v); }
Floats positivePart(Floats v) { return _mm_max_ps(v, _mm_setzero_ps()); }
#endif

// The values of one chunk: the high-pass outputs, then the excited mix in place of the input,
// kLanes values per pass, the rest one by one.
void exciteChunk(float* samples, const float* highPassed, int count, const AuralParams& p) {
  int i = 0;
  for (; i + kLanes <= count; i += kLanes) {
    const Floats x = loadFloats<Floats>(samples + i);
    const Floats v = p.drive * loadFloats<Floats>(highPassed + i);
    const Floats e = x + p.rectGain * positivePart(v) + p.sineGain * sineOfLanes(v);
    storeFloats(samples + i, p.dry * x + p.wet * e);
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
  const int channels = stereo ? 2 : 1;
  HighPassState first = loadHighPass(data, kAuralState);
  HighPassState second = loadHighPass(data, kAuralState + 4);
  __m128 y1 = _mm_setr_ps(first.y1, second.y1, 0.0f, 0.0f), y2 = _mm_setr_ps(first.y2, second.y2, 0.0f, 0.0f);
  // Each channel's x2, then each channel's x1, then a chunk's values.
  float inputs[4 + 2 * kChunkFrames];
  if (stereo) {
    const float history[4] = {first.x2, second.x2, first.x1, second.x1};
    std::memcpy(inputs, history, sizeof history);
  } else {
    inputs[0] = first.x2;
    inputs[1] = first.x1;
  }
  float highPassed[2 * kChunkFrames];
  for (int done = 0; done < frames; done += kChunkFrames) {
    const int count = std::min(kChunkFrames, frames - done);
    float* chunk = samples + channels * done;
    std::memcpy(inputs + 2 * channels, chunk, channels * count * sizeof(float));
    if (stereo)
      highPassChunk<2>(inputs, highPassed, count, y1, y2, p);
    else
      highPassChunk<1>(inputs, highPassed, count, y1, y2, p);
    exciteChunk(chunk, highPassed, channels * count, p);
  }
  first = {lane0(y1), lane0(y2), inputs[channels], inputs[0]};
  storeHighPass(data, kAuralState, first);
  if (stereo) {
    second = {lane1(y1), lane1(y2), inputs[3], inputs[1]};
    storeHighPass(data, kAuralState + 4, second);
  }
  return 0;
}

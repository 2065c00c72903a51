// wid0, the 3D Surround widener: the side components are high-passed, delayed by two slightly
// different times and mixed, inverted, into the opposite channels; the mid signal passes (with an
// optional delay). Runs on the playback thread; allocates nothing.
//
// Large memory: three lines of 2409 words (A, B, mid). Each line uses as many words as its delay;
// its cursor wraps to the line's start on reaching the delay, so a changed delay takes effect at
// once. In a mono engine the second input equals the first, so only the mid path is heard.
#include <algorithm>

#include "dsp/dsp_words.h"

namespace {

struct WidParams {
  float gain, cross1, cross2, midGain, g, a1, a2, k;
  int32_t delayA, delayB, midDelay;
  bool midDelayed, bypass;
};

inline float highPass(float s, HighPassState& f, const WidParams& p) { return highPassStep(s, f, p.g, p.a1, p.a2); }

// Returns the value written `delay` samples ago and stores value in its place.
inline float delayLine(float* line, int32_t& cursor, int32_t delay, float value) {
  float delayed = line[cursor];
  line[cursor] = value;
  if (++cursor >= delay) cursor = 0;
  return delayed;
}

// A cursor a setter moved outside the line restarts at the line's start.
int32_t validCursor(int32_t cursor) { return cursor >= 0 && cursor < kWidLineWords ? cursor : 0; }

// The stereo path: the side pair and its high-passes side by side in SSE lanes (the first
// channel in lane 0), the mid delay and the bypass chosen once per block. Each lane performs the
// operations the scalar form of each channel would, in the same order.
template <bool kMidDelayed>
void processStereoFrames(float* samples, int frames, float* large, const WidParams& p, int32_t cursor[3],
                         HighPassState& filterL, HighPassState& filterR) {
  float* lineA = large;
  float* lineB = large + kWidLineWords;
  float* lineMid = large + 2 * kWidLineWords;
  int32_t cursorA = cursor[0], cursorB = cursor[1], cursorMid = cursor[2];
  HighPassPair filters = highPassPair(filterL, filterR);
  const HighPassLanes lanes = highPassLanes(p.g, p.a1, p.a2);
  const __m128 half = _mm_set1_ps(0.5f), midGain = _mm_set1_ps(p.midGain), cross1 = _mm_set1_ps(p.cross1);
  const __m128 cross2 = _mm_set1_ps(p.cross2), k = _mm_set1_ps(p.k), gain = _mm_set1_ps(p.gain);
  const __m128 bypass = _mm_castsi128_ps(_mm_set1_epi32(p.bypass ? -1 : 0));
  for (int i = 0; i < frames; ++i) {
    const __m128 x = loadFrame(samples + 2 * i);
    const __m128 swapped = _mm_shuffle_ps(x, x, _MM_SHUFFLE(3, 2, 0, 1));
    const __m128 m = _mm_mul_ps(_mm_add_ps(x, swapped), half);  // l + r in both lanes
    const __m128 side = _mm_sub_ps(x, m);
    const __m128 h = highPassStep2(side, filters, lanes);
    const float dA = delayLine(lineA, cursorA, p.delayA, lane0(h));
    const float dB = delayLine(lineB, cursorB, p.delayB, lane1(h));
    const float m0 = lane0(m);
    const __m128 mid = _mm_set1_ps(kMidDelayed ? delayLine(lineMid, cursorMid, p.midDelay, m0) : m0);
    const __m128 delayed = _mm_setr_ps(dA, dB, 0.0f, 0.0f);
    const __m128 opposite = _mm_setr_ps(dB, dA, 0.0f, 0.0f);
    const __m128 cross = _mm_mul_ps(_mm_add_ps(_mm_mul_ps(cross1, opposite), _mm_mul_ps(cross2, delayed)), k);
    const __m128 out = _mm_mul_ps(_mm_sub_ps(_mm_add_ps(_mm_mul_ps(midGain, mid), side), cross), gain);
    storeFrame(samples + 2 * i, _mm_or_ps(_mm_and_ps(bypass, x), _mm_andnot_ps(bypass, out)));
  }
  splitHighPassPair(filters, filterL, filterR);
  cursor[0] = cursorA;
  cursor[1] = cursorB;
  cursor[2] = cursorMid;
}

// The mono path: the second input equals the first, so the sides are zero and only the mid
// path is heard.
void processMonoFrames(float* samples, int frames, float* large, const WidParams& p, int32_t cursor[3],
                       HighPassState& filterL, HighPassState& filterR) {
  float* lineA = large;
  float* lineB = large + kWidLineWords;
  float* lineMid = large + 2 * kWidLineWords;
  int32_t cursorA = cursor[0], cursorB = cursor[1], cursorMid = cursor[2];
  for (int i = 0; i < frames; ++i) {
    float l = samples[i];
    float m = (l + l) * 0.5f;
    float sL = l - m;
    float hL = highPass(sL, filterL, p);
    float hR = highPass(sL, filterR, p);
    float dA = delayLine(lineA, cursorA, p.delayA, hL);
    float dB = delayLine(lineB, cursorB, p.delayB, hR);
    float mid = p.midDelayed ? delayLine(lineMid, cursorMid, p.midDelay, m) : m;
    float left = (p.midGain * mid + sL - (p.cross1 * dB + p.cross2 * dA) * p.k) * p.gain;
    float right = (p.midGain * mid + sL - (p.cross1 * dA + p.cross2 * dB) * p.k) * p.gain;
    samples[i] = p.bypass ? l : left * 0.5f + right * 0.5f;
  }
  cursor[0] = cursorA;
  cursor[1] = cursorB;
  cursor[2] = cursorMid;
}

}  // namespace

int wid0Init(ComWord* data, float* large, int32_t largeWords, ComWord* coefficients, int flags, float sampleRate) {
  if ((flags & kComInitDefaults) != 0) {
    storeFloat(data, kWidGain, 1.0f);
    storeFloat(data, kWidWidth, 0.354331f);
    storeFloat(data, kWidCross1, 1.0f);
    storeFloat(data, kWidCross2, 0.0f);
    storeInt(data, kWidDelayA, 169);
    storeInt(data, kWidDelayB, 218);
    storeFloat(data, kWidMidGain, 1.0f);
    storeInt(data, kWidMidDelay, 1);
    storeFloat(data, kWidHpG, 0.98998f);
    storeFloat(data, kWidHpA1, 1.97985f);
    storeFloat(data, kWidHpA2, -0.98005f);
    storeInt(data, kWidBypass, 0);
  }
  if ((flags & kComInitLayoutMemory) != 0) clearWords(data, kWidCursor, 3);
  if ((flags & (kComInitLayoutMemory | kComInitClearState)) != 0) {
    if (large == nullptr || largeWords < 3 * kWidLineWords) return 1;
    std::fill(large, large + 3 * kWidLineWords, 0.0f);
    clearWords(data, kWidHpState, 8);
  }
  return 0;
}

int wid0Process(float* samples, int frames, ComWord* data, float* large, ComWord* coefficients, int format) {
  WidParams p;
  p.gain = loadFloat(data, kWidGain);
  p.cross1 = loadFloat(data, kWidCross1);
  p.cross2 = loadFloat(data, kWidCross2);
  p.midGain = loadFloat(data, kWidMidGain);
  p.g = loadFloat(data, kWidHpG);
  p.a1 = loadFloat(data, kWidHpA1);
  p.a2 = loadFloat(data, kWidHpA2);
  p.k = loadFloat(data, kWidWidth) * 5.0f;
  p.delayA = std::clamp(loadInt(data, kWidDelayA), 1, kWidLineWords);
  p.delayB = std::clamp(loadInt(data, kWidDelayB), 1, kWidLineWords);
  p.midDelay = std::clamp(loadInt(data, kWidMidDelay), 1, kWidLineWords);
  p.midDelayed = loadInt(data, kWidMidDelay) > 1;
  p.bypass = loadInt(data, kWidBypass) != 0;
  int32_t cursor[3];
  for (int i = 0; i < 3; ++i) cursor[i] = validCursor(loadInt(data, kWidCursor + i));
  HighPassState filterL = loadHighPass(data, kWidHpState);
  HighPassState filterR = loadHighPass(data, kWidHpState + 4);
  if (loadInt(data, kWordStereo) != 0 && p.midDelayed)
    processStereoFrames<true>(samples, frames, large, p, cursor, filterL, filterR);
  else if (loadInt(data, kWordStereo) != 0)
    processStereoFrames<false>(samples, frames, large, p, cursor, filterL, filterR);
  else
    processMonoFrames(samples, frames, large, p, cursor, filterL, filterR);
  for (int i = 0; i < 3; ++i) storeInt(data, kWidCursor + i, cursor[i]);
  storeHighPass(data, kWidHpState, filterL);
  storeHighPass(data, kWidHpState + 4, filterR);
  return 0;
}

// wid0, the 3D Surround widener: the side components are high-passed, delayed by two slightly
// different times and mixed, inverted, into the opposite channels; the mid signal passes (with an
// optional delay). Runs on the playback thread; allocates nothing.
//
// Large memory: three lines of 2409 words (A, B, mid). Each line uses as many words as its delay;
// its cursor wraps to the line's start on reaching the delay, so a changed delay takes effect at
// once. In a mono engine the second input equals the first, so only the mid path is heard.
#include <algorithm>
#include <utility>

#include "dsp/dsp_words.h"

namespace {

struct WidParams {
  float gain, cross1, cross2, midGain, g, a1, a2, k;
  int32_t delayA, delayB, midDelay;
  bool midDelayed, bypass;
};

// Frames per pass: the high-passes' recursion, then the delay lines in runs, then the mix.
constexpr int kChunkFrames = 256;

// Runs values through a delay line in place: each comes back as the value written `delay` values
// before it, and takes its word. The words are visited in runs up to the line's wrap, in which no
// word comes twice, so the exchange vectorises. A cursor a changed delay left past the line's end
// takes one value there, then wraps.
void exchangeWithLine(float* line, int32_t& cursor, int32_t delay, float* values, int count) {
  for (int done = 0; done < count;) {
    const int run = std::max(1, std::min(count - done, delay - cursor));
    float* words = line + cursor;
    float* runValues = values + done;
    for (int i = 0; i < run; ++i) {
      const float delayed = words[i];
      words[i] = runValues[i];
      runValues[i] = delayed;
    }
    cursor += run;
    if (cursor >= delay) cursor = 0;
    done += run;
  }
}

// A cursor a setter moved outside the line restarts at the line's start.
int32_t validCursor(int32_t cursor) { return cursor >= 0 && cursor < kWidLineWords ? cursor : 0; }

// Per chunk: the mid and the side pair of every frame; the high-passes' feed-forward part, which
// depends on the sides alone; their recursion, the two channels side by side in SSE lanes (the
// first in lane 0); the delay lines; then the mix, the mid delay and the bypass chosen once per
// block. Each step performs the operations of the per-sample form in the same order. In a mono
// engine both inputs are the one channel: the sides are zero and only the mid path is heard, the
// two outputs averaged.
template <bool kStereo, bool kMidDelayed>
void processFrames(float* samples, int frames, float* large, const WidParams& p, int32_t cursor[3],
                   HighPassState& filterL, HighPassState& filterR) {
  constexpr int kStride = kStereo ? 2 : 1;
  float* lineA = large;
  float* lineB = large + kWidLineWords;
  float* lineMid = large + 2 * kWidLineWords;
  __m128 y1 = _mm_setr_ps(filterL.y1, filterR.y1, 0.0f, 0.0f);
  __m128 y2 = _mm_setr_ps(filterL.y2, filterR.y2, 0.0f, 0.0f);
  const __m128 g = _mm_set1_ps(p.g), a1 = _mm_set1_ps(p.a1), a2 = _mm_set1_ps(p.a2);
  // The sides as (first, second) pairs, behind the two frames before the chunk (the filters'
  // inputs two frames and one frame back).
  float sides[2 * (kChunkFrames + 2)] = {filterL.x2, filterR.x2, filterL.x1, filterR.x1};
  float feedForward[2 * kChunkFrames];
  float delayedA[kChunkFrames], delayedB[kChunkFrames], mids[kChunkFrames];
  for (int done = 0; done < frames; done += kChunkFrames) {
    const int count = std::min(kChunkFrames, frames - done);
    float* chunk = samples + kStride * done;
    for (int i = 0; i < count; ++i) {
      const float l = chunk[kStride * i];
      const float r = kStereo ? chunk[2 * i + 1] : l;
      mids[i] = (l + r) * 0.5f;
      sides[2 * i + 4] = l - mids[i];
      sides[2 * i + 5] = r - mids[i];
    }
    for (int j = 0; j < 2 * count; ++j) feedForward[j] = sides[j + 4] + 1e-30f - 2.0f * sides[j + 2] + sides[j];
    // Two frames per round, the newer output taking the older one's register.
    const auto recurse = [&](int i, const __m128& last, __m128& older) {
      older = _mm_add_ps(_mm_add_ps(_mm_mul_ps(g, loadFrame(feedForward + 2 * i)), _mm_mul_ps(a1, last)),
                         _mm_mul_ps(a2, older));
      delayedA[i] = lane0(older);
      delayedB[i] = lane1(older);
    };
    int i = 0;
    for (; i + 1 < count; i += 2) {
      recurse(i, y1, y2);
      recurse(i + 1, y2, y1);
    }
    if (i < count) {
      recurse(i, y1, y2);
      std::swap(y1, y2);
    }
    exchangeWithLine(lineA, cursor[0], p.delayA, delayedA, count);
    exchangeWithLine(lineB, cursor[1], p.delayB, delayedB, count);
    if (kMidDelayed) {
      // The mix takes each side from the sides and the delayed mid from here.
      std::copy(mids, mids + count, feedForward);
      exchangeWithLine(lineMid, cursor[2], p.midDelay, feedForward, count);
    }
    if (!p.bypass) {
      for (int i = 0; i < count; ++i) {
        const float mid = kMidDelayed ? feedForward[i] : mids[i];
        const float dA = delayedA[i], dB = delayedB[i];
        const float left = (p.midGain * mid + sides[2 * i + 4] - (p.cross1 * dB + p.cross2 * dA) * p.k) * p.gain;
        const float right = (p.midGain * mid + sides[2 * i + 5] - (p.cross1 * dA + p.cross2 * dB) * p.k) * p.gain;
        if (kStereo) {
          chunk[2 * i] = left;
          chunk[2 * i + 1] = right;
        } else {
          chunk[i] = left * 0.5f + right * 0.5f;
        }
      }
    }
    std::copy(sides + 2 * count, sides + 2 * count + 4, sides);
  }
  filterL = {lane0(y1), lane0(y2), sides[2], sides[0]};
  filterR = {lane1(y1), lane1(y2), sides[3], sides[1]};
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
  const bool stereo = loadInt(data, kWordStereo) != 0;
  if (stereo && p.midDelayed)
    processFrames<true, true>(samples, frames, large, p, cursor, filterL, filterR);
  else if (stereo)
    processFrames<true, false>(samples, frames, large, p, cursor, filterL, filterR);
  else if (p.midDelayed)
    processFrames<false, true>(samples, frames, large, p, cursor, filterL, filterR);
  else
    processFrames<false, false>(samples, frames, large, p, cursor, filterL, filterR);
  for (int i = 0; i < 3; ++i) storeInt(data, kWidCursor + i, cursor[i]);
  storeHighPass(data, kWidHpState, filterL);
  storeHighPass(data, kWidHpState + 4, filterR);
  return 0;
}

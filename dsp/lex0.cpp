// lex0, the Ambience reverb: a plate reverberator (bandwidth low-pass, four input allpass
// diffusers, a figure-of-eight tank of two cross-fed halves) fed with the sum of both channels,
// with stereo output from fourteen taps. Runs on the playback thread; allocates nothing.
//
// NOTE: the thirteen delay lines share one ring in the large memory (a power of two of words,
// addressed through a mask), with one cursor that moves back by one word per sample. Line i starts at
// offset O(i) (the sum of the lengths before it): it is written at cursor + O(i), and the value
// written into it k samples ago (1 <= k <= its length) is at cursor + O(i) + k. This behaves like
// thirteen separate circular lines, as long as each line's full-length value is read before the
// next line writes in the same sample, which the processing order below guarantees.
#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "dsp/dsp_words.h"

namespace {

constexpr int kLineCount = 13;
constexpr int kTapCount = 14;
constexpr uint32_t kLargestRingMask = static_cast<uint32_t>(kLexRingWords - 1);

// Lines in layout order.
enum Line : int {
  kPredelay, kInput1, kInput2, kInput3, kInput4,
  kTankAllpassA, kTankDelayA, kTankAllpassB, kTankDelayB,
  kTankAllpassC, kTankDelayC, kTankAllpassD, kTankDelayD,
};

// Line lengths in seconds (the predelay and input lines scale with fs only, the tank with S).
constexpr float kPredelaySeconds = 0.1f;
constexpr float kInputSeconds[4] = {0.00477f, 0.003595f, 0.01273f, 0.00931f};
constexpr float kTankSeconds[8] = {0.0226f, 0.1496f, 0.0605f, 0.125f, 0.0305f, 0.1417f, 0.0892f, 0.1063f};
constexpr float kAllpassExcursionSeconds = 0.002f;

struct TapSpec {
  Line line;
  float seconds;  // position as a fraction of S
};
// Taps a..n.
constexpr TapSpec kTaps[kTapCount] = {
    {kTankDelayA, 0.0101f},   {kTankDelayA, 0.0669f},  {kTankDelayA, 0.1219f},  {kTankAllpassB, 0.00628f},
    {kTankAllpassB, 0.04126f}, {kTankDelayB, 0.0358f},  {kTankDelayB, 0.0898f},  {kTankDelayC, 0.0101f},
    {kTankDelayC, 0.0709f},   {kTankDelayC, 0.0999f},  {kTankAllpassD, 0.01125f}, {kTankAllpassD, 0.0643f},
    {kTankDelayD, 0.004065f}, {kTankDelayD, 0.0671f},
};

// Truncation to an integer; -1 for a product that is negative, huge or not a number, which the
// length checks then refuse.
int32_t truncated(float product) {
  return product >= 0.0f && product < 1e8f ? static_cast<int32_t>(product) : -1;
}

// Frames per pass. The input section (predelay, bandwidth low-pass, input diffusers) runs over a
// chunk first, then the tank over the same chunk: the two share no line, so the order of their
// operations is unchanged, and the shorter loops let consecutive samples overlap in the CPU.
// The taps and the mix then run four samples at a time where the taps allow it (RingOffsets).
constexpr int kChunkFrames = 64;

// Read and write offsets of every line and tap, relative to the cursor, for one block.
struct RingOffsets {
  uint32_t write[kLineCount];
  uint32_t lineEnd[kLineCount];  // offset of the value written one line length ago
  uint32_t predelayTap;
  uint32_t allpassA;             // tank allpass A read at its delay, not its line length
  uint32_t allpassC;
  uint32_t tap[kTapCount];
  // Every tap lies at least a chunk short of its line's end, so no sample of a chunk overwrites
  // what a tap of an earlier sample of the chunk reads: the taps may be read after the tank has
  // run over the whole chunk.
  bool tapsAfterTank;
};

RingOffsets loadOffsets(const ComWord* data) {
  RingOffsets o;
  uint32_t start = 0;
  int32_t lengths[kLineCount];
  for (int i = 0; i < kLineCount; ++i) {
    lengths[i] = loadInt(data, kLexLineLengths + i);
    o.write[i] = start;
    o.lineEnd[i] = start + static_cast<uint32_t>(lengths[i]);
    start += static_cast<uint32_t>(lengths[i]);
  }
  int32_t predelay = std::clamp(loadInt(data, kLexPredelay), 1, std::max(lengths[kPredelay], 1));
  o.predelayTap = o.write[kPredelay] + static_cast<uint32_t>(predelay);
  o.allpassA = o.write[kTankAllpassA] + static_cast<uint32_t>(loadInt(data, kLexAllpassADelay));
  o.allpassC = o.write[kTankAllpassC] + static_cast<uint32_t>(loadInt(data, kLexAllpassCDelay));
  o.tapsAfterTank = true;
  for (int t = 0; t < kTapCount; ++t) {
    const int32_t delay = loadInt(data, kLexTaps + t);
    o.tap[t] = o.write[kTaps[t].line] + static_cast<uint32_t>(delay);
    o.tapsAfterTank = o.tapsAfterTank && delay >= 1 &&
                      static_cast<int64_t>(lengths[kTaps[t].line]) - delay >= kChunkFrames;
  }
  return o;
}

// Computes every length and tap from fs and lexSize and stores them; fails when a length is
// below 1, a tap not inside its line (taps are read after every line was written), or the lines
// do not fit into the ring (one word stays free so the last line's oldest
// value is never the predelay line's newest).
int deriveLengths(ComWord* data, float sampleRate) {
  float s = sampleRate * loadFloat(data, kLexSize);
  int32_t lengths[kLineCount];
  lengths[kPredelay] = truncated(sampleRate * kPredelaySeconds);
  for (int i = 0; i < 4; ++i) lengths[kInput1 + i] = truncated(sampleRate * kInputSeconds[i]);
  for (int i = 0; i < 8; ++i) lengths[kTankAllpassA + i] = truncated(s * kTankSeconds[i]);
  int32_t allpassADelay = lengths[kTankAllpassA];
  int32_t allpassCDelay = lengths[kTankAllpassC];
  int32_t excursion = truncated(sampleRate * kAllpassExcursionSeconds) + 1;
  lengths[kTankAllpassA] += excursion;
  lengths[kTankAllpassC] += excursion;
  int32_t taps[kTapCount];
  for (int t = 0; t < kTapCount; ++t) taps[t] = truncated(s * kTaps[t].seconds);

  int64_t total = 0;
  for (int32_t length : lengths) {
    if (!(length >= 1)) return 1;
    total += length;
  }
  if (total + 1 > kLexRingWords || allpassADelay < 1 || allpassCDelay < 1) return 1;
  int32_t ringWords = 1;
  while (ringWords < total + 1) ringWords *= 2;
  for (int t = 0; t < kTapCount; ++t)
    if (taps[t] < 1 || taps[t] >= lengths[kTaps[t].line]) return 1;

  for (int i = 0; i < kLineCount; ++i) storeInt(data, kLexLineLengths + i, lengths[i]);
  storeInt(data, kLexAllpassADelay, allpassADelay);
  storeInt(data, kLexAllpassCDelay, allpassCDelay);
  for (int t = 0; t < kTapCount; ++t) storeInt(data, kLexTaps + t, taps[t]);
  storeInt(data, kLexRingMask, ringWords - 1);
  storeInt(data, kLexCursor, 0);
  return 0;
}

struct LexParams {
  float dry, wet, decay, inDiff1, inDiff2, decayDiff1, decayDiff2, bwPole, bwGain, dampPole, dampGain;
};

struct LexState {
  uint32_t cursor;
  float feedback, damp1, damp2, bandwidth;
};


// The ring words of one chunk's sample i. MaskedRing wraps every access; LinearRing serves a
// chunk in which no line or tap crosses the end of the ring, from one pointer per position (the
// cursor moves back by one word per sample, so sample i reads and writes base[-i]). Both reach
// the same words, so the arithmetic and its results are the same.
struct MaskedRing {
  float* ring;
  uint32_t mask;
  uint32_t cursor;  // the chunk's cursor before its first sample
  const RingOffsets& o;

  float& at(int i, uint32_t offset) const { return ring[(cursor - 1 - static_cast<uint32_t>(i) + offset) & mask]; }
  float& write(int i, int line) const { return at(i, o.write[line]); }
  float& lineEnd(int i, int line) const { return at(i, o.lineEnd[line]); }
  float& predelayTap(int i) const { return at(i, o.predelayTap); }
  float& allpassA(int i) const { return at(i, o.allpassA); }
  float& allpassC(int i) const { return at(i, o.allpassC); }
  float& tap(int i, int t) const { return at(i, o.tap[t]); }
};

struct LinearRing {
  float* writeBase[kLineCount];
  float* lineEndBase[kLineCount];
  float* predelayTapBase;
  float* allpassABase;
  float* allpassCBase;
  float* tapBase[kTapCount];

  float& write(int i, int line) const { return writeBase[line][-i]; }
  float& lineEnd(int i, int line) const { return lineEndBase[line][-i]; }
  float& predelayTap(int i) const { return predelayTapBase[-i]; }
  float& allpassA(int i) const { return allpassABase[-i]; }
  float& allpassC(int i) const { return allpassCBase[-i]; }
  float& tap(int i, int t) const { return tapBase[t][-i]; }
  // Tap t of samples i + 3, i + 2, i + 1, i, in this order (the cursor moves back).
  __m128 tapRun(int i, int t) const { return _mm_loadu_ps(tapBase[t] - i - 3); }
};

// Fills linear with the chunk's pointers; false when some position wraps within the chunk.
bool linearChunk(float* ring, uint32_t mask, uint32_t cursor, int count, const RingOffsets& o, LinearRing& linear) {
  bool fits = true;
  auto base = [&](uint32_t offset) {
    const uint32_t first = (cursor - 1 + offset) & mask;
    fits = fits && first >= static_cast<uint32_t>(count - 1);
    return ring + first;
  };
  for (int n = 0; n < kLineCount; ++n) {
    linear.writeBase[n] = base(o.write[n]);
    linear.lineEndBase[n] = base(o.lineEnd[n]);
  }
  linear.predelayTapBase = base(o.predelayTap);
  linear.allpassABase = base(o.allpassA);
  linear.allpassCBase = base(o.allpassC);
  for (int t = 0; t < kTapCount; ++t) linear.tapBase[t] = base(o.tap[t]);
  return fits;
}

// The output of sample i from the fourteen taps, mixed into the chunk.
template <bool kStereo, typename Ring>
void mixSample(float* chunk, int i, const Ring& r, const LexParams& p) {
  float a = r.tap(i, 0), b = r.tap(i, 1), cc = r.tap(i, 2), d = r.tap(i, 3), e = r.tap(i, 4);
  float f = r.tap(i, 5), g = r.tap(i, 6), h = r.tap(i, 7), ti = r.tap(i, 8), j = r.tap(i, 9);
  float k = r.tap(i, 10), l = r.tap(i, 11), m = r.tap(i, 12), n = r.tap(i, 13);
  float yL = 0.3f * (h + j - l + n - b - d - f);
  float yR = 0.3f * (a + cc - e + g - ti - k - m);
  if (kStereo) {
    chunk[2 * i] = p.dry * chunk[2 * i] + p.wet * yL;
    chunk[2 * i + 1] = p.dry * chunk[2 * i + 1] + p.wet * yR;
  } else {
    chunk[i] = p.dry * chunk[i] + p.wet * 0.5f * (yL + yR);
  }
}

// mixSample for every sample of a chunk the tank has run over, four samples per SSE operation
// (each lane performing mixSample's operations in the same order), the rest one by one.
template <bool kStereo>
void mixAfterTank(float* chunk, int count, const LinearRing& r, const LexParams& p) {
  const __m128 scale = _mm_set1_ps(0.3f), dry = _mm_set1_ps(p.dry), wet = _mm_set1_ps(p.wet);
  const __m128 wetHalf = _mm_set1_ps(p.wet * 0.5f);
  const auto sum = [&](int i, int t0, int t1, int t2, int t3, int t4, int t5, int t6) {
    __m128 v = _mm_add_ps(r.tapRun(i, t0), r.tapRun(i, t1));
    v = _mm_add_ps(_mm_sub_ps(v, r.tapRun(i, t2)), r.tapRun(i, t3));
    v = _mm_sub_ps(_mm_sub_ps(_mm_sub_ps(v, r.tapRun(i, t4)), r.tapRun(i, t5)), r.tapRun(i, t6));
    // Lanes back into sample order i .. i + 3.
    return _mm_shuffle_ps(v, v, _MM_SHUFFLE(0, 1, 2, 3));
  };
  int i = 0;
  for (; i + 4 <= count; i += 4) {
    const __m128 yL = _mm_mul_ps(scale, sum(i, 7, 9, 11, 13, 1, 3, 5));
    const __m128 yR = _mm_mul_ps(scale, sum(i, 0, 2, 4, 6, 8, 10, 12));
    if (kStereo) {
      float* frames = chunk + 2 * i;
      _mm_storeu_ps(frames, _mm_add_ps(_mm_mul_ps(dry, _mm_loadu_ps(frames)), _mm_mul_ps(wet, _mm_unpacklo_ps(yL, yR))));
      _mm_storeu_ps(frames + 4,
                    _mm_add_ps(_mm_mul_ps(dry, _mm_loadu_ps(frames + 4)), _mm_mul_ps(wet, _mm_unpackhi_ps(yL, yR))));
    } else {
      float* values = chunk + i;
      _mm_storeu_ps(values, _mm_add_ps(_mm_mul_ps(dry, _mm_loadu_ps(values)), _mm_mul_ps(wetHalf, _mm_add_ps(yL, yR))));
    }
  }
  for (; i < count; ++i) mixSample<kStereo>(chunk, i, r, p);
}

template <bool kStereo, bool kTapsAfterTank, typename Ring>
void processChunk(float* chunk, int count, const Ring& r, const LexParams& p, LexState& st) {
  float feedback = st.feedback, damp1 = st.damp1, damp2 = st.damp2, bandwidth = st.bandwidth;
  float diffusedInput[kChunkFrames];
  for (int i = 0; i < count; ++i) {
    float xL = kStereo ? chunk[2 * i] : chunk[i];
    float xR = kStereo ? chunk[2 * i + 1] : xL;
    float u = (xL + 1e-36f) + (xR + 1e-36f);
    float predelayed = r.predelayTap(i);
    r.write(i, kPredelay) = u;
    bandwidth = p.bwGain * predelayed + p.bwPole * bandwidth;
    float diffused = bandwidth;
    for (int n = 0; n < 4; ++n) {
      float g = n < 2 ? p.inDiff1 : p.inDiff2;
      float d = r.lineEnd(i, kInput1 + n);
      float v = diffused - g * d;
      diffused = d + g * v;
      r.write(i, kInput1 + n) = v;
    }
    diffusedInput[i] = diffused;
  }

  for (int i = 0; i < count; ++i) {
    const float diffused = diffusedInput[i];

    // Tank half 1.
    float in1 = diffused + p.decay * feedback;
    float dA = r.allpassA(i);
    float vA = in1 + p.decayDiff1 * dA;
    float outA = dA - p.decayDiff1 * vA;
    r.write(i, kTankAllpassA) = vA;
    float delayAOut = r.lineEnd(i, kTankDelayA);
    r.write(i, kTankDelayA) = outA;
    damp1 = p.dampPole * damp1 + p.dampGain * delayAOut;
    float dB = r.lineEnd(i, kTankAllpassB);
    float vB = p.decay * damp1 - p.decayDiff2 * dB;
    float outB = dB + p.decayDiff2 * vB;
    r.write(i, kTankAllpassB) = vB;
    float delayBOut = r.lineEnd(i, kTankDelayB);
    r.write(i, kTankDelayB) = outB;

    // Tank half 2.
    float in2 = diffused + p.decay * delayBOut;
    float dC = r.allpassC(i);
    float vC = in2 + p.decayDiff1 * dC;
    float outC = dC - p.decayDiff1 * vC;
    r.write(i, kTankAllpassC) = vC;
    float delayCOut = r.lineEnd(i, kTankDelayC);
    r.write(i, kTankDelayC) = outC;
    damp2 = p.dampPole * damp2 + p.dampGain * delayCOut;
    float dD = r.lineEnd(i, kTankAllpassD);
    float vD = p.decay * damp2 - p.decayDiff2 * dD;
    float outD = dD + p.decayDiff2 * vD;
    r.write(i, kTankAllpassD) = vD;
    float delayDOut = r.lineEnd(i, kTankDelayD);
    r.write(i, kTankDelayD) = outD;
    feedback = delayDOut;

    if constexpr (!kTapsAfterTank) mixSample<kStereo>(chunk, i, r, p);
  }
  if constexpr (kTapsAfterTank) mixAfterTank<kStereo>(chunk, count, r, p);
  st.feedback = feedback;
  st.damp1 = damp1;
  st.damp2 = damp2;
  st.bandwidth = bandwidth;
}

template <bool kStereo>
void processFrames(float* samples, int frames, float* ring, uint32_t ringMask, const RingOffsets& o, const LexParams& p,
                   LexState& st) {
  LinearRing linear;
  for (int done = 0; done < frames; done += kChunkFrames) {
    const int count = std::min(kChunkFrames, frames - done);
    float* chunk = samples + (kStereo ? 2 * done : done);
    if (!linearChunk(ring, ringMask, st.cursor, count, o, linear))
      processChunk<kStereo, false>(chunk, count, MaskedRing{ring, ringMask, st.cursor, o}, p, st);
    else if (o.tapsAfterTank)
      processChunk<kStereo, true>(chunk, count, linear, p, st);
    else
      processChunk<kStereo, false>(chunk, count, linear, p, st);
    st.cursor = (st.cursor - static_cast<uint32_t>(count)) & ringMask;
  }
}

}  // namespace

int lex0Init(ComWord* data, float* large, int32_t largeWords, ComWord* coefficients, int flags, float sampleRate) {
  if ((flags & kComInitDefaults) != 0) {
    storeFloat(data, kLexDry, 0.0f);
    storeFloat(data, kLexWet, 0.0f);
    storeFloat(data, kLexSize, 1.0f);
    storeFloat(data, kLexDecay, 0.565664f);
    storeFloat(data, kLexInDiff1, 0.75f);
    storeFloat(data, kLexInDiff2, 0.625f);
    storeFloat(data, kLexDecayDiff1, 0.7f);
    storeFloat(data, kLexDecayDiff2, 0.5f);
    storeFloat(data, kLexBwPole, 0.35011f);
    storeFloat(data, kLexBwGain, 0.64989f);
    storeFloat(data, kLexDampPole, 0.40829f);
    storeFloat(data, kLexDampGain, 0.59171f);
    storeInt(data, kLexPredelay, 1);
  }
  if ((flags & (kComInitDefaults | kComInitClearState)) != 0) {
    storeFloat(data, kLexFeedback, 0.0f);
    storeFloat(data, kLexDampState1, 0.0f);
    storeFloat(data, kLexDampState2, 0.0f);
    storeFloat(data, kLexBwState, 0.0f);
  }
  if ((flags & (kComInitLayoutMemory | kComInitClearState)) != 0) {
    if (large == nullptr || largeWords < kLexRingWords) return 1;
    std::fill(large, large + kLexRingWords, 0.0f);
  }
  if ((flags & (kComInitLayoutMemory | kComInitDeriveDelays)) != 0) return deriveLengths(data, sampleRate);
  return 0;
}

int lex0Process(float* samples, int frames, ComWord* data, float* large, ComWord* coefficients, int format) {
  const LexParams p{loadFloat(data, kLexDry),        loadFloat(data, kLexWet),        loadFloat(data, kLexDecay),
                    loadFloat(data, kLexInDiff1),    loadFloat(data, kLexInDiff2),    loadFloat(data, kLexDecayDiff1),
                    loadFloat(data, kLexDecayDiff2), loadFloat(data, kLexBwPole),     loadFloat(data, kLexBwGain),
                    loadFloat(data, kLexDampPole),   loadFloat(data, kLexDampGain)};
  const RingOffsets offsets = loadOffsets(data);
  LexState state{static_cast<uint32_t>(loadInt(data, kLexCursor)), loadFloat(data, kLexFeedback),
                 loadFloat(data, kLexDampState1), loadFloat(data, kLexDampState2), loadFloat(data, kLexBwState)};
  // Masked into the ring's largest size, whatever a setter wrote there.
  const uint32_t ringMask = static_cast<uint32_t>(loadInt(data, kLexRingMask)) & kLargestRingMask;
  if (loadInt(data, kWordStereo) != 0)
    processFrames<true>(samples, frames, large, ringMask, offsets, p, state);
  else
    processFrames<false>(samples, frames, large, ringMask, offsets, p, state);
  storeInt(data, kLexCursor, static_cast<int32_t>(state.cursor & ringMask));
  storeFloat(data, kLexFeedback, state.feedback);
  storeFloat(data, kLexDampState1, state.damp1);
  storeFloat(data, kLexDampState2, state.damp2);
  storeFloat(data, kLexBwState, state.bandwidth);
  return 0;
}

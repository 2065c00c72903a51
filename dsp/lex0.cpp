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
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

#include "dsp/dsp_words.h"
#include "dsp/float_lanes.h"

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

// Frames per chunk, at most. A chunk runs through the reverb in passes, each over all of its
// frames: the input into the predelay line (with the input terms of the low-passes), the three
// low-passes (bandwidth and both damping filters), the input diffusers, the tank's first
// allpasses and delays, the tank's second allpasses and delays, and the taps and the mix. Within
// a chunk no line but the predelay line (written first) is read at a delay shorter than the chunk
// (chunkLimit), so every value a pass reads was written before the chunk or by an earlier pass,
// and no pass overwrites a value that a later pass reads: the result is that of running the
// frames one by one. The low-passes' recursions run one frame after another; every other pass
// runs several frames per vector operation, each lane performing the operations of one frame in
// the order of the one-by-one steps, so the bits are the same.
constexpr int kChunkFrames = 128;

// Places in the ring relative to the cursor (the word of sample i is at cursor - 1 - i + offset).
// Places 0 to 12 are where each line is written; place n + 1 holds line n's oldest value (the
// one written one line length ago), so place kTankEnd holds tank delay D's oldest value, and
// kFeedback the same one sample earlier.
enum Place : int {
  kTankEnd = kLineCount,
  kFeedback,
  kPredelayTap,
  kAllpassATap,  // tank allpass A read at its delay, not its line length
  kAllpassCTap,
  kFirstTap,  // taps a..n
  kPlaceCount = kFirstTap + kTapCount,
};

constexpr int oldest(Line line) { return line + 1; }

// The offsets of every place and the longest chunk, for one block.
struct RingLayout {
  uint32_t offset[kPlaceCount];
  int chunkFrames;
};

// The longest chunk the layout allows: at least one frame, and no longer than the shortest of
// - the free words after the lines: the predelay line, written first, would otherwise overwrite
//   tank delay D's oldest values before the tank reads them;
// - the delays at which the input diffusers and the tank read their lines, so that what they
//   read was written before the chunk;
// - each tap's distance from its line's end, so that the next line, written by the tank, does
//   not overwrite what the tap reads after the tank.
int chunkLimit(const int32_t (&lengths)[kLineCount], int32_t allpassADelay, int32_t allpassCDelay,
               const int32_t (&taps)[kTapCount], uint32_t ringMask) {
  int64_t total = 0;
  for (int32_t length : lengths) total += length;
  int64_t limit = std::min<int64_t>(kChunkFrames, static_cast<int64_t>(ringMask) + 1 - total);
  for (Line line : {kInput1, kInput2, kInput3, kInput4, kTankDelayA, kTankAllpassB, kTankDelayB, kTankDelayC,
                    kTankAllpassD, kTankDelayD})
    limit = std::min<int64_t>(limit, lengths[line]);
  limit = std::min<int64_t>({limit, allpassADelay, allpassCDelay});
  for (int t = 0; t < kTapCount; ++t) {
    const int64_t toEnd = static_cast<int64_t>(lengths[kTaps[t].line]) - taps[t];
    limit = std::min<int64_t>(limit, taps[t] >= 1 ? toEnd : 0);
  }
  return static_cast<int>(std::max<int64_t>(limit, 1));
}

RingLayout loadLayout(const ComWord* data, uint32_t ringMask) {
  RingLayout o;
  int32_t lengths[kLineCount];
  uint32_t start = 0;
  for (int n = 0; n < kLineCount; ++n) {
    lengths[n] = loadInt(data, kLexLineLengths + n);
    o.offset[n] = start;
    start += static_cast<uint32_t>(lengths[n]);
  }
  o.offset[kTankEnd] = start;
  o.offset[kFeedback] = start + 1;
  const int32_t predelay = std::clamp(loadInt(data, kLexPredelay), 1, std::max(lengths[kPredelay], 1));
  o.offset[kPredelayTap] = o.offset[kPredelay] + static_cast<uint32_t>(predelay);
  const int32_t allpassADelay = loadInt(data, kLexAllpassADelay), allpassCDelay = loadInt(data, kLexAllpassCDelay);
  o.offset[kAllpassATap] = o.offset[kTankAllpassA] + static_cast<uint32_t>(allpassADelay);
  o.offset[kAllpassCTap] = o.offset[kTankAllpassC] + static_cast<uint32_t>(allpassCDelay);
  int32_t taps[kTapCount];
  for (int t = 0; t < kTapCount; ++t) {
    taps[t] = loadInt(data, kLexTaps + t);
    o.offset[kFirstTap + t] = o.offset[kTaps[t].line] + static_cast<uint32_t>(taps[t]);
  }
  o.chunkFrames = chunkLimit(lengths, allpassADelay, allpassCDelay, taps, ringMask);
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

// Lane selections from two vectors taken as one (lanes 0 .. kLanes - 1 from the first, the rest
// from the second): lane k of the result is lane selected(selection, k).
enum class Selection {
  kReversed,              // of the first vector
  kFirstValuesReversed,   // of interleaved frames: each frame's first value, the last frame first
  kSecondValuesReversed,  // each frame's second value, the last frame first
  kFirstFrames,           // of first and second values in run order: the first half of the frames,
  kLastFrames,            // or the last, interleaved in sample order
};

constexpr int selected(Selection selection, int k) {
  switch (selection) {
    case Selection::kReversed: return kLanes - 1 - k;
    case Selection::kFirstValuesReversed: return 2 * (kLanes - 1 - k);
    case Selection::kSecondValuesReversed: return 2 * (kLanes - 1 - k) + 1;
    case Selection::kFirstFrames: return kLanes - 1 - k / 2 + k % 2 * kLanes;
    case Selection::kLastFrames: return kLanes / 2 - 1 - k / 2 + k % 2 * kLanes;
  }
  return 0;
}

template <Selection kSelection, int... k>
Floats select(Floats first, Floats second, std::integer_sequence<int, k...>) {
  return __builtin_shufflevector(first, second, selected(kSelection, k)...);
}

template <Selection kSelection>
Floats select(Floats first, Floats second) {
  return select<kSelection>(first, second, std::make_integer_sequence<int, kLanes>{});
}

// A run holds sample i of a chunk at run[-i], as the ring does (its cursor moves back by one word
// per sample): samples i .. i + n - 1 lie below run - i, the last one first, and a vector holds
// them in that order.
template <typename V>
V loadRun(const float* run, int i) {
  return loadFloats<V>(run - i - (kLanesOf<V> - 1));
}

template <typename V>
void storeRun(float* run, int i, V v) {
  storeFloats(run - i - (kLanesOf<V> - 1), v);
}

template <typename V>
struct LaneType {};

// step(LaneType<V>{}, i) for the samples of a chunk: kLanes at a time, the rest one by one.
template <typename Step>
[[gnu::always_inline]] inline void forEachRun(int count, Step step) {
  int i = 0;
#pragma GCC unroll 2
  for (; i + kLanes <= count; i += kLanes) step(LaneType<Floats>{}, i);
  for (; i < count; ++i) step(LaneType<float>{}, i);
}

// The reverb's input u = (xL + 1e-36) + (xR + 1e-36) of samples i .. in the order of a run.
template <bool kStereo, typename V>
V inputSum(const float* samples, int i) {
  if constexpr (kLanesOf<V> == 1) {
    const float xL = kStereo ? samples[2 * i] : samples[i];
    const float xR = kStereo ? samples[2 * i + 1] : xL;
    return (xL + 1e-36f) + (xR + 1e-36f);
  } else if constexpr (kStereo) {
    const V first = loadFloats<V>(samples + 2 * i) + 1e-36f, second = loadFloats<V>(samples + 2 * i + kLanes) + 1e-36f;
    return select<Selection::kFirstValuesReversed>(first, second) + select<Selection::kSecondValuesReversed>(first, second);
  } else {
    const V x = select<Selection::kReversed>(loadFloats<V>(samples + i), V{});
    return (x + 1e-36f) + (x + 1e-36f);
  }
}

// The samples i .. of a chunk mixed with the reverb's outputs yL, yR (in the order of a run).
template <bool kStereo, typename V>
void mixOutput(float* samples, int i, V yL, V yR, const LexParams& p) {
  if constexpr (kLanesOf<V> == 1) {
    if (kStereo) {
      samples[2 * i] = p.dry * samples[2 * i] + p.wet * yL;
      samples[2 * i + 1] = p.dry * samples[2 * i + 1] + p.wet * yR;
    } else {
      samples[i] = p.dry * samples[i] + p.wet * 0.5f * (yL + yR);
    }
  } else if constexpr (kStereo) {
    float* frames = samples + 2 * i;
    storeFloats(frames, p.dry * loadFloats<V>(frames) + p.wet * select<Selection::kFirstFrames>(yL, yR));
    storeFloats(frames + kLanes,
                 p.dry * loadFloats<V>(frames + kLanes) + p.wet * select<Selection::kLastFrames>(yL, yR));
  } else {
    const float wetHalf = p.wet * 0.5f;
    storeFloats(samples + i, p.dry * loadFloats<V>(samples + i) + wetHalf * select<Selection::kReversed>(yL + yR, V{}));
  }
}

// v with the value of the chunk's first sample (the last lane) replaced.
template <typename V>
V withFirstSample(V v, float first) {
  if constexpr (kLanesOf<V> == 1) {
    return first;
  } else {
    v[kLanesOf<V> - 1] = first;
    return v;
  }
}

// The ring words of one chunk, which no place crosses the end of the ring in.
struct ChunkRing {
  float* ring;
  uint32_t first[kPlaceCount];  // word of the chunk's first sample at each place

  float* run(int place) const { return ring + first[place]; }
};

template <bool kStereo>
void processChunk(float* samples, int count, const ChunkRing& r, const LexParams& p, LexState& st) {
  float diffusedWords[kChunkFrames], damp1Words[kChunkFrames], damp2Words[kChunkFrames];
  float* const diffused = diffusedWords + kChunkFrames - 1;
  float* const damp1 = damp1Words + kChunkFrames - 1;
  float* const damp2 = damp2Words + kChunkFrames - 1;

  // The input into the predelay line, and the input terms of the three low-passes: the bandwidth
  // low-pass's from the predelay tap (which may lie within the vector just written), the damping
  // low-passes' from tank delays A and C (values written before the chunk).
  forEachRun(count, [&]<typename V>(LaneType<V>, int i) {
    storeRun(r.run(kPredelay), i, inputSum<kStereo, V>(samples, i));
    storeRun(diffused, i, p.bwGain * loadRun<V>(r.run(kPredelayTap), i));
    storeRun(damp1, i, p.dampGain * loadRun<V>(r.run(oldest(kTankDelayA)), i));
    storeRun(damp2, i, p.dampGain * loadRun<V>(r.run(oldest(kTankDelayC)), i));
  });

  // The three recursions side by side, so that their latencies overlap.
  float bandwidth = st.bandwidth, lp1 = st.damp1, lp2 = st.damp2;
#pragma GCC unroll 8
  for (int i = 0; i < count; ++i) {
    bandwidth = diffused[-i] + p.bwPole * bandwidth;
    lp1 = p.dampPole * lp1 + damp1[-i];
    lp2 = p.dampPole * lp2 + damp2[-i];
    diffused[-i] = bandwidth;
    damp1[-i] = lp1;
    damp2[-i] = lp2;
  }
  st.bandwidth = bandwidth;
  st.damp1 = lp1;
  st.damp2 = lp2;

  forEachRun(count, [&]<typename V>(LaneType<V>, int i) {
    V x = loadRun<V>(diffused, i);
    for (Line line : {kInput1, kInput2, kInput3, kInput4}) {
      const float g = line <= kInput2 ? p.inDiff1 : p.inDiff2;
      const V d = loadRun<V>(r.run(oldest(line)), i);
      const V v = x - g * d;
      x = d + g * v;
      storeRun(r.run(line), i, v);
    }
    storeRun(diffused, i, x);
  });

  // The tank's first allpass and delay of each half. The first half's input is fed back from
  // tank delay D's output of the sample before; the second half's is tank delay B's output.
  forEachRun(count, [&]<typename V>(LaneType<V>, int i) {
    const V input = loadRun<V>(diffused, i);
    V feedback = loadRun<V>(r.run(kFeedback), i);
    if (i == 0) feedback = withFirstSample(feedback, st.feedback);
    const V in1 = input + p.decay * feedback;
    const V dA = loadRun<V>(r.run(kAllpassATap), i);
    const V vA = in1 + p.decayDiff1 * dA;
    storeRun(r.run(kTankAllpassA), i, vA);
    storeRun(r.run(kTankDelayA), i, dA - p.decayDiff1 * vA);

    const V in2 = input + p.decay * loadRun<V>(r.run(oldest(kTankDelayB)), i);
    const V dC = loadRun<V>(r.run(kAllpassCTap), i);
    const V vC = in2 + p.decayDiff1 * dC;
    storeRun(r.run(kTankAllpassC), i, vC);
    storeRun(r.run(kTankDelayC), i, dC - p.decayDiff1 * vC);
  });

  // The tank's second allpass and delay of each half.
  forEachRun(count, [&]<typename V>(LaneType<V>, int i) {
    const V dB = loadRun<V>(r.run(oldest(kTankAllpassB)), i);
    const V vB = p.decay * loadRun<V>(damp1, i) - p.decayDiff2 * dB;
    storeRun(r.run(kTankAllpassB), i, vB);
    storeRun(r.run(kTankDelayB), i, dB + p.decayDiff2 * vB);

    const V dD = loadRun<V>(r.run(oldest(kTankAllpassD)), i);
    const V vD = p.decay * loadRun<V>(damp2, i) - p.decayDiff2 * dD;
    storeRun(r.run(kTankAllpassD), i, vD);
    storeRun(r.run(kTankDelayD), i, dD + p.decayDiff2 * vD);
  });
  st.feedback = r.run(kTankEnd)[-(count - 1)];

  forEachRun(count, [&]<typename V>(LaneType<V>, int i) {
    const auto tap = [&](int t) { return loadRun<V>(r.run(kFirstTap + t), i); };
    const V a = tap(0), b = tap(1), c = tap(2), d = tap(3), e = tap(4), f = tap(5), g = tap(6);
    const V h = tap(7), ti = tap(8), j = tap(9), k = tap(10), l = tap(11), m = tap(12), n = tap(13);
    const V yL = 0.3f * (h + j - l + n - b - d - f);
    const V yR = 0.3f * (a + c - e + g - ti - k - m);
    mixOutput<kStereo>(samples, i, yL, yR, p);
  });
}

// The chunks of a block: each as long as the layout allows and no place crosses the end of the
// ring within it.
template <bool kStereo>
void processFrames(float* samples, int frames, float* ring, uint32_t ringMask, const RingLayout& o, const LexParams& p,
                   LexState& st) {
  ChunkRing r{ring, {}};
  for (int done = 0, count = 0; done < frames; done += count) {
    uint32_t nearestEnd = ringMask;
    for (int place = 0; place < kPlaceCount; ++place) {
      r.first[place] = (st.cursor - 1 + o.offset[place]) & ringMask;
      nearestEnd = std::min(nearestEnd, r.first[place]);
    }
    count = std::min({o.chunkFrames, frames - done, static_cast<int>(nearestEnd) + 1});
    processChunk<kStereo>(samples + (kStereo ? 2 * done : done), count, r, p, st);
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
  LexState state{static_cast<uint32_t>(loadInt(data, kLexCursor)), loadFloat(data, kLexFeedback),
                 loadFloat(data, kLexDampState1), loadFloat(data, kLexDampState2), loadFloat(data, kLexBwState)};
  // Masked into the ring's largest size, whatever a setter wrote there.
  const uint32_t ringMask = static_cast<uint32_t>(loadInt(data, kLexRingMask)) & kLargestRingMask;
  const RingLayout layout = loadLayout(data, ringMask);
  if (loadInt(data, kWordStereo) != 0)
    processFrames<true>(samples, frames, large, ringMask, layout, p, state);
  else
    processFrames<false>(samples, frames, large, ringMask, layout, p, state);
  storeInt(data, kLexCursor, static_cast<int32_t>(state.cursor & ringMask));
  storeFloat(data, kLexFeedback, state.feedback);
  storeFloat(data, kLexDampState1, state.damp1);
  storeFloat(data, kLexDampState2, state.damp2);
  storeFloat(data, kLexBwState, state.bandwidth);
  return 0;
}

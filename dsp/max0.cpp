// max0, Dynamic Boost and the output limiter: a slow gain that raises the signal up to maxBoost
// unless the long-term RMS level of the first channel would pass maxTarget, then a look-ahead
// peak limiter that keeps every sample below maxCeiling. Runs on the playback thread; allocates
// nothing. The look-ahead lines are data words 28..219 (96 floats per channel), copied into
// locals for the block like the rest of the state.
#include <algorithm>
#include <cmath>
#include <limits>

#include "dsp/dsp_words.h"

namespace {

// Frames per pass of the level detector ahead of the limiter.
constexpr int kChunkFrames = 256;

// A channel's look-ahead line lives, for the block, as a straight run: delayed[0..lookahead) holds
// the line from its oldest value to its newest, and each chunk appends its scaled samples behind
// them, so the value leaving the line at frame i is delayed[i] and the one entering it is
// delayed[lookahead + i]. The stored line is a ring with a cursor at its oldest value. The
// follower compares magnitudes: `magnitudes` holds those of `delayed`, taken once per value.
struct LimiterChannel {
  float delayed[kMaxLineWords + kChunkFrames];
  float magnitudes[kMaxLineWords + kChunkFrames];
  int32_t cursor;  // where the stored ring starts, at the start of the block
  float peak, step, envelope;
  int32_t hold;
};

struct MaxParams {
  float dry, wet, boost, ceiling, release, target;
  int32_t lookahead;
  float rampFrames;  // lookahead + 1
};

// A cursor outside the look-ahead line restarts at its start; a hold count outside what any
// look-ahead sets ends the hold (a negative one would otherwise count down without end).
void loadChannel(const ComWord* data, int channel, int32_t lookahead, LimiterChannel& c) {
  int word = kMaxChannelState + channel * kMaxChannelStateWords;
  int32_t cursor = loadInt(data, word);
  int32_t hold = loadInt(data, word + 4);
  c.cursor = cursor >= 0 && cursor < lookahead ? cursor : 0;
  c.peak = loadFloat(data, word + 1);
  c.step = loadFloat(data, word + 2);
  c.envelope = loadFloat(data, word + 3);
  c.hold = hold >= 0 && hold <= kMaxLineWords ? hold : 0;
  for (int k = 0; k < lookahead; ++k) {
    c.delayed[k] = loadFloat(data, kMaxLine + channel * kMaxLineWords + (c.cursor + k) % lookahead);
    c.magnitudes[k] = std::fabs(c.delayed[k]);
  }
}

// Stores the line as the ring it is after the block's frames (the words past the look-ahead stay
// as they were) and the follower's state.
void storeChannel(ComWord* data, int channel, int32_t lookahead, int frames, const LimiterChannel& c) {
  int word = kMaxChannelState + channel * kMaxChannelStateWords;
  const int32_t cursor = (c.cursor + frames % lookahead) % lookahead;
  storeInt(data, word, cursor);
  storeFloat(data, word + 1, c.peak);
  storeFloat(data, word + 2, c.step);
  storeFloat(data, word + 3, c.envelope);
  storeInt(data, word + 4, c.hold);
  for (int k = 0; k < lookahead; ++k)
    storeFloat(data, kMaxLine + channel * kMaxLineWords + (cursor + k) % lookahead, c.delayed[k]);
}

// The envelope follower over a chunk whose scaled samples are in the line: one envelope per frame.
// The only recursion of the limiter; the samples' scaling before it and the division after it
// have no dependency between frames. The state is held in locals for the loop, as the stores of
// the envelopes could otherwise alias it.
void followEnvelope(LimiterChannel& c, int count, const MaxParams& p, float* envelopes) {
  const float* outgoing = c.magnitudes;
  const float* incoming = c.magnitudes + p.lookahead;
  float peak = c.peak, step = c.step, envelope = c.envelope;
  int32_t hold = c.hold;
#pragma GCC unroll 2
  for (int i = 0; i < count; ++i) {
    const float out = outgoing[i];
    const float in = incoming[i];
    if (hold == 0) {
      envelope = p.release * envelope + 1e-24f;
      if (envelope < out) envelope = out;
      if (envelope < in) {
        peak = in;
        hold = p.lookahead;
        step = (in - envelope) / p.rampFrames;
        envelope += step;
      }
    } else {
      if (envelope < out) envelope = out;
      if (in <= peak) {
        hold -= 1;
      } else {
        peak = in;
        hold = p.lookahead;
        step = std::max(step, (in - envelope) / p.rampFrames);
      }
      envelope += step;
    }
    envelopes[i] = envelope;
  }
  c.peak = peak;
  c.step = step;
  c.envelope = envelope;
  c.hold = hold;
}

// The chain's output never carries a subnormal: a subnormal input (or a decaying filter
// upstream) scaled by the gain and the ceiling would otherwise reach the player as one.
inline float flushSubnormal(float v) { return std::fabs(v) < std::numeric_limits<float>::min() ? 0.0f : v; }

// One channel of a chunk (samples kStride apart) through the look-ahead limiter: each sample
// comes out as the limited one of lookahead frames ago, mixed with the dry sample.
template <int kStride>
void limitChannel(float* samples, int count, const float* gains, LimiterChannel& c, const MaxParams& p) {
  float* entering = c.delayed + p.lookahead;
  float* enteringMagnitudes = c.magnitudes + p.lookahead;
  for (int i = 0; i < count; ++i) {
    entering[i] = samples[kStride * i] * gains[i] * p.ceiling;
    enteringMagnitudes[i] = std::fabs(entering[i]);
  }
  float envelopes[kChunkFrames];
  followEnvelope(c, count, p, envelopes);
  for (int i = 0; i < count; ++i) {
    const float old = c.delayed[i];
    const float limited = envelopes[i] > p.ceiling ? old * p.ceiling / envelopes[i] : old;
    samples[kStride * i] = flushSubnormal(p.dry * samples[kStride * i] + p.wet * limited);
  }
  std::copy(c.delayed + count, c.delayed + count + p.lookahead, c.delayed);
  std::copy(c.magnitudes + count, c.magnitudes + count + p.lookahead, c.magnitudes);
}

// The level detector's input of each frame: b times the square of its first channel.
template <int kStride>
void weightSquares(const float* samples, int count, double b, double* weighted) {
  for (int i = 0; i < count; ++i) weighted[i] = b * (static_cast<double>(samples[kStride * i]) * samples[kStride * i]);
}

// The cosine for the tiny angles of the level smoother (0.6283185 / fs), as a series of
// IEEE-exact operations so both builds agree; accurate to double precision for |w| < 1e-2.
double smallAngleCosine(double w) {
  double w2 = w * w;
  return 1.0 - w2 / 2.0 * (1.0 - w2 / 12.0 * (1.0 - w2 / 30.0 * (1.0 - w2 / 56.0)));
}

}  // namespace

int max0Init(ComWord* data, float* large, int32_t largeWords, ComWord* coefficients, int flags, float sampleRate) {
  if ((flags & kComInitDefaults) != 0) {
    storeFloat(data, kMaxDry, 0.0f);
    storeFloat(data, kMaxWet, 0.0f);
    storeFloat(data, kMaxBoost, 1.99526f);
    storeFloat(data, kMaxCeiling, 0.966051f);
    storeFloat(data, kMaxRelease, 0.997776f);
    storeInt(data, kMaxLookahead, 33);
    storeFloat(data, kMaxTarget, 0.32f);
    double c = smallAngleCosine(0.6283185 / sampleRate);
    float a = static_cast<float>(2.0 - c - std::sqrt(c * c - 4.0 * c + 3.0));
    storeDouble(data, kMaxSmoothA, a);
    storeDouble(data, kMaxSmoothB, static_cast<float>(1.0 - static_cast<double>(a)));
  }
  if ((flags & kComInitLayoutMemory) != 0)
    for (int channel = 0; channel < 2; ++channel) storeInt(data, kMaxChannelState + channel * kMaxChannelStateWords, 0);
  if ((flags & (kComInitDefaults | kComInitClearState)) != 0) {
    storeDouble(data, kMaxMeanSquare, 0.0);
    for (int channel = 0; channel < 2; ++channel)
      clearWords(data, kMaxChannelState + channel * kMaxChannelStateWords + 1, kMaxChannelStateWords - 1);
  }
  if ((flags & (kComInitLayoutMemory | kComInitClearState)) != 0) clearWords(data, kMaxLine, 2 * kMaxLineWords);
  return 0;
}

int max0Process(float* samples, int frames, ComWord* data, float* large, ComWord* coefficients, int format) {
  MaxParams p;
  p.dry = loadFloat(data, kMaxDry);
  p.wet = loadFloat(data, kMaxWet);
  p.boost = loadFloat(data, kMaxBoost);
  p.ceiling = loadFloat(data, kMaxCeiling);
  p.release = loadFloat(data, kMaxRelease);
  p.target = loadFloat(data, kMaxTarget);
  p.lookahead = std::clamp(loadInt(data, kMaxLookahead), 1, kMaxLineWords);
  p.rampFrames = static_cast<float>(p.lookahead + 1);
  const double a = loadDouble(data, kMaxSmoothA);
  const double b = loadDouble(data, kMaxSmoothB);
  double meanSquare = loadDouble(data, kMaxMeanSquare);
  const bool stereo = loadInt(data, kWordStereo) != 0;
  const int stride = stereo ? 2 : 1;
  LimiterChannel first, second;
  loadChannel(data, 0, p.lookahead, first);
  if (stereo) loadChannel(data, 1, p.lookahead, second);
  // Per chunk: the level detector's recursion alone, then the boost gain of every frame (no
  // dependency between frames, so the square roots and divisions vectorise), then the limiter.
  double meanSquares[kChunkFrames];
  float gains[kChunkFrames];
  for (int done = 0; done < frames; done += kChunkFrames) {
    const int count = std::min(kChunkFrames, frames - done);
    float* chunk = samples + stride * done;
    // The weighted squares first (no dependency between frames), then the recursion in place.
    if (stereo)
      weightSquares<2>(chunk, count, b, meanSquares);
    else
      weightSquares<1>(chunk, count, b, meanSquares);
#pragma GCC unroll 4
    for (int i = 0; i < count; ++i) {
      meanSquare = a * meanSquare + meanSquares[i];
      meanSquares[i] = meanSquare;
    }
    for (int i = 0; i < count; ++i) {
      float level = static_cast<float>(std::sqrt(meanSquares[i]));
      gains[i] = level * p.boost > p.target ? std::max(p.target / level, 1.06f) : p.boost;
    }
    if (stereo) {
      limitChannel<2>(chunk, count, gains, first, p);
      limitChannel<2>(chunk + 1, count, gains, second, p);
    } else {
      limitChannel<1>(chunk, count, gains, first, p);
    }
  }
  storeDouble(data, kMaxMeanSquare, meanSquare);
  storeChannel(data, 0, p.lookahead, frames, first);
  if (stereo) storeChannel(data, 1, p.lookahead, frames, second);
  return 0;
}

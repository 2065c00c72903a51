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

struct LimiterChannel {
  float* line;  // kMaxLineWords values, a block-local copy of the channel's data words
  int32_t cursor;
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
LimiterChannel loadChannel(const ComWord* data, int channel, int32_t lookahead, float* line) {
  int word = kMaxChannelState + channel * kMaxChannelStateWords;
  int32_t cursor = loadInt(data, word);
  int32_t hold = loadInt(data, word + 4);
  for (int i = 0; i < kMaxLineWords; ++i) line[i] = loadFloat(data, kMaxLine + channel * kMaxLineWords + i);
  return {line, cursor >= 0 && cursor < lookahead ? cursor : 0,
          loadFloat(data, word + 1),  loadFloat(data, word + 2), loadFloat(data, word + 3),
          hold >= 0 && hold <= kMaxLineWords ? hold : 0};
}

void storeChannel(ComWord* data, int channel, const LimiterChannel& c) {
  int word = kMaxChannelState + channel * kMaxChannelStateWords;
  storeInt(data, word, c.cursor);
  storeFloat(data, word + 1, c.peak);
  storeFloat(data, word + 2, c.step);
  storeFloat(data, word + 3, c.envelope);
  storeInt(data, word + 4, c.hold);
  for (int i = 0; i < kMaxLineWords; ++i) storeFloat(data, kMaxLine + channel * kMaxLineWords + i, c.line[i]);
}

// One sample through the look-ahead line and the envelope follower; returns the limited sample
// of lookahead frames ago.
inline float limitSample(float x, float gain, LimiterChannel& c, const MaxParams& p) {
  float old = c.line[c.cursor];
  float scaled = x * gain * p.ceiling;
  c.line[c.cursor] = scaled;
  float incoming = std::fabs(scaled);
  if (++c.cursor >= p.lookahead) c.cursor = 0;
  float outgoing = std::fabs(old);
  if (c.hold == 0) {
    c.envelope = p.release * c.envelope + 1e-24f;
    if (c.envelope < outgoing) c.envelope = outgoing;
    if (c.envelope < incoming) {
      c.peak = incoming;
      c.hold = p.lookahead;
      c.step = (incoming - c.envelope) / p.rampFrames;
      c.envelope += c.step;
    }
  } else {
    if (c.envelope < outgoing) c.envelope = outgoing;
    if (incoming <= c.peak) {
      c.hold -= 1;
    } else {
      c.peak = incoming;
      c.hold = p.lookahead;
      c.step = std::max(c.step, (incoming - c.envelope) / p.rampFrames);
    }
    c.envelope += c.step;
  }
  return c.envelope > p.ceiling ? old * p.ceiling / c.envelope : old;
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

namespace {

// The chain's output never carries a subnormal: a subnormal input (or a decaying filter
// upstream) scaled by the gain and the ceiling would otherwise reach the player as one.
inline float flushSubnormal(float v) { return std::fabs(v) < std::numeric_limits<float>::min() ? 0.0f : v; }

}  // namespace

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
  float lines[2][kMaxLineWords];
  LimiterChannel first = loadChannel(data, 0, p.lookahead, lines[0]);
  LimiterChannel second = loadChannel(data, 1, p.lookahead, lines[1]);
  // Per chunk: the level detector's recursion alone, then the boost gain of every frame (no
  // dependency between frames, so the square roots and divisions vectorise), then the limiter.
  double meanSquares[kChunkFrames];
  float gains[kChunkFrames];
  for (int done = 0; done < frames; done += kChunkFrames) {
    const int count = std::min(kChunkFrames, frames - done);
    float* chunk = samples + stride * done;
    for (int i = 0; i < count; ++i) {
      double square = static_cast<double>(chunk[stride * i]) * chunk[stride * i];
      meanSquare = a * meanSquare + b * square;
      meanSquares[i] = meanSquare;
    }
    for (int i = 0; i < count; ++i) {
      float level = static_cast<float>(std::sqrt(meanSquares[i]));
      gains[i] = level * p.boost > p.target ? std::max(p.target / level, 1.06f) : p.boost;
    }
    for (int i = 0; i < count; ++i) {
      float x1 = chunk[stride * i];
      chunk[stride * i] = p.dry * x1 + p.wet * limitSample(x1, gains[i], first, p);
      if (stereo) {
        float x2 = chunk[2 * i + 1];
        chunk[2 * i + 1] = p.dry * x2 + p.wet * limitSample(x2, gains[i], second, p);
      }
    }
    // A pass of its own, without dependencies, so it vectorises.
    for (int i = 0; i < stride * count; ++i) chunk[i] = flushSubnormal(chunk[i]);
  }
  storeDouble(data, kMaxMeanSquare, meanSquare);
  storeChannel(data, 0, first);
  if (stereo) storeChannel(data, 1, second);
  return 0;
}

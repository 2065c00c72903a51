// The enhancer chain ply0 as a whole: bypass, the limiter's delay and ceiling, the boost gain.
#include <algorithm>
#include <cstring>
#include <limits>

#include "dsp/tests/dsp_test_support.h"

namespace {

constexpr float kCeiling = 0.966051f;

TEST(Ply0, BypassLeavesEveryBitUntouched) {
  for (int stereo : {1, 0}) {
    SCOPED_TRACE(stereo ? "stereo" : "mono");
    Ply0Engine dsp(44100.0f, stereo);
    dsp.setInt(kWBypass, 1);
    dsp.setInt(kWBassOn, 1);
    std::vector<float> in = musicSignal(4000, stereo ? 2 : 1, 44100.0f, 5);
    const float odd[] = {5.0f, -100.0f, 1e-40f, std::numeric_limits<float>::quiet_NaN(),
                         std::numeric_limits<float>::infinity(), -0.0f, 2.5f};
    std::copy(std::begin(odd), std::end(odd), in.begin() + 100);
    std::vector<float> out = in;
    ASSERT_EQ(dsp.process(out, stereo), 0);
    EXPECT_EQ(std::memcmp(out.data(), in.data(), in.size() * sizeof(float)), 0);
  }
}

// With every optional stage off and the boost gain 1, a signal below the RMS target comes out
// delayed by the look-ahead and scaled by the ceiling, exactly.
TEST(Ply0, LimiterAloneDelaysByTheLookAheadAndScalesByTheCeiling) {
  struct Case {
    float rate;
    int lookahead;
  };
  for (Case c : {Case{44100.0f, 33}, Case{48000.0f, 36}}) {
    SCOPED_TRACE(c.rate);
    Ply0Engine dsp(c.rate, 1);
    dsp.limiterOnly();
    dsp.setInt(kWLookahead, c.lookahead);
    std::vector<float> in = musicSignal(5000, 2, c.rate, 9);
    std::vector<float> out = in;
    // Two blocks, so the delay line runs across a block boundary.
    std::vector<float> first(out.begin(), out.begin() + 2 * 1234), second(out.begin() + 2 * 1234, out.end());
    ASSERT_EQ(dsp.process(first, 1), 0);
    ASSERT_EQ(dsp.process(second, 1), 0);
    std::copy(first.begin(), first.end(), out.begin());
    std::copy(second.begin(), second.end(), out.begin() + 2 * 1234);
    for (int i = 0; i < 5000; ++i)
      for (int ch = 0; ch < 2; ++ch) {
        float expected = i < c.lookahead ? 0.0f : in[2 * (i - c.lookahead) + ch] * kCeiling;
        ASSERT_EQ(out[2 * i + ch], expected) << "frame " << i << " channel " << ch;
      }
  }
}

// NOTE: in the attack branch the envelope is first raised to the outgoing sample and then
// stepped, so when a lone peak leaves the line the envelope stands one step (peak / (J + 1))
// above it: the peak comes out at ceiling * (J + 1) / (J + 2), its neighbours stay silent.
TEST(Ply0, SinglePeakAfterSilenceComesOutOneRampStepBelowTheCeiling) {
  Ply0Engine dsp(44100.0f, 0);
  dsp.limiterOnly();
  std::vector<float> samples(400, 0.0f);
  samples[100] = 1.0f;
  ASSERT_EQ(dsp.process(samples, 0), 0);
  for (int i = 0; i < 400; ++i) {
    if (i == 133)
      EXPECT_NEAR(samples[i], kCeiling * 34.0f / 35.0f, 1e-6f);
    else
      ASSERT_EQ(samples[i], 0.0f) << "frame " << i;
  }
}

// Regression: a hold count a setter left negative counted down without end (from INT_MIN it
// overflowed), so the limiter never attacked again. It now ends the hold: the lone peak comes out
// exactly as after a clean start.
TEST(Ply0, HoldCountOutsideTheLookAheadEndsTheHold) {
  constexpr int kHoldWord = 1024 + 224;  // max0's first channel: cursor, peak, step, envelope, hold
  constexpr int kPeakWord = 1024 + 221;
  for (int hold : {-5, std::numeric_limits<int>::min()}) {
    SCOPED_TRACE(hold);
    Ply0Engine dsp(44100.0f, 0);
    dsp.limiterOnly();
    dsp.setInt(kHoldWord, hold);
    dsp.setFloat(kPeakWord, std::numeric_limits<float>::infinity());
    std::vector<float> samples(400, 0.0f);
    samples[100] = 1.0f;
    ASSERT_EQ(dsp.process(samples, 0), 0);
    EXPECT_NEAR(samples[133], kCeiling * 34.0f / 35.0f, 1e-6f);
  }
}

// A loud steady signal: the level detector measures it above the target, so the gain is the
// floor 1.06 even with boost gain 1, and the limiter keeps the peaks at the ceiling.
TEST(Ply0, LoudSignalGetsTheGainFloorAndPeaksHeldAtTheCeiling) {
  Ply0Engine dsp(44100.0f, 0);
  dsp.limiterOnly();
  const int frames = 44100 * 6;
  std::vector<float> dc(frames, 0.5f);
  ASSERT_EQ(dsp.process(dc, 0), 0);
  EXPECT_EQ(dc.back(), 0.5f * 1.06f * kCeiling);

  std::vector<float> loud(44100);
  for (int i = 0; i < 44100; ++i) loud[i] = 1.2f * static_cast<float>(std::sin(2 * 3.14159265358979323846 * 440.0 * i / 44100.0));
  ASSERT_EQ(dsp.process(loud, 0), 0);
  float peak = 0.0f;
  for (float v : loud) peak = std::max(peak, std::fabs(v));
  EXPECT_LE(peak, std::nextafter(kCeiling, 1.0f));
  EXPECT_GT(peak, 0.95f);
}

// The level is measured on the first channel only: a silent first channel lets the second get the
// full boost, restrained only by the peak limiter.
TEST(Ply0, LevelIsMeasuredOnTheFirstChannelOnly) {
  Ply0Engine dsp(44100.0f, 1);
  dsp.limiterOnly();
  dsp.setFloat(kWBoost, 3.0f);
  std::vector<float> samples(2 * 44100 * 3, 0.0f);
  for (int i = 0; i < 44100 * 3; ++i) samples[2 * i + 1] = 0.5f;
  ASSERT_EQ(dsp.process(samples, 1), 0);
  EXPECT_EQ(samples[samples.size() - 2], 0.0f);
  // Boosted 0.5 * 3 exceeds the ceiling and is held at it; measured on this channel the gain
  // would have been 1.06 (output 0.512).
  EXPECT_NEAR(samples.back(), kCeiling, 1e-6f);
}

}  // namespace

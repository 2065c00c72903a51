// The demo piece: length and format, level and clipping, determinism, the shape of the
// arrangement, and the demo_synth command writing files that wav_stats reads back.
#include "tools/demo_synth/demo_synth.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

// Four beats at 115.2 per minute last 2.0833 s, so the default 25 s hold exactly 12 bars.
constexpr double kBarSeconds = 4.0 * 60.0 / 115.2;  // the piece's tempo

// RMS in dBFS over both channels of the frames in [fromSeconds, toSeconds).
double rmsDb(const WavAudio& audio, double fromSeconds, double toSeconds) {
  const size_t from = static_cast<size_t>(fromSeconds * audio.rateHz);
  const size_t to = static_cast<size_t>(toSeconds * audio.rateHz);
  double sum = 0.0;
  // The samples are interleaved: frame f lies at 2f and 2f + 1, hence the doubled limits.
  for (size_t i = 2 * from; i < 2 * to; ++i) sum += static_cast<double>(audio.samples[i]) * audio.samples[i];
  // The tiny term keeps the logarithm finite for silence, which reads as -300 dB. The range must
  // hold at least one frame, or this divides zero by zero.
  return 10.0 * std::log10(sum / (2.0 * (to - from)) + 1e-30);
}

TEST(SynthesiseDemo, HasTheAskedLengthAndPeakWithoutClipping) {
  struct Case {
    double seconds;
    int rateHz;
    size_t frames;
  };
  // The last case checks the rounding: 1.00001 s at 44100 Hz is 44100.441 frames, which gives
  // 44100.
  const Case cases[] = {{25.0, 44100, 1102500}, {3.0, 48000, 144000}, {0.5, 8000, 4000}, {7.3, 96000, 700800},
                        {1.00001, 44100, 44100}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.seconds) + " s at " + std::to_string(c.rateHz) + " Hz");
    const WavAudio audio = synthesiseDemo({c.seconds, c.rateHz, 1});
    EXPECT_EQ(audio.channels, 2);
    EXPECT_EQ(audio.rateHz, c.rateHz);
    EXPECT_EQ(audio.frames(), c.frames);
    EXPECT_EQ(audio.samples.size(), 2 * c.frames);
    size_t bad = 0;
    // Counting the bad samples gives one message per case instead of one per sample. NaN and
    // infinity are caught by isfinite.
    for (float s : audio.samples) bad += !(std::isfinite(s) && std::fabs(s) < 1.0f);
    EXPECT_EQ(bad, 0u) << "samples that are not finite or not below full scale";
    EXPECT_NEAR(wavMeasureLevels(audio).peakDb, kDemoPeakDb, 0.01);
  }
}

TEST(SynthesiseDemo, RejectsSettingsOutOfRange) {
  // NAN is listed because every ordered comparison with it is false, so a test such as seconds <=
  // 0 alone would let it through. The last case has a positive length and a valid rate, but 0.008
  // frames round to none.
  const DemoSettings cases[] = {{0.0, 44100, 1}, {-1.0, 44100, 1}, {NAN, 44100, 1}, {kDemoMaxSeconds + 1, 44100, 1},
                                {1.0, kDemoMinRateHz - 1, 1}, {1.0, kDemoMaxRateHz + 1, 1}, {1e-6, 8000, 1}};
  for (const DemoSettings& settings : cases) {
    SCOPED_TRACE(std::to_string(settings.seconds) + " s at " + std::to_string(settings.rateHz) + " Hz");
    const WavAudio audio = synthesiseDemo(settings);
    EXPECT_EQ(audio.channels, 0);
    EXPECT_TRUE(audio.samples.empty());
  }
}

TEST(SynthesiseDemo, IsDeterministicForASeedAndVariesWithIt) {
  const WavAudio first = synthesiseDemo({6.0, 44100, 7});
  const WavAudio again = synthesiseDemo({6.0, 44100, 7});
  const WavAudio other = synthesiseDemo({6.0, 44100, 8});
  EXPECT_EQ(first.samples, again.samples);
  // This must stop the test on a mismatch, because the loop below indexes both vectors by the size
  // of the first.
  ASSERT_EQ(first.samples.size(), other.samples.size());
  size_t differing = 0;
  for (size_t i = 0; i < first.samples.size(); ++i) differing += first.samples[i] != other.samples[i];
  // 6 s in stereo are 529200 samples, so more than 264600 must differ; a seed that changed only a
  // short fill would fail.
  EXPECT_GT(differing, first.samples.size() / 2);
  // Another seed changes details, not the piece: the level stays close.
  EXPECT_NEAR(wavMeasureLevels(first).rmsDb, wavMeasureLevels(other).rmsDb, 1.0);
}

TEST(SynthesiseDemo, HasFadesSectionsAndStereoWidth) {
  // The default settings matter here: the bar numbers and the fade-out times below assume the 25 s
  // piece.
  const WavAudio audio = synthesiseDemo({});
  // Bars count from zero, so this covers 4.17 s to 12.5 s; the breakdown is the single bar after
  // it, up to 14.58 s.
  const double groove = rmsDb(audio, 2 * kBarSeconds, 6 * kBarSeconds);
  const double breakdown = rmsDb(audio, 6 * kBarSeconds, 7 * kBarSeconds);
  const double lift = rmsDb(audio, 8 * kBarSeconds, 10 * kBarSeconds);
  std::printf("rms dBFS: groove %.1f, breakdown %.1f, lift %.1f\n", groove, breakdown, lift);
  EXPECT_GT(groove, -22.0);
  EXPECT_GT(lift, -22.0);
  EXPECT_LT(breakdown, groove - 3.0) << "the breakdown should be clearly quieter";
  EXPECT_GT(breakdown, groove - 20.0) << "but not silent";
  EXPECT_LT(rmsDb(audio, 0.0, 0.1), groove - 30.0) << "fade-in";
  // The last 0.1 s of the default length; these times must change with DemoSettings::seconds.
  EXPECT_LT(rmsDb(audio, 24.9, 25.0), groove - 30.0) << "fade-out";

  // Width: the side signal carries a clear share of the energy, without the channels being unrelated.
  double mid = 0.0, side = 0.0;
  for (size_t f = 0; f < audio.frames(); ++f) {
    const double l = audio.samples[2 * f], r = audio.samples[2 * f + 1];
    mid += (l + r) * (l + r);
    side += (l - r) * (l - r);
  }
  // Identical channels have no side signal and give minus infinity, failing the lower limit.
  // Unrelated channels of equal level have about as much side as mid, near 0 dB, and fail the
  // upper one.
  const double sideToMidDb = 10.0 * std::log10(side / mid);
  std::printf("side to mid: %.1f dB\n", sideToMidDb);
  EXPECT_GT(sideToMidDb, -25.0);
  EXPECT_LT(sideToMidDb, -3.0);
}

int run(const std::string& args) {
  // The shell splits the arguments at spaces, so neither the program's path nor the output path
  // may contain any.
  const std::string command = std::string(DEMO_SYNTH_PATH) + " " + args + " > /dev/null 2>&1";
  const int status = std::system(command.c_str());
  // system() returns a wait status, not the exit code. A command that did not exit normally gives
  // -1, which no case expects.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string tempPath(const std::string& name) { return ::testing::TempDir() + "demo_synth_test_" + name; }

TEST(DemoSynthCommand, WritesFilesThatReadBackAsSynthesised) {
  struct Case {
    std::string args;
    DemoSettings settings;
  };
  const std::vector<Case> cases = {
      {"", {}},
      {"--seconds 2.5 --rate 48000 --seed 42", {2.5, 48000, 42}},
      {"--seed 3 --rate 22050 --seconds 1", {1.0, 22050, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("args: " + c.args);
    const std::string path = tempPath("out.wav");
    // The cases share one path, so a file left by an earlier one could otherwise be read back as
    // this one's result.
    std::remove(path.c_str());
    ASSERT_EQ(run(path + " " + c.args), 0);
    WavAudio read;
    std::string error;
    ASSERT_TRUE(wavRead(path, read, error)) << error;
    const WavAudio expected = synthesiseDemo(c.settings);
    EXPECT_EQ(read.channels, 2);
    EXPECT_EQ(read.rateHz, c.settings.rateHz);
    EXPECT_EQ(read.frames(), static_cast<size_t>(std::llround(c.settings.seconds * c.settings.rateHz)));
    // Exact equality is possible because the file stores 32-bit floats, the type of the samples,
    // and equal settings give equal samples in both processes.
    EXPECT_EQ(read.samples, expected.samples);
  }
}

TEST(DemoSynthCommand, RejectsBadArguments) {
  const std::string out = tempPath("bad.wav");
  struct Case {
    std::string args;
    int exitCode;
  };
  // Status 2 comes from two places: the parser stops a missing value, "abc" or 99999999999, while
  // 0 seconds and 1000 Hz parse well and are refused by synthesiseDemo. The last case has valid
  // settings, so it gets as far as writing and fails there with 1.
  const std::vector<Case> cases = {
      {"", 2},
      {out + " --seconds", 2},
      {out + " --seconds abc", 2},
      {out + " --seconds 0", 2},
      {out + " --rate 44100.5", 2},
      {out + " --rate 1000", 2},
      {out + " --rate 99999999999", 2},
      {out + " --seed -1", 2},
      {out + " --loud", 2},
      {out + " " + out, 2},
      {"/nonexistent-dir/x.wav --seconds 0.5", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("args: " + c.args);
    EXPECT_EQ(run(c.args), c.exitCode);
  }
}

}  // namespace

// The LV2 wrapper, loaded from the built bundle, against the processing core driven as the
// component's block handler drives it (4096-frame blocks). Seeds are printed; RYN_LV2_SEED
// repeats a run.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <random>
#include <vector>

#include "engine/power_crossfade.h"
#include "lv2/tests/lv2_test_host.h"

namespace {

// max0's ceiling; one rounding of the limiter's division may land on the next float up.
const float kOutputBound = std::nextafter(0.966051f, 1.0f);

uint32_t chooseSeed() {
  const char* text = std::getenv("RYN_LV2_SEED");
  return text != nullptr ? static_cast<uint32_t>(std::strtoul(text, nullptr, 10)) : std::random_device{}();
}

// Run lengths as hosts make them: single frames (lv2apply), odd and even small runs, the usual
// powers of two and runs longer than the core's 16384-frame pieces.
std::vector<int> hostRuns(std::mt19937& random, int count) {
  std::vector<int> runs;
  std::uniform_int_distribution<int> kind(0, 5), small(1, 9), medium(10, 3000);
  for (int i = 0; i < count; ++i) {
    switch (kind(random)) {
      case 0: runs.insert(runs.end(), small(random), 1); break;
      case 1: runs.push_back(small(random)); break;
      case 2: runs.push_back(medium(random)); break;
      case 3: runs.push_back(64 << std::uniform_int_distribution<int>(0, 6)(random)); break;
      case 4: runs.push_back(16384 + small(random)); break;
      default: runs.push_back(4097); break;
    }
  }
  return runs;
}

std::string describeDifference(long index, int channels, const std::vector<float>& got,
                               const std::vector<float>& expected) {
  if (index < 0) return "identical";
  char values[64];
  std::snprintf(values, sizeof values, ": plug-in %.9g, core %.9g", got[index], expected[index]);
  return "first difference at frame " + std::to_string(index / channels) + " channel " +
         std::to_string(index % channels) + values;
}

struct Format {
  const char* uri;
  int rateHz;
  bool headphones;
  bool inPlace;
};

class Lv2PluginTest : public ::testing::Test {
 protected:
  void SetUp() override {
    seed = chooseSeed();
    random.seed(seed);
    std::printf("seed %u\n", seed);
  }
  uint32_t seed = 0;
  std::mt19937 random;
};

// The chain output does not depend on how the host splits the stream into runs, and equals the
// core's in the component's blocks: at every rate class, every layout and with the headphone stage.
TEST_F(Lv2PluginTest, AnySplitIntoRunsGivesTheComponentsOutput) {
  const Format formats[] = {
      {"urn:ryn:lv2:stereo", 44100, false, false}, {"urn:ryn:lv2:stereo", 48000, false, true},
      {"urn:ryn:lv2:stereo", 88200, false, false}, {"urn:ryn:lv2:stereo", 96000, false, false},
      {"urn:ryn:lv2:stereo", 192000, false, false}, {"urn:ryn:lv2:mono", 44100, false, false},
      {"urn:ryn:lv2:mono", 96000, false, false},    {"urn:ryn:lv2:5.1", 48000, false, false},
      {"urn:ryn:lv2:5.1", 192000, false, false},    {"urn:ryn:lv2:7.1", 44100, false, false},
      {"urn:ryn:lv2:stereo", 44100, true, false},   {"urn:ryn:lv2:5.1", 44100, true, false},
      {"urn:ryn:lv2:7.1", 48000, true, true},
  };
  constexpr int kFrames = 40000;  // a multiple of every decimation factor
  for (const Format& f : formats) {
    SCOPED_TRACE(::testing::Message() << f.uri << " at " << f.rateHz << " Hz" << (f.headphones ? ", headphones" : "")
                                      << (f.inPlace ? ", in place" : ""));
    Lv2TestPlugin plugin(f.uri, f.rateHz);
    ASSERT_TRUE(plugin.ok()) << plugin.error();
    ReferenceCore reference(plugin.channels(), f.rateHz);
    ASSERT_TRUE(reference.ok());
    plugin.control("listening") = f.headphones ? 1.0f : 0.0f;
    reference.settings().set(kStateSpeakers, f.headphones ? 0 : 1);

    const std::vector<float> input = soundingSignal(kFrames, plugin.channels(), seed);
    const std::vector<float> got = runInPieces(plugin, input, hostRuns(random, 400), f.inPlace);
    std::vector<float> expected = input;
    ASSERT_TRUE(reference.process(expected.data(), kFrames));
    const long at = firstDifference(got, expected);
    EXPECT_EQ(-1, at) << describeDifference(at, plugin.channels(), got, expected);
    EXPECT_NE(-1, firstDifference(got, input)) << "the chain did not change the audio";
  }
}

// A port change is heard from the next run on, as a setter's change from the component's next
// block.
TEST_F(Lv2PluginTest, PortChangesTakeEffectAtTheNextRun) {
  struct Case {
    const char* uri;
    int rateHz;
    int changeFrame;
  } const cases[] = {{"urn:ryn:lv2:stereo", 44100, 10001}, {"urn:ryn:lv2:stereo", 96000, 10000},
                     {"urn:ryn:lv2:5.1", 48000, 7777}};
  constexpr int kFrames = 24000;
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.uri << " at " << c.rateHz << " Hz, change at frame " << c.changeFrame);
    Lv2TestPlugin plugin(c.uri, c.rateHz);
    ASSERT_TRUE(plugin.ok()) << plugin.error();
    ReferenceCore reference(plugin.channels(), c.rateHz);
    const int channels = plugin.channels();
    const std::vector<float> input = soundingSignal(kFrames, channels, seed);
    const size_t split = static_cast<size_t>(c.changeFrame) * channels;

    std::vector<float> got(input.size());
    const std::vector<float> before(input.begin(), input.begin() + split), after(input.begin() + split, input.end());
    std::vector<float> part = runInPieces(plugin, before, hostRuns(random, 50));
    std::copy(part.begin(), part.end(), got.begin());
    plugin.control("fidelity") = 127.0f;
    plugin.control("mode") = 3.0f;
    plugin.control("surround_on") = 0.0f;
    plugin.control("bass") = 0.0f;
    part = runInPieces(plugin, after, hostRuns(random, 50));
    std::copy(part.begin(), part.end(), got.begin() + split);

    std::vector<float> expected = input;
    ASSERT_TRUE(reference.process(expected.data(), c.changeFrame));
    reference.settings().set(kStateFidelityLevel, 127);
    reference.settings().set(kStateMode, 3);
    reference.settings().set(kStateSurroundBypassed, 1);
    reference.settings().set(kStateBassLevel, 0);
    ASSERT_TRUE(reference.process(expected.data() + split, kFrames - c.changeFrame));
    const long at = firstDifference(got, expected);
    EXPECT_EQ(-1, at) << describeDifference(at, channels, got, expected);
  }
}

// The largest change from one frame to the next in the frames [from, to) of one channel.
float largestStep(const std::vector<float>& audio, int channels, int channel, long from, long to) {
  float largest = 0.0f;
  for (long i = std::max(from, 1L); i < to; ++i)
    largest = std::max(largest, std::fabs(audio[i * channels + channel] - audio[(i - 1) * channels + channel]));
  return largest;
}

// The delay in frames (up to maxDelay) at which the output best matches the input in [from, to)
// of channel 0: the largest correlation.
int bestMatchingDelay(const std::vector<float>& in, const std::vector<float>& out, int channels, long from, long to,
                      int maxDelay) {
  int best = 0;
  double bestCorrelation = -1e300;
  for (int delay = 0; delay <= maxDelay; ++delay) {
    double correlation = 0.0;
    for (long i = from; i < to; ++i)
      correlation += static_cast<double>(out[i * channels]) * in[(i - delay) * channels];
    if (correlation > bestCorrelation) bestCorrelation = correlation, best = delay;
  }
  return best;
}

// Power is the enabled port of a latent plug-in: switched off, the output is the input delayed by
// the latency the port reports, bit for bit; switched on, the chain's output is as late; a switch
// either way makes no step larger than the output's own largest step at rest.
TEST_F(Lv2PluginTest, PowerSwitchesWithoutAClickAndKeepsTheReportedLatency) {
  struct {
    const char* uri;
    int rateHz;
    bool effectsOn;  // off: only the limiter's look-ahead, so the delay shows in the correlation
  } const cases[] = {{"urn:ryn:lv2:stereo", 48000, true},  {"urn:ryn:lv2:stereo", 44100, false},
                     {"urn:ryn:lv2:stereo", 96000, true},  {"urn:ryn:lv2:5.1", 44100, true},
                     {"urn:ryn:lv2:stereo", 192000, false}, {"urn:ryn:lv2:mono", 22050, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.uri << " at " << c.rateHz << " Hz, effects "
                                      << (c.effectsOn ? "on" : "off"));
    Lv2TestPlugin plugin(c.uri, c.rateHz);
    ASSERT_TRUE(plugin.ok()) << plugin.error();
    const int channels = plugin.channels();
    if (!c.effectsOn)
      for (const char* effect : {"fidelity_on", "ambience_on", "surround_on", "bass_on", "boost_on"})
        plugin.control(effect) = 0.0f;
    // A 0.25 sine, the same in every channel; power on, off, on, off for half a second each.
    const long phase = c.rateHz / 2, frames = 4 * phase;
    std::vector<float> input(static_cast<size_t>(frames) * channels);
    for (long i = 0; i < frames; ++i)
      for (int ch = 0; ch < channels; ++ch)
        input[i * channels + ch] = 0.25f * static_cast<float>(std::sin(2.0 * M_PI * 441.0 * i / c.rateHz));
    std::vector<float> output(input.size());
    const std::vector<int> runs = hostRuns(random, 100000);
    long done = 0;
    float latencyOn = -1.0f, latencyOff = -1.0f;
    for (size_t r = 0; done < frames; ++r) {
      const int step = static_cast<int>(std::min<long>(runs[r % runs.size()], phase - done % phase));
      plugin.control("power") = (done / phase) % 2 == 0 ? 1.0f : 0.0f;
      plugin.run(input.data() + done * channels, output.data() + done * channels, step);
      ((done / phase) % 2 == 0 ? latencyOn : latencyOff) = plugin.latency();
      done += step;
    }
    const int latency = static_cast<int>(latencyOn);
    EXPECT_EQ(latencyOn, latencyOff) << "the latency does not depend on power";
    ASSERT_GT(latency, 0);

    // At rest: from the end of each crossfade (and of the chain's start) to the next switch.
    const long fade = powerCrossfadeFrames(c.rateHz);
    const long settle = std::max(fade, static_cast<long>(c.rateHz / 10));
    float atRest = 0.0f, atSwitch = 0.0f;
    for (int ch = 0; ch < channels; ++ch)
      for (long p = 0; p < 4; ++p) {
        atRest = std::max(atRest, largestStep(output, channels, ch, p * phase + settle, (p + 1) * phase));
        if (p > 0) atSwitch = std::max(atSwitch, largestStep(output, channels, ch, p * phase - 2, p * phase + settle));
      }
    std::printf("%s at %d Hz: largest step at rest %.4f, around the switches %.4f\n", c.uri, c.rateHz, atRest,
                atSwitch);
    EXPECT_LE(atSwitch, atRest) << "a switch of power clicks";

    for (long p : {1L, 3L}) {  // off: the input as late as the latency port says, bit for bit
      for (long i = p * phase + fade; i < (p + 1) * phase; ++i)
        for (int ch = 0; ch < channels; ++ch)
          ASSERT_EQ(std::bit_cast<uint32_t>(input[(i - latency) * channels + ch]),
                    std::bit_cast<uint32_t>(output[i * channels + ch]))
              << "power off, frame " << i << " channel " << ch;
    }
    // On: the chain's output as late as the latency port says. Above 48 kHz the chain holds each
    // processed frame for its group of 2 or 4 frames, which adds half a group.
    const int group = c.rateHz > 96000 ? 4 : c.rateHz > 48000 ? 2 : 1;
    if (!c.effectsOn)
      EXPECT_NEAR(latency + (group - 1) / 2.0,
                  bestMatchingDelay(input, output, channels, 2 * phase + settle, 3 * phase, 4 * latency), 0.5);
  }
}

// Rates outside the chain's table pass the audio through untouched and report no latency.
TEST_F(Lv2PluginTest, RatesOutsideTheTablePassAudioUntouched) {
  for (const char* uri : {"urn:ryn:lv2:stereo", "urn:ryn:lv2:5.1"})
    for (int rate : {8000, 15999, 192001, 384000}) {
      SCOPED_TRACE(::testing::Message() << uri << " at " << rate << " Hz");
      Lv2TestPlugin plugin(uri, rate);
      ASSERT_TRUE(plugin.ok()) << plugin.error();
      const std::vector<float> input = soundingSignal(9000, plugin.channels(), seed);
      EXPECT_EQ(-1, firstDifference(runInPieces(plugin, input, hostRuns(random, 20)), input));
      EXPECT_EQ(0.0f, plugin.latency());
    }
}

TEST_F(Lv2PluginTest, LatencyPortReportsTheLookAheadInInputFrames) {
  struct {
    int rateHz;
    float frames;
  } const rates[] = {{22050, 16}, {44100, 33}, {48000, 36}, {88200, 66}, {96000, 72}, {192000, 144}};
  for (const auto& r : rates) {
    SCOPED_TRACE(::testing::Message() << r.rateHz << " Hz");
    Lv2TestPlugin plugin("urn:ryn:lv2:stereo", r.rateHz);
    ASSERT_TRUE(plugin.ok()) << plugin.error();
    std::vector<float> block(2 * 64, 0.1f);
    plugin.run(block.data(), block.data(), 64);
    EXPECT_EQ(r.frames, plugin.latency());
  }
}

// Out-of-range control values act as the nearest value of the port's range, toggles are on above
// zero, levels round to the nearest integer and NaN counts as the default.
TEST_F(Lv2PluginTest, ControlValuesOutsideTheirRangesActAsTheNearestValidOne) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct {
    const char* symbol;
    float given, meant;
  } const cases[] = {{"fidelity", 500.0f, 127.0f}, {"fidelity", -3.0f, 0.0f},  {"fidelity", 63.6f, 64.0f},
                     {"fidelity", nan, 51.0f},     {"mode", 7.0f, 3.0f},       {"mode", nan, 2.0f},
                     {"listening", 0.4f, 0.0f},    {"listening", 9.0f, 1.0f},  {"fidelity_on", 0.5f, 1.0f},
                     {"fidelity_on", -1.0f, 0.0f}, {"power", nan, 0.0f},       {"boost", 126.5f, 127.0f}};
  const std::vector<float> input = soundingSignal(6000, 2, seed);
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.symbol << " = " << c.given << " acts as " << c.meant);
    Lv2TestPlugin given("urn:ryn:lv2:stereo", 44100), meant("urn:ryn:lv2:stereo", 44100);
    ASSERT_TRUE(given.ok() && meant.ok());
    given.control(c.symbol) = c.given;
    meant.control(c.symbol) = c.meant;
    EXPECT_EQ(-1, firstDifference(runInPieces(given, input, {1000}), runInPieces(meant, input, {1000})));
  }
}

TEST_F(Lv2PluginTest, ActivationStartsFromSilenceLikeAFreshInstance) {
  const std::vector<float> input = soundingSignal(12000, 2, seed);
  Lv2TestPlugin used("urn:ryn:lv2:stereo", 96000), fresh("urn:ryn:lv2:stereo", 96000);
  ASSERT_TRUE(used.ok() && fresh.ok());
  runInPieces(used, std::vector<float>(input.begin(), input.begin() + 2 * 3001), {3001});  // ends inside a group
  used.deactivateAndActivate();
  EXPECT_EQ(-1, firstDifference(runInPieces(used, input, {512}), runInPieces(fresh, input, {512})));
}

TEST_F(Lv2PluginTest, BandLevelsFollowTheProcessedSound) {
  Lv2TestPlugin plugin("urn:ryn:lv2:stereo", 44100);
  ASSERT_TRUE(plugin.ok()) << plugin.error();
  std::vector<float> silence(2 * 1024, 0.0f);
  for (int i = 0; i < 20; ++i) plugin.run(silence.data(), silence.data(), 1024);
  for (int b = 0; b < kSpectrumBands; ++b) EXPECT_LT(plugin.band(b), 0.001f) << "band " << b + 1;

  const std::vector<float> music = soundingSignal(44100, 2, seed);
  runInPieces(plugin, music, {512});
  float loudest = 0.0f;
  for (int b = 0; b < kSpectrumBands; ++b) {
    EXPECT_GE(plugin.band(b), 0.0f);
    EXPECT_LE(plugin.band(b), 1.0f);
    loudest = std::max(loudest, plugin.band(b));
  }
  EXPECT_GT(loudest, 0.05f) << "a second of music must show in the bands";
}

// Random variants, rates, port values (also out of range), run lengths and hostile input: while
// the chain's output is heard, every output is finite and within the limiter's ceiling; with power
// off the input comes back untouched, as late as the latency port says, and at a rate outside the
// table at once. During a power crossfade the output is finite wherever the input is.
TEST_F(Lv2PluginTest, LongRunWithRandomPortsAndRunLengthsStaysFiniteAndWithinTheCeiling) {
  const int rates[] = {16000, 22050, 44100, 48000, 88200, 96000, 176400, 192000, 11025, 200000};
  const float hostile[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                           -std::numeric_limits<float>::infinity(), 1e30f, -250.0f, 1e-40f};
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
  for (int round = 0; round < 12; ++round) {
    const Lv2Variant& variant = kLv2Variants[pick(kLv2VariantCount)];
    const int rate = rates[pick(10)];
    const bool supported = rate >= 16000 && rate <= 192000;
    SCOPED_TRACE(::testing::Message() << "round " << round << ": " << variant.uri << " at " << rate << " Hz");
    Lv2TestPlugin plugin(variant.uri, rate);
    ASSERT_TRUE(plugin.ok()) << plugin.error();
    const int channels = plugin.channels();
    const std::vector<int> runs = hostRuns(random, 60);
    // The crossfade as the plug-in runs it: 0 (power off) .. fade (on), one step per frame.
    const int fade = powerCrossfadeFrames(rate);
    int position = -1;  // set by the first run's power state
    std::vector<float> recent;  // the input's last frames (the latency), oldest first
    for (int r = 0; r < 60; ++r) {
      const Lv2ControlPort& port = kLv2ControlPorts[pick(kLv2ControlPortCount)];
      if (&port == &kLv2ControlPorts[kLv2PowerPort]) {
        plugin.control(port.symbol) = pick(3) == 0 ? 0.0f : 1.0f;
      } else {
        plugin.control(port.symbol) = -20.0f + 170.0f * unit(random);
      }
      const int frames = runs[r];
      std::vector<float> input = soundingSignal(frames, channels, seed + r);
      for (float& v : input) v *= 3.0f * unit(random);
      if (pick(4) == 0) input[pick(static_cast<int>(input.size()))] = hostile[pick(6)];
      std::vector<float> output(input.size());
      plugin.run(input.data(), output.data(), frames);

      const int latency = static_cast<int>(plugin.latency());
      ASSERT_EQ(supported, latency > 0);
      if (recent.empty()) recent.assign(static_cast<size_t>(latency) * channels, 0.0f);  // silence before
      const bool on = plugin.control("power") > 0.0f;
      if (position < 0) position = on ? fade : 0;
      for (int i = 0; i < frames; ++i) {
        position = std::clamp(position + (on ? 1 : -1), 0, fade);
        for (int c = 0; c < channels; ++c) {
          const size_t k = static_cast<size_t>(i) * channels + c;
          const float delayed = i < latency ? recent[static_cast<size_t>(i) * channels + c]
                                            : input[k - static_cast<size_t>(latency) * channels];
          if (!supported || position == 0) {
            ASSERT_EQ(std::bit_cast<uint32_t>(delayed), std::bit_cast<uint32_t>(output[k]))
                << "run " << r << " frame " << i << " channel " << c << " must pass untouched";
          } else if (position == fade) {
            ASSERT_TRUE(std::isfinite(output[k]) && std::fabs(output[k]) <= kOutputBound)
                << "run " << r << " frame " << i << " channel " << c << " is " << output[k];
          } else if (std::isfinite(delayed)) {
            ASSERT_TRUE(std::isfinite(output[k])) << "run " << r << " frame " << i << " channel " << c;
          }
        }
      }
      // The last latency frames of the input so far.
      std::vector<float> joined = recent;
      joined.insert(joined.end(), input.begin(), input.end());
      recent.assign(joined.end() - static_cast<long>(recent.size()), joined.end());
    }
  }
}

}  // namespace

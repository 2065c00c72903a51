// The LV2 wrapper, loaded from the built bundle, against the processing core driven as the
// component's block handler drives it (4096-frame blocks). Seeds are printed; RYN_LV2_SEED
// repeats a run.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <random>
#include <vector>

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
// block; power off from there on returns the input bit for bit.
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

    plugin.control("power") = 0.0f;
    const std::vector<float> bypassed = runInPieces(plugin, input, hostRuns(random, 30));
    EXPECT_EQ(-1, firstDifference(bypassed, input)) << "power off must return the input untouched";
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
// the chain runs, every output is finite and within the limiter's ceiling; with power off or at a
// rate outside the table the input comes back untouched. Above 48 kHz the frames that finish a
// decimation group begun in the run before follow that run's power state.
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
    const int group = !supported || rate <= 48000 ? 1 : rate < 192000 ? 2 : 4;
    SCOPED_TRACE(::testing::Message() << "round " << round << ": " << variant.uri << " at " << rate << " Hz");
    Lv2TestPlugin plugin(variant.uri, rate);
    ASSERT_TRUE(plugin.ok()) << plugin.error();
    const int channels = plugin.channels();
    const std::vector<int> runs = hostRuns(random, 60);
    long position = 0;
    bool processedBefore = supported;
    for (int r = 0; r < 60; ++r) {
      const Lv2ControlPort& port = kLv2ControlPorts[pick(kLv2ControlPortCount)];
      if (port.state == kStatePowerBypassed) {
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

      const bool processed = supported && plugin.control("power") > 0.0f;
      const int finishing = static_cast<int>((group - position % group) % group);
      for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c) {
          const size_t k = static_cast<size_t>(i) * channels + c;
          if (i < finishing ? processedBefore : processed) {
            ASSERT_TRUE(std::isfinite(output[k]) && std::fabs(output[k]) <= kOutputBound)
                << "run " << r << " frame " << i << " channel " << c << " is " << output[k];
          } else {
            ASSERT_EQ(std::bit_cast<uint32_t>(input[k]), std::bit_cast<uint32_t>(output[k]))
                << "run " << r << " frame " << i << " channel " << c << " must pass untouched";
          }
        }
      if (frames > finishing) processedBefore = processed;
      position += frames;
    }
  }
}

}  // namespace

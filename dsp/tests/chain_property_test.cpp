// Property test of the whole chain: random rates, layouts, block sizes (1..16384), parameter
// words changed between blocks within the ranges the parameter mapping writes, and input with
// bursts of NaN, infinities, denormals and out-of-range values. Every output must be finite and
// within the ceiling, and no state may stay poisoned. The seed is printed; set RYN_DSP_SEED to
// repeat a run.
#include <cstdlib>
#include <limits>

#include "dsp/tests/dsp_test_support.h"

namespace {

constexpr float kCeiling = 0.966051f;

uint32_t chooseSeed() {
  const char* text = std::getenv("RYN_DSP_SEED");
  return text != nullptr ? static_cast<uint32_t>(std::strtoul(text, nullptr, 10)) : std::random_device{}();
}

class ChainFuzzer {
 public:
  ChainFuzzer(uint32_t seed) : random_(seed) {}

  float uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(random_); }
  int integer(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random_); }

  // Writes one random parameter word of the kinds the mapping writes, within its range.
  void changeWord(Ply0Engine& dsp, float fs) {
    switch (integer(0, 9)) {
      case 0: dsp.setFloat(kWDrive, uniform(0.0f, 3.39292f)); break;
      case 1: {
        float level = static_cast<float>(integer(0, 127));
        dsp.setFloat(kWLexDry, level <= 40 ? (40 - level) / 28 * 0.103f + 0.897f : 0.897f);
        dsp.setFloat(kWLexWet, level <= 40 ? (level - 12) / 28 * 0.273f : 0.273f);
        break;
      }
      case 2: dsp.setFloat(kWLexDecay, uniform(0.095f, 0.95f)); break;
      case 3: dsp.setFloat(281, uniform(0.25f, 0.5f)); break;
      case 4: dsp.setFloat(kWWidth, uniform(0.0f, 0.7f)); break;
      case 5: {
        int d = integer(1 + static_cast<int>(0.0005f * fs), static_cast<int>(0.025f * fs));
        dsp.setInt(kWWidDelayA, static_cast<int>(d * 0.793651f));
        dsp.setInt(kWWidDelayB, d);
        break;
      }
      case 6: dsp.setFloat(kWBoost, uniform(1.0f, 31.62f)); break;
      case 7: setPeakingFilter(dsp, fs, uniform(0.0f, 15.0f)); break;
      case 8: dsp.setInt(integer(kWBypass, kWBassOn), integer(0, 1)); break;
      default: dsp.setFloat(1046, std::exp(-1.0f / (uniform(0.1f, 100.0f) * 0.001f * fs))); break;
    }
  }

  // A 90 Hz peaking boost whose numerator's b1 equals the denominator's a1.
  static void setPeakingFilter(Ply0Engine& dsp, float fs, float gainDb) {
    double w = 2 * std::numbers::pi * 90.0 / fs, alpha = std::sin(w) / (2 * 0.6), a = std::pow(10.0, gainDb / 40.0);
    double a0 = 1 + alpha / a;
    dsp.setFloat(43, static_cast<float>((1 + alpha * a) / a0));
    dsp.setFloat(44, static_cast<float>(-2 * std::cos(w) / a0));
    dsp.setFloat(45, static_cast<float>((1 - alpha * a) / a0));
    dsp.setFloat(47, static_cast<float>((1 - alpha / a) / a0));
  }

  // Music with, now and then, a burst of hostile values.
  void fillInput(std::vector<float>& block, float fs) {
    block = musicSignal(static_cast<int>(block.size()), 1, fs, static_cast<uint32_t>(random_()));
    const float gain = uniform(0.0f, 4.0f);
    for (float& v : block) v *= gain;
    if (integer(0, 3) != 0) return;
    const float hostile[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity(), 1e-40f, -1e-45f, 100.0f, -100.0f, 3e38f, 150.0f};
    int start = integer(0, static_cast<int>(block.size()) - 1);
    int length = std::min(integer(1, 300), static_cast<int>(block.size()) - start);
    for (int i = start; i < start + length; ++i) block[i] = hostile[integer(0, 8)];
  }

  int blockFrames() {
    switch (integer(0, 3)) {
      case 0: return integer(1, 8);
      case 1: return integer(9, 600);
      case 2: return integer(601, 4096);
      default: return integer(4097, 16384);
    }
  }

 private:
  std::mt19937 random_;
};

void expectFiniteWithinCeiling(const std::vector<float>& out, const char* what) {
  const float bound = std::nextafter(kCeiling, 1.0f);  // one rounding of old * O / envelope
  for (size_t i = 0; i < out.size(); ++i)
    ASSERT_TRUE(std::isfinite(out[i]) && std::fabs(out[i]) <= bound) << what << ": value " << i << " is " << out[i];
}

TEST(ChainProperty, OutputStaysFiniteAndWithinTheCeilingWhateverComesIn) {
  const uint32_t seed = chooseSeed();
  std::printf("chain property seed: %u (RYN_DSP_SEED=%u repeats it)\n", seed, seed);
  SCOPED_TRACE(::testing::Message() << "seed " << seed);
  ChainFuzzer fuzz(seed);
  const float rates[] = {16000.0f, 22050.0f, 32000.0f, 44100.0f, 48000.0f, 88200.0f, 96000.0f, 176400.0f, 192000.0f};
  for (int round = 0; round < 12; ++round) {
    const float rate = rates[fuzz.integer(0, 8)];
    const int decimation = rate >= 192000.0f ? 4 : rate > 48000.0f ? 2 : 1;
    const float fs = rate / decimation;
    const int stereo = fuzz.integer(0, 1);
    SCOPED_TRACE(::testing::Message() << "round " << round << ", " << rate << " Hz, stereo " << stereo);
    Ply0Engine dsp(fs, stereo);
    dsp.setInt(kWLookahead, static_cast<int>(0.00075f * fs));
    dsp.setInt(kWBassOn, 1);
    for (int block = 0; block < 40; ++block) {
      for (int n = fuzz.integer(0, 4); n > 0; --n) fuzz.changeWord(dsp, fs);
      dsp.setInt(kWBypass, 0);  // the bypassed chain passes anything through untouched
      std::vector<float> samples(static_cast<size_t>(fuzz.blockFrames()) * (stereo ? 2 : 1));
      fuzz.fillInput(samples, rate);
      ASSERT_EQ(dsp.process(samples, stereo, decimation), 0);
      expectFiniteWithinCeiling(samples, "random block");
    }
    // Afterwards, with every stage on, a plain signal still comes out as sound once the limiter
    // has released (at most 100 ms) from any loud burst: no state stuck.
    for (int word : {kWFidelityOn, kWAmbienceOn, kWSurroundOn, kWBassOn}) dsp.setInt(word, 1);
    const int channels = stereo ? 2 : 1;
    std::vector<float> plain = musicSignal(static_cast<int>(rate) * 2, channels, rate, 99);
    for (size_t done = 0; done < plain.size(); done += 8192 * channels) {
      std::vector<float> samples(plain.begin() + done, plain.begin() + std::min(plain.size(), done + 8192 * channels));
      ASSERT_EQ(dsp.process(samples, stereo, decimation), 0);
      expectFiniteWithinCeiling(samples, "plain signal afterwards");
      std::copy(samples.begin(), samples.end(), plain.begin() + done);
    }
    float peak = 0.0f;
    for (size_t i = plain.size() * 7 / 8; i < plain.size(); ++i) peak = std::max(peak, std::fabs(plain[i]));
    EXPECT_GT(peak, 0.05f);
  }
}

}  // namespace

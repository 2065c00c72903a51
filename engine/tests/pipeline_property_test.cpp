// Property test of the whole pipeline, through rynpModifyRealtypeSamples on a real processing
// handle: random stream formats (1, 2, 6 and 8 channels, 16 kHz to 192 kHz) changed between
// blocks, block sizes 1 to 16384, random calls of the processing-state setters between blocks,
// and input with bursts of NaN, infinities, denormals and huge values.
//
// Whenever the chain runs (power on, no tuned track) every output is finite and within the
// limiter's ceiling, whatever the headphone stage and the channel groups did before it; a bypassed
// block comes back bit for bit. Afterwards no state of any stage holds a NaN or an infinity, and
// a plain signal still comes through as sound. The seed is printed; RYN_ENGINE_SEED repeats a run.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "dsp/com_dsp.h"
#include "dsp/dsp_words.h"
#include "engine/binaural_syn.h"
#include "engine/pipeline.h"
#include "engine/processing_state.h"
#include "engine/tests/engine_fixture.h"

namespace {

// max0's ceiling; one rounding of the limiter's division may land on the next float up.
const float kOutputBound = std::nextafter(0.966051f, 1.0f);

uint32_t chooseSeed() {
  const char* text = std::getenv("RYN_ENGINE_SEED");
  return text != nullptr ? static_cast<uint32_t>(std::strtoul(text, nullptr, 10)) : std::random_device{}();
}

class PipelineFuzzer {
 public:
  explicit PipelineFuzzer(uint32_t seed) : random_(seed) {}

  int integer(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random_); }
  float uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(random_); }

  // The usual rates, and now and then any rate of the supported range.
  int rate() {
    const int rates[] = {16000, 22050, 32000, 44100, 48000, 88200, 96000, 176400, 192000};
    return integer(0, 3) == 0 ? integer(16000, 192000) : rates[integer(0, 8)];
  }
  int channels() {
    const int counts[] = {1, 2, 6, 8};
    return counts[integer(0, 3)];
  }
  int blockFrames() {
    switch (integer(0, 3)) {
      case 0: return integer(1, 8);
      case 1: return integer(9, 700);
      case 2: return integer(701, 4096);
      default: return integer(4097, 16384);
    }
  }

  // One setter call as the window, a preset load or a song change makes it. Power and the
  // tuned-track flag are switched on only rarely, so most blocks run the chain.
  void changeState(RynpHandle* handle) {
    const int faders[] = {kFaderFidelity, kFaderSurround, kFaderAmbience, kFaderDynamicBoost, kFaderBass};
    switch (integer(0, 7)) {
      case 0: ASSERT_EQ(0, rynpSetFaderLevel(handle, faders[integer(0, 4)], integer(0, 127))); break;
      case 1: ASSERT_EQ(0, rynpSetFaderValue(handle, faders[integer(0, 4)], uniform(0.0f, 1.0f))); break;
      case 2: ASSERT_EQ(0, rynpSetButtonValue(handle, integer(kButtonFidelity, kButtonBass), integer(0, 1))); break;
      case 3: ASSERT_EQ(0, rynpSetButtonValue(handle, kButtonHeadphones, integer(0, 1))); break;
      case 4: ASSERT_EQ(0, rynpSetButtonValue(handle, kButtonMode, integer(kModeMusic1, kModeSpeech))); break;
      case 5: ASSERT_EQ(0, rynpSetProcessingOverride(handle, integer(0, 2))); break;
      case 6: ASSERT_EQ(0, rynpSetButtonValue(handle, kButtonPower, integer(0, 5) == 0 ? 1 : 0)); break;
      default: ASSERT_EQ(0, rynpSetRynTunedTrackPlaying(handle, integer(0, 7) == 0 ? 1 : 0)); break;
    }
  }

  // Music-like noise at a random level (up to the guard's 100.0 and beyond), sometimes with a
  // burst of hostile values in a few channels or all of them, sometimes with silent channels so
  // that the channel groups are skipped.
  void fillInput(std::vector<float>& block, int channels) {
    const int frames = static_cast<int>(block.size()) / channels;
    const float gain = integer(0, 5) == 0 ? uniform(10.0f, 150.0f) : uniform(0.0f, 4.0f);
    std::vector<float> tone = testSignal(frames, channels, static_cast<unsigned>(random_()));
    const int silentFrom = integer(0, 2) == 0 ? integer(1, channels) : channels;
    for (int i = 0; i < frames; ++i)
      for (int c = 0; c < channels; ++c) {
        const size_t k = static_cast<size_t>(i) * channels + c;
        block[k] = c < silentFrom ? gain * tone[k] : 0.0f;
      }
    if (integer(0, 2) != 0) return;
    const float hostile[] = {std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::quiet_NaN(),
                             std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                             1e-40f, -1e-45f, 1e-38f, 100.0f, -100.0f, 100.00001f, 3e38f, -3e38f};
    const int start = integer(0, frames - 1);
    const int length = std::min(integer(1, 400), frames - start);
    const bool everyChannel = integer(0, 1) == 0;
    const int only = integer(0, channels - 1);
    for (int i = start; i < start + length; ++i)
      for (int c = 0; c < channels; ++c)
        if (everyChannel || c == only) block[static_cast<size_t>(i) * channels + c] = hostile[integer(0, 11)];
  }

 private:
  std::mt19937 random_;
};

bool chainRuns(RynpHandle* handle) {
  int power = 0, tuned = 0;
  rynpGetButtonValue(handle, kButtonPower, &power);
  rynpGetRynTunedTrackPlaying(handle, &tuned);
  return power == 0 && tuned == 0;
}

bool sameBits(const std::vector<float>& a, const std::vector<float>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

// Every data word and every large-memory word of an engine, every history of the headphone stage.
// The engines' integer words (lengths, cursors, switches) are small non-negative numbers, which
// read as floats are finite too; max0's three doubles are read as doubles.
void expectNoPoisonedState(RynpHandle* handle) {
  const int firstDouble = kPlySlotMax + kMaxMeanSquare, pastDoubles = kPlySlotMax + kMaxSmoothB + 2;
  for (ComDspHandle* engine : {handle->dspMain, handle->dspRear, handle->dspSide, handle->dspCenter, handle->dspLfe}) {
    for (int w = 0; w < kComDataWords; ++w) {
      uint32_t bits = 0, high = 0;
      comGetValue(engine, w, &bits);
      if (w >= firstDouble && w < pastDoubles) {
        comGetValue(engine, ++w, &high);
        const double value = std::bit_cast<double>(bits | static_cast<uint64_t>(high) << 32);
        ASSERT_TRUE(std::isfinite(value)) << "data words " << w - 1 << ", " << w << " hold " << value;
        continue;
      }
      ASSERT_TRUE(std::isfinite(std::bit_cast<float>(bits))) << "data word " << w << " is " << std::bit_cast<float>(bits);
    }
    const ComSftwrEngine* e = engine->engine;
    for (int32_t w = 0; w < e->allocatedLargeWords; ++w)
      ASSERT_TRUE(std::isfinite(e->large[w])) << "large memory word " << w << " is " << e->large[w];
  }
  const BinauralSyn* binaural = handle->binaural;
  ASSERT_TRUE(std::isfinite(binaural->lastLeft) && std::isfinite(binaural->lastRight));
  for (const auto& history : binaural->histories)
    for (float v : history) ASSERT_TRUE(std::isfinite(v)) << "headphone history holds " << v;
}

}  // namespace

TEST_F(EngineTest, PipelineOutputStaysFiniteAndWithinTheCeilingOverRandomStreams) {
  const uint32_t seed = chooseSeed();
  std::printf("pipeline property seed: %u (RYN_ENGINE_SEED=%u repeats it)\n", seed, seed);
  SCOPED_TRACE(::testing::Message() << "seed " << seed);
  PipelineFuzzer fuzz(seed);
  std::vector<float> block, input;

  for (int round = 0; round < 10; ++round) {
    int channels = fuzz.channels();
    int rate = fuzz.rate();
    ASSERT_EQ(0, rynpBeginProcess(handle, 32, channels, rate));
    for (int b = 0; b < 30; ++b) {
      for (int k = fuzz.integer(0, 4); k > 0; --k) ASSERT_NO_FATAL_FAILURE(fuzz.changeState(handle));
      if (fuzz.integer(0, 5) == 0) {
        channels = fuzz.channels();
        rate = fuzz.rate();
        ASSERT_EQ(0, rynpBeginProcess(handle, 32, channels, rate));
      }
      SCOPED_TRACE(::testing::Message() << "round " << round << " block " << b << ": " << channels << " channels at "
                                        << rate << " Hz");
      const int frames = fuzz.blockFrames();
      block.assign(static_cast<size_t>(frames) * channels, 0.0f);
      fuzz.fillInput(block, channels);
      input = block;
      const bool runs = chainRuns(handle);
      const bool atRest = runs ? handle->powerFade.restingOn() : handle->powerFade.restingOff();
      ASSERT_EQ(0, rynpModifyRealtypeSamples(handle, block.data(), frames, 1));
      if (!runs && atRest) {
        ASSERT_TRUE(sameBits(input, block)) << "a bypassed block must come back unchanged";
        continue;
      }
      // While a switch fades, a sample is its input or a mix no larger than the input or the bound.
      for (size_t i = 0; i < block.size(); ++i)
        ASSERT_TRUE((std::isfinite(block[i]) && std::fabs(block[i]) <= kOutputBound) ||
                    (!atRest && (std::memcmp(&block[i], &input[i], sizeof(float)) == 0 ||
                                 (std::isfinite(block[i]) && std::fabs(block[i]) <= std::fabs(input[i])))))
            << "frame " << i / channels << " channel " << i % channels << " is " << block[i] << " (input "
            << input[i] << ", " << frames << " frames)";
    }

    // Afterwards: power on, every effect on, a plain signal. Once the limiter has released from
    // any loud burst (at most 100 ms), sound comes out again, and no stage keeps a NaN.
    ASSERT_EQ(0, rynpSetButtonValue(handle, kButtonPower, 0));
    ASSERT_EQ(0, rynpSetRynTunedTrackPlaying(handle, 0));
    ASSERT_EQ(0, rynpSetProcessingOverride(handle, 0));
    for (int id = kButtonFidelity; id <= kButtonBass; ++id) ASSERT_EQ(0, rynpSetButtonValue(handle, id, 1));
    SCOPED_TRACE(::testing::Message() << "round " << round << " plain signal, " << channels << " channels at " << rate
                                      << " Hz");
    const int frames = 4096;
    float peak = 0.0f;
    for (int b = 0; b < rate / frames + 1; ++b) {
      block = testSignal(frames, channels, 99 + b);
      ASSERT_EQ(0, rynpModifyRealtypeSamples(handle, block.data(), frames, 1));
      for (float v : block) ASSERT_TRUE(std::isfinite(v) && std::fabs(v) <= kOutputBound) << v;
      if (b == rate / frames)
        for (int i = 0; i < frames; ++i) peak = std::max(peak, std::fabs(block[static_cast<size_t>(i) * channels]));
    }
    EXPECT_GT(peak, 0.05f);
    ASSERT_NO_FATAL_FAILURE(expectNoPoisonedState(handle));
  }
}

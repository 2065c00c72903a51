// The power switch and the tuned-track bypass fade between the chain's output and the untouched
// input, so a switch makes no step larger than the signal's own; at rest both stay exact.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/pipeline.h"
#include "engine/rynp_handle.h"

namespace {

constexpr int kBlock = 4096;
constexpr float kAmplitude = 0.25f;
constexpr double kPi = 3.14159265358979323846;

struct Layout {
  int channels;
  int rate;
  StateValue bypassSwitch;  // power or the tuned-track flag
};

const Layout kLayouts[] = {
    {2, 44100, kStatePowerBypassed}, {2, 48000, kStatePowerBypassed},  {2, 96000, kStatePowerBypassed},
    {6, 48000, kStatePowerBypassed}, {2, 44100, kStateTunedTrackPlaying}, {6, 44100, kStateTunedTrackPlaying},
};

// The frames a switch takes: 10 ms.
int fadeFrames(int rate) { return rate / 100; }

// A 1 kHz sine of amplitude 0.25 on every channel (a phase apart), from frame start on.
std::vector<float> sine(const Layout& layout, long start, int frames) {
  std::vector<float> out(static_cast<size_t>(frames) * layout.channels);
  for (int i = 0; i < frames; ++i)
    for (int c = 0; c < layout.channels; ++c) {
      const double t = static_cast<double>(start + i) / layout.rate;
      out[static_cast<size_t>(i) * layout.channels + c] =
          kAmplitude * static_cast<float>(std::sin(2.0 * kPi * 1000.0 * t + 0.5 * c));
    }
  return out;
}

// A handle set up for the layout, the switch set before the stream starts.
struct Chain {
  Chain(const Layout& layout, bool bypassed) : layout(layout) {
    EXPECT_EQ(0, rynpCreateCore(&handle, RynpCoreOptions{}));
    handle->settings.set(layout.bypassSwitch, bypassed ? 1 : 0);
    EXPECT_EQ(0, rynpBeginProcess(handle, 32, layout.channels, layout.rate));
  }
  ~Chain() { rynpDestroy(&handle); }

  // The next frames of the sine through the chain, the switch set at the block's start; the input
  // is kept in in.
  std::vector<float> run(int frames, bool bypassed) {
    handle->settings.set(layout.bypassSwitch, bypassed ? 1 : 0);
    in = sine(layout, position, frames);
    std::vector<float> out = in;
    EXPECT_EQ(0, rynpProcessBlock(handle, out.data(), frames));
    position += frames;
    return out;
  }

  Layout layout;
  RynpHandle* handle = nullptr;
  long position = 0;
  std::vector<float> in;
};

// The largest difference between neighbouring frames of a channel, across the blocks in order.
float largestStep(const std::vector<std::vector<float>>& blocks, int channels) {
  float largest = 0.0f;
  std::vector<float> previous;
  for (const std::vector<float>& block : blocks)
    for (size_t i = 0; i < block.size(); i += channels) {
      if (!previous.empty())
        for (int c = 0; c < channels; ++c) largest = std::max(largest, std::fabs(block[i + c] - previous[c]));
      previous.assign(block.begin() + i, block.begin() + i + channels);
    }
  return largest;
}

// The frames from frame `from` on of two interleaved blocks are the same, bit for bit.
bool sameFrom(const std::vector<float>& a, const std::vector<float>& b, int from, int channels) {
  const size_t start = static_cast<size_t>(from) * channels;
  return a.size() == b.size() && std::memcmp(a.data() + start, b.data() + start, (a.size() - start) * sizeof(float)) == 0;
}

std::string describe(const Layout& layout) {
  return std::to_string(layout.channels) + " channels at " + std::to_string(layout.rate) + " Hz, " +
         (layout.bypassSwitch == kStatePowerBypassed ? "power" : "tuned track");
}

}  // namespace

// On, off at a block boundary, on again and back off within one ramp (100 frames), on
// again: the largest step anywhere stays that of the chain at rest; while off after a ramp the
// output is the input bit for bit, and before the first switch it is the untoggled chain's.
TEST(PowerFade, SwitchingMakesNoStepAndRestsExactly) {
  for (const Layout& layout : kLayouts) {
    SCOPED_TRACE(describe(layout));
    const int fade = fadeFrames(layout.rate);
    Chain untoggled(layout, false), toggled(layout, false);
    std::vector<std::vector<float>> reference, output;
    auto both = [&](int frames, bool bypassed) {
      reference.push_back(untoggled.run(frames, false));
      output.push_back(toggled.run(frames, bypassed));
    };
    for (int b = 0; b < 4; ++b) both(kBlock, false);
    for (size_t b = 0; b < output.size(); ++b) EXPECT_TRUE(sameFrom(output[b], reference[b], 0, layout.channels));

    both(kBlock, true);  // off at a block boundary: the ramp, then the input
    EXPECT_TRUE(sameFrom(output.back(), toggled.in, fade - 1, layout.channels));
    EXPECT_FALSE(sameFrom(output.back(), toggled.in, fade - 2, layout.channels));
    for (int b = 0; b < 3; ++b) {
      both(kBlock, true);
      EXPECT_TRUE(sameFrom(output.back(), toggled.in, 0, layout.channels));
    }

    // On: the input stays for the latency (what the engines held comes out), then the ramp runs
    // for the rest of 100 frames; off again, it turns back from where it is.
    const int ramped = 100 - rynpLatencyFrames(toggled.handle);
    both(100, false);
    both(kBlock, true);
    EXPECT_TRUE(sameFrom(output.back(), toggled.in, ramped - 1, layout.channels));
    EXPECT_FALSE(sameFrom(output.back(), toggled.in, ramped - 2, layout.channels));

    both(kBlock, false);  // on at a block boundary
    both(100, true);      // and off within the ramp
    both(100, false);     // and on again within the ramp back
    for (int b = 0; b < 4; ++b) both(kBlock, false);

    // The chain's own largest step, from its second block on (the first starts from silence),
    // against the toggled stream's over the same frames.
    const std::vector<std::vector<float>> settledReference(reference.begin() + 1, reference.end());
    const std::vector<std::vector<float>> settledOutput(output.begin() + 1, output.end());
    const float atRest = largestStep(settledReference, layout.channels);
    EXPECT_LE(largestStep(settledOutput, layout.channels), atRest * 1.05f + 0.005f) << "at rest " << atRest;
  }
}

// A stream that starts off leaves the engines as they were made: switched on, the chain's output
// after the latency and the ramp is that of a chain that was on from the same frame, bit for bit.
TEST(PowerFade, SwitchingOnFromAnUntouchedStartGivesTheChainExactly) {
  for (const Layout& layout : kLayouts) {
    SCOPED_TRACE(describe(layout));
    Chain toggled(layout, true);
    for (int b = 0; b < 3; ++b) EXPECT_TRUE(sameFrom(toggled.run(kBlock, true), toggled.in, 0, layout.channels));
    Chain fresh(layout, false);
    fresh.position = toggled.position;
    for (int b = 0; b < 3; ++b) {
      const std::vector<float> on = toggled.run(kBlock, false);
      const std::vector<float> expected = fresh.run(kBlock, false);
      const int settled = rynpLatencyFrames(toggled.handle) + fadeFrames(layout.rate);
      EXPECT_TRUE(sameFrom(on, expected, b == 0 ? settled : 0, layout.channels)) << b;
    }
  }
}

// Blocks shorter than the latency: switched on, the input stays for the latency across them,
// then the ramp runs and the switch comes to rest on.
TEST(PowerFade, BlocksShorterThanTheLatencyStillSwitchOn) {
  const Layout layout = kLayouts[0];
  Chain chain(layout, true);
  chain.run(kBlock, true);
  const int latency = rynpLatencyFrames(chain.handle);
  const int block = 16;
  std::vector<float> in, out;
  for (int done = 0; done < latency + fadeFrames(layout.rate) + block; done += block) {
    const std::vector<float> piece = chain.run(block, false);
    out.insert(out.end(), piece.begin(), piece.end());
    in.insert(in.end(), chain.in.begin(), chain.in.end());
  }
  const size_t held = static_cast<size_t>(latency) * layout.channels;
  EXPECT_EQ(0, std::memcmp(out.data(), in.data(), held * sizeof(float)));
  EXPECT_NE(0, std::memcmp(out.data() + held, in.data() + held, layout.channels * sizeof(float)));
  EXPECT_TRUE(chain.handle->powerFade.restingOn());
}

// A format change starts at rest in the switches' state: off, the first block is the input.
TEST(PowerFade, FormatChangeStartsAtRest) {
  const Layout layout = kLayouts[0];
  Chain chain(layout, false);
  chain.run(kBlock, false);
  chain.handle->settings.set(kStatePowerBypassed, 1);
  ASSERT_EQ(0, rynpBeginProcess(chain.handle, 32, 6, 48000));
  chain.layout = {6, 48000, kStatePowerBypassed};
  EXPECT_TRUE(sameFrom(chain.run(kBlock, true), chain.in, 0, 6));
}

// Bit-exact regression of the whole pipeline: a fixed synthetic signal through
// rynpModifyRealtypeSamples for each stream layout, hashed over the output's bit patterns. The
// same hashes must come out of the native and the Win32 build, and must not change when the DSP
// code is optimised. A deliberate change of the sound updates the table (the failure message
// prints the new hash).
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "dsp/dsp_words.h"
#include "engine/pipeline.h"
#include "engine/processing_state.h"
#include "engine/tests/engine_fixture.h"

namespace {

// A music-like signal made from IEEE-exact operations only (integer noise, the chain's own sine
// polynomial), so that both builds feed the chain identical bits: three tones per channel, a slow
// swell and a little noise, with a loud passage that drives the limiter.
std::vector<float> exactSignal(int frames, int channels, float rateHz) {
  std::vector<float> out(static_cast<size_t>(frames) * channels);
  uint32_t noise = 12345u;
  const float step = 6.28318530f / rateHz;
  for (int i = 0; i < frames; ++i) {
    const float t = static_cast<float>(i % 48000);
    const float swell = (i / 12000) % 4 == 3 ? 2.5f : 0.6f;
    for (int c = 0; c < channels; ++c) {
      noise = noise * 1664525u + 1013904223u;
      const float white = static_cast<float>(static_cast<int32_t>(noise >> 8) - (1 << 23)) * (0.04f / 8388608.0f);
      const float v = 0.35f * auralSine(step * (110.0f + 27.5f * c) * t) + 0.2f * auralSine(step * 1320.0f * t + c) +
                      0.1f * auralSine(step * 5150.0f * t) + white;
      out[static_cast<size_t>(i) * channels + c] = swell * v;
    }
  }
  return out;
}

uint64_t hashBits(const std::vector<float>& values) {
  uint64_t h = 14695981039346656037ull;  // FNV-1a
  for (float v : values) {
    uint32_t bits = std::bit_cast<uint32_t>(v);
    for (int b = 0; b < 4; ++b) {
      h ^= (bits >> (8 * b)) & 0xffu;
      h *= 1099511628211ull;
    }
  }
  return h;
}

struct GoldenCase {
  const char* name;
  int channels;
  int rateHz;
  bool headphones;
  int mode;
  uint64_t hash;
};

// Default levels, every effect on. Blocks of varying length, so the block boundaries of every
// stage (state kept between blocks, decimation tails) are part of the hash.
const GoldenCase kCases[] = {
    {"mono 44100", 1, 44100, false, kModeMusic2, 0x143666e1c1c082e1ull},
    {"stereo 44100", 2, 44100, false, kModeMusic2, 0x858edd279fcf4cf4ull},
    {"stereo 48000 music 1", 2, 48000, false, kModeMusic1, 0xdf48f2aa9b6d66deull},
    {"stereo 48000 speech", 2, 48000, false, kModeSpeech, 0x68d3422a0795fd52ull},
    {"stereo 96000", 2, 96000, false, kModeMusic2, 0xc0dff2e11710de1cull},
    {"stereo 192000", 2, 192000, false, kModeMusic2, 0xc47e9595cc926354ull},
    {"stereo 44100 headphones", 2, 44100, true, kModeMusic2, 0x155c566d4f502423ull},
    {"5.1 48000", 6, 48000, false, kModeMusic2, 0xa65750d417de4b00ull},
    {"7.1 48000", 8, 48000, false, kModeMusic2, 0x54d33438512e7d43ull},
    {"7.1 48000 headphones", 8, 48000, true, kModeMusic2, 0x15f0c1b04ea30cd4ull},
};

class PipelineGoldenTest : public EngineTest {};

TEST_F(PipelineGoldenTest, OutputBitsOfAFixedSignalAreUnchanged) {
  const int blockPattern[] = {4096, 1, 333, 2048, 7, 1000, 16384, 64};
  for (const GoldenCase& c : kCases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(0, rynpSetButtonValue(handle, kButtonMode, c.mode));
    ASSERT_EQ(0, rynpSetButtonValue(handle, kButtonHeadphones, c.headphones ? 1 : 0));
    beginProcess(c.channels, c.rateHz);
    std::vector<float> samples = exactSignal(60000, c.channels, static_cast<float>(c.rateHz));
    int done = 0;
    for (int b = 0; done < 60000; ++b) {
      const int n = std::min(blockPattern[b % 8], 60000 - done);
      ASSERT_EQ(0, rynpModifyRealtypeSamples(handle, samples.data() + static_cast<size_t>(done) * c.channels, n, 1));
      done += n;
    }
    const uint64_t hash = hashBits(samples);
    char text[32];
    std::snprintf(text, sizeof text, "0x%016llxull", static_cast<unsigned long long>(hash));
    EXPECT_EQ(c.hash, hash) << c.name << ": output hash is " << text;
  }
}

}  // namespace

// The per-block pipeline: block limits, bypass, channel groups, the value guard, spectrum posts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "common/platform_testing.h"
#include "dsp/com_dsp.h"
#include "engine/pipeline.h"
#include "engine/processing_state.h"
#include "engine/tests/engine_fixture.h"

namespace {

std::vector<uint32_t> dataWords(ComDspHandle* engine) {
  std::vector<uint32_t> words(kComDataWords);
  for (int i = 0; i < kComDataWords; ++i) comGetValue(engine, i, &words[i]);
  return words;
}

bool allFinite(const std::vector<float>& v) {
  for (float x : v)
    if (!std::isfinite(x)) return false;
  return true;
}

}  // namespace

TEST_F(EngineTest, BlocksUpTo16384FramesAreProcessedLongerOnesPassUnchanged) {
  beginProcess(2, 44100);
  std::vector<float> block = testSignal(16385, 2, 7);
  std::vector<float> original = block;
  EXPECT_EQ(0, rynpModifyRealtypeSamples(handle, block.data(), 16385, 1));
  EXPECT_EQ(original, block);
  EXPECT_EQ(0, rynpModifyRealtypeSamples(handle, block.data(), 16384, 1));
  EXPECT_NE(original, block);
  // The longest block is recorded in milliseconds (16385 / 44100 s) and stored by the main
  // thread's registry poll, not by the block.
  EXPECT_EQ(L"0", state(L"longest_buffer_msecs"));
  ASSERT_EQ(0, rynp_SynchroniseWithRegistry(handle, nullptr));
  EXPECT_EQ(L"371", state(L"longest_buffer_msecs"));
}

// A block of any length is processed in pieces of at most 16384 frames, exactly as if the host
// had sent those pieces itself.
TEST_F(EngineTest, LongBlocksAreProcessedAsConsecutivePieces) {
  const struct {
    int channels, rate, frames;
  } cases[] = {{2, 44100, 16385}, {2, 44100, 100000}, {2, 192000, 16385}, {2, 192000, 100000}, {6, 48000, 40000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.channels << " ch, " << c.rate << " Hz, " << c.frames << " frames");
    RynpHandle* pieces = nullptr;
    ASSERT_EQ(0, rynpInit(&pieces, L"Ryn", 18, 0, 2000, 0, nullptr));
    beginProcess(c.channels, c.rate);
    ASSERT_EQ(0, rynpBeginProcess(pieces, 32, c.channels, c.rate));
    std::vector<float> whole = testSignal(c.frames, c.channels, 11);
    std::vector<float> split = whole;
    ASSERT_EQ(0, rynpProcessBlock(handle, whole.data(), c.frames));
    for (int done = 0; done < c.frames; done += kRynpMaxFrames) {
      const int n = std::min(kRynpMaxFrames, c.frames - done);
      ASSERT_EQ(0, rynpModifyRealtypeSamples(pieces, split.data() + static_cast<size_t>(done) * c.channels, n, 1));
    }
    EXPECT_TRUE(whole == split);
    EXPECT_TRUE(whole != testSignal(c.frames, c.channels, 11)) << "processed";
    ASSERT_EQ(0, rynpDestroy(&pieces));
  }
}

TEST_F(EngineTest, PowerOffAndTunedTrackBypassButStillFeedTheSpectrum) {
  beginProcess(2, 44100);
  for (const wchar_t* name : {L"byAll", L"rynTunedTrackPlaying"}) {
    SCOPED_TRACE(testing::Message() << "bypass by " << name);
    setState(L"byAll", L"0");
    setState(L"rynTunedTrackPlaying", L"0");
    setState(name, L"1");
    // The switch fades over the first block; after that the block passes untouched.
    std::vector<float> fading = testSignal(2048, 2, 2);
    ASSERT_EQ(0, rynpModifyRealtypeSamples(handle, fading.data(), 2048, 1));
    handle->spectrumPacked = 0;
    std::vector<float> block = testSignal(2048, 2, 3);
    std::vector<float> original = block;
    EXPECT_EQ(0, rynpModifyRealtypeSamples(handle, block.data(), 2048, 1));
    EXPECT_EQ(original, block);
    uint32_t first = 0, second = 0;
    EXPECT_TRUE(rynpTakeSpectrumPost(handle, &first, &second));
  }
}

// Band levels are published into the handle, never posted: once more than 1024 frames and a
// display tick (40 ms, 1764 frames at 44100 Hz) have passed since the last publication.
TEST_F(EngineTest, SpectrumIsPublishedOncePerDisplayTickWithoutAnyMessage) {
  nativeCreateWindow(L"RYN_WINDOW_18", L"Ryn 10 foobar2000");
  beginProcess(2, 44100);
  nativeTakePostedMessages();
  std::vector<int> publishedAfterBlock;
  for (int b = 0; b < 6; ++b) {
    handle->spectrumPacked = 0;
    std::vector<float> block = testSignal(600, 2, b);
    ASSERT_EQ(0, rynpModifyRealtypeSamples(handle, block.data(), 600, 1));
    uint32_t first = 0, second = 0;
    publishedAfterBlock.push_back(rynpTakeSpectrumPost(handle, &first, &second) ? 1 : 0);
  }
  EXPECT_EQ((std::vector<int>{0, 0, 1, 0, 0, 1}), publishedAfterBlock);
  EXPECT_TRUE(nativeTakePostedMessages().empty());
}

TEST(ValueGuard, ReplacesValuesBeyond100AndNaNByThePreviousValue) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    std::vector<float> in, out;
  } cases[] = {
      {{100.0f, -100.0f}, {100.0f, -100.0f}},
      {{0.25f, 100.5f, 0.5f}, {0.25f, 0.25f, 0.5f}},
      {{-150.0f, 0.5f}, {0.0f, 0.5f}},
      {{0.75f, nan, nan, 0.1f}, {0.75f, 0.75f, 0.75f, 0.1f}},
      {{inf, -inf, 0.3f}, {0.0f, 0.0f, 0.3f}},
  };
  for (auto& c : cases) {
    realSampleForceLegalValues_ArrayOnly(c.in.data(), static_cast<int>(c.in.size()));
    EXPECT_EQ(c.out, c.in);
  }
}

// Blocks are checked in vector rounds with a remainder: a bad value is found in every lane of every
// round and in the remainder.
TEST(ValueGuard, FindsABadValueAtEveryPositionOfABlock) {
  const float bad[] = {100.5f, -101.0f, std::numeric_limits<float>::quiet_NaN(),
                       -std::numeric_limits<float>::infinity()};
  constexpr int kCount = 75;  // rounds of 32 and 16 values, then a remainder
  for (float value : bad) {
    for (int position = 0; position < kCount; ++position) {
      std::vector<float> block(kCount, 0.5f);
      block[position] = value;
      realSampleForceLegalValues_ArrayOnly(block.data(), kCount);
      std::vector<float> expected(kCount, 0.5f);
      if (position == 0) expected[0] = 0.0f;
      ASSERT_EQ(expected, block) << value << " at " << position;
    }
  }
}

TEST_F(EngineTest, NaNInputDoesNotPoisonTheStream) {
  beginProcess(2, 44100);
  std::vector<float> block = testSignal(1024, 2, 9);
  block[100] = std::numeric_limits<float>::quiet_NaN();
  ASSERT_EQ(0, rynpModifyRealtypeSamples(handle, block.data(), 1024, 1));
  for (int b = 0; b < 20; ++b) {
    block = testSignal(1024, 2, 10 + b);
    ASSERT_EQ(0, rynpModifyRealtypeSamples(handle, block.data(), 1024, 1));
    ASSERT_TRUE(allFinite(block)) << "block " << b;
  }
}

TEST_F(EngineTest, MonoRunsTheMainEngineAndFourChannelsRunNone) {
  beginProcess(1, 44100);
  std::vector<float> mono = testSignal(1024, 1, 2);
  std::vector<float> original = mono;
  ASSERT_EQ(0, rynpModifyRealtypeSamples(handle, mono.data(), 1024, 1));
  EXPECT_NE(original, mono);

  beginProcess(4, 44100);
  std::vector<float> quad = testSignal(1024, 4, 2);
  quad[17] = 150.0f;  // the guard still runs
  std::vector<float> expected = quad;
  expected[17] = expected[16];
  ASSERT_EQ(0, rynpModifyRealtypeSamples(handle, quad.data(), 1024, 1));
  EXPECT_EQ(expected, quad);
}

// A split block is merged back into the host's channel order: every channel group comes back to
// its own channels, and silent groups come back silent without running their engine.
TEST_F(EngineTest, SixAndEightChannelBlocksAreSplitAndMergedByGroup) {
  for (int channels : {6, 8}) {
    SCOPED_TRACE(testing::Message() << channels << " channels");
    beginProcess(channels, 48000);
    const int n = 4096;
    std::vector<float> block(static_cast<size_t>(n) * channels, 0.0f);
    std::vector<float> tone = testSignal(n, 1, 4);
    // Sound only in the front left channel and the LFE.
    for (int i = 0; i < n; ++i) {
      block[static_cast<size_t>(i) * channels + 0] = tone[i];
      block[static_cast<size_t>(i) * channels + 3] = tone[i];
    }
    std::vector<uint32_t> centreBefore = dataWords(handle->dspCenter);
    std::vector<uint32_t> rearBefore = dataWords(handle->dspRear);
    ASSERT_EQ(0, rynpModifyRealtypeSamples(handle, block.data(), n, 1));
    EXPECT_EQ(centreBefore, dataWords(handle->dspCenter)) << "silent centre must not run its engine";
    EXPECT_EQ(rearBefore, dataWords(handle->dspRear)) << "silent back pair must not run its engine";
    double front = 0, lfe = 0;
    for (int i = 0; i < n; ++i) {
      const float* frame = &block[static_cast<size_t>(i) * channels];
      EXPECT_EQ(0.0f, frame[2]);
      EXPECT_EQ(0.0f, frame[4]);
      EXPECT_EQ(0.0f, frame[5]);
      if (channels == 8) {
        EXPECT_EQ(0.0f, frame[6]);
        EXPECT_EQ(0.0f, frame[7]);
      }
      front += std::fabs(frame[0]);
      lfe += std::fabs(frame[3]);
    }
    EXPECT_GT(front, 10.0);
    EXPECT_GT(lfe, 10.0);
  }
}

// Each group of a split block is processed by its own engine exactly as that engine processes the
// same samples on their own.
TEST_F(EngineTest, CentreGroupMatchesItsEngineRunAlone) {
  beginProcess(6, 44100);
  const int n = 2048;
  std::vector<float> block = testSignal(n, 6, 11);
  std::vector<float> centre(n);
  for (int i = 0; i < n; ++i) centre[i] = block[static_cast<size_t>(i) * 6 + 2];

  RynpHandle* reference = nullptr;
  ASSERT_EQ(0, rynpInit(&reference, L"Ryn", 18, 0, 2000, 0, nullptr));
  ASSERT_EQ(0, rynpBeginProcess(reference, 32, 6, 44100));
  ASSERT_EQ(0, comProcessWaveBuffer(reference->dspCenter, centre.data(), nullptr, n, 0, 0, 1, kComFormatFloat));
  rynpDestroy(&reference);

  ASSERT_EQ(0, rynpModifyRealtypeSamples(handle, block.data(), n, 1));
  for (int i = 0; i < n; ++i) ASSERT_EQ(centre[i], block[static_cast<size_t>(i) * 6 + 2]) << "frame " << i;
}

TEST_F(EngineTest, HeadphoneStageRunsOnlyUpTo48kHz) {
  setState(L"byHeadphone", L"0");
  setState(L"byFidelity", L"1");
  setState(L"byAmbience", L"1");
  setState(L"bySurround", L"1");
  setState(L"byBassBoost", L"1");
  // With headphones, a signal in the left channel only reaches the right ear too.
  for (int rate : {48000, 96000}) {
    SCOPED_TRACE(testing::Message() << rate << " Hz");
    beginProcess(2, rate);
    EXPECT_EQ(1, handle->headphoneOn);
    std::vector<float> block(2 * 4096, 0.0f);
    std::vector<float> tone = testSignal(4096, 1, 6);
    for (int i = 0; i < 4096; ++i) block[2 * i] = tone[i];
    ASSERT_EQ(0, rynpModifyRealtypeSamples(handle, block.data(), 4096, 1));
    double right = 0;
    for (int i = 0; i < 4096; ++i) right += std::fabs(block[2 * i + 1]);
    if (rate == 48000)
      EXPECT_GT(right, 1.0);
    else
      EXPECT_LT(right, 1e-3);
  }
}

namespace {

// Pink-like noise (white noise through three leaky integrators) on every channel for soundFrames,
// then silence up to totalFrames.
std::vector<float> pinkNoiseThenSilence(int soundFrames, int totalFrames, int channels) {
  std::vector<float> out(static_cast<size_t>(totalFrames) * channels, 0.0f);
  uint32_t noise = 777u;
  for (int c = 0; c < channels; ++c) {
    float b0 = 0.0f, b1 = 0.0f, b2 = 0.0f;
    for (int i = 0; i < soundFrames; ++i) {
      noise = noise * 1664525u + 1013904223u;
      const float white = static_cast<float>(static_cast<int32_t>(noise >> 8) - (1 << 23)) / 8388608.0f;
      b0 = 0.99765f * b0 + white * 0.0990460f;
      b1 = 0.96300f * b1 + white * 0.2965164f;
      b2 = 0.57000f * b2 + white * 1.0526913f;
      out[static_cast<size_t>(i) * channels + c] = 0.15f * (b0 + b1 + b2 + white * 0.1848f);
    }
  }
  return out;
}

// The stream through rynpProcessBlock in pieces: the first of firstFrames, the others of runFrames.
std::vector<float> processInPieces(RynpHandle* handle, std::vector<float> samples, int channels, int firstFrames,
                                   int runFrames) {
  const int total = static_cast<int>(samples.size()) / channels;
  for (int done = 0, piece = firstFrames; done < total; done += piece, piece = runFrames) {
    piece = std::min(piece, total - done);
    EXPECT_EQ(0, rynpProcessBlock(handle, samples.data() + static_cast<size_t>(done) * channels, piece));
  }
  return samples;
}

}  // namespace

// A 5.1 or 7.1 group whose input falls silent at a block boundary still gives out what its engine
// holds (the limiter's look-ahead, the delays, the reverberation), as it does when the silence
// starts inside a block, and then comes out exactly silent.
TEST_F(EngineTest, SilentGroupGivesOutItsDelayedSoundThenSilence) {
  constexpr int kRate = 48000;
  constexpr int kSoundFrames = 49152;  // a whole number of 64- and 4096-frame runs
  constexpr int kTotalFrames = kSoundFrames + 6 * kRate;
  for (int channels : {6, 8}) {
    const std::vector<float> input = pinkNoiseThenSilence(kSoundFrames, kTotalFrames, channels);
    // Reference: the silence starts inside a block, so every group's engine runs on past it.
    beginProcess(channels, kRate);
    const std::vector<float> reference = processInPieces(handle, input, channels, 1000, 16384);
    for (int run : {64, 4096}) {
      SCOPED_TRACE(testing::Message() << channels << " channels in runs of " << run);
      beginProcess(channels, kRate);
      const std::vector<float> out = processInPieces(handle, input, channels, run, run);
      const size_t soundValues = static_cast<size_t>(kSoundFrames) * channels;
      ASSERT_TRUE(std::equal(out.begin(), out.begin() + soundValues, reference.begin()));
      float largestDifference = 0.0f;
      for (size_t i = soundValues; i < out.size(); ++i)
        largestDifference = std::max(largestDifference, std::fabs(out[i] - reference[i]));
      EXPECT_LT(largestDifference, 2.4e-7f) << "a step where the group fell silent";
      for (int c = 2; c < channels; ++c) {
        float delayedPeak = 0.0f;
        for (int i = kSoundFrames; i < kSoundFrames + 33; ++i)
          delayedPeak = std::max(delayedPeak, std::fabs(out[static_cast<size_t>(i) * channels + c]));
        EXPECT_GT(delayedPeak, 0.02f) << "the delayed sound of channel " << c << " is missing";
        for (int i = kTotalFrames - kRate; i < kTotalFrames; ++i)
          ASSERT_EQ(0.0f, out[static_cast<size_t>(i) * channels + c]) << "channel " << c << " frame " << i;
      }
    }
  }
}

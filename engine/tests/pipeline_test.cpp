// The per-block pipeline: block limits, bypass, channel groups, the value guard, spectrum posts.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "common/platform_native.h"
#include "dsp/com_dsp.h"
#include "engine/pipeline.h"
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
  // The longest block is recorded in milliseconds: 16385 / 44100 s.
  EXPECT_EQ(L"371", state(L"longest_buffer_msecs"));
}

TEST_F(EngineTest, PowerOffAndTunedTrackBypassButStillFeedTheSpectrum) {
  nativeCreateWindow(L"RYN_WINDOW_18", L"Ryn 10 foobar2000");
  beginProcess(2, 44100);
  for (const wchar_t* name : {L"byAll", L"rynTunedTrackPlaying"}) {
    SCOPED_TRACE(testing::Message() << "bypass by " << name);
    setState(L"byAll", L"0");
    setState(L"rynTunedTrackPlaying", L"0");
    setState(name, L"1");
    nativeTakePostedMessages();
    std::vector<float> block = testSignal(2048, 2, 3);
    std::vector<float> original = block;
    EXPECT_EQ(0, rynpModifyRealtypeSamples(handle, block.data(), 2048, 1));
    EXPECT_EQ(original, block);
    EXPECT_EQ(1u, nativeTakePostedMessages().size());
  }
}

TEST_F(EngineTest, SpectrumIsPostedAfterMoreThan1024Frames) {
  void* window = nativeCreateWindow(L"RYN_WINDOW_18", L"Ryn 10 foobar2000");
  beginProcess(2, 44100);
  nativeTakePostedMessages();
  std::vector<size_t> postsAfterBlock;
  for (int b = 0; b < 4; ++b) {
    std::vector<float> block = testSignal(600, 2, b);
    ASSERT_EQ(0, rynpModifyRealtypeSamples(handle, block.data(), 600, 1));
    auto posted = nativeTakePostedMessages();
    postsAfterBlock.push_back(posted.size());
    for (const auto& m : posted) {
      EXPECT_EQ(window, m.window);
      EXPECT_EQ(handle->registeredMessages[0], m.message);
    }
  }
  EXPECT_EQ((std::vector<size_t>{0, 1, 0, 1}), postsAfterBlock);
}

TEST_F(EngineTest, WithoutAControlWindowNothingIsPosted) {
  beginProcess(2, 44100);
  std::vector<float> block = testSignal(2048, 2, 5);
  EXPECT_EQ(0, rynpModifyRealtypeSamples(handle, block.data(), 2048, 1));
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

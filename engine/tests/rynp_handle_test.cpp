// The processing handle's lifecycle: format set-up, unsupported formats, first-run flag, teardown.
#include <gtest/gtest.h>

#include "common/platform_testing.h"
#include "common/settings_store.h"
#include "engine/pipeline.h"
#include "engine/processing_state.h"
#include "engine/tests/engine_fixture.h"

namespace {

struct FormatCase {
  int rate;
  int channels;
  int bits;
  bool supported;
  unsigned decimation;
  float processingRate;
};

const FormatCase kFormats[] = {
    {44100, 2, 32, true, 1, 44100.0f},  {48000, 2, 32, true, 1, 48000.0f},  {88200, 2, 32, true, 2, 44100.0f},
    {96000, 2, 32, true, 2, 48000.0f},  {176400, 2, 32, true, 2, 88200.0f}, {192000, 2, 32, true, 4, 48000.0f},
    {16000, 1, 8, true, 1, 16000.0f},   {192000, 8, 32, true, 4, 48000.0f}, {15999, 2, 32, false, 1, 15999.0f},
    {192001, 2, 32, false, 4, 48000.25f}, {44100, 9, 32, false, 1, 44100.0f}, {44100, 2, 7, false, 1, 44100.0f},
    {44100, 2, 33, false, 1, 44100.0f},
};

}  // namespace

TEST_F(EngineTest, BeginProcessSetsDecimationAndMarksUnsupportedFormats) {
  for (const FormatCase& f : kFormats) {
    SCOPED_TRACE(testing::Message() << f.rate << " Hz, " << f.channels << " ch, " << f.bits << " bits");
    ASSERT_EQ(0, rynpBeginProcess(handle, f.bits, f.channels, f.rate));
    EXPECT_EQ(f.supported ? 0 : 1, handle->unsupportedFormat);
    EXPECT_EQ(f.decimation, handle->decimation);
    EXPECT_FLOAT_EQ(f.processingRate, handle->processingRate);
    EXPECT_EQ(f.channels, handle->channelCount);
  }
}

TEST_F(EngineTest, UnsupportedFormatPassesBlocksUnchanged) {
  beginProcess(9, 44100);
  std::vector<float> block = testSignal(256, 9, 1);
  std::vector<float> original = block;
  EXPECT_EQ(0, rynpModifyRealtypeSamples(handle, block.data(), 256, 1));
  EXPECT_EQ(original, block);
}

TEST_F(EngineTest, InitRegistersMessagesAndResetsBookkeeping) {
  EXPECT_EQ(platformRegisterWindowMessage(L"ryng_user_msg_spectrum_data"), handle->registeredMessages[0]);
  EXPECT_EQ(platformRegisterWindowMessage(L"ryng_user_msg_remix_mix_meter_value"), handle->registeredMessages[5]);
  EXPECT_EQ(L"0", state(L"longest_buffer_msecs"));
  EXPECT_EQ(L"0", state(L"temporaryBypassAll"));
  EXPECT_EQ(2, handle->channelCount);
  EXPECT_EQ(16u, handle->bitsPerSample);
}

TEST_F(EngineTest, UninitialisedAndNullHandles) {
  EXPECT_EQ(0, rynpBeginProcess(nullptr, 32, 2, 44100));
  RynpHandle* none = nullptr;
  EXPECT_EQ(0, rynpDestroy(&none));
  EXPECT_EQ(0, rynpDestroy(&none));
  handle->initialised = 0;
  EXPECT_EQ(1, rynpBeginProcess(handle, 32, 2, 44100));
  float sample[2] = {0.1f, 0.2f};
  EXPECT_EQ(1, rynpModifyRealtypeSamples(handle, sample, 1, 1));
  EXPECT_EQ(1, rynpDestroy(&handle));
  handle->initialised = 1;
}

TEST(RynpFirstRun, FlagFollowsInstallationAndLastUse) {
  nativeRegistryReset();
  wchar_t commonData[kPathUnits];
  ASSERT_EQ(0, platformGetSpecialFolder(kFolderCommonAppData, true, commonData, kPathUnits));
  std::wstring base = std::wstring(commonData) + L"\\Ryn\\18";
  // Under Wine this is the prefix's real installation time: keep it and put it back afterwards.
  int installedExists = 0;
  wchar_t installed[kPathUnits];
  ASSERT_EQ(0, regReadKey((base + L"\\date_installed").c_str(), &installedExists, installed));
  ASSERT_EQ(0, regWriteKey(base.c_str(), L"date_installed", L"1000"));

  auto firstRunFlag = [] {
    RynpHandle* h = nullptr;
    EXPECT_EQ(0, rynpInit(&h, L"Ryn", 18, 0, 2000, 0, nullptr));
    int32_t flag = -1;
    EXPECT_EQ(0, rynpGetFirstRunFlag(h, &flag));
    rynpDestroy(&h);
    return flag;
  };
  EXPECT_EQ(1, firstRunFlag());  // no earlier start recorded
  EXPECT_EQ(0, firstRunFlag());  // installed before the last start
  ASSERT_EQ(0, regWriteKey(base.c_str(), L"date_installed", L"99999999999"));
  EXPECT_EQ(1, firstRunFlag());  // a new installation after the last start

  if (installedExists)
    regWriteKey(base.c_str(), L"date_installed", installed);
  else
    platformDeleteFile((base + L"\\date_installed\\Default.txt").c_str());
  nativeRegistryReset();
}

// A stream that reselects only some engines (mono) or none (3 channels) must still re-apply the
// parameters: the engines it leaves alone keep the delay layout of the rate they were selected at.
TEST_F(EngineTest, FormatChangesThatReselectFewEnginesSucceed) {
  struct {
    int channels, rate;
  } const sequence[] = {{2, 16000}, {3, 22050}, {1, 22050}, {2, 16000}, {1, 176400}, {4, 96000}, {7, 48000},
                        {6, 16000}, {1, 48000}, {5, 44100}};
  for (const auto& f : sequence) {
    EXPECT_EQ(0, rynpBeginProcess(handle, 32, f.channels, f.rate)) << f.channels << " ch, " << f.rate << " Hz";
    std::vector<float> block = testSignal(512, f.channels, 3);
    EXPECT_EQ(0, rynpModifyRealtypeSamples(handle, block.data(), 512, 1));
  }
  EXPECT_TRUE(nativeTakeMessageBoxes().empty());
}

// Handles built and torn down one after another in a process, each with format changes (the rate
// maps are rebuilt and replaced) and the headphone stage in use: every start processes, and under
// LeakSanitizer whatever a teardown leaves behind is reported.
TEST(RynpLifecycle, RepeatedStartsProcessAndTearDownCompletely) {
  nativeRegistryReset();
  struct {
    int channels, rate;
  } const formats[] = {{2, 44100}, {6, 96000}, {8, 192000}, {1, 48000}};
  for (int start = 0; start < 4; ++start) {
    SCOPED_TRACE(testing::Message() << "start " << start + 1);
    RynpHandle* handle = nullptr;
    ASSERT_EQ(0, rynpInit(&handle, L"Ryn", 18, 0, 2000, 0, nullptr));
    ASSERT_EQ(0, rynpSetButtonValue(handle, kButtonHeadphones, start % 2));
    for (const auto& f : formats) {
      ASSERT_EQ(0, rynpBeginProcess(handle, 32, f.channels, f.rate));
      std::vector<float> block = testSignal(1024, f.channels, 5);
      const std::vector<float> original = block;
      for (int i = 0; i < 2; ++i) ASSERT_EQ(0, rynpModifyRealtypeSamples(handle, block.data(), 1024, 1));
      EXPECT_NE(original, block) << f.channels << " ch, " << f.rate << " Hz";
    }
    EXPECT_EQ(0, rynpDestroy(&handle));
    EXPECT_EQ(nullptr, handle);
  }
  EXPECT_TRUE(nativeTakeMessageBoxes().empty());
  nativeRegistryReset();
}

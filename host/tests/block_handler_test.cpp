// The DSP's block handler against a real control-window handle: format changes, the block-size
// limit and the reported failures.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "common/settings_store.h"
#include "dsp/com_dsp.h"
#include "dsp/dsp_words.h"
#include "engine/rynp_handle.h"
#include "host/component.h"
#include "host/tests/find_service.h"
#include "sdk/host_side.h"
#include "window/ryng.h"

namespace {

// Message boxes are written to a log file instead of being shown (see platformMessageBox).
class BlockHandlerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    logPath_ = std::wstring(temp) + L"ryn_block_handler_boxes.txt";
    DeleteFileW(logPath_.c_str());
    SetEnvironmentVariableW(L"RYN_MSGBOX_LOG", logPath_.c_str());
    RyngStartParameters parameters{18, L"https://example.invalid", L"foobar2000", 0, 1, 1, 1, 1, 1, 2000, 0};
    RyngHandle* window = nullptr;
    ASSERT_EQ(0, ryngInit(&window, nullptr, GetModuleHandleW(nullptr), parameters));
    componentState().window = window;
    componentState().resetLastFormat();
    componentState().recordedFailures = 0;
    componentState().shownFailures = 0;
    rynCreateFailureWindow(GetModuleHandleW(nullptr));
  }
  // A fresh control window and processing handle, as after a restart of the player.
  void restart() {
    TearDown();
    SetUp();
  }
  void TearDown() override {
    RyngHandle* window = componentState().window.exchange(nullptr);
    ryngQuit(&window);
    rynDestroyFailureWindow(GetModuleHandleW(nullptr));
    SetEnvironmentVariableW(L"RYN_MSGBOX_LOG", nullptr);
  }

  // Serves the main thread's messages for a while, as the player's message loop does.
  void pumpMessages() {
    const DWORD end = GetTickCount() + 200;
    while (GetTickCount() < end) {
      MSG message;
      while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
      Sleep(5);
    }
  }

  std::vector<std::string> boxes() {
    std::vector<std::string> lines;
    std::ifstream in(logPath_.c_str());
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  RynpHandle* processing() { return componentState().window.load()->processing.rynp; }

  std::wstring logPath_;
};

std::vector<float> tone(int frames, int channels) {
  std::vector<float> v(static_cast<size_t>(frames) * channels);
  for (size_t i = 0; i < v.size(); ++i) v[i] = 0.3f * static_cast<float>((i * 7919) % 200) / 200.0f - 0.15f;
  return v;
}

}  // namespace

// A chunk longer than the engine's work area is processed in pieces, also at a new format.
TEST_F(BlockHandlerTest, LongChunksAreProcessedWholeAlsoAtANewFormat) {
  for (int frames : {16385, 100000}) {
    SCOPED_TRACE(frames);
    std::vector<float> block = tone(frames, 2);
    const std::vector<float> original = block;
    const int rate = frames == 16385 ? 48000 : 192000;
    EXPECT_TRUE(rynProcessChunk(block.data(), frames, 2, rate));
    EXPECT_EQ(rate, componentState().lastSampleRate.load());
    EXPECT_FLOAT_EQ(static_cast<float>(rate), processing()->inputRate);
    // The last frames were processed too (the limiter's look-ahead delays the first ones).
    EXPECT_FALSE(std::equal(block.end() - 2000, block.end(), original.end() - 2000));
  }
  EXPECT_TRUE(boxes().empty());
}

TEST_F(BlockHandlerTest, ChannelCountChangeAloneBeginsANewStream) {
  std::vector<float> stereo = tone(512, 2);
  ASSERT_TRUE(rynProcessChunk(stereo.data(), 512, 2, 44100));
  EXPECT_EQ(2, processing()->channelCount);
  std::vector<float> surround = tone(512, 6);
  ASSERT_TRUE(rynProcessChunk(surround.data(), 512, 6, 44100));
  EXPECT_EQ(6, processing()->channelCount);
}

// A failed format set-up keeps the chunk untouched; the failure is shown once, by the main thread.
TEST_F(BlockHandlerTest, BeginProcessFailureKeepsTheAudioAndIsShownOnceByTheMainThread) {
  processing()->initialised = 0;
  std::vector<float> block = tone(256, 2);
  const std::vector<float> original = block;
  EXPECT_TRUE(rynProcessChunk(block.data(), 256, 2, 44100));
  EXPECT_EQ(original, block);
  rynProcessChunk(block.data(), 256, 2, 48000);
  processing()->initialised = 1;
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(rynProcessChunk(block.data(), 256, 2, 48000));
  EXPECT_TRUE(boxes().empty()) << "no box on the playback thread";
  pumpMessages();
  EXPECT_EQ((std::vector<std::string>{"Ryn for foobar2000 Error|rynpBeginProcess fails|0"}), boxes());
}

// Without a processing handle (start-up failed, and said so) every chunk passes untouched.
TEST_F(BlockHandlerTest, WithoutAControlWindowEveryChunkPassesUntouched) {
  RyngHandle* window = componentState().window.exchange(nullptr);
  for (int i = 0; i < 3; ++i) {
    std::vector<float> block = tone(256, 2);
    const std::vector<float> original = block;
    EXPECT_TRUE(rynProcessChunk(block.data(), 256, 2, 44100));
    EXPECT_EQ(original, block);
  }
  componentState().window = window;
  pumpMessages();
  EXPECT_TRUE(boxes().empty());
}

// A value another program writes into the registry reaches the settings snapshot through the
// control window's registry poll (100 ms), and the next chunk is processed with it.
TEST_F(BlockHandlerTest, AValueAnotherWriterStoresReachesTheNextChunks) {
  std::vector<float> block = tone(512, 2);
  ASSERT_TRUE(rynProcessChunk(block.data(), 512, 2, 44100));
  uint32_t driveBefore = 0;
  ASSERT_EQ(0, comGetValue(processing()->dspMain, kPlySlotAural + kAuralDrive, &driveBefore));
  const int level = processing()->settings.get(kStateFidelityLevel) == 127 ? 3 : 127;
  ASSERT_EQ(0, regWriteValue(kRootCurrentUser, L"SOFTWARE\\Ryn\\10\\18\\LASTUSED_RYNP\\valFidelity",
                             std::to_wstring(level).c_str()));
  const DWORD start = GetTickCount();
  while (processing()->settings.get(kStateFidelityLevel) != level && GetTickCount() - start < 2000) {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    Sleep(1);
  }
  const DWORD waited = GetTickCount() - start;
  ASSERT_EQ(level, processing()->settings.get(kStateFidelityLevel));
  EXPECT_LE(waited, 500u) << "the registry poll runs every 100 ms";
  std::printf("block handler: a value another writer stored reached the snapshot after %lu ms\n",
              static_cast<unsigned long>(waited));
  ASSERT_TRUE(rynProcessChunk(block.data(), 512, 2, 44100));
  uint32_t driveAfter = 0;
  ASSERT_EQ(0, comGetValue(processing()->dspMain, kPlySlotAural + kAuralDrive, &driveAfter));
  EXPECT_NE(driveBefore, driveAfter);
}

// The DSP as the player drives it: one run over a list of chunks (one of them empty, one longer
// than the engine's block) gives, chunk by chunk, the bits of the block handler called directly
// on float samples from the same start; the empty chunk leaves the list; the latency is the
// limiter's look-ahead in seconds.
TEST_F(BlockHandlerTest, ThroughTheChunkListTheDspGivesTheBitsOfTheDirectCall) {
  const int frames[] = {512, 0, 20000, 77};
  std::vector<std::vector<float>> direct;
  for (int n : frames) {
    direct.push_back(tone(n, 2));
    if (n > 0) {
      ASSERT_TRUE(rynProcessChunk(direct.back().data(), n, 2, 44100));
    }
  }
  const double expectedLatency = static_cast<double>(rynpLatencyFrames(processing())) / 44100;
  restart();

  const service_ptr<dsp_entry> entry = findComponentService<dsp_entry>();
  ASSERT_TRUE(entry);
  dsp_preset_impl preset;
  ASSERT_TRUE(entry->get_default_preset(preset));
  service_ptr<dsp> instance;
  ASSERT_TRUE(entry->instantiate(instance.slot(), preset));
  const service_ptr<dsp_v2> dsp2 = service_query_t<dsp_v2>(instance.get());
  ASSERT_TRUE(dsp2);
  dsp_chunk_list_impl list;
  for (int n : frames) {
    const std::vector<float> input = tone(n, 2);
    static_cast<audio_chunk_impl*>(list.insert_item(list.get_count(), 0))
        ->set_data_from_float(input.data(), n, 2, 44100);
  }
  abort_callback_never never;
  metadb_handle* const noTrack = nullptr;
  dsp2->run_v2(&list, noTrack, 0, never);

  ASSERT_EQ(3u, list.get_count()) << "the empty chunk is removed";
  size_t kept = 0;
  for (size_t i = 0; i < std::size(frames); ++i) {
    if (frames[i] == 0) continue;
    SCOPED_TRACE(frames[i]);
    std::vector<float> out;
    list.item(kept++).copy_to_float(out);
    EXPECT_EQ(direct[i], out);
  }
  EXPECT_DOUBLE_EQ(expectedLatency, dsp2->get_latency());
  EXPECT_GT(dsp2->get_latency(), 0.0);
}

TEST_F(BlockHandlerTest, TheEntryNamesItselfAndRefusesAPresetOfAnotherDsp) {
  const service_ptr<dsp_entry> entry = findComponentService<dsp_entry>();
  ASSERT_TRUE(entry);
  string_impl name;
  entry->get_name(name);
  EXPECT_EQ("Ryn for foobar2000", name.text());
  EXPECT_TRUE(entry->guid() == kRynDspGuid);
  EXPECT_TRUE(service_query_t<dsp_entry_v2>(entry.get())) << "answers every interface of its chain";
  dsp_preset_impl foreign(GUID{0x1234, 0, 0, {}});
  service_ptr<dsp> instance;
  EXPECT_FALSE(entry->instantiate(instance.slot(), foreign));
  EXPECT_FALSE(instance);
}

// The DSP's block handler against a real control-window handle: format changes, the block-size
// limit and the reported failures.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "engine/rynp_handle.h"
#include "host/component.h"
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
  }
  void TearDown() override {
    RyngHandle* window = componentState().window.exchange(nullptr);
    ryngQuit(&window);
    SetEnvironmentVariableW(L"RYN_MSGBOX_LOG", nullptr);
  }

  std::vector<std::string> boxes() {
    std::vector<std::string> lines;
    std::ifstream in(logPath_.c_str());
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  RynpHandle* processing() { return componentState().window.load()->rynp; }

  std::wstring logPath_;
};

std::vector<float> tone(int frames, int channels) {
  std::vector<float> v(static_cast<size_t>(frames) * channels);
  for (size_t i = 0; i < v.size(); ++i) v[i] = 0.3f * static_cast<float>((i * 7919) % 200) / 200.0f - 0.15f;
  return v;
}

}  // namespace

TEST_F(BlockHandlerTest, FirstChunkBeginsTheStreamAndLongNewFormatChunksAreDropped) {
  std::vector<float> longBlock = tone(16385, 2);
  std::vector<float> original = longBlock;
  // A new format with more than 16384 frames: dropped, nothing processed, format not stored.
  EXPECT_FALSE(rynProcessChunk(longBlock.data(), 16385, 2, 48000));
  EXPECT_EQ(-1, componentState().lastSampleRate.load());
  EXPECT_EQ(original, longBlock);
  EXPECT_FLOAT_EQ(44100.0f, processing()->inputRate);

  std::vector<float> block = tone(16384, 2);
  original = block;
  EXPECT_TRUE(rynProcessChunk(block.data(), 16384, 2, 48000));
  EXPECT_FLOAT_EQ(48000.0f, processing()->inputRate);
  EXPECT_NE(original, block);

  // The same format with more than 16384 frames stays in the stream, unprocessed.
  longBlock = tone(16385, 2);
  original = longBlock;
  EXPECT_TRUE(rynProcessChunk(longBlock.data(), 16385, 2, 48000));
  EXPECT_EQ(original, longBlock);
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

TEST_F(BlockHandlerTest, BeginProcessFailureIsReportedOnceAndTheFormatKept) {
  processing()->initialised = 0;
  std::vector<float> block = tone(256, 2);
  EXPECT_FALSE(rynProcessChunk(block.data(), 256, 2, 44100));
  processing()->initialised = 1;
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(rynProcessChunk(block.data(), 256, 2, 44100));
  EXPECT_EQ((std::vector<std::string>{"Ryn for foobar2000 Error|rynpBeginProcess fails|0"}), boxes());
}

TEST_F(BlockHandlerTest, WithoutAControlWindowEveryChunkIsDroppedWithAMessage) {
  RyngHandle* window = componentState().window.exchange(nullptr);
  std::vector<float> block = tone(256, 2);
  EXPECT_FALSE(rynProcessChunk(block.data(), 256, 2, 44100));
  EXPECT_FALSE(rynProcessChunk(block.data(), 256, 2, 44100));
  componentState().window = window;
  EXPECT_EQ((std::vector<std::string>{"Ryn for foobar2000 Error|Handle fails to initialize|0",
                                      "Ryn for foobar2000 Error|Handle fails to initialize|0"}),
            boxes());
}

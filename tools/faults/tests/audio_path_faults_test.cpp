// Fault scenarios of the audio path, each in a player process of its own rendering a test file
// offline: a start-up that fails (no installation folder, no default skin), and chunks longer than
// the engine's work area at a new format. Every frame reaches the output in each of them.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/faults/tests/fault_fixture.h"

namespace faults {
namespace {

const wchar_t kTopFolderKey[] = L"SOFTWARE\\Ryn\\18\\top_folder";

class AudioPathFaultTest : public FaultTest {
 protected:
  bool outputEqualsInput() {
    WavFormat format;
    const std::vector<float> out = readWav(L"out.wav", format);
    return out.size() == input_.size() && std::memcmp(out.data(), input_.data(), out.size() * sizeof(float)) == 0;
  }
  size_t boxesWith(const std::wstring& text) const {
    size_t count = 0;
    for (const NativeMessageBox& box : boxes_) count += box.text == text ? 1 : 0;
    return count;
  }
};

// A start-up that fails says so once, on the main thread, and every chunk then passes untouched:
// the player plays to the end.
TEST_F(AudioPathFaultTest, AFailedStartUpIsToldOnceAndTheAudioPassesUntouched) {
  const std::filesystem::path defaultSkin = std::filesystem::path(folders_.programFilesAllVendors) / L"Skins" /
                                            L"default_foobar2000";
  const std::filesystem::path setAside = defaultSkin.wstring() + L".set_aside";
  const std::wstring topFolder = folders_.programFilesVendorSpecific;
  struct Case {
    const char* name;
    std::function<void()> damage, repair;
  };
  const Case cases[] = {
      {"installation folder missing (top_folder names no folder)",
       [] { regWriteValue(kRootLocalMachine, kTopFolderKey, L"C:\\no such folder"); },
       [&] { regWriteValue(kRootLocalMachine, kTopFolderKey, topFolder.c_str()); }},
      {"default skin missing", [&] { std::filesystem::rename(defaultSkin, setAside); },
       [&] { std::filesystem::rename(setAside, defaultSkin); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.damage();
    const RunResult r = render();
    c.repair();
    EXPECT_TRUE(outputEqualsInput()) << "every frame passes untouched";
    EXPECT_EQ(1u, boxesWith(L"Ryn for foobar2000 fails to initialize.")) << shownTexts();
    EXPECT_EQ(0u, boxesWith(L"Handle fails to initialize")) << shownTexts();
    EXPECT_LE(boxes_.size(), 2u) << shownTexts();
    expectPlayedThroughAndReport(("start-up fails: " + std::string(c.name)).c_str(), r, "output = input");
  }
}

// Chunks longer than 16384 frames, also as the first chunks of a format, are processed whole:
// the output has every frame and equals, bit for bit, the same stream sent in the pieces the
// handler cuts them into.
TEST_F(AudioPathFaultTest, LongChunksAreProcessedAsTheirPieces) {
  struct Case {
    unsigned rate, chunk;
    const wchar_t* pieces;
  };
  const Case cases[] = {{44100, 16385, L"16384,1"},
                        {192000, 16385, L"16384,1"},
                        {44100, 100000, L"16384,16384,16384,16384,16384,16384,1696"},
                        {192000, 100000, L"16384,16384,16384,16384,16384,16384,1696"}};
  constexpr unsigned kFrames = 250000;
  std::vector<float> input(static_cast<size_t>(kFrames) * 2);
  for (size_t i = 0; i < input.size(); ++i) input[i] = 0.6f * std::sin(0.0021f * static_cast<float>(i) * (1 + i % 2));
  for (const Case& c : cases) {
    const std::string name = std::to_string(c.chunk) + "-frame chunks at " + std::to_string(c.rate) + " Hz";
    SCOPED_TRACE(name);
    writeFloatWav(L"long.wav", 2, c.rate, input);
    const RunResult whole = run(L"--block " + std::to_wstring(c.chunk) + L" --out whole.wav long.wav");
    EXPECT_EQ(0u, whole.exit_code) << whole.stderr_text;
    const RunResult pieces = run(std::wstring(L"--block ") + c.pieces + L" --out pieces.wav long.wav");
    EXPECT_EQ(0u, pieces.exit_code) << pieces.stderr_text;
    WavFormat format;
    const std::vector<float> wholeOut = readWav(L"whole.wav", format);
    const std::vector<float> piecesOut = readWav(L"pieces.wav", format);
    ASSERT_EQ(input.size(), wholeOut.size()) << "every frame reaches the output";
    ASSERT_EQ(input.size(), piecesOut.size());
    const bool identical = std::memcmp(wholeOut.data(), piecesOut.data(), input.size() * sizeof(float)) == 0;
    EXPECT_TRUE(identical);
    EXPECT_NE(0, std::memcmp(wholeOut.data(), input.data(), input.size() * sizeof(float))) << "processed";
    std::printf("fault | %s | shown: %s | exit %lu | frames %u -> %zu | bit-identical to the pieces %ls: %s\n",
                name.c_str(), nativeTakeMessageBoxes().empty() ? "none" : "boxes", static_cast<unsigned long>(whole.exit_code),
                kFrames, wholeOut.size() / 2, c.pieces, identical ? "yes" : "no");
    std::fflush(stdout);
  }
}

}  // namespace
}  // namespace faults

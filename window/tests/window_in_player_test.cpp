// The control window of foo_ryn.dll inside the stand-in player: it comes up with the player and
// goes with it; a broken installation fails start-up with both messages while the player plays on
// and every chunk meets the no-handle path.
#include <windows.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "common/platform_testing.h"
#include "common/settings_store.h"
#include "player/tests/player_harness.h"

namespace {

const wchar_t* const kTopFolderKey = L"SOFTWARE\\Ryn\\18\\top_folder";

class WindowInPlayerTest : public PlayerFixture {
 protected:
  void SetUp() override {
    PlayerFixture::SetUp();
    nativeRegistryReset();
    ASSERT_TRUE(nativeRegistryGet(kRootLocalMachine, kTopFolderKey, &topFolder_)) << "installation missing";
    installComponent(RYN_COMPONENT_DLL, L"foo_ryn.dll");
    nativeTakeMessageBoxes();
  }
  void TearDown() override {
    RegDeleteKeyValueW(HKEY_CURRENT_USER, L"Control Panel\\Desktop", L"LogPixels");
    regWriteValue(kRootLocalMachine, kTopFolderKey, topFolder_.c_str());
    nativeRegistryReset();
  }

  std::vector<float> music(size_t frames) {
    std::vector<float> v(frames * 2);
    for (size_t i = 0; i < v.size(); ++i) v[i] = 0.3f * std::sin(0.02f * static_cast<float>(i));
    return v;
  }

  std::wstring topFolder_;
};

}  // namespace

TEST_F(WindowInPlayerTest, StartsWithThePlayerAndProcesses) {
  writeFloatWav(L"in.wav", 2, 44100, music(20000));
  RunResult r = run(L"--out out.wav in.wav");
  ASSERT_EQ(0u, r.exit_code) << r.stderr_text;
  WavFormat format;
  EXPECT_NE(music(20000), readWav(L"out.wav", format));
  EXPECT_TRUE(nativeTakeMessageBoxes().empty());
  std::wstring left;
  EXPECT_TRUE(nativeRegistryGet(kRootCurrentUser, L"SOFTWARE\\Ryn\\10\\18\\LASTUSED_RYNG\\windNormPosLeft", &left));
  EXPECT_EQ(L"100", left) << "the window came up at its first-start position";
}

// Wine takes the screen's DPI from LogPixels when a process starts: the window of a player started
// at 144 or 192 DPI is the skin at one and a half or twice its size (saved as its placement).
TEST_F(WindowInPlayerTest, OnAHighDpiScreenTheWindowIsTheSkinScaled) {
  writeFloatWav(L"in.wav", 2, 44100, music(4000));
  const wchar_t* const desktop = L"Control Panel\\Desktop";
  for (DWORD dpi : {144u, 192u}) {
    ASSERT_EQ(ERROR_SUCCESS, RegSetKeyValueW(HKEY_CURRENT_USER, desktop, L"LogPixels", REG_DWORD, &dpi, sizeof dpi));
    nativeRegistryReset();
    RunResult r = run(L"--out out.wav in.wav");
    RegDeleteKeyValueW(HKEY_CURRENT_USER, desktop, L"LogPixels");
    ASSERT_EQ(0u, r.exit_code) << r.stderr_text;
    long edges[4] = {};
    const wchar_t* names[4] = {L"windNormPosLeft", L"windNormPosTop", L"windNormPosRight", L"windNormPosBottom"};
    for (int i = 0; i < 4; ++i) {
      std::wstring text;
      ASSERT_TRUE(nativeRegistryGet(kRootCurrentUser,
                                    (std::wstring(L"SOFTWARE\\Ryn\\10\\18\\LASTUSED_RYNG\\") + names[i]).c_str(), &text));
      edges[i] = std::stol(text);
    }
    EXPECT_EQ(640 * static_cast<long>(dpi) / 96, edges[2] - edges[0]) << dpi << " DPI";
    EXPECT_EQ(318 * static_cast<long>(dpi) / 96, edges[3] - edges[1]) << dpi << " DPI";
    EXPECT_LE(edges[2], GetSystemMetrics(SM_CXSCREEN)) << "the window fits on the screen";
  }
}

TEST_F(WindowInPlayerTest, MissingInstallationFailsStartUpOnceAndEveryChunkPassesUntouched) {
  platformRegDeleteTree(kRootLocalMachine, kTopFolderKey);
  const std::vector<float> input = music(20000);
  writeFloatWav(L"in.wav", 2, 44100, input);
  RunResult r = run(L"--out out.wav in.wav");
  EXPECT_EQ(0u, r.exit_code) << "the player keeps running: " << r.stderr_text;
  WavFormat format;
  EXPECT_EQ(input, readWav(L"out.wav", format)) << "without a processing handle every chunk passes untouched";
  const std::vector<NativeMessageBox> boxes = nativeTakeMessageBoxes();
  ASSERT_EQ(2u, boxes.size()) << "the start-up failure is told once, no box per block";
  EXPECT_EQ(L"Unable to initialize Ryn.\nPlease re-install Ryn", boxes[0].text);
  EXPECT_EQ(L"Ryn Message", boxes[0].caption);
  EXPECT_EQ(L"Ryn for foobar2000 fails to initialize.", boxes[1].text);
  EXPECT_EQ(L"Ryn for foobar2000 Error", boxes[1].caption);
}

// The control window of foo_ryn.dll beside the stand-in player's main window: snapping to it,
// following it, being minimised and restored with it, and coming back where it was after a
// restart. The test moves, minimises and restores both windows from its own process with
// SetWindowPos and ShowWindow, as the user would with the mouse; the control window's 50 ms snap
// timer in the player does the rest.
#include <windows.h>

#include <gtest/gtest.h>

#include <ctime>
#include <fstream>
#include <iterator>
#include <functional>
#include <string>

#include "common/platform_testing.h"
#include "common/platform.h"
#include "common/settings_store.h"
#include "common/text_utils.h"
#include "player/tests/player_harness.h"

namespace {

const wchar_t* const kWindowSection = L"SOFTWARE\\Ryn\\10\\18\\LASTUSED_RYNG\\";

RECT windowRect(HWND window) {
  RECT rect{};
  GetWindowRect(window, &rect);
  return rect;
}

// Polls every 20 ms, at most timeoutMs.
bool waitUntil(const std::function<bool()>& condition, DWORD timeoutMs = 3000) {
  const DWORD end = GetTickCount() + timeoutMs;
  for (;;) {
    if (condition()) return true;
    if (GetTickCount() > end) return false;
    Sleep(20);
  }
}

bool isAt(HWND window, int left, int top) {
  const RECT r = windowRect(window);
  return r.left == left && r.top == top;
}

void moveWindow(HWND window, int left, int top) {
  SetWindowPos(window, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void pressLeftButton(bool down) {
  INPUT input{};
  input.type = INPUT_MOUSE;
  input.mi.dwFlags = down ? MOUSEEVENTF_LEFTDOWN : MOUSEEVENTF_LEFTUP;
  SendInput(1, &input, sizeof input);
}

std::wstring windowValue(const wchar_t* name) {
  std::wstring text;
  nativeRegistryGet(kRootCurrentUser, (std::wstring(kWindowSection) + name).c_str(), &text);
  return text;
}

void writeWindowValue(const wchar_t* name, long value) {
  regWriteValue(kRootCurrentUser, (std::wstring(kWindowSection) + name).c_str(), std::to_wstring(value).c_str());
}

// A saved session as the window writes it: the placement, then the three options.
void writeSavedSession(const RECT& normal, long allowSnapping) {
  const wchar_t* names[] = {L"windFlags",   L"windShowCmd",     L"windMinPosX",    L"windMinPosY",
                            L"windMaxPosX", L"windMaxPosY",     L"windNormPosLeft", L"windNormPosTop",
                            L"windNormPosRight", L"windNormPosBottom"};
  const long values[] = {0, SW_SHOWNORMAL, -1, -1, -1, -1, normal.left, normal.top, normal.right, normal.bottom};
  for (int i = 0; i < 10; ++i) writeWindowValue(names[i], values[i]);
  writeWindowValue(L"allowSnapping", allowSnapping);
  writeWindowValue(L"disableSongPresets", 0);
  writeWindowValue(L"displayHeadphoneMsg", 1);
}

// The file holding the installation time, in the common application data folder.
std::wstring installedTimeFile() {
  wchar_t commonData[kPathUnits];
  if (platformGetSpecialFolder(kFolderCommonAppData, true, commonData, kPathUnits) != 0) return {};
  return std::wstring(commonData) + L"\\Ryn\\18\\date_installed\\Default.txt";
}

// A start recorded after the installation: the next start is not the first one, so the window
// is not put beside the player by itself.
void recordEarlierStart() {
  regWriteValue(kRootCurrentUser, L"SOFTWARE\\Ryn\\10\\18\\date_last_used",
                std::to_wstring(static_cast<long>(std::time(nullptr)) + 60).c_str());
}

class PlacementInPlayerTest : public PlayerFixture {
 protected:
  void SetUp() override {
    PlayerFixture::SetUp();
    nativeRegistryReset();
    installComponent(RYN_COMPONENT_DLL, L"foo_ryn.dll");
    exitAtEnd_ = false;
    // Every start compares the installation time with the last start: an installation time
    // left in the future (by another test, say) would make every start a first one. The
    // installation here happened long ago; the prefix's own time comes back afterwards.
    installedFile_ = installedTimeFile();
    ASSERT_FALSE(installedFile_.empty());
    std::ifstream saved(installedFile_.c_str(), std::ios::binary);
    hadInstalledTime_ = saved.good();
    if (hadInstalledTime_) savedInstalledTime_.assign(std::istreambuf_iterator<char>(saved), {});
    saved.close();
    const std::wstring folder = installedFile_.substr(0, installedFile_.rfind(L"\\date_installed"));
    ASSERT_EQ(0, regWriteKey(folder.c_str(), L"date_installed", L"1000"));
  }
  void TearDown() override {
    nativeRegistryReset();
    if (installedFile_.empty()) return;
    if (hadInstalledTime_)
      std::ofstream(installedFile_.c_str(), std::ios::binary | std::ios::trunc) << savedInstalledTime_;
    else
      DeleteFileW(installedFile_.c_str());
  }

  // Runs the player with its main window at hostRect (x, y, width, height) and calls body with
  // the player's main window and the control window once both are up; then closes the player.
  void withPlayer(const std::wstring& hostRect, const std::function<void(HWND host, HWND ryn)>& body) {
    RunResult r = run(L"--window " + hostRect, false, [&] {
      HWND host = nullptr, ryn = nullptr;
      const bool up = waitUntil(
          [&] {
            host = FindWindowW(L"RynPlayerMain", nullptr);
            ryn = FindWindowW(L"RYN_WINDOW_18", L"Ryn 10 foobar2000");
            return host && ryn && IsWindowVisible(ryn);
          },
          20000);
      EXPECT_TRUE(up) << "the player or the control window did not come up";
      if (up) {
        Sleep(300);  // the last steps of the window's start-up
        body(host, ryn);
      }
      if (host) PostMessageW(host, WM_CLOSE, 0, 0);
    });
    EXPECT_EQ(0u, r.exit_code) << r.stderr_text;
  }

 private:
  std::wstring installedFile_;
  bool hadInstalledTime_ = false;
  std::string savedInstalledTime_;
};

}  // namespace

TEST_F(PlacementInPlayerTest, AttachesToTheHostsLeftEdgeFollowsItAndIsMinimisedAndRestoredWithIt) {
  recordEarlierStart();
  withPlayer(L"600,300,480,160", [](HWND host, HWND ryn) {
    const int width = windowRect(ryn).right - windowRect(ryn).left;
    RECT h = windowRect(host);
    moveWindow(ryn, h.left - width - 12, h.top + 15);  // released 12 pixels off the left edge
    EXPECT_TRUE(waitUntil([&] { return isAt(ryn, h.left - width, h.top); })) << "flush and top-aligned";

    moveWindow(host, h.left + 60, h.top + 40);
    h = windowRect(host);
    EXPECT_TRUE(waitUntil([&] { return isAt(ryn, h.left - width, h.top); })) << "follows the host";

    ShowWindow(host, SW_MINIMIZE);
    ASSERT_TRUE(IsIconic(host));
    EXPECT_TRUE(waitUntil([&] { return IsIconic(ryn) != FALSE; })) << "minimised with the host";
    ShowWindow(host, SW_RESTORE);
    EXPECT_TRUE(waitUntil([&] { return !IsIconic(ryn) && IsWindowVisible(ryn); })) << "restored with the host";
    EXPECT_TRUE(waitUntil([&] { return isAt(ryn, h.left - width, h.top); })) << "still beside the host";
  });
}

TEST_F(PlacementInPlayerTest, NoSnapWhileTheLeftButtonIsHeld) {
  recordEarlierStart();
  withPlayer(L"600,300,480,160", [](HWND host, HWND ryn) {
    const int width = windowRect(ryn).right - windowRect(ryn).left;
    const RECT h = windowRect(host);
    SetCursorPos(1270, 1010);  // over the bare desktop
    pressLeftButton(true);
    // The button's state is global once the input has gone through; a process may have read it
    // as up just before and keep that reading for 50 ms (Wine caches it), so give it time.
    EXPECT_TRUE(waitUntil([] { return (GetAsyncKeyState(VK_LBUTTON) & 0x8000) != 0; }));
    Sleep(150);
    moveWindow(ryn, h.left - width - 10, h.top + 5);
    Sleep(600);  // a dozen snap ticks
    EXPECT_TRUE(isAt(ryn, h.left - width - 10, h.top + 5)) << "the user is still dragging";
    pressLeftButton(false);
    EXPECT_TRUE(waitUntil([&] { return isAt(ryn, h.left - width, h.top); })) << "snaps once released";
  });
}

TEST_F(PlacementInPlayerTest, SnappingTurnedOffNeverSnapsNorAttachesAtTheFirstStart) {
  // A first start (no earlier one recorded) with snapping turned off in the last session.
  writeSavedSession(RECT{100, 500, 400, 650}, 2);
  withPlayer(L"600,300,480,160", [](HWND host, HWND ryn) {
    Sleep(600);
    EXPECT_TRUE(isAt(ryn, 100, 500)) << "no first attach";
    const int width = windowRect(ryn).right - windowRect(ryn).left;
    const RECT h = windowRect(host);
    moveWindow(ryn, h.left - width - 5, h.top);
    Sleep(600);
    EXPECT_TRUE(isAt(ryn, h.left - width - 5, h.top)) << "no snap";
  });
}

TEST_F(PlacementInPlayerTest, ComesBackWhereItWasAfterARestartUnlessThatIsOutsideTheWorkArea) {
  recordEarlierStart();
  const std::wstring host = L"700,600,400,150";
  int width = 0, height = 0;
  withPlayer(host, [&](HWND, HWND ryn) {
    width = windowRect(ryn).right - windowRect(ryn).left;
    height = windowRect(ryn).bottom - windowRect(ryn).top;
    moveWindow(ryn, 230, 140);
    EXPECT_TRUE(waitUntil([] { return windowValue(L"windNormPosLeft") == L"230"; })) << "every move is saved";
  });
  EXPECT_EQ(L"140", windowValue(L"windNormPosTop"));
  withPlayer(host, [](HWND, HWND ryn) { EXPECT_TRUE(isAt(ryn, 230, 140)); });

  // The screen got narrower since: the saved rectangle reaches past its right edge.
  const int workWidth = GetSystemMetrics(SM_CXMAXIMIZED);
  writeSavedSession(RECT{workWidth - 50, 140, workWidth - 50 + width, 140 + height}, 1);
  withPlayer(host, [](HWND, HWND ryn) { EXPECT_TRUE(isAt(ryn, 100, 100)) << "the first-start position"; });
}

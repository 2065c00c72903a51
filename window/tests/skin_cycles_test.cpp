// Repeated start-ups, skin changes, mini-mode switches and DPI changes of one control window give
// back every GDI object they take: after a warm-up cycle (which may leave objects the system caches for the
// process) the count returns to its value before the cycles, and again after ryngQuit.
//
// Needs the installation in the Wine prefix (tools/install/install.sh) and a display.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "common/gdi_objects.h"
#include "window/tests/control_window_fixture.h"

namespace {

using windowtest::ControlWindowTest;
using windowtest::pump;

constexpr wchar_t kFullSkin[] = L"default_foobar2000";
constexpr wchar_t kMiniSkin[] = L"default_foobar2000_mini";

class SkinCyclesTest : public ControlWindowTest {
 protected:
  // One round of the switches: both default skins through the dialog, then the mini-mode button
  // twice; each step is painted.
  void switchRound() {
    for (const wchar_t* name : {kMiniSkin, kFullSkin}) {
      chooseSkinInDialog(name);
      ASSERT_EQ(name, skinCurrentName(skin().selection));
      pump(20);
    }
    for (bool mini : {true, false}) {
      click(definition().miniMode);
      ASSERT_EQ(mini, skin().selection.miniMode);
      UpdateWindow(window_);
      pump(20);
    }
  }

  // The window moved across monitors of 144, 192 and 96 DPI, as the system tells it; each step
  // is painted.
  void dpiRound() {
    for (int dpi : {144, 192, 96}) {
      RECT suggested;
      GetWindowRect(window_, &suggested);
      SendMessageW(window_, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&suggested));
      ASSERT_EQ(dpi, skin().dpi);
      UpdateWindow(window_);
      pump(20);
    }
  }
};

}  // namespace

TEST_F(SkinCyclesTest, ProbeCountsCreatedAndDeletedBitmapsExactly) {
  const int start = gdiObjectCount();
  HBITMAP bitmaps[10];
  for (HBITMAP& bitmap : bitmaps) bitmap = CreateBitmap(8, 8, 1, 32, nullptr);
  EXPECT_EQ(start + 10, gdiObjectCount());
  for (HBITMAP bitmap : bitmaps) DeleteObject(bitmap);
  EXPECT_EQ(start, gdiObjectCount());
}

TEST_F(SkinCyclesTest, RepeatedStartAndQuitLeaveNoGdiObjectBehind) {
  start();
  quit();
  const int before = gdiObjectCount();
  for (int cycle = 0; cycle < 5; ++cycle) {
    start();
    ASSERT_EQ(nullptr, handle_->dialogs.dialogWindows[kDialogBitSkins]);
    quit();
    EXPECT_EQ(before, gdiObjectCount()) << "after start and quit " << cycle + 1;
  }
}

TEST_F(SkinCyclesTest, ManySkinAndMiniModeSwitchesLeaveNoGdiObjectBehind) {
  start();
  switchRound();
  quit();
  const int beforeStart = gdiObjectCount();

  start();
  switchRound();
  const int afterFirstRound = gdiObjectCount();
  for (int round = 0; round < 10; ++round) {
    switchRound();
    if (HasFatalFailure()) return;
  }
  EXPECT_EQ(afterFirstRound, gdiObjectCount()) << "after 10 more rounds of switches";
  quit();
  EXPECT_EQ(beforeStart, gdiObjectCount()) << "after ryngQuit";
}

TEST_F(SkinCyclesTest, ManyDpiChangesLeaveNoGdiObjectBehind) {
  start();
  dpiRound();
  switchRound();
  const int afterFirstRound = gdiObjectCount();
  for (int round = 0; round < 10; ++round) {
    dpiRound();
    switchRound();
    if (HasFatalFailure()) return;
  }
  EXPECT_EQ(afterFirstRound, gdiObjectCount()) << "after 10 more rounds of DPI and skin changes";
}

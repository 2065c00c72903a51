// Repeated start-ups, skin changes and mini-mode switches of one control window give back every
// GDI object they take: after a warm-up cycle (which may leave objects the system caches for the
// process) the count returns to its value before the cycles, and again after ryngQuit.
//
// Needs the installation in the Wine prefix (tools/install/install.sh) and a display.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "common/gdi_objects.h"
#include "skins/skins_dialog_ids.h"
#include "window/tests/control_window_fixture.h"

namespace {

using windowtest::ControlWindowTest;
using windowtest::pump;

constexpr wchar_t kFullSkin[] = L"default_foobar2000";
constexpr wchar_t kMiniSkin[] = L"default_foobar2000_mini";

class SkinCyclesTest : public ControlWindowTest {
 protected:
  // Chooses a skin in the Select Skin dialog and presses OK, as the user does.
  void chooseSkinInDialog(const std::wstring& name) {
    ASSERT_EQ(0, ryng_OpenSkinsDialog(handle_));
    HWND dialog = static_cast<HWND>(handle_->dialogWindows[kDialogBitSkins]);
    ASSERT_NE(nullptr, dialog);
    const LRESULT index =
        SendDlgItemMessageW(dialog, IDC_SKINS_LIST, LB_FINDSTRINGEXACT, -1, reinterpret_cast<LPARAM>(name.c_str()));
    ASSERT_NE(LB_ERR, index) << "no skin " << std::string(name.begin(), name.end()) << " in the dialog";
    SendDlgItemMessageW(dialog, IDC_SKINS_LIST, LB_SETCURSEL, index, 0);
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDC_SKINS_OK, BN_CLICKED), 0);
    ASSERT_EQ(nullptr, handle_->dialogWindows[kDialogBitSkins]) << "OK closes the dialog";
    ASSERT_EQ(name, skinCurrentName(skin().selection));
  }

  // One round of the switches: both default skins through the dialog, then the mini-mode button
  // twice; each step is painted.
  void switchRound() {
    chooseSkinInDialog(kMiniSkin);
    pump(20);
    chooseSkinInDialog(kFullSkin);
    pump(20);
    for (bool mini : {true, false}) {
      click(definition().miniMode);
      ASSERT_EQ(mini, skin().selection.miniMode);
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
    ASSERT_EQ(nullptr, handle_->dialogWindows[kDialogBitSkins]);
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

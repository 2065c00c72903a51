// The Select Skin dialog driven through its controls: the list and its selection, the Delete
// button's rule, choosing a skin, deleting the current skin, and the single instance.
#include <windows.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "skins/skin_window.h"
#include "skins/skins_dialog_ids.h"
#include "skins/tests/skin_win32_support.h"

namespace {

namespace fs = std::filesystem;

// Each test gets a fresh temporary skins folder with three skins, starts with studio current, and
// drives the real dialog by window messages sent synchronously, so results can be checked right
// after each call.
class SkinsDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"studio", "Zen"})
      fs::copy(fixture_.skinPath("default_foobar2000"), fixture_.skinPath(name), fs::copy_options::recursive);
    // The skin copies and the selection file must be in place before initSkin, since the tests
    // expect it to start with all three skins listed and studio current.
    ASSERT_EQ(skinWriteSelectionFile(fixture_.setup().localSelectionFile, L"studio"), 0);
    ASSERT_EQ(fixture_.initSkin(), 0);
    ASSERT_EQ(ryng_OpenSkinsDialog(fixture_.handle()), 0);
    dialog_ = static_cast<HWND>(fixture_.handle()->dialogs.dialogWindows[kDialogBitSkins]);
    ASSERT_NE(dialog_, nullptr);
  }
  void TearDown() override {
    // Tests that press a button have already closed the window, hence the IsWindow check. A dialog
    // still open goes here, before fixture_ is destroyed and frees the skin the dialog works on.
    if (IsWindow(dialog_)) DestroyWindow(dialog_);
  }

  // For an index outside the list LB_GETTEXT writes no text, so the zeroed buffer comes back as an
  // empty string.
  std::wstring listLine(int index) {
    wchar_t text[512] = {};
    SendDlgItemMessageW(dialog_, IDC_SKINS_LIST, LB_GETTEXT, index, reinterpret_cast<LPARAM>(text));
    return text;
  }
  int selectedLine() { return static_cast<int>(SendDlgItemMessageW(dialog_, IDC_SKINS_LIST, LB_GETCURSEL, 0, 0)); }
  // Selects a line as a click would: the list reports the change to the dialog.
  void selectLine(int index) {
    SendDlgItemMessageW(dialog_, IDC_SKINS_LIST, LB_SETCURSEL, index, 0);
    // LB_SETCURSEL does not raise LBN_SELCHANGE, so without this message the dialog would not
    // update its Delete button.
    SendMessageW(dialog_, WM_COMMAND, MAKEWPARAM(IDC_SKINS_LIST, LBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog_, IDC_SKINS_LIST)));
  }
  // Sends the click notification straight to the dialog, which bypasses the button's enabled
  // state; check deleteEnabled separately.
  void press(int button) {
    SendMessageW(dialog_, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog_, button)));
  }
  bool deleteEnabled() { return IsWindowEnabled(GetDlgItem(dialog_, IDC_SKINS_DELETE)) != FALSE; }
  // Needs both the window slot and the mask bit, so EXPECT_FALSE on it passes as soon as either
  // one is cleared.
  bool dialogOpen() {
    return fixture_.handle()->dialogs.dialogWindows[kDialogBitSkins] != nullptr &&
           (fixture_.handle()->dialogs.openDialogMasks[0] & (1u << kDialogBitSkins)) != 0;
  }

  skintest::SkinHandleFixture fixture_;
  HWND dialog_ = nullptr;
};

TEST_F(SkinsDialogTest, ListsTheCatalogueSelectsTheCurrentSkinAndOpensOnce) {
  wchar_t caption[64] = {};
  GetWindowTextW(dialog_, caption, 64);
  EXPECT_STREQ(caption, L"Select Skin");
  EXPECT_EQ(SendDlgItemMessageW(dialog_, IDC_SKINS_LIST, LB_GETCOUNT, 0, 0), 3);
  EXPECT_EQ(listLine(0), L"default_foobar2000");
  EXPECT_EQ(listLine(1), L"studio");
  // The order ignores case: by character code "Z" (0x5A) would come before "s" (0x73) and put Zen
  // ahead of studio.
  EXPECT_EQ(listLine(2), L"Zen");
  EXPECT_EQ(selectedLine(), 1);
  EXPECT_TRUE(dialogOpen());

  ASSERT_EQ(ryng_OpenSkinsDialog(fixture_.handle()), 0);
  EXPECT_EQ(fixture_.handle()->dialogs.dialogWindows[kDialogBitSkins], dialog_) << "a second open keeps the one dialog";
}

TEST_F(SkinsDialogTest, DeleteIsOfferedForEverySkinButTheDefaultOnes) {
  EXPECT_TRUE(deleteEnabled());
  selectLine(0);
  EXPECT_FALSE(deleteEnabled());
  selectLine(2);
  EXPECT_TRUE(deleteEnabled());
}

TEST_F(SkinsDialogTest, OkWearsTheChosenSkinAndCloses) {
  selectLine(2);
  press(IDC_SKINS_OK);
  EXPECT_EQ(skinCurrentName(fixture_.skin().selection), L"Zen");
  EXPECT_FALSE(dialogOpen());
  EXPECT_FALSE(IsWindow(dialog_));
}

TEST_F(SkinsDialogTest, DeletingTheCurrentSkinFallsBackToTheDefaultSkin) {
  // No line is selected first, because the dialog opens with studio, the current skin, selected.
  press(IDC_SKINS_DELETE);
  EXPECT_FALSE(fs::exists(fixture_.skinPath("studio")));
  // The deleted skin's entry is overwritten in place, so index 1 still exists in the catalogue.
  EXPECT_EQ(fixture_.skin().catalogue[1], kSkinRemovedEntry);
  EXPECT_EQ(skinCurrentName(fixture_.skin().selection), L"default_foobar2000");
  std::wstring stored;
  ASSERT_TRUE(skinReadSelectionFile(fixture_.setup().localSelectionFile, &stored));
  EXPECT_EQ(stored, L"default_foobar2000");
  EXPECT_FALSE(dialogOpen());

  // Reopened before the list is rebuilt elsewhere, the dialog lists the folders that exist.
  ASSERT_EQ(ryng_OpenSkinsDialog(fixture_.handle()), 0);
  // The reopened dialog is a new window, so dialog_ is refreshed for the count below and for
  // TearDown.
  dialog_ = static_cast<HWND>(fixture_.handle()->dialogs.dialogWindows[kDialogBitSkins]);
  EXPECT_EQ(SendDlgItemMessageW(dialog_, IDC_SKINS_LIST, LB_GETCOUNT, 0, 0), 2);
}

TEST_F(SkinsDialogTest, CancelClosesWithoutChange) {
  // Moves the selection off studio first, so the test would catch a dialog that applies a choice
  // before OK.
  selectLine(2);
  press(IDC_SKINS_CANCEL);
  EXPECT_EQ(skinCurrentName(fixture_.skin().selection), L"studio");
  EXPECT_FALSE(dialogOpen());
}

}  // namespace

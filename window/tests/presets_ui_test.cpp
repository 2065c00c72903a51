// The presets menu and the preset dialogs of the control window under Wine: the menu's items per
// host, Select Preset with its list, selection, Delete and Restore Default Settings, Save Preset,
// and the Export and Import dialogs through the common file dialogs and the installed archiver.
//
// Needs the installation in the Wine prefix (tools/install/install.sh): the factory presets and
// CABARC.exe in the Apps folder. Each test starts with an empty user presets folder.
#include <windows.h>

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "common/file_helpers.h"
#include "common/platform.h"
#include "common/platform_testing.h"
#include "common/tests/scratch_folder.h"
#include "engine/processing_state.h"
#include "presets/preset_file.h"
#include "presets/preset_store.h"
#include "presets/tests/cabinet_builder.h"
#include "resources/preset_dialogs_ids.h"
#include "resources/resource.h"
#include "skins/skin_window.h"
#include "window/ryng.h"
#include "window/ryng_internal.h"
#include "window/tests/message_pump.h"
#include "window/tests/start_parameters.h"

namespace {

// The value's own name is the last part of this path, as in every nativeRegistryGet call here. The
// value holds a slot counted from 0, so a save to 100.usr leaves 99 in it.
const wchar_t* const kCurrentPresetKey = L"SOFTWARE\\Ryn\\10\\18\\LASTUSED_RYNG\\currentPresetNum";

using windowtest::foobarParameters;

std::wstring windowText(HWND window) {
  wchar_t text[2048] = L"";
  GetWindowTextW(window, text, 2048);
  return text;
}

// Returns a marker for an absent value, so a test can tell "never written" from any number that
// was stored.
std::wstring currentPresetNum() {
  std::wstring text;
  return nativeRegistryGet(kRootCurrentUser, kCurrentPresetKey, &text) ? text : L"<missing>";
}

// A null dialog or a missing list gives a count of 0 and so an empty vector. LB_GETTEXT takes no
// buffer size, so each line must fit 512 units with its terminator.
std::vector<std::wstring> listLines(HWND dialog) {
  std::vector<std::wstring> lines;
  const LRESULT count = SendDlgItemMessageW(dialog, IDC_PRESET_LIST, LB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i) {
    wchar_t line[512] = L"";
    SendDlgItemMessageW(dialog, IDC_PRESET_LIST, LB_GETTEXT, i, reinterpret_cast<LPARAM>(line));
    lines.push_back(line);
  }
  return lines;
}

// LB_GETCURSEL answers LB_ERR, which is -1, when no line is selected.
int selectedLine(HWND dialog) {
  return static_cast<int>(SendDlgItemMessageW(dialog, IDC_PRESET_LIST, LB_GETCURSEL, 0, 0));
}

// Selects a line as the user's click would, with the notification the list box sends then.
void chooseLine(HWND dialog, int line) {
  // LB_SETCURSEL sends no LBN_SELCHANGE to the parent. Without the hand-made WM_COMMAND below, the
  // dialog would not update what depends on the selection, such as the Delete button.
  SendDlgItemMessageW(dialog, IDC_PRESET_LIST, LB_SETCURSEL, line, 0);
  SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDC_PRESET_LIST, LBN_SELCHANGE),
               reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDC_PRESET_LIST)));
}

// BM_CLICK is sent, not posted, so the button's handler has finished when this returns. Tests can
// therefore check the result on the next line, but a handler that runs a modal loop blocks here
// and needs a DuringModalLoop built beforehand.
void click(HWND dialog, int id) { SendDlgItemMessageW(dialog, id, BM_CLICK, 0, 0); }

// Slots count from 0 while list lines and file names count from 1: slot 99 is shown as "(100)
// Mine" and stored as 100.usr.
std::wstring lineOfSlot(int slot, const std::wstring& name) { return L"(" + std::to_wstring(slot + 1) + L") " + name; }

// The index of the line with this text, or -1.
int lineIndex(HWND dialog, const std::wstring& text) {
  // The list is read anew on each call, because a save, import or refused choice can refresh it
  // and move lines. Look an index up right before using it.
  const std::vector<std::wstring> lines = listLines(dialog);
  for (size_t i = 0; i < lines.size(); ++i)
    if (lines[i] == text) return static_cast<int>(i);
  return -1;
}

// A version-7 preset file with every effect on at the given Fidelity level, speakers, Music 1.
std::string presetFileBytes(const char* name, int fidelityLevel) {
  // The level goes into Main 0 unchecked, so a test can ask for 200 and get a file that parses as
  // text but breaks the 0..127 range.
  std::string out = std::string("CLASS1 : Effect Type\r\n7: Version\r\n") + name +
                    "\r\n0: Double Params Flag\r\n1: Total number of elements\r\n" + std::to_string(fidelityLevel) +
                    ": Main 0\r\n";
  for (int i = 1; i < 6; ++i) out += "10: Main " + std::to_string(i) + "\r\n";
  out += "0: Element Number\r\n";
  for (int i = 0; i < 7; ++i) out += "   0: Param " + std::to_string(i) + "\r\n";
  out += "7: Number of Application Dependent Integers\r\n0: Number of Application Dependent Reals\r\n"
         "0: Number of Application Dependent Strings\r\n";
  // The count line above promises seven integers, so this loop must write exactly seven.
  // Integer[5] is the only one that is 0.
  for (int j = 0; j < 7; ++j) out += std::string(j < 5 || j == 6 ? "1" : "0") + ": Integer[" + std::to_string(j) + "]\r\n";
  return out;
}

// Carries the wanted owner into the enumeration callback and the match back out, through its
// single LPARAM.
struct OwnedDialogSearch {
  HWND owner;
  HWND found;
};

BOOL CALLBACK findOwnedDialog(HWND window, LPARAM context) {
  auto* search = reinterpret_cast<OwnedDialogSearch*>(context);
  wchar_t className[64] = L"";
  GetClassNameW(window, className, 64);
  // "#32770" is the system's window class for dialogs. The owner test keeps out other dialogs of
  // the thread, and the visibility test keeps out one that is still being built. TRUE goes on to
  // the next window.
  if (!IsWindowVisible(window) || GetWindow(window, GW_OWNER) != search->owner || wcscmp(className, L"#32770") != 0)
    return TRUE;
  search->found = window;
  return FALSE;
}

// A visible dialog of this thread owned by a window (a common file dialog over ours), or null.
HWND ownedDialog(HWND owner) {
  OwnedDialogSearch search{owner, nullptr};
  // The result is not used, because it is also FALSE when the callback stops early on a match;
  // `found` alone tells the outcome.
  EnumThreadWindows(GetCurrentThreadId(), findOwnedDialog, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// Runs a step from a timer while a modal loop of the code under test (a popup menu, a common file
// dialog) runs on this thread, until the step reports it is done. After ten seconds it gives up:
// it ends any menu and cancels any dialog owned by `owner`, so a failing test cannot hang.
class DuringModalLoop {
 public:
  // Build this before the call that enters the modal loop, since that call does not return until
  // the loop ends. Only one may live at a time: a timer callback gets no context pointer, so tick
  // finds its object through the static current_.
  DuringModalLoop(HWND owner, std::function<bool()> step) {
    current_ = this;
    owner_ = owner;
    step_ = std::move(step);
    // The timer belongs to the thread, not to a window, so any loop that dispatches this thread's
    // messages runs it. With no window the passed id is ignored, and the returned one must be kept
    // for KillTimer.
    timer_ = SetTimer(nullptr, 0, 50, tick);
  }
  ~DuringModalLoop() {
    // KillTimer does not remove a WM_TIMER that is already queued. Clearing current_ makes such a
    // late tick return at once instead of using a destroyed object.
    KillTimer(nullptr, timer_);
    current_ = nullptr;
  }
  // A copy would kill the same timer twice and clear current_ while the first object still needs
  // it.
  DuringModalLoop(const DuringModalLoop&) = delete;
  DuringModalLoop& operator=(const DuringModalLoop&) = delete;
  // Tests must check this after the modal call returns, because the loop also ends when the helper
  // gave up.
  bool done() const { return done_; }

 private:
  static void CALLBACK tick(HWND, UINT, UINT_PTR, DWORD) {
    DuringModalLoop* self = current_;
    if (!self || self->done_ || self->gaveUp_) return;
    // A step returns false while what it waits for is not there yet, and is then called again 50
    // ms later. After it returns true it is not called again.
    if (self->step_()) {
      self->done_ = true;
      return;
    }
    // 200 ticks of 50 ms make the ten seconds.
    if (++self->ticks_ < 200) return;
    self->gaveUp_ = true;
    // Ending the menu or cancelling the dialog lets the blocked call return with done_ still
    // false, so the test fails on its own assertion.
    EndMenu();
    if (HWND dialog = ownedDialog(self->owner_)) SendMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
  }

  static inline DuringModalLoop* current_ = nullptr;
  HWND owner_ = nullptr;
  std::function<bool()> step_;
  UINT_PTR timer_ = 0;
  int ticks_ = 0;
  bool done_ = false, gaveUp_ = false;
};

// Answers the common file dialog over `owner` with a path: types it into the file name field and
// presses OK.
std::function<bool()> answerFileDialog(HWND owner, const std::wstring& path) {
  // Owner and path are captured by value, because callers pass temporary paths and the step runs
  // later, from the timer.
  return [owner, path] {
    HWND fileDialog = ownedDialog(owner);
    // False here and below means the dialog or its name field does not exist yet, so the next tick
    // tries again.
    if (!fileDialog) return false;
    HWND nameField = GetDlgItem(fileDialog, 1148);  // the name combo box
    if (!nameField) nameField = GetDlgItem(fileDialog, 1152);  // or the plain name edit
    if (!nameField) return false;
    SetWindowTextW(nameField, path.c_str());
    // The file dialog handles this OK inside the timer callback. Its modal loop ends afterwards,
    // and only then does the click that opened it return.
    SendMessageW(fileDialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(fileDialog, IDOK)));
    return true;
  };
}

// SendInput feeds the foreground window, not a chosen one, so the caller must bring its own window
// to the front first.
void pressKey(WORD key) {
  INPUT inputs[2] = {};
  for (INPUT& input : inputs) {
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = key;
  }
  // The first entry stays a key press and only the second becomes the release; both go in with one
  // call, so no other input comes between them.
  inputs[1].ki.dwFlags = KEYEVENTF_KEYUP;
  SendInput(2, inputs, sizeof(INPUT));
}

// The defaulted comparison covers text, command and, recursively, the submenu, so one EXPECT_EQ
// checks a whole menu tree including its order.
struct MenuItem {
  std::wstring text;
  UINT id;  // the command, or 0xFFFFFFFF for a submenu
  std::vector<MenuItem> submenu;
  bool operator==(const MenuItem&) const = default;
};

std::vector<MenuItem> menuItems(HMENU menu) {
  std::vector<MenuItem> items;
  // An invalid menu has a count of -1 and gives an empty vector.
  for (int i = 0; i < GetMenuItemCount(menu); ++i) {
    wchar_t text[256] = L"";
    GetMenuStringW(menu, i, text, 256, MF_BYPOSITION);
    // GetMenuItemID returns -1 for an item that opens a submenu, which is the 0xFFFFFFFF the tests
    // expect for Archive.
    MenuItem item{text, GetMenuItemID(menu, i), {}};
    if (HMENU sub = GetSubMenu(menu, i)) item.submenu = menuItems(sub);
    items.push_back(item);
  }
  return items;
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// MenuItem. Without it a failed menu comparison would print raw bytes.
void PrintTo(const MenuItem& item, std::ostream* out) {
  *out << "{" << ::testing::PrintToString(item.text) << ", " << item.id;
  for (const MenuItem& sub : item.submenu) {
    *out << ", ";
    PrintTo(sub, out);
  }
  *out << "}";
}

// Each test gets a freshly initialised handle over a reset registry and an empty user folder,
// which is why the tests can name exact slots: the first save goes to slot 99, file 100.usr. SetUp
// also checks for the installation and the archiver, so their absence is reported as such and not
// as a puzzling failure in a test body.
class PresetsUiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    nativeRegistryReset();
    std::wstring topFolder;
    ASSERT_TRUE(nativeRegistryGet(kRootLocalMachine, L"SOFTWARE\\Ryn\\18\\top_folder", &topFolder))
        << "the installation is missing: run tools/install/install.sh into this prefix";
    wchar_t local[kPathUnits];
    ASSERT_EQ(0, platformGetSpecialFolder(kFolderLocalAppData, true, local, kPathUnits));
    userFolder_ = std::wstring(local) + L"\\Ryn\\18\\Presets\\User";
    // Must come before ryngInit, which opens the preset store; presets left by an earlier run
    // would otherwise take slot 99 and shift the expected numbers.
    folder_RemoveTree(userFolder_.c_str(), nullptr);
    ASSERT_EQ(0, ryngInit(&handle_, nullptr, GetModuleHandleW(nullptr), foobarParameters()));
    window_ = ryng_Window(*handle_);
    ASSERT_NE(nullptr, handle_->processing.presetStore);
    wchar_t archiver[kPathUnits];
    ASSERT_EQ(0, ryng_GetPath(handle_->product, handle_->skin.selection, kPathArchiver, archiver));
    ASSERT_TRUE(file_Exists(archiver)) << "CABARC.exe is not installed";
  }
  void TearDown() override {
    // The handle is closed first, so anything written while it shuts down is still removed by the
    // two cleanups after it.
    ryngQuit(&handle_);
    folder_RemoveTree(userFolder_.c_str(), nullptr);
    nativeRegistryReset();
  }

  // The tests read a null entry as "this dialog is closed", and an unchanged handle as "the same
  // dialog is still open".
  HWND dialog(int bit) { return static_cast<HWND>(handle_->dialogs.dialogWindows[bit]); }

  // Uses EXPECT because GoogleTest's ASSERT macros only work in functions returning void. It can
  // therefore return null, and callers should assert on the result before using it.
  HWND openSelectPreset() {
    EXPECT_EQ(0, ryng_OpenSelectPresetDialog(handle_));
    HWND select = dialog(kDialogBitSelectPreset);
    EXPECT_NE(nullptr, select);
    if (select) {
      EXPECT_EQ(L"Select Preset", windowText(select));
    }
    return select;
  }

  // The message dialog's text, which is then closed so the next message stands alone.
  std::wstring takeMessage() {
    HWND message = dialog(kDialogBitMessage);
    // This marker never equals an expected message, so a message that was not shown appears as a
    // plain text mismatch.
    if (!message) return L"<no message>";
    // The text has to be read before the window is destroyed.
    std::wstring text = windowText(GetDlgItem(message, IDC_MESSAGE_TEXT));
    DestroyWindow(message);
    return text;
  }

  // Loads from the test executable's own resources, so the string table must be linked into it. An
  // unknown id gives an empty string.
  std::wstring stringText(UINT id) {
    wchar_t text[512] = L"";
    LoadStringW(GetModuleHandleW(nullptr), id, text, 512);
    return text;
  }

  // Reads the name back from the file on disk, not from the open store, so it proves what was
  // really saved.
  std::wstring presetName(int slot) {
    std::wstring path;
    EXPECT_EQ(0, presetStore_FilePath(handle_->processing.presetStore, slot, &path));
    PresetRecord* record = nullptr;
    if (presetFile_Read(&record, path.c_str(), nullptr) != 0) return L"<unreadable>";
    const wchar_t* name = nullptr;
    presetFile_GetName(record, &name);
    // Copied while the record is still alive, since the pointer came from the record that is
    // destroyed next.
    std::wstring copy = name ? name : L"<no name>";
    presetFile_Destroy(&record);
    return copy;
  }

  // Writes straight to disk, past the open store. The tests that use it then close and reopen the
  // store so that it takes in the new files.
  void writeUserPreset(const wchar_t* file, const char* name, int fidelityLevel) {
    ScratchFolder::write(userFolder_ + L"\\" + file, presetFileBytes(name, fidelityLevel));
  }

  RyngHandle* handle_ = nullptr;
  HWND window_ = nullptr;
  std::wstring userFolder_;
};

}  // namespace

TEST_F(PresetsUiTest, TheMenuOffersSongAssociationsOnlyToItsHosts) {
  const std::vector<MenuItem> archive = {{L"Export...", kCommandExportPresets, {}},
                                         {L"Import...", kCommandImportPresets, {}}};
  const MenuItem select{L"Select...", kCommandSelectPreset, {}}, save{L"Save...", kCommandSavePreset, {}};
  const MenuItem songs{L"Song Associations...", kCommandSongAssociations, {}};
  const MenuItem archiveItem{L"Archive", 0xFFFFFFFF, archive};
  struct Case {
    int vendorCode;
    bool songAssociations;
  };
  for (const Case& c : {Case{18, true}, Case{11, true}, Case{15, true}, Case{19, true}, Case{20, true},
                        Case{12, false}, Case{23, false}}) {
    // The code is changed on the live handle and never put back, which is fine because the next
    // test gets its own handle.
    handle_->product.vendorCode = c.vendorCode;
    HMENU menu = CreatePopupMenu();
    ASSERT_EQ(0, ryng_AppendPresetsMenu(*handle_, handle_->product, menu));
    const std::vector<MenuItem> expected =
        c.songAssociations ? std::vector<MenuItem>{select, save, songs, archiveItem}
                           : std::vector<MenuItem>{select, save, archiveItem};
    EXPECT_EQ(expected, menuItems(menu)) << "vendor " << c.vendorCode;
    DestroyMenu(menu);
  }
}

TEST_F(PresetsUiTest, ThePresetsButtonsMenuShowsItsItemsAndItsFirstItemOpensSelectPreset) {
  // The chooser's key presses go to whichever window is in the foreground, so ours has to be
  // there, with its activation messages handled, before the menu opens.
  SetForegroundWindow(window_);
  windowtest::pump(100);
  std::vector<std::wstring> shown;
  DuringModalLoop chooser(window_, [&] {
    // "#32768" is the system's window class for popup menus. The menu exists only while it is on
    // screen, so its items must be read here, inside the modal loop.
    HWND popup = FindWindowW(L"#32768", nullptr);
    if (!popup || !IsWindowVisible(popup)) return false;
    HMENU menu = reinterpret_cast<HMENU>(SendMessageW(popup, MN_GETHMENU, 0, 0));
    for (const MenuItem& item : menuItems(menu)) shown.push_back(item.text);
    // An opened popup has no item highlighted: Down moves to the first item and Return picks it,
    // which ends the menu's loop.
    pressKey(VK_DOWN);
    pressKey(VK_RETURN);
    return true;
  });
  EXPECT_EQ(0, ryng_BringUpPresetsMenu(handle_));
  // Checked first, because without the menu `shown` is empty and the comparison below would only
  // hide the cause.
  ASSERT_TRUE(chooser.done()) << "the menu never opened";
  EXPECT_EQ((std::vector<std::wstring>{L"Select...", L"Save...", L"Song Associations...", L"Archive"}), shown);
  EXPECT_NE(nullptr, dialog(kDialogBitSelectPreset)) << "Select... did not open Select Preset";
}

TEST_F(PresetsUiTest, SelectPresetListsEveryPresetSelectsTheCurrentOneAndDeletesOnlyUserPresets) {
  HWND select = openSelectPreset();
  ASSERT_NE(nullptr, select);
  std::vector<std::wstring> lines = listLines(select);
  ASSERT_GE(lines.size(), 16u) << "the factory presets are not installed";
  EXPECT_EQ(L"(3) Default Settings", lines[2]);
  EXPECT_EQ(2, selectedLine(select)) << "no currentPresetNum selects 3.fac";
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(select, IDC_PRESET_DELETE))) << "Delete on a factory line";
  // Opening again succeeds but must keep the existing window, which the unchanged handle proves.
  EXPECT_EQ(0, ryng_OpenSelectPresetDialog(handle_));
  EXPECT_EQ(select, dialog(kDialogBitSelectPreset)) << "a second Select Preset opened";
  click(select, IDC_PRESET_CANCEL);
  EXPECT_EQ(nullptr, dialog(kDialogBitSelectPreset));

  ASSERT_EQ(0, ryng_SavePreset(handle_, L"Mine"));
  ASSERT_EQ(L"99", currentPresetNum());
  select = openSelectPreset();
  lines = listLines(select);
  const int mine = selectedLine(select);
  // User presets follow the factory ones, so the only user preset is on the last line.
  ASSERT_EQ(static_cast<int>(lines.size()) - 1, mine) << "the saved preset is current";
  EXPECT_EQ(lineOfSlot(99, L"Mine"), lines[mine]);
  EXPECT_TRUE(IsWindowEnabled(GetDlgItem(select, IDC_PRESET_DELETE)));
  // Moving to a factory line and back shows that Delete follows the selection and is not merely
  // set when the dialog opens.
  chooseLine(select, 0);
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(select, IDC_PRESET_DELETE)));

  chooseLine(select, mine);
  click(select, IDC_PRESET_DELETE);
  EXPECT_EQ(nullptr, dialog(kDialogBitSelectPreset));
  EXPECT_FALSE(file_Exists((userFolder_ + L"\\100.usr").c_str()));
  EXPECT_EQ(L"99", currentPresetNum()) << "delete leaves currentPresetNum alone";
}

TEST_F(PresetsUiTest, RestoreDefaultSettingsLoadsThe3facSettingsAndMovesTheKnobs) {
  RyngSkinState& skin = handle_->skin;
  // Every fader starts at the top and switched off, and headphones and mode also differ from
  // 3.fac, so no check below can pass unless the load really changed the value.
  for (FaderState& fader : skin.faders) {
    fader.value = 1.0f;
    fader.sectionOff = 1;
  }
  skin.headphones = 1;
  skin.mode = kModeSpeech;
  // Computes knobX from the values just set. Without it knobsBefore would hold the old positions,
  // and the "moved left" check would mean nothing.
  ASSERT_EQ(0, ryng_CalcAndSetAllFaderLocations(handle_));
  std::array<int32_t, kSkinFaderCount> knobsBefore{};
  for (int i = 0; i < kSkinFaderCount; ++i) knobsBefore[i] = skin.faders[i].knobX;
  handle_->processing.songs.presetLoadedSinceAssociation = 0;

  HWND select = openSelectPreset();
  ASSERT_NE(nullptr, select);
  click(select, IDC_PRESET_RESTORE_DEFAULTS);
  EXPECT_EQ(nullptr, dialog(kDialogBitSelectPreset));

  // 3.fac: Fidelity 51, Ambience 51, 3D Surround 26, Dynamic Boost 51, RizezIrad 68, all on,
  // speakers, Music - Type II.
  const int levels[kSkinFaderCount] = {51, 51, 26, 51, 68};
  // Same order as the skin's faders, so index i names one effect in levels, skin.faders and this
  // table.
  const int engineFaders[kSkinFaderCount] = {kFaderFidelity, kFaderAmbience, kFaderSurround, kFaderDynamicBoost,
                                             kFaderBass};
  for (int i = 0; i < kSkinFaderCount; ++i) {
    // The skin keeps a fraction of 127: level 51 becomes about 0.402 and level 68 about 0.535. The
    // engine keeps the whole number, checked below.
    EXPECT_NEAR(levels[i] / 127.0, skin.faders[i].value, 1e-6) << "fader " << i;
    EXPECT_EQ(0, skin.faders[i].sectionOff) << "fader " << i;
    EXPECT_LT(skin.faders[i].knobX, knobsBefore[i]) << "knob " << i << " did not move";
    // Starts outside the level range, so a call that leaves it untouched cannot match.
    int level = -1;
    EXPECT_EQ(0, rynpGetFaderLevel(handle_->processing.rynp, engineFaders[i], &level));
    EXPECT_EQ(levels[i], level) << "engine fader " << engineFaders[i];
  }
  EXPECT_EQ(0, skin.headphones);
  EXPECT_EQ(kModeMusic2, skin.mode);
  EXPECT_EQ(L"2", currentPresetNum());
  EXPECT_EQ(1, handle_->processing.songs.presetLoadedSinceAssociation);
  // A timer's slot index is one less than its id. The timer must be running again after a load,
  // and the next test checks the same after a failed one.
  EXPECT_EQ(1, handle_->timers.slots[kTimerSettings - 1].active) << "the registry poll stays suspended";
}

TEST_F(PresetsUiTest, ALoadOfAnAbsentSlotFailsAndChangesNothing) {
  const FaderState before = handle_->skin.faders[0];
  handle_->processing.songs.presetLoadedSinceAssociation = 0;
  // Slot 500 would be file 501, which no test writes. The load has to fail before it touches the
  // faders, the flag or the registry.
  EXPECT_EQ(1, ryng_LoadPreset(handle_, 500));
  EXPECT_EQ(before.value, handle_->skin.faders[0].value);
  EXPECT_EQ(0, handle_->processing.songs.presetLoadedSinceAssociation);
  EXPECT_EQ(1, handle_->timers.slots[kTimerSettings - 1].active);
  EXPECT_EQ(L"<missing>", currentPresetNum());
}

TEST_F(PresetsUiTest, SavePresetSavesTheEditsNameOrUserPresetWhenItIsEmpty) {
  struct Case {
    const wchar_t* typed;
    const wchar_t* saved;
    int slot;
  };
  // The cases share one user folder and depend on their order: the first save takes slot 99, the
  // second finds it used and takes 100.
  for (const Case& c : {Case{L"", L"User Preset", 99}, Case{L"Late Night", L"Late Night", 100}}) {
    ASSERT_EQ(0, ryng_OpenSavePresetDialog(handle_));
    HWND save = dialog(kDialogBitSavePreset);
    ASSERT_NE(nullptr, save);
    EXPECT_EQ(L"Save Preset", windowText(save));
    SetDlgItemTextW(save, IDC_SAVE_NAME, c.typed);
    click(save, IDC_SAVE_OK);
    EXPECT_EQ(nullptr, dialog(kDialogBitSavePreset)) << "OK did not close after saving " << c.saved;
    EXPECT_EQ(c.saved, presetName(c.slot));
    EXPECT_EQ(std::to_wstring(c.slot), currentPresetNum());
  }
}

TEST_F(PresetsUiTest, ExportWithNoUserPresetsRunsNoArchiverAndSaysThereIsNothing) {
  ScratchFolder scratch(L"presets_ui_empty");
  const std::wstring archive = scratch / L"nothing.cab";
  ASSERT_EQ(0, ryng_OpenExportPresetsDialog(handle_));
  HWND exportDialog = dialog(kDialogBitExportPresets);
  ASSERT_NE(nullptr, exportDialog);
  wchar_t defaultArchive[kPathUnits];
  ASSERT_EQ(0, ryng_GetPath(handle_->product, handle_->skin.selection, kPathDefaultArchive, defaultArchive));
  EXPECT_EQ(defaultArchive, windowText(GetDlgItem(exportDialog, IDC_EXPORT_PATH)));
  // Replaces the default path with one in the scratch folder, so the check that no file appeared
  // cannot be upset by an archive from elsewhere.
  SetDlgItemTextW(exportDialog, IDC_EXPORT_PATH, archive.c_str());
  click(exportDialog, IDC_EXPORT_OK);
  EXPECT_EQ(L"No user created presets exist to export.\n", takeMessage());
  EXPECT_EQ(nullptr, dialog(kDialogBitExportPresets));
  EXPECT_FALSE(file_Exists(archive.c_str())) << "the archiver ran";
}

TEST_F(PresetsUiTest, AnExportThroughTheFileDialogImportsBackIntoAnEmptyUserFolder) {
  ScratchFolder scratch(L"presets_ui_archive");
  // The three saves fill slots 99, 100 and 101 in this order, which the end of the test expects
  // again after the import.
  for (const wchar_t* name : {L"Mine", L"Yours", L"Ours"}) ASSERT_EQ(0, ryng_SavePreset(handle_, name));

  ASSERT_EQ(0, ryng_OpenExportPresetsDialog(handle_));
  HWND exportDialog = dialog(kDialogBitExportPresets);
  ASSERT_NE(nullptr, exportDialog);
  {
    // Must exist before the click, which blocks until the file dialog closes. The block scope
    // stops its timer before the test goes on, leaving current_ free for the import's helper.
    DuringModalLoop answer(exportDialog, answerFileDialog(exportDialog, scratch / L"mine"));
    click(exportDialog, IDC_EXPORT_BROWSE);
    ASSERT_TRUE(answer.done()) << "the save-file dialog never showed";
  }
  const std::wstring archive = scratch / L"mine.cab";
  EXPECT_EQ(archive, windowText(GetDlgItem(exportDialog, IDC_EXPORT_PATH))) << "the default extension is cab";
  click(exportDialog, IDC_EXPORT_OK);
  EXPECT_EQ(L"3 " + stringText(IDS_EXPORTED_MANY) + L":\n" + archive + L"\n", takeMessage());
  EXPECT_EQ(nullptr, dialog(kDialogBitExportPresets));
  const std::string cabinet = ScratchFolder::read(archive);
  // Guards the reads of bytes 28 and 29 below.
  ASSERT_GE(cabinet.size(), 30u) << "no cabinet was written";
  EXPECT_EQ("MSCF", cabinet.substr(0, 4));
  // The cabinet header holds its file count in these two bytes, low byte first: 3 and 0 give 3 | 0
  // << 8 = 3. The casts keep a byte above 127 from turning negative.
  EXPECT_EQ(3, static_cast<uint8_t>(cabinet[28]) | static_cast<uint8_t>(cabinet[29]) << 8) << "files in the cabinet";

  // A fresh user folder, then the import.
  ASSERT_EQ(0, folder_RemoveTree(userFolder_.c_str(), nullptr));
  // The open store still knows the three presets whose files were just removed. Reopening it makes
  // it start from the empty folder, so presets listed later can only come from the archive.
  ASSERT_EQ(0, ryng_ClosePresetStore(handle_->processing));
  ASSERT_EQ(0, ryng_OpenPresetStore(*handle_, handle_->product, handle_->processing));
  ASSERT_EQ(0, ryng_OpenImportPresetsDialog(handle_));
  HWND importDialog = dialog(kDialogBitImportPresets);
  ASSERT_NE(nullptr, importDialog);
  EXPECT_EQ(L"", windowText(GetDlgItem(importDialog, IDC_IMPORT_PATH)));
  {
    DuringModalLoop answer(importDialog, answerFileDialog(importDialog, archive));
    click(importDialog, IDC_IMPORT_BROWSE);
    ASSERT_TRUE(answer.done()) << "the open-file dialog never showed";
  }
  EXPECT_EQ(archive, windowText(GetDlgItem(importDialog, IDC_IMPORT_PATH)));
  click(importDialog, IDC_IMPORT_OK);
  EXPECT_EQ(nullptr, dialog(kDialogBitImportPresets));
  EXPECT_EQ(L"3 " + stringText(IDS_IMPORTED_MANY) + L":\n" + archive + L"\n" + stringText(IDS_IMPORT_SKIPPED) +
                L": 0\n",
            takeMessage());

  HWND select = openSelectPreset();
  ASSERT_NE(nullptr, select);
  const std::vector<std::wstring> lines = listLines(select);
  ASSERT_GE(lines.size(), 3u);
  // Compares only the last three lines, so the number of installed factory presets does not
  // matter.
  EXPECT_EQ((std::vector<std::wstring>{lineOfSlot(99, L"Mine"), lineOfSlot(100, L"Yours"), lineOfSlot(101, L"Ours")}),
            std::vector<std::wstring>(lines.end() - 3, lines.end()));
}

TEST_F(PresetsUiTest, ImportKeepsItsDialogOpenForAMissingOrBrokenArchive) {
  ScratchFolder scratch(L"presets_ui_broken");
  const std::wstring missing = scratch / L"missing.cab", broken = scratch / L"broken.cab";
  ScratchFolder::write(broken, "not a cabinet");
  ASSERT_EQ(0, ryng_OpenImportPresetsDialog(handle_));
  HWND importDialog = dialog(kDialogBitImportPresets);
  ASSERT_NE(nullptr, importDialog);
  struct Case {
    std::wstring archive;
    UINT message;
  };
  // Both cases use the same open dialog, so the second also shows that a failed import can be
  // retried with another path. Each message is closed by takeMessage before the next case.
  for (const Case& c : {Case{missing, IDS_ARCHIVE_MISSING}, Case{broken, IDS_IMPORT_FAILED}}) {
    SetDlgItemTextW(importDialog, IDC_IMPORT_PATH, c.archive.c_str());
    click(importDialog, IDC_IMPORT_OK);
    EXPECT_EQ(stringText(c.message) + L":\n" + c.archive + L"\n", takeMessage());
    EXPECT_EQ(importDialog, dialog(kDialogBitImportPresets)) << "the dialog closed";
  }
  EXPECT_FALSE(file_Exists((userFolder_ + L"\\100.usr").c_str())) << "a failed import added a preset";
}

// The list opened before a save still acts on the preset each line shows: the save refreshes it,
// and Delete and OK take the slot of the chosen line.
TEST_F(PresetsUiTest, AListOpenedBeforeASaveDeletesAndLoadsThePresetOfTheChosenLine) {
  // Files 100 and 102 leave slot 100 free, so the next save lands between them and pushes
  // "Truncated" one line down in the open list.
  writeUserPreset(L"100.usr", "First", 20);
  writeUserPreset(L"102.usr", "Truncated", 40);
  ASSERT_EQ(0, ryng_ClosePresetStore(handle_->processing));
  ASSERT_EQ(0, ryng_OpenPresetStore(*handle_, handle_->product, handle_->processing));
  HWND select = openSelectPreset();
  ASSERT_NE(nullptr, select);
  const size_t before = listLines(select).size();

  ASSERT_EQ(0, ryng_SavePreset(handle_, L"Zed"));  // becomes 101.usr, between the two
  std::vector<std::wstring> lines = listLines(select);
  ASSERT_EQ(before + 1, lines.size()) << "the save refreshed the open list";
  EXPECT_EQ((std::vector<std::wstring>{lineOfSlot(99, L"First"), lineOfSlot(100, L"Zed"), lineOfSlot(101, L"Truncated")}),
            std::vector<std::wstring>(lines.end() - 3, lines.end()));
  // A dialog that remembered the lines from before the save would take this position for another
  // preset. The two file checks below tell which preset was really deleted.
  chooseLine(select, lineIndex(select, lineOfSlot(101, L"Truncated")));
  click(select, IDC_PRESET_DELETE);
  EXPECT_EQ(nullptr, dialog(kDialogBitSelectPreset));
  EXPECT_FALSE(file_Exists((userFolder_ + L"\\102.usr").c_str())) << "the chosen preset was not deleted";
  EXPECT_TRUE(file_Exists((userFolder_ + L"\\101.usr").c_str())) << "another preset was deleted";

  select = openSelectPreset();
  ASSERT_NE(nullptr, select);
  // Saving makes this preset current, with 101 in the registry. Finding 99 there afterwards proves
  // that OK loaded "First" and that the value is not a leftover.
  ASSERT_EQ(0, ryng_SavePreset(handle_, L"Later"));  // 102.usr again
  chooseLine(select, lineIndex(select, lineOfSlot(99, L"First")));
  click(select, IDC_PRESET_OK);
  EXPECT_EQ(nullptr, dialog(kDialogBitSelectPreset));
  EXPECT_EQ(L"99", currentPresetNum()) << "OK loads the chosen line's preset";
  EXPECT_NEAR(20 / 127.0, handle_->skin.faders[kSkinFidelity].value, 1e-6);
}

// A chosen preset that has gone from the disk, or that fails the preset test, is refused with a
// message naming the file; nothing is loaded or deleted and the dialog stays open.
TEST_F(PresetsUiTest, AChosenPresetThatIsGoneOrBrokenIsRefusedWithItsReason) {
  writeUserPreset(L"100.usr", "Gone first", 20);
  writeUserPreset(L"101.usr", "Loud", 200);
  writeUserPreset(L"102.usr", "Kept", 30);
  writeUserPreset(L"103.usr", "Gone next", 40);
  ASSERT_EQ(0, ryng_ClosePresetStore(handle_->processing));
  ASSERT_EQ(0, ryng_OpenPresetStore(*handle_, handle_->product, handle_->processing));
  // Kept to show that the refused load leaves the fader as it was.
  const float fidelity = handle_->skin.faders[kSkinFidelity].value;
  HWND select = openSelectPreset();
  ASSERT_NE(nullptr, select);
  // A level of 200: listed (so it can be deleted), refused on OK with the reason.
  chooseLine(select, lineIndex(select, lineOfSlot(100, L"Loud")));
  click(select, IDC_PRESET_OK);
  EXPECT_EQ(userFolder_ + L"\\101.usr: Main 0 (Fidelity level) is 200, outside 0..127\n", takeMessage());
  EXPECT_EQ(select, dialog(kDialogBitSelectPreset)) << "the dialog closed";
  EXPECT_EQ(fidelity, handle_->skin.faders[kSkinFidelity].value);
  EXPECT_EQ(L"<missing>", currentPresetNum());

  struct Case {
    const wchar_t* file;
    const wchar_t* name;
    int button;
  };
  for (const Case& c : {Case{L"100.usr", L"Gone first", IDC_PRESET_OK}, Case{L"103.usr", L"Gone next", IDC_PRESET_DELETE}}) {
    // std::stoi stops at the dot: "100.usr" gives 100, slot 99, and the line "(100) Gone first".
    const std::wstring line = lineOfSlot(std::stoi(c.file) - 1, c.name);
    const std::wstring gone = userFolder_ + L"\\" + c.file;
    ASSERT_NE(-1, lineIndex(select, line));
    chooseLine(select, lineIndex(select, line));
    // The file goes after its line was chosen, so the dialog still offers it and only finds out
    // when the button is pressed.
    ASSERT_TRUE(DeleteFileW(gone.c_str()));  // removed by another program while the list is open
    click(select, c.button);
    EXPECT_EQ(gone + L": No such file or directory\n", takeMessage());
    EXPECT_EQ(select, dialog(kDialogBitSelectPreset)) << "the dialog closed";
    // The refusal also has to drop the stale line, while the dialog itself stays open for another
    // choice.
    EXPECT_EQ(-1, lineIndex(select, line)) << "the list was not refreshed";
  }

  EXPECT_TRUE(file_Exists((userFolder_ + L"\\102.usr").c_str()));
}

// Cabinets from other tools: presets under a folder name arrive by their base name, the rest is
// skipped, and the message counts both; an open Select Preset list shows the new presets at once.
TEST_F(PresetsUiTest, AnImportSaysHowManyPresetsArrivedAndHowManyEntriesWereSkipped) {
  ScratchFolder scratch(L"presets_ui_counts");
  const std::wstring archive = scratch / L"other_tool.cab";
  const std::string preset = presetFileBytes("From a folder", 64);
  // Only the first entry arrives, as 160.usr without its folder. The parent path, the text file
  // and the drive path are skipped, which gives the 1 and the 3 in the message.
  ScratchFolder::write(archive, cabinet_fixture::buildCabinet({{"mypresets\\160.usr", preset},
                                                               {"..\\x.usr", preset},
                                                               {"readme.txt", "text"},
                                                               {"C:\\161.usr", preset}}));
  // Opened before the import on purpose, so the last check sees a refresh of this window and not a
  // newly filled list.
  HWND select = openSelectPreset();
  ASSERT_NE(nullptr, select);
  ASSERT_EQ(0, ryng_OpenImportPresetsDialog(handle_));
  HWND importDialog = dialog(kDialogBitImportPresets);
  ASSERT_NE(nullptr, importDialog);
  SetDlgItemTextW(importDialog, IDC_IMPORT_PATH, archive.c_str());
  click(importDialog, IDC_IMPORT_OK);
  EXPECT_EQ(nullptr, dialog(kDialogBitImportPresets));
  EXPECT_EQ(L"1 " + stringText(IDS_IMPORTED_ONE) + L":\n" + archive + L"\n" + stringText(IDS_IMPORT_SKIPPED) +
                L": 3\n",
            takeMessage());
  // The imported file must match the packed one byte for byte, so the import copies it and does
  // not rewrite it.
  EXPECT_EQ(preset, ScratchFolder::read(userFolder_ + L"\\160.usr"));
  EXPECT_NE(-1, lineIndex(select, lineOfSlot(159, L"From a folder"))) << "the open list was not refreshed";
}

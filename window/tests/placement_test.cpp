// The control window's timers, placement, snapping, tray icon and close dialog under Wine, with a
// window of the test standing in for the host player's main window. Timer ticks are sent as
// WM_TIMER, so nothing here waits for a period to pass.
//
// Needs the installation in the Wine prefix (tools/install/install.sh).
#include <windows.h>

#include <shellapi.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

#include "common/platform.h"
#include "common/platform_testing.h"
#include "common/settings_store.h"
#include "engine/rynp_handle.h"
#include "resources/resource.h"
#include "skins/skin_window.h"
#include "window/ryng.h"
#include "window/ryng_internal.h"
#include "window/tests/message_pump.h"
#include "window/tests/start_parameters.h"

namespace {

const wchar_t* const kWindowSection = L"SOFTWARE\\Ryn\\10\\18\\LASTUSED_RYNG\\";

using windowtest::foobarParameters;

std::wstring windowValue(const wchar_t* name) {
  std::wstring text;
  nativeRegistryGet(kRootCurrentUser, (std::wstring(kWindowSection) + name).c_str(), &text);
  return text;
}

// A start recorded after the installation: the next start is not the first one.
void recordEarlierStart() {
  regWriteValue(kRootCurrentUser, L"SOFTWARE\\Ryn\\10\\18\\date_last_used",
                std::to_wstring(static_cast<long>(std::time(nullptr)) + 60).c_str());
}

std::vector<std::string> fileLines(const std::wstring& path) {
  std::vector<std::string> lines;
  std::ifstream in(path.c_str());
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

RECT windowRect(HWND window) {
  RECT rect{};
  GetWindowRect(window, &rect);
  return rect;
}

// True when a lies above b in the z-order.
bool isAbove(HWND a, HWND b) {
  for (HWND w = GetWindow(a, GW_HWNDNEXT); w; w = GetWindow(w, GW_HWNDNEXT))
    if (w == b) return true;
  return false;
}

bool trayIconExists(HWND window) {
  NOTIFYICONDATAW icon{};
  icon.cbSize = sizeof icon;
  icon.hWnd = window;
  icon.uID = 1;
  icon.uFlags = NIF_TIP;
  return Shell_NotifyIconW(NIM_MODIFY, &icon) != FALSE;
}

// A plain top-level window: the host player's main window, or just another window.
int g_hostCloseCount = 0;
LRESULT CALLBACK hostProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CLOSE) {
    ++g_hostCloseCount;
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

HWND createPlainWindow(int x, int y, int width, int height) {
  static const ATOM registered = [] {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = hostProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"RynPlacementTestHost";
    return RegisterClassW(&windowClass);
  }();
  EXPECT_NE(0, registered);
  HWND window = CreateWindowExW(0, L"RynPlacementTestHost", L"Host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, x, y, width,
                                height, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  EXPECT_NE(nullptr, window);
  return window;
}

// Run from a timer while a popup menu's modal loop runs: records the open menu's items, then
// types the keys.
struct MenuProbe {
  std::vector<WORD> keys;
  std::vector<std::wstring> items;
  std::vector<UINT> ids;
  UINT_PTR guard = 0;  // closes the menu should the keys not reach it
} g_menuProbe;

void CALLBACK closeMenu(HWND, UINT, UINT_PTR id, DWORD) {
  KillTimer(nullptr, id);
  EndMenu();
}

void CALLBACK probeMenu(HWND, UINT, UINT_PTR id, DWORD) {
  KillTimer(nullptr, id);
  HWND menuWindow = FindWindowW(L"#32768", nullptr);
  HMENU menu = menuWindow ? reinterpret_cast<HMENU>(SendMessageW(menuWindow, MN_GETHMENU, 0, 0)) : nullptr;
  for (int i = 0; menu && i < GetMenuItemCount(menu); ++i) {
    wchar_t text[64] = {};
    GetMenuStringW(menu, i, text, 64, MF_BYPOSITION);
    g_menuProbe.items.push_back(text);
    g_menuProbe.ids.push_back(GetMenuItemID(menu, i));
  }
  for (WORD key : g_menuProbe.keys) {
    INPUT input[2] = {};
    input[0].type = input[1].type = INPUT_KEYBOARD;
    input[0].ki.wVk = input[1].ki.wVk = key;
    input[1].ki.dwFlags = KEYEVENTF_KEYUP;
    SendInput(2, input, sizeof(INPUT));
  }
  g_menuProbe.guard = SetTimer(nullptr, 0, 3000, closeMenu);
}

class PlacementTest : public ::testing::Test {
 protected:
  void SetUp() override { nativeRegistryReset(); }
  void TearDown() override {
    ryngQuit(&handle_);
    if (host_) DestroyWindow(host_);
    if (!tmpFolder_.empty()) {
      DeleteFileW((tmpFolder_ + L"\\trace_on.txt").c_str());
      DeleteFileW((tmpFolder_ + L"\\trace_ui.txt").c_str());
    }
    nativeRegistryReset();
  }

  void start(const RyngStartParameters& parameters = foobarParameters()) {
    ASSERT_EQ(0, ryngInit(&handle_, nullptr, GetModuleHandleW(nullptr), parameters));
    window_ = ryng_Window(*handle_);
    ASSERT_EQ(0, ryng_GetMainBitmapSize(handle_, &width_, &height_));
    tmpFolder_ = std::wstring(handle_->product.folders.programDataUserSpecific) + L"\\Tmp";
  }

  // The host window, recorded as the player's main window is.
  void startHost(int x, int y, int width, int height) {
    host_ = createPlainWindow(x, y, width, height);
    ryngSetParentWindow(handle_, host_);
    hostRect_ = windowRect(host_);
  }

  // Tracing on for the next start: the switch file in this user's Tmp folder.
  void switchTraceOn() {
    wchar_t local[MAX_PATH];
    ASSERT_EQ(0, platformGetSpecialFolder(kFolderLocalAppData, true, local, MAX_PATH));
    const std::wstring tmp = std::wstring(local) + L"\\Ryn\\18\\Tmp";
    for (const std::wstring& folder : {std::wstring(local) + L"\\Ryn", std::wstring(local) + L"\\Ryn\\18", tmp})
      CreateDirectoryW(folder.c_str(), nullptr);
    FILE* on = _wfopen((tmp + L"\\trace_on.txt").c_str(), L"w");
    ASSERT_NE(nullptr, on);
    std::fclose(on);
  }

  void tick(int id) { SendMessageW(window_, WM_TIMER, id, 0); }
  void moveTo(int x, int y) { SetWindowPos(window_, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE); }

  RyngHandle* handle_ = nullptr;
  HWND window_ = nullptr;
  HWND host_ = nullptr;
  RECT hostRect_{};
  int width_ = 0, height_ = 0;
  std::wstring tmpFolder_;
};

}  // namespace

TEST_F(PlacementTest, TimerJobsTraceOnlyTheirFirstRunAndAPausedTimerDoesNotTick) {
  switchTraceOn();
  start();
  for (int round = 0; round < 3; ++round)
    for (int id : {kTimerSnap, kTimerToTopOnStartup, kTimerSpectrum, kTimerSettings}) tick(id);

  std::vector<std::string> timerLines;
  for (const std::string& line : fileLines(tmpFolder_ + L"\\trace_ui.txt"))
    if (line.rfind("ryng_ProcessTimer:", 0) == 0) timerLines.push_back(line);
  const std::vector<std::string> expected = {
      "ryng_ProcessTimer: Calling ryng_ProcessSnapTimer()",
      "ryng_ProcessTimer: Calling ryng_ProcessWindowsToTopOnStartupTimer()",
      "ryng_ProcessTimer: Calling ryng_UpdateSpectrum()",
      "ryng_ProcessTimer: Calling ryng_UpdateFromRegistryAllSettings()",
  };
  EXPECT_EQ(expected, timerLines);
  EXPECT_EQ(3u, handle_->timers.slots[kTimerSettings - 1].tickCount);

  // The preset loader pauses the settings timer: its ticks neither count nor pull the registry.
  ASSERT_EQ(0, regWriteValue(kRootCurrentUser, L"SOFTWARE\\Ryn\\10\\18\\LASTUSED_RYNP\\valFidelity", L"127"));
  handle_->timers.slots[kTimerSettings - 1].active = 0;
  tick(kTimerSettings);
  EXPECT_EQ(3u, handle_->timers.slots[kTimerSettings - 1].tickCount);
  EXPECT_NE(1.0f, handle_->skin.faders[kSkinFidelity].value);
  handle_->timers.slots[kTimerSettings - 1].active = 1;
  tick(kTimerSettings);
  EXPECT_FLOAT_EQ(1.0f, handle_->skin.faders[kSkinFidelity].value);
}

// The saved session is read through the window's session reader, which traces each value's key,
// whether it exists and its text; a missing value ends the reading there.
TEST_F(PlacementTest, SavedValuesAreReadThroughTheTracedSessionReader) {
  const std::vector<std::pair<const wchar_t*, const wchar_t*>> saved = {
      {L"windFlags", L"0"},          {L"windShowCmd", L"1"},        {L"windMinPosX", L"-1"},
      {L"windMinPosY", L"-1"},       {L"windMaxPosX", L"-1"},       {L"windMaxPosY", L"-1"},
      {L"windNormPosLeft", L"300"},  {L"windNormPosTop", L"200"},   {L"windNormPosRight", L"940"},
      {L"windNormPosBottom", L"518"}, {L"allowSnapping", L"2"}};  // disableSongPresets missing
  for (const auto& value : saved)
    ASSERT_EQ(0, regWriteValue(kRootCurrentUser, (std::wstring(kWindowSection) + value.first).c_str(), value.second));
  switchTraceOn();
  start();
  EXPECT_EQ(2, handle_->session.allowSnapping);
  const std::string prefix = "ryng_ReadRegistrySessionStringValue: ";
  std::vector<std::string> reader;
  for (const std::string& line : fileLines(tmpFolder_ + L"\\trace_ui.txt"))
    if (line.rfind(prefix, 0) == 0) reader.push_back(line.substr(prefix.size()));
  ASSERT_EQ(saved.size() * 3 + 2, reader.size()) << "three lines per value, two for the missing one";
  EXPECT_EQ("Reading (Current User) SOFTWARE\\Ryn\\10\\18\\LASTUSED_RYNG\\windNormPosLeft", reader[18]);
  EXPECT_EQ("*ip_exists = 1", reader[19]);
  EXPECT_EQ("wcp_key_value = 300", reader[20]);
  EXPECT_EQ("Reading (Current User) SOFTWARE\\Ryn\\10\\18\\LASTUSED_RYNG\\disableSongPresets", reader[33]);
  EXPECT_EQ("*ip_exists = 0", reader[34]);

  // The text is copied only when the value exists; one too long to read fails the read.
  wchar_t text[kRegBufferUnits] = L"untouched";
  int exists = -1;
  EXPECT_EQ(0, ryng_ReadRegistrySessionStringValue(*handle_, handle_->product, L"noSuchValue", &exists, text));
  EXPECT_EQ(0, exists);
  EXPECT_STREQ(L"untouched", text);
  ASSERT_EQ(0, regWriteValue(kRootCurrentUser, (std::wstring(kWindowSection) + L"long").c_str(),
                             std::wstring(600, L'7').c_str()));
  EXPECT_EQ(1, ryng_ReadRegistrySessionStringValue(*handle_, handle_->product, L"long", &exists, text));
  EXPECT_STREQ(L"untouched", text);
}

// Two players share the registry: a move writes the placement and the options this program
// changed, never an option back over the value another player stored after this one started.
TEST_F(PlacementTest, AMoveWritesOnlyTheValuesThisProgramChanged) {
  start();
  ASSERT_EQ(L"0", windowValue(L"disableSongPresets"));
  ASSERT_EQ(L"1", windowValue(L"allowSnapping"));
  // The other player: associations disabled through its dialog, its window moved.
  for (const auto& [name, value] : {std::pair{L"disableSongPresets", L"1"}, std::pair{L"displayHeadphoneMsg", L"0"},
                                    std::pair{L"windNormPosTop", L"7"}})
    ASSERT_EQ(0, regWriteValue(kRootCurrentUser, (std::wstring(kWindowSection) + name).c_str(), value));
  handle_->session.allowSnapping = 2;  // turned off here
  moveTo(123, 45);
  EXPECT_EQ(L"1", windowValue(L"disableSongPresets")) << "this player's stale 0 was written back";
  EXPECT_EQ(L"0", windowValue(L"displayHeadphoneMsg"));
  EXPECT_EQ(L"2", windowValue(L"allowSnapping")) << "a value changed here is written";
  EXPECT_EQ(L"123", windowValue(L"windNormPosLeft"));
  EXPECT_EQ(L"45", windowValue(L"windNormPosTop"));
}

// The raise after start-up has a tick limit of 1, and an open dialog of the component keeps the
// window where it is.
TEST_F(PlacementTest, StartUpRaiseHappensOnceAndNotOverAnOpenDialog) {
  for (bool dialogOpen : {false, true}) {
    start();
    if (dialogOpen) {
      ASSERT_EQ(0, ryng_ShowCloseDialog(handle_));
    }
    HWND other = createPlainWindow(600, 500, 200, 100);
    SetWindowPos(other, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    ASSERT_TRUE(isAbove(other, window_));
    tick(kTimerToTopOnStartup);
    EXPECT_EQ(!dialogOpen, isAbove(window_, other)) << "dialog open: " << dialogOpen;

    SetWindowPos(other, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    tick(kTimerToTopOnStartup);
    EXPECT_TRUE(isAbove(other, window_)) << "the second tick is beyond the limit";
    EXPECT_EQ(2u, handle_->timers.slots[kTimerToTopOnStartup - 1].tickCount);
    DestroyWindow(other);
    ryngQuit(&handle_);
  }
}

TEST_F(PlacementTest, MinimiseDropsTheOutlineAndRestoreDetachesAndBringsItBack) {
  start();
  handle_->chrome.attachSide = 1;
  ASSERT_EQ(0, ryng_MinimiseMainWindow(*handle_, handle_->chrome, handle_->product, handle_->session));
  EXPECT_TRUE(IsIconic(window_));
  HRGN region = CreateRectRgn(0, 0, 0, 0);
  EXPECT_EQ(ERROR, GetWindowRgn(window_, region)) << "a minimised window has no outline";
  EXPECT_EQ(std::to_wstring(SW_SHOWMINIMIZED), windowValue(L"windShowCmd"));
  EXPECT_EQ(1, handle_->chrome.attachSide) << "mirroring the host keeps the attachment";

  ASSERT_EQ(0, ryng_RestoreMainWindow(*handle_, handle_->chrome, handle_->product, handle_->session));
  EXPECT_FALSE(IsIconic(window_));
  EXPECT_TRUE(IsWindowVisible(window_));
  EXPECT_NE(ERROR, GetWindowRgn(window_, region));
  EXPECT_EQ(0, handle_->chrome.attachSide);
  EXPECT_EQ(window_, GetForegroundWindow());
  EXPECT_EQ(std::to_wstring(SW_SHOWNORMAL), windowValue(L"windShowCmd"));
  DeleteObject(region);
}

// Each side's test, with the 20-pixel distance inclusive, and where the window then sits.
TEST_F(PlacementTest, SnapsFlushToTheLeftRightOrBottomWithinTwentyPixels) {
  recordEarlierStart();
  start();
  startHost(500, 300, width_ + 100, 200);
  const RECT& h = hostRect_;
  const int w = width_;
  struct {
    const char* what;
    int x, y;                 // where the user leaves the window
    int side;                 // expected attach side, 0 none
    int expectedX, expectedY;
  } const cases[] = {
      {"left, 20 away", h.left - w - 20, h.top + 30, 1, h.left - w, h.top},
      {"left, 21 away", h.left - w - 21, h.top + 30, 0, h.left - w - 21, h.top + 30},
      {"left, flush but lower", h.left - w, h.top + 50, 1, h.left - w, h.top},
      {"left, top 20 above", h.left - w + 5, h.top - 20, 1, h.left - w, h.top},
      {"left, top 21 above", h.left - w + 5, h.top - 21, 0, h.left - w + 5, h.top - 21},
      {"right, 20 away", h.right + 20, h.top + 10, 2, h.right, h.top},
      {"right, top 20 below the bottom", h.right - 3, h.bottom + 20, 2, h.right, h.top},
      {"below, 20 away", h.left + 10, h.bottom + 20, 3, (h.left + h.right) / 2 - w / 2, h.bottom},
      {"below, reaching 21 past the right", h.right + 21 - w, h.bottom + 5, 0, h.right + 21 - w, h.bottom + 5},
  };
  for (const auto& c : cases) {
    ryng_ResetAttach(handle_->chrome);
    moveTo(c.x, c.y);
    tick(kTimerSnap);
    EXPECT_EQ(c.side, handle_->chrome.attachSide) << c.what;
    const RECT r = windowRect(window_);
    EXPECT_EQ(c.expectedX, r.left) << c.what;
    EXPECT_EQ(c.expectedY, r.top) << c.what;
    EXPECT_EQ(w, r.right - r.left) << c.what;
  }
}

TEST_F(PlacementTest, FirstStartAfterInstallationPutsTheWindowLeftOfTheHostOnceWhenItFits) {
  start();
  int32_t firstRun = 0;
  ASSERT_EQ(0, rynpGetFirstRunFlag(handle_->processing.rynp, &firstRun));
  ASSERT_EQ(1, firstRun) << "no start recorded since the installation";
  struct {
    int hostLeft;
    bool attached;
  } const cases[] = {{width_ + 150, true}, {width_, false}};
  for (const auto& c : cases) {
    handle_->chrome.firstAttachDone = 0;
    ryng_ResetAttach(handle_->chrome);
    moveTo(10, 700);
    if (host_) DestroyWindow(host_);
    startHost(c.hostLeft, 100, 400, 200);
    tick(kTimerSnap);
    EXPECT_EQ(1, handle_->chrome.firstAttachDone) << c.hostLeft;
    EXPECT_EQ(c.attached ? 1 : 0, handle_->chrome.attachSide) << c.hostLeft;
    const RECT r = windowRect(window_);
    EXPECT_EQ(c.attached ? hostRect_.left - width_ : 10, r.left) << c.hostLeft;
    EXPECT_EQ(c.attached ? hostRect_.top : 700, r.top) << c.hostLeft;
  }
  // Once only: moved away and detached, the window stays where the user put it.
  ryng_ResetAttach(handle_->chrome);
  moveTo(10, 700);
  tick(kTimerSnap);
  EXPECT_EQ(10, windowRect(window_).left);
}

TEST_F(PlacementTest, SnappingTurnedOffNeitherAttachesNorSnapsUntilTurnedOnAgain) {
  start();  // a first start: the first attach would take place
  handle_->session.allowSnapping = 2;
  startHost(width_ + 150, 100, 400, 200);
  moveTo(hostRect_.left - width_ - 5, hostRect_.top + 5);
  tick(kTimerSnap);
  tick(kTimerSnap);
  EXPECT_EQ(0, handle_->chrome.attachSide);
  EXPECT_EQ(0, handle_->chrome.firstAttachDone);
  EXPECT_EQ(hostRect_.left - width_ - 5, windowRect(window_).left);

  handle_->session.allowSnapping = 1;
  handle_->chrome.firstAttachDone = 1;  // the snap itself, not the first attach, is what comes next
  tick(kTimerSnap);
  EXPECT_EQ(1, handle_->chrome.attachSide);
  EXPECT_EQ(hostRect_.left - width_, windowRect(window_).left);
  EXPECT_EQ(hostRect_.top, windowRect(window_).top);
}

TEST_F(PlacementTest, TrayIconHidesOnMinimiseAndItsMenuShowsTheWindowOrClosesTheHost) {
  start();
  EXPECT_FALSE(trayIconExists(window_)) << "no icon unless the host asks for one";
  ryngQuit(&handle_);

  RyngStartParameters parameters = foobarParameters();
  parameters.i_tray_icon_used = 1;
  start(parameters);
  startHost(600, 400, 300, 200);
  EXPECT_EQ(1, handle_->chrome.trayIconAdded);
  EXPECT_TRUE(trayIconExists(window_));

  SendMessageW(window_, WM_SYSCOMMAND, SC_MINIMIZE, 0);
  EXPECT_FALSE(IsWindowVisible(window_)) << "with the tray icon, minimising hides";
  EXPECT_FALSE(IsIconic(window_));
  SendMessageW(window_, kTrayCallbackMessage, 1, WM_LBUTTONDOWN);
  EXPECT_TRUE(IsWindowVisible(window_)) << "a left click on the icon restores";

  // The right-click menu, driven from a timer callback while its modal loop runs: the first
  // VK_DOWN selects the first item.
  struct Pick {
    std::vector<WORD> keys;
    bool restores;
    int hostCloses;
  } const picks[] = {{{VK_DOWN, VK_RETURN}, true, 0}, {{VK_DOWN, VK_DOWN, VK_RETURN}, false, 1}};
  for (const Pick& pick : picks) {
    ShowWindow(window_, SW_HIDE);
    g_hostCloseCount = 0;
    // NOTE: Wine at times ends the first popup menu of a hidden owner before it is shown (the
    // call returns 0 at once); such an attempt shows no menu and picks nothing, so it is repeated.
    for (int attempt = 0; attempt < 3; ++attempt) {
      g_menuProbe = MenuProbe{pick.keys, {}, {}, 0};
      const UINT_PTR timer = SetTimer(nullptr, 0, 200, probeMenu);
      ASSERT_NE(0u, timer);
      SendMessageW(window_, kTrayCallbackMessage, 1, WM_RBUTTONDOWN);
      KillTimer(nullptr, g_menuProbe.guard);
      windowtest::pump(100);
      if (!g_menuProbe.items.empty()) break;
      KillTimer(nullptr, timer);
    }
    EXPECT_EQ((std::vector<std::wstring>{L"Show Ryn...", L"Exit"}), g_menuProbe.items);
    EXPECT_EQ((std::vector<UINT>{22000, 22001}), g_menuProbe.ids);
    EXPECT_EQ(pick.restores, IsWindowVisible(window_) != FALSE) << pick.keys.size();
    EXPECT_EQ(pick.hostCloses, g_hostCloseCount) << "Exit closes the host player";
  }

  ryngQuit(&handle_);
  EXPECT_FALSE(trayIconExists(window_)) << "quit removes the icon";
}

TEST_F(PlacementTest, CloseDialogOkRecordsTheCloseAndHidesTheWindowCancelKeepsIt) {
  start();
  const int kOk = IDC_CLOSE_OK, kCancelButton = IDC_CLOSE_CANCEL, kEsc = IDCANCEL;
  for (int button : {kCancelButton, kEsc, kOk}) {
    SendMessageW(window_, WM_CLOSE, 0, 0);
    HWND dialog = FindWindowW(L"#32770", L"Close");
    ASSERT_NE(nullptr, dialog);
    SendMessageW(window_, WM_CLOSE, 0, 0);
    EXPECT_EQ(dialog, FindWindowW(L"#32770", L"Close")) << "one instance";
    wchar_t text[256];
    GetDlgItemTextW(dialog, IDC_CLOSE_NOTICE, text, 256);
    EXPECT_EQ(std::wstring(L"The Ryn window will now be closed, yet processing will continue."), text);
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(dialog, IDC_CLOSE_HOW_TO))) << "nothing to tell for this host";
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(dialog, IDC_CLOSE_WHERE)));
    EXPECT_TRUE(IsWindowVisible(GetDlgItem(dialog, IDC_CLOSE_OK)));
    EXPECT_NE(0u, handle_->dialogs.openDialogMasks[0] & (1u << kDialogBitClose));

    SendMessageW(dialog, WM_COMMAND, button, 0);
    EXPECT_FALSE(IsWindow(dialog)) << button;
    EXPECT_EQ(0u, handle_->dialogs.openDialogMasks[0] & (1u << kDialogBitClose)) << button;
    EXPECT_EQ(button == kOk, IsWindowVisible(window_) == FALSE) << button;
    EXPECT_EQ(button == kOk ? L"1" : L"", windowValue(L"manually_closed")) << button;
  }

  ASSERT_EQ(0, ryng_ShowCloseDialog(handle_));
  HWND dialog = FindWindowW(L"#32770", L"Close");
  ryngQuit(&handle_);
  EXPECT_FALSE(IsWindow(dialog)) << "quit closes an open close dialog";
}

// The control window's menus and what they open, under Wine: the main menu's items, checks and
// absences per state and skin version, where the menus open, choosing an item with the
// keyboard, the menu commands, the About dialog, and web addresses handed to the browser command
// of HKEY_CLASSES_ROOT (a recording stand-in browser).
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/processing_state.h"
#include "resources/resource.h"
#include "window/tests/control_window_fixture.h"

namespace {

using windowtest::ControlWindowTest;
using windowtest::pump;
using windowtest::pumpUntil;
using windowtest::stateValue;

// A menu as text: items separated by ", ", a checked item marked "*", a submenu's items in braces.
std::wstring describeMenu(HMENU menu) {
  std::wstring text;
  const int count = GetMenuItemCount(menu);
  for (int i = 0; i < count; ++i) {
    wchar_t name[128] = L"";
    GetMenuStringW(menu, i, name, 128, MF_BYPOSITION);
    if (i > 0) text += L", ";
    text += name;
    if (GetMenuState(menu, i, MF_BYPOSITION) & MF_CHECKED) text += L"*";
    if (HMENU submenu = GetSubMenu(menu, i)) text += L"{" + describeMenu(submenu) + L"}";
  }
  return text;
}

// What a test saw of the popup menu while it was open, gathered by a thread timer that fires
// inside the menu's modal loop. The timer then acts on the menu on each tick until the action
// says it is finished (by default it closes the menu at once).
struct OpenMenu {
  std::wstring items;
  POINT topLeft = {-1, -1};
  bool seen = false;
  std::function<bool()> act;
};
OpenMenu g_openMenu;

bool closeMenu() {
  EndMenu();
  return true;
}

void CALLBACK inspectOpenMenu(HWND, UINT, UINT_PTR timer, DWORD) {
  HWND popup = FindWindowW(L"#32768", nullptr);
  if (!popup || !IsWindowVisible(popup)) return;
  if (!g_openMenu.seen) {
    auto menu = reinterpret_cast<HMENU>(SendMessageW(popup, MN_GETHMENU, 0, 0));
    RECT rect;
    GetWindowRect(popup, &rect);
    g_openMenu.items = describeMenu(menu);
    g_openMenu.topLeft = {rect.left, rect.top};
    g_openMenu.seen = true;
  }
  if (g_openMenu.act()) KillTimer(nullptr, timer);
}

// Runs an action that opens a menu and returns what the menu showed.
OpenMenu whileMenuOpen(const std::function<void()>& open, std::function<bool()> act = closeMenu) {
  g_openMenu = OpenMenu{};
  g_openMenu.act = std::move(act);
  const UINT_PTR timer = SetTimer(nullptr, 0, 100, inspectOpenMenu);
  open();
  KillTimer(nullptr, timer);
  return g_openMenu;
}

void pressKey(WORD key) {
  INPUT inputs[2] = {};
  inputs[0].type = inputs[1].type = INPUT_KEYBOARD;
  inputs[0].ki.wVk = inputs[1].ki.wVk = key;
  inputs[1].ki.dwFlags = KEYEVENTF_KEYUP;
  SendInput(2, inputs, sizeof inputs[0]);
}

class MenusTest : public ControlWindowTest {
 protected:
  POINT normalOrigin() {
    WINDOWPLACEMENT placement{};
    placement.length = sizeof placement;
    GetWindowPlacement(window_, &placement);
    return {placement.rcNormalPosition.left, placement.rcNormalPosition.top};
  }

  // Puts the pointer over a button, coming from beside it, so that its tooltip starts waiting;
  // returns where (screen coordinates).
  POINT hoverOver(const SkinRect& button) {
    const POINT at = windowtest::centreOf(button);
    const POINT screen = screenPoint(at.x, at.y);
    SetCursorPos(screen.x - 3, screen.y);
    pump(30);
    SetCursorPos(screen.x, screen.y);
    pump(30);
    return screen;
  }

  void leaveWindow() {
    SetCursorPos(0, 0);
    pump(100);
  }

  OpenMenu rightClickMenu(POINT at) {
    return whileMenuOpen([&] { SendMessageW(window_, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(at.x, at.y)); });
  }
};

// With the engine's defaults: speakers and Music 2.
const std::wstring kOptionsTail =
    L"Listening Environment{Speakers*, Headphones}, Processing Mode{Music - Type I, Music - Type II*, Speech}}";
const std::wstring kHelpSubmenu = L"Help{Manual..., About Ryn...}";

TEST_F(MenusTest, RightClickOpensTheMainMenuAtTheClickPoint) {
  start();
  const OpenMenu menu = whileMenuOpen([&] { SendMessageW(window_, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(50, 40)); });
  ASSERT_TRUE(menu.seen) << "no menu opened";
  EXPECT_EQ(L"Options{Allow Snapping*, " + kOptionsTail + L", " + kHelpSubmenu, menu.items);
  const POINT origin = normalOrigin();
  EXPECT_EQ(origin.x + 50, menu.topLeft.x);
  EXPECT_EQ(origin.y + 40, menu.topLeft.y);
}

// The items of every open popup menu, one description per menu window.
std::vector<std::wstring> openMenuWindows() {
  std::vector<std::wstring> menus;
  for (HWND popup = FindWindowW(L"#32768", nullptr); popup; popup = FindWindowExW(nullptr, popup, L"#32768", nullptr))
    if (IsWindowVisible(popup)) menus.push_back(describeMenu(reinterpret_cast<HMENU>(SendMessageW(popup, MN_GETHMENU, 0, 0))));
  return menus;
}

// The keyboard opens the Options submenu on its first item. With RYN_SCREENSHOT_DIR set, the
// open menus are offered for a screenshot.
TEST_F(MenusTest, TheKeyboardOpensTheSubmenus) {
  start();
  std::vector<std::wstring> open;
  const WORD keys[] = {VK_DOWN, VK_RIGHT};
  size_t tick = 0;
  whileMenuOpen([&] { SendMessageW(window_, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(330, 120)); },
                [&] {
                  // One key per timer tick, so that each menu is drawn before the next opens.
                  if (tick < std::size(keys)) {
                    pressKey(keys[tick++]);
                    return false;
                  }
                  open = openMenuWindows();
                  return (open.size() >= 2 || ++tick > 30) && windowtest::screenshotTaken("menu") && closeMenu();
                });
  ASSERT_EQ(2u, open.size());
  EXPECT_NE(open.end(), std::find(open.begin(), open.end(), L"Allow Snapping*, " + kOptionsTail.substr(0, kOptionsTail.size() - 1)));
}

TEST_F(MenusTest, MainMenuItemsFollowTheStateAndTheSkinVersion) {
  struct Case {
    const char* what;
    int allowSnapping;             // the start-up parameter; 2 is set after start
    const char* fixtureSkin;       // null: the default skin (version 12)
    std::function<void(RyngHandle*)> prepare;
    std::wstring expected;
  };
  const Case cases[] = {
      {"snapping not offered", 0, nullptr, nullptr, L"Options{" + kOptionsTail + L", " + kHelpSubmenu},
      {"snapping offered and off", 1, nullptr, [](RyngHandle* h) { h->session.allowSnapping = 2; },
       L"Options{Allow Snapping, " + kOptionsTail + L", " + kHelpSubmenu},
      {"headphones and speech", 1, nullptr,
       [](RyngHandle* h) {
         ryng_SetHeadphones(*h, h->processing.rynp, 1);
         ryng_SetMode(*h, h->processing.rynp, kModeSpeech);
       },
       L"Options{Allow Snapping*, Listening Environment{Speakers, Headphones*}, Processing Mode{Music - Type I, "
       L"Music - Type II, Speech*}}, " + kHelpSubmenu},
      {"version 9 skin", 1, "v9", nullptr, L"Options{Allow Snapping*, " + kOptionsTail + L", " + kHelpSubmenu},
      {"version 8 skin", 1, "v8", nullptr,
       L"Skin Browser..., Options{Allow Snapping*, " + kOptionsTail + L", " + kHelpSubmenu},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RyngStartParameters parameters = windowtest::foobarParameters(0);
    parameters.i_allow_snapping = c.allowSnapping;
    start(parameters);
    if (c.fixtureSkin) useFixtureSkin(c.fixtureSkin);
    if (c.prepare) c.prepare(handle_);
    const OpenMenu menu = rightClickMenu({10, 10});
    ASSERT_TRUE(menu.seen);
    EXPECT_EQ(c.expected, menu.items);
    TearDown();
    SetUp();
  }
}

TEST_F(MenusTest, ButtonsOpenTheirMenusBelowTheButton) {
  start();
  const POINT origin = normalOrigin();
  const struct {
    const SkinRect& button;
    std::wstring items;
  } cases[] = {{definition().menu, L"Options{Allow Snapping*, " + kOptionsTail + L", " + kHelpSubmenu},
               {definition().help, L"Manual..., About Ryn..."}};
  for (const auto& c : cases) {
    ASSERT_TRUE(c.button.enabled);
    const OpenMenu menu = whileMenuOpen([&] { click(c.button); });
    ASSERT_TRUE(menu.seen);
    EXPECT_EQ(c.items, menu.items);
    EXPECT_EQ(origin.x + c.button.x1, menu.topLeft.x);
    EXPECT_EQ(origin.y + c.button.y2, menu.topLeft.y);
  }
}

// A button's tooltip would stay over the menu the button opens: one that is up goes before the
// menu shows, and one that was still waiting for its delay when the button was clicked never
// shows while the menu is up, whichever way the menu is opened.
TEST_F(MenusTest, NoTooltipShowsOverAMenuOpenedFromTheWindow) {
  start();
  HWND tooltips = static_cast<HWND>(handle_->tooltipWindow);
  const struct {
    const char* what;
    const SkinRect& button;
    bool rightClick;
    bool tooltipUpFirst;
  } cases[] = {{"Menu button, tooltip up", definition().menu, false, true},
               {"Help button, tooltip up", definition().help, false, true},
               {"right click on Presets, tooltip up", definition().presets, true, true},
               {"Menu button clicked before its tooltip shows", definition().menu, false, false},
               {"Help button clicked before its tooltip shows", definition().help, false, false},
               {"right click on Presets before its tooltip shows", definition().presets, true, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    hoverOver(c.button);
    if (c.tooltipUpFirst) {
      ASSERT_TRUE(pumpUntil(4000, [&] { return IsWindowVisible(tooltips) != FALSE; })) << "no tooltip appeared";
    } else {
      ASSERT_FALSE(IsWindowVisible(tooltips)) << "the click must come before the tooltip shows";
    }
    // The menu stays open for two seconds, longer than a tooltip waits to show.
    int ticks = 0, ticksWithTooltip = 0;
    const OpenMenu menu = whileMenuOpen(
        [&] {
          // A real click: the button goes down over the tool, as the user's does.
          windowtest::sendMouseButton(c.rightClick ? MOUSEEVENTF_RIGHTDOWN : MOUSEEVENTF_LEFTDOWN);
          windowtest::sendMouseButton(c.rightClick ? MOUSEEVENTF_RIGHTUP : MOUSEEVENTF_LEFTUP);
          pump(300);
        },
        [&] {
          if (IsWindowVisible(tooltips)) ++ticksWithTooltip;
          return ++ticks >= 20 && closeMenu();
        });
    ASSERT_TRUE(menu.seen);
    EXPECT_EQ(0, ticksWithTooltip) << "of " << ticks << " looks at the open menu";
    leaveWindow();
  }
  // Once the menus are gone the tooltips show again.
  hoverOver(definition().menu);
  EXPECT_TRUE(pumpUntil(4000, [&] { return IsWindowVisible(tooltips) != FALSE; })) << "the tooltips stayed off";
}

// The same for a dialog opened from a button, straight away (Skins) or from its menu (Help >
// About): the tooltip the click left waiting never shows over the dialog, and the tooltips show
// again once the dialog is closed.
TEST_F(MenusTest, NoTooltipShowsOverADialogOpenedFromTheWindow) {
  start();
  HWND tooltips = static_cast<HWND>(handle_->tooltipWindow);
  const struct {
    const char* what;
    const SkinRect& button;
    int menuDowns;  // presses of Down in the menu the button opens before Return; 0: no menu
    const wchar_t* caption;
  } cases[] = {{"Skins button", definition().skins, 0, L"Select Skin"},
               {"Help button, About", definition().help, 2, L"Help About"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    hoverOver(c.button);
    ASSERT_FALSE(IsWindowVisible(tooltips)) << "the click must come before the tooltip shows";
    const auto clickButton = [] {
      windowtest::sendMouseButton(MOUSEEVENTF_LEFTDOWN);
      windowtest::sendMouseButton(MOUSEEVENTF_LEFTUP);
      pump(300);
    };
    if (c.menuDowns > 0) {
      const OpenMenu menu = whileMenuOpen(clickButton, [&] {
        for (int i = 0; i < c.menuDowns; ++i) pressKey(VK_DOWN);
        pressKey(VK_RETURN);
        return true;
      });
      ASSERT_TRUE(menu.seen);
    } else {
      clickButton();
    }
    HWND dialog = nullptr;
    ASSERT_TRUE(pumpUntil(4000, [&] { return (dialog = FindWindowW(L"#32770", c.caption)) != nullptr; }));
    // The hand on the mouse is never quite still: the pointer moves to the button's lowest row,
    // below the dialog.
    const POINT lowest = screenPoint(windowtest::centreOf(c.button).x, c.button.y2);
    SetCursorPos(lowest.x, lowest.y);
    int looks = 0, looksWithTooltip = 0;
    for (; looks < 20; ++looks) {
      pump(100);
      if (IsWindowVisible(tooltips)) ++looksWithTooltip;
    }
    EXPECT_EQ(0, looksWithTooltip) << "of " << looks << " looks at the open dialog";
    DestroyWindow(dialog);
    leaveWindow();
    hoverOver(c.button);
    EXPECT_TRUE(pumpUntil(4000, [&] { return IsWindowVisible(tooltips) != FALSE; })) << "the tooltips stayed off";
    leaveWindow();
  }
}

TEST_F(MenusTest, ChoosingAllowSnappingWithTheKeyboardTurnsSnappingOff) {
  start();
  handle_->chrome.attachSide = 1;
  // Down selects "Options", Right opens it on "Allow Snapping", Return chooses it.
  const OpenMenu menu = whileMenuOpen([&] { click(definition().menu); },
                                      [] {
                                        pressKey(VK_DOWN);
                                        pressKey(VK_RIGHT);
                                        pressKey(VK_RETURN);
                                        return true;
                                      });
  ASSERT_TRUE(menu.seen);
  EXPECT_EQ(2, handle_->session.allowSnapping);
  EXPECT_EQ(0, handle_->chrome.attachSide);
  std::wstring saved;
  nativeRegistryGet(kRootCurrentUser, L"SOFTWARE\\Ryn\\10\\18\\LASTUSED_RYNG\\allowSnapping", &saved);
  EXPECT_EQ(L"2", saved);
  ASSERT_EQ(0, ryng_MenuCommand(handle_, IDM_ALLOW_SNAPPING));
  EXPECT_EQ(1, handle_->session.allowSnapping) << "chosen again, snapping is back on";
}

TEST_F(MenusTest, ListeningEnvironmentAndModeCommandsSetTheEngine) {
  start();
  const struct {
    int command;
    int headphones;
    int mode;
  } cases[] = {{IDM_HEADPHONES, 1, kModeMusic2}, {IDM_SPEECH, 1, kModeSpeech}, {IDM_MUSIC1, 1, kModeMusic1},
               {IDM_SPEAKERS, 0, kModeMusic1}, {IDM_MUSIC2, 0, kModeMusic2}};
  for (const auto& c : cases) {
    ASSERT_EQ(0, ryng_MenuCommand(handle_, c.command)) << c.command;
    int headphones = -1, mode = -1;
    rynpGetButtonValue(handle_->processing.rynp, kButtonHeadphones, &headphones);
    rynpGetButtonValue(handle_->processing.rynp, kButtonMode, &mode);
    EXPECT_EQ(c.headphones, headphones) << c.command;
    EXPECT_EQ(c.mode, mode) << c.command;
    EXPECT_EQ(c.headphones, handle_->skin.headphones) << c.command;
    EXPECT_EQ(c.mode, handle_->skin.mode) << c.command;
  }
}

TEST_F(MenusTest, AboutDialogShowsTheVersionLineAndOneInstance) {
  start();
  ASSERT_EQ(0, ryng_MenuCommand(handle_, IDM_HELP_ABOUT));
  HWND about = FindWindowW(L"#32770", L"Help About");
  ASSERT_NE(nullptr, about);
  ASSERT_EQ(0, ryng_MenuCommand(handle_, IDM_MAIN_ABOUT));
  EXPECT_EQ(about, FindWindowW(L"#32770", L"Help About"));
  EXPECT_EQ(nullptr, FindWindowExW(nullptr, about, L"#32770", L"Help About")) << "one instance";

  wchar_t text[2048];
  GetDlgItemTextW(about, IDC_ABOUT_TEXT, text, 2048);
  wchar_t notice[2048];
  LoadStringW(GetModuleHandleW(nullptr), IDS_PRODUCT_NOTICE, notice, 2048);
  EXPECT_EQ(std::wstring(L"Ryn for foobar2000 - Version 10.008 (32 bit)\n\n") + notice, text);
  EXPECT_FALSE(IsWindowVisible(GetDlgItem(about, IDC_ABOUT_EXTRA)));
  EXPECT_NE(0u, handle_->dialogs.openDialogMasks[0] & (1u << kDialogBitAbout));

  SendMessageW(about, WM_COMMAND, IDCANCEL, 0);
  EXPECT_FALSE(IsWindow(about));
  EXPECT_EQ(0u, handle_->dialogs.openDialogMasks[0] & (1u << kDialogBitAbout));
  ASSERT_EQ(0, ryng_OpenAboutDialog(handle_));
  about = FindWindowW(L"#32770", L"Help About");
  quit();
  EXPECT_FALSE(IsWindow(about)) << "quit closes it";
}

TEST_F(MenusTest, TheManualOpensThroughHtmlHelp) {
  start();
  wchar_t manual[kPathUnits];
  ASSERT_EQ(0, ryng_GetPath(handle_->product, handle_->skin.selection, kPathManual, manual));
  if (GetFileAttributesW(manual) == INVALID_FILE_ATTRIBUTES) GTEST_SKIP() << "the manual is not installed";
  SendMessageW(window_, RegisterWindowMessageW(L"ryng_user_msg_help"), 0, 0);
  EXPECT_NE(nullptr, handle_->links.htmlHelpModule) << "hhctrl.ocx";
  HWND help = nullptr;
  EXPECT_TRUE(pumpUntil(3000, [&] { return (help = FindWindowW(L"HH Parent", nullptr)) != nullptr; }));
  if (help) DestroyWindow(help);
}

// Sets a key's default value under HKEY_CLASSES_ROOT and puts the old one back at the end.
class ClassesValue {
 public:
  ClassesValue(const wchar_t* key, const std::wstring& value) : key_(key) {
    wchar_t old[1024];
    LONG bytes = sizeof old;
    existed_ = RegQueryValueW(HKEY_CLASSES_ROOT, key, old, &bytes) == ERROR_SUCCESS;
    if (existed_) old_ = old;
    set(value);
  }
  ~ClassesValue() {
    if (existed_)
      set(old_);
    else
      RegDeleteTreeW(HKEY_CLASSES_ROOT, key_.c_str());
  }
  void set(const std::wstring& value) {
    RegSetValueW(HKEY_CLASSES_ROOT, key_.c_str(), REG_SZ, value.c_str(),
                 static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
  }

 private:
  std::wstring key_;
  bool existed_ = false;
  std::wstring old_;
};

class BrowserTest : public MenusTest {
 protected:
  void SetUp() override {
    MenusTest::SetUp();
    browser_ = L"" RYN_RECORDING_BROWSER;
    for (wchar_t& c : browser_)
      if (c == L'/') c = L'\\';
    record_ = browser_ + L".txt";
    DeleteFileW(record_.c_str());
  }
  void TearDown() override {
    DeleteFileW(record_.c_str());
    MenusTest::TearDown();
  }

  // The command line the browser was started with; empty when it did not start in time.
  std::wstring recordedCommandLine() {
    if (!pumpUntil(5000, [&] { return GetFileAttributesW(record_.c_str()) != INVALID_FILE_ATTRIBUTES; })) return L"";
    std::stringstream text;
    {
      std::ifstream in(std::filesystem::path(record_), std::ios::binary);
      text << in.rdbuf();
    }
    EXPECT_TRUE(DeleteFileW(record_.c_str()));  // so that the next start is not mistaken for this one
    const std::string utf8 = text.str();
    std::wstring wide(utf8.size(), L'\0');
    wide.resize(static_cast<size_t>(MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()),
                                                         wide.data(), static_cast<int>(wide.size()))));
    return wide;
  }

  std::wstring browser_, record_;
};

TEST_F(BrowserTest, TheBrowserCommandReceivesTheUrl) {
  start();
  const std::wstring url = L"https://www.ryn-audio.example/page?a=1&b=2";
  const std::wstring quoted = L"\"" + browser_ + L"\"";
  const struct {
    std::wstring command;
    std::wstring commandLine;
  } cases[] = {
      {quoted + L" \"%1\"", quoted + L" " + url},
      {quoted + L" -new \"%*\"", quoted + L" -new " + url},
      {quoted, quoted + L" " + url},
      {browser_ + L" --tab \"%1\" --end", browser_ + L" --tab " + url + L" --end"},
  };
  ClassesValue html(L".html", L"RynTestBrowser.html");
  for (const auto& c : cases) {
    ClassesValue command(L"RynTestBrowser.html\\shell\\open\\command", c.command);
    ASSERT_EQ(0, ryng_BringUpWebsite(*handle_, handle_->chrome, url.c_str()));
    EXPECT_EQ(c.commandLine, recordedCommandLine()) << c.command;
  }

  // Without an open command for the class of ".html", the one of "http" is used.
  html.set(L"RynTestNoSuchClass");
  ClassesValue http(L"http\\shell\\open\\command", quoted + L" \"%1\"");
  ASSERT_EQ(0, ryng_BringUpWebsite(*handle_, handle_->chrome, url.c_str()));
  EXPECT_EQ(quoted + L" " + url, recordedCommandLine());

  // Other programs ask for the maker's page with a registered message; so does the About dialog.
  SendMessageW(window_, RegisterWindowMessageW(L"ryng_user_msg_logo"), 0, 0);
  const std::wstring logo = handle_->links.websiteLocations[1].data();
  ASSERT_NE(std::wstring::npos, logo.find(L"directive=logo"));
  EXPECT_EQ(quoted + L" " + logo, recordedCommandLine());
  ryng_OpenAboutDialog(handle_);
  HWND about = FindWindowW(L"#32770", L"Help About");
  ASSERT_NE(nullptr, about);
  SendMessageW(about, WM_COMMAND, IDC_ABOUT_WEBSITE, 0);
  EXPECT_EQ(quoted + L" " + logo, recordedCommandLine());
  EXPECT_FALSE(IsWindow(about)) << "Website... closes the dialog";
}

}  // namespace

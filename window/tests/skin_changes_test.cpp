// The control window after changes of skin, as a user makes them under Wine: a skin chosen in the
// Select Skin dialog gives the faders, tooltips and hover its own geometry, mini mode likewise, a
// restart sizes the window to the skin it loads, a change of listening environment or mode
// repaints every picture that shows it, a broken skin is told with its reason (and traced), and
// the component's dialogs open centred on the window and on a visible monitor.
//
// Needs the installation in the Wine prefix (tools/install/install.sh) and a display.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "common/platform.h"
#include "resources/resource.h"
#include "window/tests/control_window_fixture.h"

namespace {

namespace fs = std::filesystem;
using windowtest::centreOf;
using windowtest::ControlWindowTest;
using windowtest::pump;
using windowtest::stateValue;
using windowtest::toolTextAt;

constexpr wchar_t kFullSkin[] = L"default_foobar2000";
constexpr wchar_t kMiniSkin[] = L"default_foobar2000_mini";
// The level each fader stores, in SkinEffect order.
constexpr const wchar_t* kLevelNames[kSkinFaderCount] = {L"valFidelity", L"valAmbience", L"valSurround",
                                                         L"valDynamicBoost", L"valBassBoost"};

std::vector<std::string> fileLines(const fs::path& path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// A rectangle as {left, top, right, bottom}, for comparisons.
std::vector<LONG> edges(const RECT& r) { return {r.left, r.top, r.right, r.bottom}; }

class SkinChangesTest : public ControlWindowTest {
 protected:
  void TearDown() override {
    if (HWND message = FindWindowW(L"#32770", L"Message")) DestroyWindow(message);
    ControlWindowTest::TearDown();
    if (!tmpFolder_.empty()) {
      DeleteFileW((tmpFolder_ / "trace_on.txt").c_str());
      DeleteFileW((tmpFolder_ / "trace_ui.txt").c_str());
    }
  }

  // Switches tracing on for the next start (the switch file is read at start-up).
  void traceNextStart() {
    wchar_t local[MAX_PATH];
    ASSERT_EQ(0, platformGetSpecialFolder(kFolderLocalAppData, true, local, MAX_PATH));
    tmpFolder_ = fs::path(local) / "Ryn" / "18" / "Tmp";
    fs::create_directories(tmpFolder_);
    std::ofstream(tmpFolder_ / "trace_on.txt") << "";
  }

  RECT windowRect() {
    RECT rect;
    GetWindowRect(window_, &rect);
    return rect;
  }

  fs::path tmpFolder_;
};

}  // namespace

// A copy of the default skin whose five fader tracks are shorter: after choosing it the knobs
// reach exactly the new track ends, and the values 0 and 127.
TEST_F(SkinChangesTest, FadersTakeTheNewSkinsTracksAfterAChangeInTheDialog) {
  start();
  const fs::path folder = copySkin(kFullSkin, L"short_tracks");
  {
    std::ifstream in(folder / "skin_definition.txt");
    std::ostringstream changed;
    std::string line;
    while (std::getline(in, line)) {
      if (line.find("fader x min") != std::string::npos) line = "230  fader x min";
      if (line.find("fader x max") != std::string::npos) line = "370  fader x max";
      changed << line << "\n";
    }
    in.close();
    std::ofstream(folder / "skin_definition.txt") << changed.str();
  }
  const int oldRight = handle_->faderMappings[kSkinFidelity].right;
  chooseSkinInDialog(L"short_tracks");
  ASSERT_EQ(L"short_tracks", skinCurrentName(skin().selection));
  const int halfKnob = skin().bitmaps[kBmpSlider].width / 2;
  ASSERT_NE(oldRight, 370 - halfKnob) << "the check below must be able to fail";

  for (int fader = 0; fader < kSkinFaderCount; ++fader) {
    SCOPED_TRACE(fader);
    const SkinFader& track = definition().faders[fader];
    ASSERT_EQ(230, track.xMin);
    drag(knobOf(fader), {track.xMax + 40, track.y});
    EXPECT_EQ(370 - halfKnob, skin().faders[fader].knobX);
    EXPECT_EQ(L"127", stateValue(kLevelNames[fader]));
    drag(knobOf(fader), {track.xMin - 40, track.y});
    EXPECT_EQ(230 + halfKnob, skin().faders[fader].knobX);
    EXPECT_EQ(L"0", stateValue(kLevelNames[fader]));
  }
}

// After a skin change in the dialog and after each press of the mini-mode button, the tooltips
// and the hover are those of the skin shown.
TEST_F(SkinChangesTest, TooltipsAndHoverFollowTheSkinShown) {
  start();
  const auto chooseMini = [this] { chooseSkinInDialog(kMiniSkin); };
  const auto chooseFull = [this] { chooseSkinInDialog(kFullSkin); };
  const auto pressMiniMode = [this] { click(definition().miniMode); };
  const struct {
    const char* what;
    std::function<void()> change;
    const wchar_t* skin;
  } steps[] = {
      {"mini skin chosen in the dialog", chooseMini, kMiniSkin},
      {"full skin chosen in the dialog", chooseFull, kFullSkin},
      {"mini-mode button", pressMiniMode, kMiniSkin},
      {"mini-mode button again", pressMiniMode, kFullSkin},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    step.change();
    ASSERT_EQ(step.skin, skinCurrentName(skin().selection));
    HWND tooltips = static_cast<HWND>(handle_->tooltipWindow);
    const struct {
      const SkinRect& rect;
      const wchar_t* tip;
      int element;
    } buttons[] = {{definition().menu, L"Menu", kElementMenu},
                   {definition().power, L"On/Off", kElementPower},
                   {definition().effectButtons[kSkinAmbience], L"Ambience On/Off", kElementEffectButtonFirst + 1}};
    for (const auto& button : buttons) {
      ASSERT_TRUE(button.rect.enabled);
      EXPECT_EQ(button.tip, toolTextAt(tooltips, window_, centreOf(button.rect)));
      const POINT at = centreOf(button.rect);
      SendMessageW(window_, WM_MOUSEMOVE, 0, MAKELPARAM(at.x, at.y));
      EXPECT_EQ(button.element, skin().hoveredElement);
    }
  }
}

TEST_F(SkinChangesTest, ARestartSizesTheWindowToTheSkinItLoads) {
  start();
  const fs::path studio = copySkin(kMiniSkin, L"studio");
  chooseSkinInDialog(L"studio");
  int width = 0, height = 0;
  ASSERT_EQ(0, ryng_GetMainBitmapSize(handle_, &width, &height));
  ASSERT_EQ(484, width);
  MoveWindow(window_, 260, 180, width, height, TRUE);
  quit();

  start();
  ASSERT_EQ(L"studio", skinCurrentName(skin().selection));
  EXPECT_EQ((std::vector<LONG>{260, 180, 260 + 484, 180 + 122}), edges(windowRect()));
  quit();

  // The chosen skin is gone: the default skin is loaded, and the window is as large as it is,
  // where the user left the window.
  fs::remove_all(studio);
  start();
  ASSERT_EQ(kFullSkin, skinCurrentName(skin().selection));
  EXPECT_EQ((std::vector<LONG>{260, 180, 260 + 640, 180 + 318}), edges(windowRect()));
}

// The headphone picture of the default skin covers both listening-environment buttons, the
// mode pictures all three mode buttons: a change repaints all of them.
TEST_F(SkinChangesTest, AChangedValueRepaintsEveryPictureThatShowsIt) {
  start();
  const SkinDefinition& d = definition();
  const SkinBitmap& headphoneOn = skin().bitmaps[kBmpHeadphoneOn];
  ASSERT_TRUE(d.headphoneOn.enabled && headphoneOn.handle);
  UpdateWindow(window_);
  ASSERT_FALSE(needsRepaintAt(centreOf(d.speakers))) << "the checks below must be able to fail";

  click(d.headphones);
  EXPECT_TRUE(needsRepaintAt(centreOf(d.speakers)));
  EXPECT_TRUE(needsRepaintAt({d.headphoneOn.x + headphoneOn.width - 1, d.headphoneOn.y + headphoneOn.height - 1}));
  UpdateWindow(window_);
  EXPECT_TRUE(showsPicture(headphoneOn, d.headphoneOn.x, d.headphoneOn.y));

  click(d.speakers);
  EXPECT_TRUE(needsRepaintAt(centreOf(d.headphones)));
  UpdateWindow(window_);
  EXPECT_FALSE(showsPicture(headphoneOn, d.headphoneOn.x, d.headphoneOn.y));

  const struct {
    const SkinRect& button;
    int picture;
    const SkinPoint& at;
  } modes[] = {{d.speech, kBmpSpeechOn, d.speechOn}, {d.music1, kBmpMusic1On, d.music1On}, {d.music2, kBmpMusic2On, d.music2On}};
  for (const auto& mode : modes) {
    click(mode.button);
    for (const SkinRect* other : {&d.music1, &d.music2, &d.speech})
      EXPECT_TRUE(needsRepaintAt(centreOf(*other))) << "mode picture " << mode.picture;
    UpdateWindow(window_);
    EXPECT_TRUE(showsPicture(skin().bitmaps[mode.picture], mode.at.x, mode.at.y));
  }
}

// Each way a skin made by someone else can be broken, chosen in the dialog while the mini skin is
// shown: the default skin is shown, the message dialog says which skin failed and why, centred on
// the window refitted to the default skin, and the trace file has the message and the definition
// reader's lines.
TEST_F(SkinChangesTest, ABrokenSkinIsToldWithItsReasonAndTraced) {
  const struct {
    const char* what;
    void (*breakSkin)(const fs::path& folder);
    std::wstring why;
    const char* traceLine;  // a line of the definition reader
  } cases[] = {
      {"no definition file", [](const fs::path& f) { fs::remove(f / "skin_definition.txt"); },
       L"it has no skin_definition.txt", "ryng_ReadSkinDefinition: Skin Definition File does not exist"},
      {"definition ends early", [](const fs::path& f) { std::ofstream(f / "skin_definition.txt") << "t\nc\nVersion 12\n4\n9\n"; },
       L"its skin_definition.txt ends early, at line 5", "ryng_ReadSkinDefinition: Skin Version Number = 12"},
      {"background missing", [](const fs::path& f) { fs::remove(f / "master.bmp"); },
       L"its picture master.bmp is missing", nullptr},
      {"background undecodable", [](const fs::path& f) { std::ofstream(f / "master.bmp") << "BM not a bitmap"; },
       L"its picture master.bmp is not a bitmap that can be read", "ryng_ReadSkinDefinition: Border Width = 4"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    traceNextStart();
    start();
    c.breakSkin(copySkin(kFullSkin, L"broken"));
    chooseSkinInDialog(kMiniSkin);
    const RECT miniWindow = windowRect();
    chooseSkinInDialog(L"broken");
    EXPECT_EQ(kFullSkin, skinCurrentName(skin().selection));
    const RECT fullWindow = windowRect();
    ASSERT_NE(edges(miniWindow), edges(fullWindow)) << "the check below must be able to fail";
    const std::wstring message = L"The skin \"broken\" could not be loaded: " + c.why + L". The default skin is shown instead.";
    HWND dialog = FindWindowW(L"#32770", L"Message");
    ASSERT_NE(nullptr, dialog) << "the user is told";
    wchar_t shown[512] = L"";
    GetDlgItemTextW(dialog, IDC_MESSAGE_TEXT, shown, 512);
    EXPECT_EQ(message + L"\n", shown);
    RECT box;
    GetWindowRect(dialog, &box);
    EXPECT_NEAR((fullWindow.left + fullWindow.right) / 2, (box.left + box.right) / 2, 1);
    EXPECT_NEAR((fullWindow.top + fullWindow.bottom) / 2, (box.top + box.bottom) / 2, 1);
    const std::vector<std::string> trace = fileLines(tmpFolder_ / "trace_ui.txt");
    EXPECT_NE(trace.end(), std::find(trace.begin(), trace.end(), std::string(message.begin(), message.end())));
    if (c.traceLine) EXPECT_NE(trace.end(), std::find(trace.begin(), trace.end(), c.traceLine)) << c.traceLine;
    DestroyWindow(dialog);
    TearDown();
    SetUp();
  }
}

// The dialogs open centred on the window; on a window partly off the screen they stay on the
// screen; with the window hidden they are centred on the screen's work area.
TEST_F(SkinChangesTest, DialogsOpenCentredOnTheWindowAndOnTheScreen) {
  start();
  RECT work;
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  const struct {
    const char* what;
    const wchar_t* caption;
    int (*open)(RyngHandle*);
  } dialogs[] = {
      {"About", L"Help About", ryng_OpenAboutDialog},
      {"Select Skin", L"Select Skin", [](RyngHandle* h) { return ryng_OpenSkinsDialog(h); }},
      {"Close", L"Close", ryng_ShowCloseDialog},
      {"Message", L"Message", [](RyngHandle* h) { return ryng_ShowMessageDialog(h, L"a message", 0, nullptr); }},
  };
  const struct {
    const char* where;
    int x, y;
    bool shown;
  } places[] = {{"on the screen", 300, 200, true}, {"partly left of the screen", -500, 40, true},
                {"hidden", 300, 200, false}};
  for (const auto& place : places) {
    MoveWindow(window_, place.x, place.y, 640, 318, TRUE);
    ShowWindow(window_, place.shown ? SW_SHOWNORMAL : SW_HIDE);
    const RECT anchor = place.shown ? windowRect() : work;
    for (const auto& d : dialogs) {
      SCOPED_TRACE(std::string(d.what) + ", window " + place.where);
      ASSERT_EQ(0, d.open(handle_));
      HWND dialog = FindWindowW(L"#32770", d.caption);
      ASSERT_NE(nullptr, dialog);
      RECT box;
      GetWindowRect(dialog, &box);
      EXPECT_GE(box.left, work.left);
      EXPECT_GE(box.top, work.top);
      EXPECT_LE(box.right, work.right);
      EXPECT_LE(box.bottom, work.bottom);
      if (place.x >= 0) {
        EXPECT_NEAR((anchor.left + anchor.right) / 2, (box.left + box.right) / 2, 1);
        EXPECT_NEAR((anchor.top + anchor.bottom) / 2, (box.top + box.bottom) / 2, 1);
      } else {
        EXPECT_EQ(work.left, box.left) << "pushed onto the screen";
      }
      DestroyWindow(dialog);
    }
  }
}

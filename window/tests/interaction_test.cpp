// The control window's pointer interaction under Wine, driven with real mouse input and real
// window messages: fader drags with clamping, effect and power buttons, the listening
// environment and mode buttons per skin version, the hit test with WM_NCHITTEST, hover
// tracking, tooltips and the pull of changes made by other writers.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/processing_state.h"
#include "engine/rynp_handle.h"
#include "window/tests/control_window_fixture.h"

namespace {

using windowtest::ControlWindowTest;
using windowtest::pump;
using windowtest::pumpUntil;
using windowtest::stateValue;
using windowtest::writeStateValue;

// Both range helpers read the mappings from the running window each time they are called, so they
// need start() first and give window positions, not values of 0..127.
class InteractionTest : public ControlWindowTest {
 protected:
  // The Fidelity knob's range.
  int knobLeft() { return handle_->faderMappings[kSkinFidelity].left; }
  int knobRight() { return handle_->faderMappings[kSkinFidelity].right; }

  // Compares the window with one whole picture at the place where the skin puts Fidelity's number.
  // The picture index runs past 9: a full fader shows picture 10, a single bitmap and not a 1
  // beside a 0.
  bool showsDigit(int digit) {
    const SkinPoint& at = definition().numbers[kSkinFidelity];
    return showsPicture(skin().bitmaps[skinDigitBitmap(digit)], at.x, at.y);
  }
};

// Each drag is checked in three places that must agree: the stored level, the knob's position and
// the fader's value. At the right end these are 127, knobRight() and 1.0; at the left end 0,
// knobLeft() and 0.0.
TEST_F(InteractionTest, DraggingFidelityBeyondTheTrackEndsPinsTheKnobAndStoresTheLimits) {
  start();
  const SkinFader& track = definition().faders[kSkinFidelity];
  int width = 0, height = 0;
  ryng_GetMainBitmapSize(handle_, &width, &height);
  ASSERT_LT(track.xMax + 4, width) << "the drag must end inside the window";
  // Since the knob's range is narrower than the track, a pointer taken past the track's end has
  // also overshot the range, so the knob can end at its limit only by being clamped.
  ASSERT_LT(knobRight() - knobLeft(), track.xMax - track.xMin) << "the knob range is inside the track";
  ASSERT_FALSE(showsDigit(10)) << "the check below must be able to fail";

  drag(knobOf(kSkinFidelity), {track.xMax + 4, track.y + 9});  // the mouse's y does not matter
  EXPECT_EQ(L"127", stateValue(L"valFidelity"));
  EXPECT_EQ(knobRight(), skin().faders[kSkinFidelity].knobX);
  EXPECT_EQ(1.0f, skin().faders[kSkinFidelity].value);
  EXPECT_EQ(kElementNone, skin().draggedFader) << "button up ends the drag";
  // Paints whatever the drag invalidated at once, so that the number is looked for in an
  // up-to-date window.
  UpdateWindow(window_);
  EXPECT_TRUE(showsDigit(10));

  // The target stays inside the window even when the track begins less than 4 pixels from the left
  // edge: an xMin of 3 gives 0, not -1.
  drag(knobOf(kSkinFidelity), {std::max(0, track.xMin - 4), track.y});
  EXPECT_EQ(L"0", stateValue(L"valFidelity"));
  EXPECT_EQ(knobLeft(), skin().faders[kSkinFidelity].knobX);
  EXPECT_EQ(0.0f, skin().faders[kSkinFidelity].value);
  EXPECT_TRUE(showsDigit(0));

  // Halfway along the range: the table's linear value, stored as a level of 0..127. The next
  // settings tick may move the knob to that level's own position, at most a pixel away.
  const int middle = (knobLeft() + knobRight()) / 2;
  drag(knobOf(kSkinFidelity), {middle, track.y});
  const int level = std::stoi(stateValue(L"valFidelity"));
  // With a range of 100 to 201, for example, the middle is 150 after integer division, the
  // expected value 50 / 101 = 0.495 and the level 62.9. The tolerance of 1 then accepts 62 or 63,
  // so the test does not depend on how the level is rounded.
  const float expected = static_cast<float>(middle - knobLeft()) / static_cast<float>(knobRight() - knobLeft());
  EXPECT_NEAR(expected * 127.0f, static_cast<float>(level), 1.0f);
  EXPECT_NEAR(middle, skin().faders[kSkinFidelity].knobX, 1);
}

TEST_F(InteractionTest, AKnobWhoseEffectIsOffDoesNotDragUntilTheEffectIsOn) {
  // Both values are written before start(), so the window comes up with the effect already off and
  // the knob at level 30.
  writeStateValue(L"byFidelity", L"1");  // stored as the bypass: 1 is off
  writeStateValue(L"valFidelity", L"30");
  start();
  ASSERT_EQ(1, skin().faders[kSkinFidelity].sectionOff);
  // This one position serves both drags. That works because the refused drag must leave the knob
  // where it was, and switching the effect on is not expected to move it.
  const POINT knob = knobOf(kSkinFidelity);
  const SkinFader& track = definition().faders[kSkinFidelity];

  drag(knob, {track.xMax, track.y});
  EXPECT_EQ(L"30", stateValue(L"valFidelity"));
  EXPECT_EQ(knob.x, skin().faders[kSkinFidelity].knobX);

  click(definition().effectButtons[kSkinFidelity]);
  EXPECT_EQ(0, skin().faders[kSkinFidelity].sectionOff);
  EXPECT_EQ(L"0", stateValue(L"byFidelity"));
  // Repeats the refused drag exactly. Its success now shows that the first one was stopped by the
  // effect being off and not by missing the knob.
  drag(knob, {track.xMax, track.y});
  EXPECT_EQ(L"127", stateValue(L"valFidelity"));
}

TEST_F(InteractionTest, WithPowerOffOnlyThePowerButtonActs) {
  start();
  click(definition().power);
  ASSERT_EQ(1, skin().powerOff);
  ASSERT_EQ(L"1", stateValue(L"byAll"));
  // Read after the power went off, so the comparisons below cover just the drag and the click made
  // while it is off.
  const std::wstring ambienceLevel = stateValue(L"valAmbience");
  const std::wstring ambienceSwitch = stateValue(L"byAmbience");
  const POINT knob = knobOf(kSkinAmbience);

  drag(knob, {definition().faders[kSkinAmbience].xMax, knob.y});
  EXPECT_EQ(ambienceLevel, stateValue(L"valAmbience"));
  EXPECT_EQ(knob.x, skin().faders[kSkinAmbience].knobX);
  click(definition().effectButtons[kSkinAmbience]);
  EXPECT_EQ(0, skin().faders[kSkinAmbience].sectionOff);
  EXPECT_EQ(ambienceSwitch, stateValue(L"byAmbience"));

  click(definition().power);
  EXPECT_EQ(0, skin().powerOff);
  EXPECT_EQ(L"0", stateValue(L"byAll"));
  // The same click that did nothing with the power off now switches Ambience off, which proves
  // that it was aimed at the right place.
  click(definition().effectButtons[kSkinAmbience]);
  EXPECT_EQ(1, skin().faders[kSkinAmbience].sectionOff);
  EXPECT_EQ(L"1", stateValue(L"byAmbience"));
}

TEST_F(InteractionTest, ListeningEnvironmentButtonsFollowTheSkinVersion) {
  start();
  // Asks the engine for the state and compares the window's copy with it on each call. The result
  // starts at -1, so a query that fills in nothing cannot pass for off or on.
  auto headphones = [this] {
    int on = -1;
    rynpGetButtonValue(handle_->processing.rynp, kButtonHeadphones, &on);
    EXPECT_EQ(on, skin().headphones) << "window and engine agree";
    return on;
  };
  ASSERT_EQ(12, skin().version);
  ASSERT_EQ(0, headphones());
  click(definition().headphones);
  EXPECT_EQ(1, headphones());
  click(definition().headphones);
  EXPECT_EQ(1, headphones()) << "version 10 and above: Headphones only switches on";
  click(definition().speakers);
  EXPECT_EQ(0, headphones());

  useFixtureSkin("v9");
  ASSERT_EQ(9, skin().version);
  // Checks first that the point lies on the Headphones button of this skin; otherwise a wrong
  // coordinate would look like a broken toggle. The Speakers click above left headphones off, so
  // the first click here must switch them on.
  ASSERT_EQ(kElementHeadphones, ryng_HitTest(*handle_, 93, 94));
  click(POINT{93, 94});
  EXPECT_EQ(1, headphones());
  click(POINT{93, 94});
  EXPECT_EQ(0, headphones()) << "version 9: the one button toggles";
}

TEST_F(InteractionTest, ModeButtonsSetTheProcessingMode) {
  start();
  const struct {
    const SkinRect& button;
    int mode;
  } cases[] = {{definition().speech, kModeSpeech}, {definition().music2, kModeMusic2}, {definition().music1, kModeMusic1}};
  // The engine starts in Music 2, so Speech is clicked first. Every click then has a change to
  // make, and Music 2 cannot pass merely by being the default.
  for (const auto& c : cases) {
    click(c.button);
    EXPECT_EQ(c.mode, skin().mode);
    EXPECT_EQ(std::to_wstring(c.mode), stateValue(L"modeMusicMode"));
  }
}

TEST_F(InteractionTest, HitTestAndNonClientHitTest) {
  start();
  const SkinDefinition& d = definition();
  int width = 0, height = 0;
  ryng_GetMainBitmapSize(handle_, &width, &height);
  const POINT knob = knobOf(kSkinSurround);
  // The knob is hit around its centre: with a slider picture 20 pixels wide, a point 10 pixels to
  // the right still belongs to the fader.
  const int halfWidth = skin().bitmaps[kBmpSlider].width / 2;
  const struct {
    POINT at;
    int element;
  } cases[] = {
      {{-1, 10}, kElementNone},
      {{width + 1, 10}, kElementNone},
      {knob, kElementFaderSurround},
      {{knob.x + halfWidth, knob.y}, kElementFaderSurround},  // bounds inclusive
      {windowtest::centreOf(d.menu), kElementMenu},
      {windowtest::centreOf(d.power), kElementPower},
      {windowtest::centreOf(d.titleBar), kElementTitleBar},
      {windowtest::centreOf(d.close), kElementClose},
      {{0, height / 2}, kElementBorder},
  };
  // These are window coordinates. At x = -1 there is no element, while x = 0 at half height is
  // already the border, so the leftmost column belongs to the window.
  for (const auto& c : cases)
    EXPECT_EQ(c.element, ryng_HitTest(*handle_, c.at.x, c.at.y)) << c.at.x << ", " << c.at.y;

  // The title bar lets Windows move the window and ends the attachment to the host.
  handle_->chrome.attachSide = 1;
  // WM_NCHITTEST carries screen coordinates, unlike ryng_HitTest above, so the point has to be
  // converted first.
  const POINT bar = screenPoint(windowtest::centreOf(d.titleBar).x, windowtest::centreOf(d.titleBar).y);
  EXPECT_EQ(HTCAPTION, SendMessageW(window_, WM_NCHITTEST, 0, MAKELPARAM(bar.x, bar.y)));
  EXPECT_EQ(0, handle_->chrome.attachSide);
  // The title bar query has just cleared the attachment. It is set again to show that asking about
  // a client area button leaves it alone.
  handle_->chrome.attachSide = 1;
  const POINT menu = screenPoint(windowtest::centreOf(d.menu).x, windowtest::centreOf(d.menu).y);
  EXPECT_EQ(HTCLIENT, SendMessageW(window_, WM_NCHITTEST, 0, MAKELPARAM(menu.x, menu.y)));
  EXPECT_EQ(1, handle_->chrome.attachSide);
  quit();

  // Without the close permission the Close rectangle minimises.
  RyngStartParameters noClose = windowtest::foobarParameters(0);
  noClose.i_allow_close = 0;
  start(noClose);
  EXPECT_EQ(kElementMinimise, ryng_HitTest(*handle_, windowtest::centreOf(d.close).x, windowtest::centreOf(d.close).y));
}

TEST_F(InteractionTest, HoverFollowsTheMouseAndRepaintsTheHoverPicture) {
  start();
  const SkinDefinition& d = definition();
  ASSERT_TRUE(d.hoverMenu.enabled);
  // The hover picture must be absent at first, or finding it after the mouse move would prove
  // nothing.
  ASSERT_FALSE(showsPicture(skin().bitmaps[kBmpHoverMenu], d.hoverMenu.x, d.hoverMenu.y));
  // Empties the update region, so that the repaint found below can be put down to the mouse move.
  UpdateWindow(window_);
  const POINT menu = windowtest::centreOf(d.menu);
  SendMessageW(window_, WM_MOUSEMOVE, 0, MAKELPARAM(menu.x, menu.y));
  EXPECT_EQ(kElementMenu, skin().hoveredElement);
  // Windows sends WM_MOUSELEAVE only after it was asked to track the mouse, and one such message
  // uses the request up. The flag therefore goes to 1 here and back to 0 on leaving.
  EXPECT_EQ(1, handle_->chrome.mouseTracking);
  EXPECT_TRUE(needsRepaintAt({d.hoverMenu.x, d.hoverMenu.y}));
  EXPECT_TRUE(showsPicture(skin().bitmaps[kBmpHoverMenu], d.hoverMenu.x, d.hoverMenu.y));

  UpdateWindow(window_);
  SendMessageW(window_, WM_MOUSELEAVE, 0, 0);
  EXPECT_EQ(0, handle_->chrome.mouseTracking);
  // Requires only that Menu is no longer hovered; what takes its place is left open.
  EXPECT_NE(kElementMenu, skin().hoveredElement);
  EXPECT_TRUE(needsRepaintAt({d.hoverMenu.x, d.hoverMenu.y}));
  EXPECT_FALSE(showsPicture(skin().bitmaps[kBmpHoverMenu], d.hoverMenu.x, d.hoverMenu.y));
}

// The texts of all tools of the tooltip window, in the order they were added.
std::vector<std::wstring> toolTexts(HWND tooltips) {
  std::vector<std::wstring> texts;
  const int count = static_cast<int>(SendMessageW(tooltips, TTM_GETTOOLCOUNT, 0, 0));
  for (int i = 0; i < count; ++i) {
    wchar_t text[256] = L"";
    TOOLINFOW tool = {};
    // The size of the structure without its last, reserved member. Common controls older than
    // version 6 reject the full size.
    tool.cbSize = TTTOOLINFOW_V2_SIZE;
    tool.lpszText = text;
    SendMessageW(tooltips, TTM_ENUMTOOLSW, i, reinterpret_cast<LPARAM>(&tool));
    texts.emplace_back(text);
  }
  return texts;
}

TEST_F(InteractionTest, TooltipsNameEveryButtonAndShowWhenHovering) {
  for (int allowClose : {0, 1}) {
    RyngStartParameters parameters = windowtest::foobarParameters(0);
    parameters.i_allow_close = allowClose;
    start(parameters);
    // The comparison covers order and number as well as wording: 18 tools without the close
    // permission, 19 with it, where Close comes straight after Minimize.
    std::vector<std::wstring> expected = {L"Fidelity On/Off", L"Ambience On/Off", L"3D Surround On/Off",
                                          L"Dynamic Boost On/Off", L"RizezIrad On/Off", L"Presets", L"Menu",
                                          L"On/Off", L"Help", L"Skins", L"Website", L"Toggle Mini-Mode",
                                          L"Minimize"};
    if (allowClose) expected.push_back(L"Close");
    for (const wchar_t* text : {L"Listening Environment - Headphones", L"Listening Environment - Speakers",
                                L"Processing Mode - Music 1", L"Processing Mode - Music 2", L"Processing Mode - Speech"})
      expected.push_back(text);
    EXPECT_EQ(expected, toolTexts(static_cast<HWND>(handle_->tooltipWindow))) << "allow close " << allowClose;
    // Leaves the second window running, since the cursor check after the loop needs its Menu
    // button and tooltip window.
    if (allowClose) break;
    quit();
  }

  // The real cursor resting on the Menu button brings up its tip.
  HWND tooltips = static_cast<HWND>(handle_->tooltipWindow);
  const POINT menu = screenPoint(windowtest::centreOf(definition().menu).x, windowtest::centreOf(definition().menu).y);
  // Starts two pixels to the side, so that the next call really moves the mouse even if the cursor
  // already rested on the button.
  SetCursorPos(menu.x - 2, menu.y);
  pump(50);
  SetCursorPos(menu.x, menu.y);
  ASSERT_TRUE(pumpUntil(4000, [&] { return IsWindowVisible(tooltips) != FALSE; })) << "no tooltip appeared";
  wchar_t text[64] = L"";
  GetWindowTextW(tooltips, text, 64);
  EXPECT_EQ(std::wstring(L"Menu"), text);
  // Keeps the tip up for at most 30 seconds while a screenshot may be taken. The result is
  // ignored, so a missing screenshot does not fail the test.
  pumpUntil(30000, [] { return windowtest::screenshotTaken("tooltip"); });
}

TEST_F(InteractionTest, ChangesByOtherWritersReachTheWindowAndTheEngine) {
  start();
  ASSERT_EQ(0, handle_->processing.rynp->headphoneOn.load());
  const int oldKnobX = skin().faders[kSkinFidelity].knobX;
  UpdateWindow(window_);
  // The four values go straight to the stored state, past the window and the engine handle, and
  // before any messages are pumped.
  writeStateValue(L"valFidelity", L"127");
  writeStateValue(L"byHeadphone", L"0");  // stored as the bypass: 0 is headphones on
  writeStateValue(L"modeMusicMode", L"3");
  writeStateValue(L"byDynamicBoost", L"1");

  // The 100 ms timer picks them up within a few ticks.
  ASSERT_TRUE(pumpUntil(1000, [&] { return skin().faders[kSkinFidelity].value == 1.0f; }));
  EXPECT_EQ(handle_->faderMappings[kSkinFidelity].right, skin().faders[kSkinFidelity].knobX);
  EXPECT_EQ(1, skin().headphones);
  EXPECT_EQ(kModeSpeech, skin().mode);
  EXPECT_EQ(1, skin().faders[kSkinDynamicBoost].sectionOff);
  // The engines take the new state at the next block.
  std::vector<float> block(2 * 64, 0.0f);
  // A silent block of 64 frames, two samples each, is enough: it is the call that matters, not the
  // sound.
  ASSERT_EQ(0, rynpProcessBlock(handle_->processing.rynp, block.data(), 64));
  EXPECT_EQ(1, handle_->processing.rynp->headphoneOn.load()) << "the engine re-applied its settings";
  // Rules out a knob that stood at the right end from the start, which would have met the position
  // check above without moving.
  EXPECT_NE(oldKnobX, skin().faders[kSkinFidelity].knobX);
  EXPECT_TRUE(showsDigit(10));
  EXPECT_TRUE(showsPicture(skin().bitmaps[kBmpSpeechOn], definition().speechOn.x, definition().speechOn.y));
}

}  // namespace

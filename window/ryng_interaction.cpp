// Pointer interaction of the control window: the hit test that turns a point into an element,
// hover tracking, clicks on the buttons, the fader drag with its pixel-to-value tables, the
// setters of power, listening environment and mode, and the periodic pull of the engine's state
// into the display. Window thread only. The mouse's window pixels become skin pixels where they
// come in (skins/skin_scale.h); everything below works in skin pixels.
//
// A failing engine call ends the handling of the click or move; nothing is shown to the user.
#include <windows.h>
#include <windowsx.h>

#include <algorithm>
#include <cstdlib>

#include "engine/parameter_mapping.h"
#include "engine/processing_state.h"
#include "skins/skin_window.h"
#include "window/ryng_internal.h"

namespace {

// The engine's level and switch of each fader, in SkinEffect order.
constexpr int kFaderLevelIds[kSkinFaderCount] = {kFaderFidelity, kFaderAmbience, kFaderSurround, kFaderDynamicBoost,
                                                 kFaderBass};
// A switch is 1 when the effect is on, while FaderState keeps the opposite, sectionOff, so both
// toggleEffect and ryng_ReadStateFromEngine invert it. The index is shared with kFaderLevelIds,
// kSkinFaderElements, skin.faders, definition.faders and faderMappings; reordering one of them
// means reordering all.
constexpr int kFaderSwitchIds[kSkinFaderCount] = {kButtonFidelity, kButtonAmbience, kButtonSurround,
                                                  kButtonDynamicBoost, kButtonBass};

// The fader index (SkinEffect order) of a fader element, -1 for any other element.
int faderIndexOf(int element) {
  for (int i = 0; i < kSkinFaderCount; ++i)
    if (kSkinFaderElements[i] == element) return i;
  return -1;
}

// Relies on the effect buttons having consecutive ids in effect order. Callers subtract
// kElementEffectButtonFirst after this test to get an array index, so the test must come first.
bool isEffectButton(int element) {
  return element >= kElementEffectButtonFirst && element < kElementEffectButtonFirst + kSkinFaderCount;
}

// Both edges belong to the rectangle: x1 = 10 and x2 = 19 accept ten columns, 10 to 19. A disabled
// rectangle matches no point, whatever its coordinates are.
bool inside(const SkinRect& rect, int x, int y) {
  return rect.enabled && rect.x1 <= x && x <= rect.x2 && rect.y1 <= y && y <= rect.y2;
}

// The rectangle of a rectangle element (disabled for faders, the frame and unknown ids).
SkinRect elementRect(const SkinView& view, int element) {
  const SkinDefinition& d = view.skin.definition;
  if (isEffectButton(element)) return d.effectButtons[element - kElementEffectButtonFirst];
  switch (element) {
    case kElementPresets: return d.presets;
    case kElementMenu: return d.menu;
    case kElementPower: return d.power;
    case kElementHelp: return d.help;
    case kElementHeadphones: return d.headphones;
    case kElementSpeakers: return d.speakers;
    case kElementSpeech: return d.speech;
    case kElementMusic1: return d.music1;
    case kElementMusic2: return d.music2;
    case kElementSkins: return d.skins;
    case kElementLogo: return d.logo;
    case kElementTunedIndicator: return d.tunedIndicator;
    case kElementTitleBar: return d.titleBar;
    case kElementMinimise: return d.minimise;
    case kElementClose: return d.close;
    case kElementMiniMode: return d.miniMode;
    case kElementDisplaySpectrum: return d.displaySpectrum;
    case kElementDisplayExplore: return d.displayExplore;
    default: return SkinRect{};
  }
}

// Skin pixels, with right and bottom one past the last pixel to repaint, unlike SkinRect, which
// includes its last pixel.
void invalidate(const SkinView& view, int left, int top, int right, int bottom) {
  ryng_InvalidateSkinArea(&view, {left, top, right, bottom});
}

// The added 1 turns SkinRect's inclusive edge into invalidate's exclusive one: columns 10 to 19
// are passed as 10 and 20. Without it the last row and column would keep their old pixels.
void invalidateRect(const SkinView& view, const SkinRect& rect) {
  if (rect.enabled) invalidate(view, rect.x1, rect.y1, rect.x2 + 1, rect.y2 + 1);
}

// The slider picture's size around a knob centre, one pixel of margin.
void invalidateKnob(const SkinView& view, int fader, int knobX) {
  // With a slider 11 pixels wide and knobX = 50, half the width is 5, so the area runs from 44 up
  // to but not including 57: the picture's columns 45 to 55 and one more on each side.
  const SkinBitmap& slider = view.skin.bitmaps[kBmpSlider];
  const int y = view.skin.definition.faders[fader].y;
  invalidate(view, knobX - slider.width / 2 - 1, y - slider.height / 2 - 1, knobX + slider.width / 2 + 2,
             y + slider.height / 2 + 2);
}

// The digit display beside a fader, as large as its largest digit picture.
void invalidateNumber(const SkinView& view, int fader) {
  const RyngSkinState& skin = view.skin;
  const SkinPoint& at = skin.definition.numbers[fader];
  if (!at.enabled) return;
  // Starts with a tenth of the common digit strip's width, then grows to the largest of the eleven
  // separate pictures, 0 to 10, so the area is big enough for either source of digits.
  int width = skin.bitmaps[kBmpNumbers].width / 10, height = skin.bitmaps[kBmpNumbers].height;
  for (int digit = 0; digit <= 10; ++digit) {
    width = std::max(width, static_cast<int>(skin.bitmaps[skinDigitBitmap(digit)].width));
    height = std::max(height, static_cast<int>(skin.bitmaps[skinDigitBitmap(digit)].height));
  }
  invalidate(view, at.x, at.y, at.x + width, at.y + height);
}

// The old place needs repainting to remove the knob there, the new one to show it. A caller whose
// knob has not moved passes the same x twice.
void invalidateFader(const SkinView& view, int fader, int oldKnobX, int newKnobX) {
  invalidateKnob(view, fader, oldKnobX);
  invalidateKnob(view, fader, newKnobX);
  invalidateNumber(view, fader);
}

// Where an element's hover picture is drawn, and the pictures it may show there.
struct HoverSpot {
  SkinPoint at;
  int pictures[2] = {kBmpCount, kBmpCount};
};

// Elements with an on and an off hover picture name both, so the area worked out from them does
// not depend on which state is current. The five effect buttons share one pair of pictures and
// differ only in position.
HoverSpot hoverSpotOf(const SkinView& view, int element) {
  const SkinDefinition& d = view.skin.definition;
  if (isEffectButton(element))
    return {d.hoverEffectButtons[element - kElementEffectButtonFirst], {kBmpHoverSectionOn, kBmpHoverSectionOff}};
  switch (element) {
    case kElementPresets: return {d.hoverPresets, {kBmpHoverPresets}};
    case kElementMenu: return {d.hoverMenu, {kBmpHoverMenu}};
    case kElementSkins: return {d.hoverSkins, {kBmpHoverSkins}};
    case kElementPower: return {d.hoverPower, {kBmpHoverPowerOn, kBmpHoverPowerOff}};
    case kElementLogo: return {d.hoverLogo, {kBmpHoverLogo}};
    case kElementMinimise: return {d.hoverMinimise, {kBmpHoverMinimize}};
    case kElementMiniMode: return {d.hoverMiniMode, {kBmpHoverSmallMode}};
    case kElementHeadphones: return {d.hoverHeadphones, {kBmpHoverHeadphonesOn, kBmpHoverHeadphonesOff}};
    case kElementSpeakers: return {d.hoverSpeakers, {kBmpHoverSpeakersOn, kBmpHoverSpeakersOff}};
    case kElementSpeech: return {d.hoverSpeech, {kBmpHoverSpeechOn, kBmpHoverSpeechOff}};
    case kElementMusic1: return {d.hoverMusic1, {kBmpHoverMusic1On, kBmpHoverMusic1Off}};
    case kElementMusic2: return {d.hoverMusic2, {kBmpHoverMusic2On, kBmpHoverMusic2Off}};
    case kElementTunedIndicator: return {d.hoverTunedIndicator, {kBmpHoverRynTuned}};
    case kElementDisplaySpectrum:
      return {d.displaySpectrumOn, {kBmpHoverDisplaySpectrumOn, kBmpHoverDisplaySpectrumOff}};
    case kElementDisplayExplore: return {d.displayExploreOn, {kBmpHoverDisplayExploreOn, kBmpHoverDisplayExploreOff}};
    default: return {};
  }
}

// The area of an element's hover picture; for a fader, its knob.
void invalidateHoverArea(const SkinView& view, int element) {
  // A fader has no fixed hover place; its picture moves with the knob, so the area comes from the
  // current knobX.
  const int fader = faderIndexOf(element);
  if (fader >= 0) {
    invalidateKnob(view, fader, view.skin.faders[fader].knobX);
    return;
  }
  const HoverSpot spot = hoverSpotOf(view, element);
  if (!spot.at.enabled) return;
  int width = 0, height = 0;
  for (int picture : spot.pictures) {
    if (picture == kBmpCount) continue;
    width = std::max(width, static_cast<int>(view.skin.bitmaps[picture].width));
    height = std::max(height, static_cast<int>(view.skin.bitmaps[picture].height));
  }
  invalidate(view, spot.at.x, spot.at.y, spot.at.x + width, spot.at.y + height);
}

// x, y in skin pixels.
void updateHover(SkinView& view, int x, int y) {
  const int element = ryng_HitTest(view, x, y);
  int& hovered = view.skin.hoveredElement;
  // Mouse moves within one element end here, so they cause no repainting.
  if (element == hovered) return;
  // Must come before the assignment: hovered is a reference to the stored element, and once it is
  // overwritten nothing here knows which old picture to remove.
  invalidateHoverArea(view, hovered);
  hovered = element;
  invalidateHoverArea(view, element);
}

// The far edges count as inside, the same bounds that ryng_HitTest applies.
bool insideBackground(const SkinView& view, int x, int y) {
  const SkinBitmap& background = view.skin.bitmaps[kBmpBackground];
  return x >= 0 && y >= 0 && x <= background.width && y <= background.height;
}

// The two ends give exactly 0 and 1 without using the table. With left = 40 and right = 140, x =
// 40 gives 0, x = 140 gives 1 and x = 90 gives pixelToValue[50]. The table therefore needs at
// least right - left entries, and the first test keeps the index from going negative.
float valueOfKnob(const RyngFaderMapping& mapping, int knobX) {
  if (knobX <= mapping.left) return 0.0f;
  if (knobX >= mapping.right) return 1.0f;
  return mapping.pixelToValue[static_cast<size_t>(knobX - mapping.left)];
}

// One step of a fader drag: the knob follows the mouse's x (skin pixels) inside its range.
int dragFader(SkinView& view, RynpHandle* rynp, int x, int y) {
  RyngSkinState& skin = view.skin;
  // The button is asked for directly, so a drag does not depend on seeing the release.
  // draggedFader is left as it is: when the pointer leaves the background and returns with the
  // button held, the drag goes on.
  if (GetAsyncKeyState(VK_LBUTTON) == 0 || !insideBackground(view, x, y) || skin.powerOff) return 0;
  // kElementNone, which ryng_LeftButtonDown stores when no drag may start, gives -1 here.
  const int fader = faderIndexOf(skin.draggedFader);
  if (fader < 0) return 0;
  const RyngFaderMapping& mapping = view.faderMappings[fader];
  // Without a table valueOfKnob would index an empty vector for a knob between the ends.
  if (mapping.pixelToValue.empty()) return 0;
  // std::clamp needs left <= right. With a range of 40 to 140, a mouse at 200 puts the knob at 140
  // and the value at 1.
  const int knobX = std::clamp(x, static_cast<int>(mapping.left), static_cast<int>(mapping.right));
  const float value = valueOfKnob(mapping, knobX);
  FaderState& state = skin.faders[fader];
  // Kept before knobX is overwritten, because the repaint below needs both places.
  const int oldKnobX = state.knobX;
  state.knobX = knobX;
  state.value = value;
  // The display fields are already set, and the repaint follows whatever the status is. If the
  // engine ends up with another value, the next ryng_ReadStateFromEngine moves the knob to match
  // it.
  const int status = rynpSetFaderValue(rynp, kFaderLevelIds[fader], value);
  invalidateFader(view, fader, oldKnobX, knobX);
  return status;
}

// An effect's on/off button; without power it does nothing.
int toggleEffect(SkinView& view, RynpHandle* rynp, int effect) {
  if (view.skin.powerOff) return 0;
  FaderState& state = view.skin.faders[effect];
  // The display holds "off" and the engine "on": from sectionOff = 0 this stores 1 and sends 0 to
  // the engine.
  state.sectionOff = state.sectionOff ? 0 : 1;
  const int status = rynpSetButtonValue(rynp, kFaderSwitchIds[effect], state.sectionOff ? 0 : 1);
  ryng_InvalidateElement(view, skinEffectButtonElement(effect));
  return status;
}

// Starts from the engine's value, not from skin.powerOff, so the click reverses what the engine
// really does even if the display is behind. The value is nonzero when processing is bypassed. A
// failed read changes nothing.
int togglePower(SkinView& view, RynpHandle* rynp) {
  int bypassed = 0;
  if (rynpGetButtonValue(rynp, kButtonPower, &bypassed) != 0) return 1;
  return ryng_SetPower(view, rynp, bypassed ? 0 : 1);
}

// Version 10 skins have a Headphones and a Speakers button; older ones one toggle.
int listeningEnvironmentButton(SkinView& view, RynpHandle* rynp) {
  if (view.skin.version >= 10) return ryng_SetHeadphones(view, rynp, 1);
  return ryng_SetHeadphones(view, rynp, view.skin.headphones ? 0 : 1);
}

int showSpectrumDisplay(SkinView& view) {
  // One selector value decides for both buttons, so both are repainted.
  view.skin.displaySelector = kDisplaySelectorSpectrum;
  ryng_InvalidateElement(view, kElementDisplaySpectrum);
  ryng_InvalidateElement(view, kElementDisplayExplore);
  return ryng_RefreshSpectrum(&view);
}

int minimise(const SkinView& view, RyngChrome& chrome, const RyngProduct& product, RyngSession& session) {
  // Detached before the call, so ryng_MinimiseMainWindow, which gets the same chrome, already
  // finds no side.
  chrome.attachSide = 0;
  return ryng_MinimiseMainWindow(view, chrome, product, session);
}

bool tunedTrackShown(const SkinView& view) { return ryng_GetDisplayState(&view, 0) == kDisplayTuned; }

// A state picture at its place, as large as the picture.
void invalidatePicture(const SkinView& view, const SkinPoint& at, int picture) {
  const SkinBitmap& bitmap = view.skin.bitmaps[picture];
  if (at.enabled) invalidate(view, at.x, at.y, at.x + bitmap.width, at.y + bitmap.height);
}

// An element's own rectangle and hover picture.
void invalidateElementArea(const SkinView& view, int element) {
  // The hover picture has its own position and size and may reach beyond the rectangle, so both
  // areas are invalidated.
  invalidateRect(view, elementRect(view, element));
  invalidateHoverArea(view, element);
}

// Copies one engine value into its display field; true when it differed.
bool pullValue(int32_t& field, int value) {
  // The comparison has to come before the assignment. Callers repaint only on true, so an
  // unchanged value costs no drawing.
  const bool differs = field != value;
  field = value;
  return differs;
}

}  // namespace

// The order of the tests is the precedence where areas overlap: fader knobs, the table of
// rectangles, the tuned indicator, the two display selectors and last the frame. Pure lookup: it
// changes no state, so hover, clicks and the system's hit test can all use it.
int ryng_HitTest(const SkinView& view, int x, int y) {
  const RyngSkinState& skin = view.skin;
  const SkinDefinition& d = skin.definition;
  const int width = skin.bitmaps[kBmpBackground].width;
  const int height = skin.bitmaps[kBmpBackground].height;
  if (x < 0 || y < 0 || x > width || y > height) return kElementNone;

  // A fader is hit at its knob's current place, not along its whole track: with an 11 pixel slider
  // and knobX = 50, x from 45 to 55 counts.
  const int halfWidth = skin.bitmaps[kBmpSlider].width / 2;
  const int halfHeight = skin.bitmaps[kBmpSlider].height / 2;
  for (int i = 0; i < kSkinFaderCount; ++i) {
    const SkinFader& fader = d.faders[i];
    if (fader.enabled && std::abs(x - skin.faders[i].knobX) <= halfWidth && std::abs(y - fader.y) <= halfHeight)
      return kSkinFaderElements[i];
  }

  // When closing is not allowed, the skin's close rectangle acts as a second minimise button, for
  // hover as well as clicks.
  const int closeElement = view.allowClose ? kElementClose : kElementMinimise;
  const struct {
    int element;
    const SkinRect& rect;
  } rects[] = {
      {kElementEffectButtonFirst + 0, d.effectButtons[0]},
      {kElementEffectButtonFirst + 1, d.effectButtons[1]},
      {kElementEffectButtonFirst + 2, d.effectButtons[2]},
      {kElementEffectButtonFirst + 3, d.effectButtons[3]},
      {kElementEffectButtonFirst + 4, d.effectButtons[4]},
      {kElementPresets, d.presets},
      {kElementMenu, d.menu},
      {kElementPower, d.power},
      {kElementHelp, d.help},
      {kElementSkins, d.skins},
      {kElementHeadphones, d.headphones},
      {kElementSpeakers, d.speakers},
      {kElementSpeech, d.speech},
      {kElementMusic1, d.music1},
      {kElementMusic2, d.music2},
      {kElementLogo, d.logo},
      {kElementTitleBar, d.titleBar},
      {closeElement, d.close},
      {kElementMinimise, d.minimise},
      {kElementMiniMode, d.miniMode},
  };
  // The first match wins, so the position in the table matters: the logo, for example, is found
  // before a title bar that surrounds it.
  for (const auto& r : rects)
    if (inside(r.rect, x, y)) return r.element;
  // While no tuned track is shown the indicator's place is not an element, and the point goes on
  // to the tests below.
  if (inside(d.tunedIndicator, x, y) && tunedTrackShown(view)) return kElementTunedIndicator;
  if (inside(d.displaySpectrum, x, y)) return kElementDisplaySpectrum;
  if (inside(d.displayExplore, x, y)) return kElementDisplayExplore;

  // Tested last, so a button that reaches the edge stays a button. With a width of 300 and a
  // border of 4, x up to 4 or from 296 is frame. Even with a border of 0, x = 0 and y = 0 still
  // count as frame.
  const int border = d.borderWidth;
  if (x >= width - border || x <= border || y >= height - border || y <= border) return kElementBorder;
  return kElementNone;
}

LRESULT ryng_NcHitTest(SkinView& view, RyngChrome& chrome, WPARAM wParam, LPARAM lParam) {
  HWND window = ryng_Window(view);
  if (IsIconic(window)) return DefWindowProcW(window, WM_NCHITTEST, wParam, lParam);
  RECT rect;
  GetWindowRect(window, &rect);
  const int dpi = view.skin.dpi;
  // lParam holds screen coordinates, which are negative on a monitor left of or above the primary
  // one; GET_X_LPARAM keeps the sign. Subtracting the window's corner gives window pixels, which
  // are then scaled to skin pixels.
  const int element = ryng_HitTest(view, skinFromWindow(GET_X_LPARAM(lParam) - rect.left, dpi),
                                   skinFromWindow(GET_Y_LPARAM(lParam) - rect.top, dpi));
  LRESULT result = HTCLIENT;
  if (element == kElementTitleBar || element == kElementBorder) {
    // Answering HTCAPTION makes the system move the window when these areas are dragged.
    result = HTCAPTION;
    ryng_ResetAttach(chrome);
  }
  // Over areas reported as caption the window gets no WM_MOUSEMOVE, so the hover state has to be
  // updated here too. It uses the cursor's present position, not the message's point.
  POINT cursor;
  if (GetCursorPos(&cursor) && ScreenToClient(window, &cursor))
    updateHover(view, skinFromWindow(cursor.x, dpi), skinFromWindow(cursor.y, dpi));
  return result;
}

void ryng_MouseMove(SkinView& view, RyngChrome& chrome, RynpHandle* rynp, int windowX, int windowY) {
  // A TME_LEAVE request is used up by one leave message, so it is made again on the first move
  // after ryng_MouseLeave clears the flag. If the request fails the flag stays 0 and the next move
  // tries again.
  if (!chrome.mouseTracking) {
    TRACKMOUSEEVENT track = {sizeof track, TME_LEAVE, ryng_Window(view), 0};
    if (TrackMouseEvent(&track)) chrome.mouseTracking = 1;
  }
  const int x = skinFromWindow(windowX, view.skin.dpi), y = skinFromWindow(windowY, view.skin.dpi);
  // Hover is judged with the knob where the previous step left it; the drag moves it afterwards.
  // The drag's status is not passed on.
  updateHover(view, x, y);
  dragFader(view, rynp, x, y);
}

void ryng_MouseLeave(SkinView& view, RyngChrome& chrome, RynpHandle* rynp, int windowX, int windowY) {
  chrome.mouseTracking = 0;
  const int x = skinFromWindow(windowX, view.skin.dpi), y = skinFromWindow(windowY, view.skin.dpi);
  updateHover(view, x, y);
  dragFader(view, rynp, x, y);
}

int ryng_LeftButtonDown(RyngHandle* handle, int windowX, int windowY) {
  const int element =
      ryng_HitTest(*handle, skinFromWindow(windowX, handle->skin.dpi), skinFromWindow(windowY, handle->skin.dpi));
  ryng_Trace(*handle, L"ryng_LeftButtonDown: %i element selected", element);
  const int fader = faderIndexOf(element);
  if (fader >= 0) {
    // A press only chooses the fader; the knob moves with the next ryng_MouseMove. A fader whose
    // section is off cannot be dragged, and storing kElementNone also ends any earlier drag.
    handle->skin.draggedFader = handle->skin.faders[fader].sectionOff ? kElementNone : element;
    return 0;
  }
  if (isEffectButton(element))
    return toggleEffect(*handle, handle->processing.rynp, element - kElementEffectButtonFirst);
  // Depends on the numeric order of the element ids: everything from kElementPresets to
  // kElementSkins goes to ryng_CommandSelected. An id added inside that range needs a case there,
  // or its click does nothing and returns 0.
  if (element >= kElementPresets && element <= kElementSkins) return ryng_CommandSelected(handle, element);
  switch (element) {
    case kElementLogo: return ryng_BringUpWebsiteLocation(*handle, handle->chrome, handle->links, L"logo");
    case kElementTunedIndicator:
      if (!tunedTrackShown(*handle)) return 0;
      return ryng_BringUpWebsiteLocation(*handle, handle->chrome, handle->links, L"ryn_tuned");
    case kElementMinimise: return minimise(*handle, handle->chrome, handle->product, handle->session);
    // Posted, not sent, so this handler has finished with the record before the window starts to
    // close.
    case kElementClose: return PostMessageW(ryng_Window(*handle), WM_CLOSE, 0, 0) ? 0 : 1;
    case kElementMiniMode: return ryng_ToggleMiniMode(handle);
    case kElementDisplaySpectrum: return showSpectrumDisplay(*handle);
    default: return 0;  // nothing, the title bar, the frame; the online panel's selector
  }
}

int ryng_CommandSelected(RyngHandle* handle, int element) {
  switch (element) {
    case kElementPresets: return ryng_BringUpPresetsMenu(handle);
    case kElementMenu: return ryng_BringUpMainMenu(handle, nullptr);
    case kElementPower: return togglePower(*handle, handle->processing.rynp);
    case kElementHelp: return ryng_BringUpHelpMenu(handle, nullptr);
    case kElementHeadphones: return listeningEnvironmentButton(*handle, handle->processing.rynp);
    case kElementSpeakers: return ryng_SetHeadphones(*handle, handle->processing.rynp, 0);
    case kElementSpeech: return ryng_SetMode(*handle, handle->processing.rynp, kModeSpeech);
    case kElementMusic1: return ryng_SetMode(*handle, handle->processing.rynp, kModeMusic1);
    case kElementMusic2: return ryng_SetMode(*handle, handle->processing.rynp, kModeMusic2);
    case kElementSkins: return ryng_OpenSkinsDialog(handle);
    default: return 0;
  }
}

// powerOff goes to the engine unchanged, since kButtonPower is 1 for bypassed, unlike the effect
// switches. The display field is set first and kept if the engine call fails, until the next
// ryng_ReadStateFromEngine; ryng_SetHeadphones and ryng_SetMode work the same way.
int ryng_SetPower(SkinView& view, RynpHandle* rynp, int powerOff) {
  view.skin.powerOff = powerOff;
  const int status = rynpSetButtonValue(rynp, kButtonPower, powerOff);
  ryng_InvalidateElement(view, kElementPower);
  return status;
}

int ryng_SetHeadphones(SkinView& view, RynpHandle* rynp, int headphones) {
  view.skin.headphones = headphones;
  const int status = rynpSetButtonValue(rynp, kButtonHeadphones, headphones);
  ryng_InvalidateElement(view, kElementHeadphones);
  return status;
}

int ryng_SetMode(SkinView& view, RynpHandle* rynp, int mode) {
  view.skin.mode = mode;
  const int status = rynpSetButtonValue(rynp, kButtonMode, mode);
  ryng_InvalidateElement(view, kElementMusic1);  // and the other two mode buttons
  return status;
}

// The pictures of a value change together: an effect's button and section-off picture, both
// listening-environment buttons with the headphone picture (which may cover both), the three
// mode buttons with their pictures, and the power button with the power-off picture and the
// hovered element's picture (power off hides most hover pictures).
void ryng_InvalidateElement(const SkinView& view, int element) {
  const SkinDefinition& d = view.skin.definition;
  const int fader = faderIndexOf(element);
  if (fader >= 0) {
    const int knobX = view.skin.faders[fader].knobX;
    invalidateFader(view, fader, knobX, knobX);
    return;
  }
  if (isEffectButton(element)) {
    const int effect = element - kElementEffectButtonFirst;
    invalidateElementArea(view, element);
    // From version 9 each effect has its own section-off picture; older skins share one, drawn at
    // each effect's place.
    invalidatePicture(view, d.sectionOff[effect],
                      view.skin.version >= 9 ? skinSectionOffBitmap(effect) : kBmpSectionOff);
    return;
  }
  switch (element) {
    case kElementHeadphones:
    case kElementSpeakers:
      invalidateElementArea(view, kElementHeadphones);
      invalidateElementArea(view, kElementSpeakers);
      invalidatePicture(view, d.headphoneOn, kBmpHeadphoneOn);
      return;
    case kElementMusic1:
    case kElementMusic2:
    case kElementSpeech:
      for (int mode : {kElementMusic1, kElementMusic2, kElementSpeech}) invalidateElementArea(view, mode);
      invalidatePicture(view, d.music1On, kBmpMusic1On);
      invalidatePicture(view, d.music2On, kBmpMusic2On);
      invalidatePicture(view, d.speechOn, kBmpSpeechOn);
      return;
    case kElementPower:
      invalidateElementArea(view, kElementPower);
      invalidatePicture(view, d.allOff, kBmpAllOff);
      invalidateHoverArea(view, view.skin.hoveredElement);
      return;
    default: invalidateElementArea(view, element);
  }
}

// Copies from the engine to the display only and repaints just what differs. A failed read returns
// 1 at once; values taken before it stay, and *changed may already be true. Later values are
// untouched, so the next call still sees them as different.
int ryng_ReadStateFromEngine(SkinView& view, RynpHandle* engine, bool* changed) {
  RyngSkinState& skin = view.skin;
  *changed = false;
  for (int i = 0; i < kSkinFaderCount; ++i) {
    float value = 0.0f;
    if (rynpGetFaderValue(engine, kFaderLevelIds[i], &value) != 0) return 1;
    FaderState& state = skin.faders[i];
    // Exact comparison is intended to work on copies: a value dragFader sent and the engine
    // returns unchanged is equal, so the knob stays at the mouse's pixel and is not recalculated
    // from the value.
    if (state.value == value) continue;
    *changed = true;
    state.value = value;
    const int oldKnobX = state.knobX;
    const SkinFader& fader = skin.definition.faders[i];
    // A fader the skin does not have still takes the value, but its knobX stays as it was.
    if (fader.enabled) state.knobX = skinKnobXForValue(fader, skin.bitmaps[kBmpSlider].width, value);
    invalidateFader(view, i, oldKnobX, state.knobX);
  }
  for (int i = 0; i < kSkinFaderCount; ++i) {
    int on = 0;
    if (rynpGetButtonValue(engine, kFaderSwitchIds[i], &on) != 0) return 1;
    if (!pullValue(skin.faders[i].sectionOff, on ? 0 : 1)) continue;
    *changed = true;
    ryng_InvalidateElement(view, skinEffectButtonElement(i));
  }
  int headphones = 0, mode = kModeMusic1, power = 0;
  if (rynpGetButtonValue(engine, kButtonHeadphones, &headphones) != 0) return 1;
  if (pullValue(skin.headphones, headphones)) {
    *changed = true;
    ryng_InvalidateElement(view, kElementHeadphones);
  }
  if (rynpGetButtonValue(engine, kButtonMode, &mode) != 0) return 1;
  if (pullValue(skin.mode, mode)) {
    *changed = true;
    for (int element : {kElementSpeech, kElementMusic1, kElementMusic2}) ryng_InvalidateElement(view, element);
  }
  if (rynpGetButtonValue(engine, kButtonPower, &power) != 0) return 1;
  if (pullValue(skin.powerOff, power)) {
    *changed = true;
    ryng_InvalidateElement(view, kElementPower);
  }
  return 0;
}

int ryng_UpdateFromRegistryAllSettings(SkinView& view, RynpHandle* rynp) {
  // What other writers stored reaches the engine's settings snapshot here (the audio follows at
  // its next block); the window then shows what the snapshot holds.
  if (rynp_SynchroniseWithRegistry(rynp, nullptr) != 0) return 1;
  // Required by the call but not used here: the areas that changed have already been invalidated.
  bool changed = false;
  return ryng_ReadStateFromEngine(view, rynp, &changed);
}

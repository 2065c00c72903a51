// Snapping: the control window docks to the left, the right or the bottom of the host player's
// main window when the user leaves it near one of those edges, then follows the host when it
// moves and is minimised and restored with it. Runs on the 50 ms snap timer, window thread.
#include <windows.h>

#include <cstdlib>

#include "engine/rynp_handle.h"
#include "skins/skin_window.h"
#include "window/ryng_internal.h"

namespace {

constexpr int kSnapDistance = 20;  // pixels at 96 DPI, scaled with the window's; all bounds inclusive

enum : int32_t { kAttachNone = 0, kAttachLeft = 1, kAttachRight = 2, kAttachBelow = 3 };

// The vendor whose host has no room on its right.
constexpr int kVendorWithoutRightSide = 13;
// The vendor whose host hides its window instead of minimising it.
constexpr int kVendorHidingHost = 11;

bool shownAndNotMinimised(HWND window) { return IsWindowVisible(window) && !IsIconic(window); }

bool normalRect(HWND window, RECT* rect) {
  WINDOWPLACEMENT placement{};
  placement.length = sizeof placement;
  if (!GetWindowPlacement(window, &placement)) return false;
  *rect = placement.rcNormalPosition;
  return true;
}

struct SnapTest {
  int32_t side = kAttachNone;  // the side whose test passed, none when all failed
  int distance = 0;            // D of that test
};

// The three tests in their order; the first that passes gives its side.
SnapTest testSides(const RECT& ours, const RECT& host, int dpi, int vendorCode) {
  const int snap = kSnapDistance * dpi / kSkinBaseDpi;
  const bool topBesideHost = host.top - snap <= ours.top && ours.top <= host.bottom + snap;
  if (topBesideHost) {
    const int left = std::abs(host.left - ours.right);
    if (left <= snap) return {kAttachLeft, left};
    const int right = std::abs(ours.left - host.right);
    if (vendorCode != kVendorWithoutRightSide && right <= snap) return {kAttachRight, right};
  }
  const int below = std::abs(ours.top - host.bottom);
  if (ours.left >= host.left - snap && ours.right <= host.right + snap && below <= snap) return {kAttachBelow, below};
  return {};
}

// Moves the window's normal rectangle to the attached position of side, keeping its size.
int moveToSide(HWND window, const RECT& ours, const RECT& host, int32_t side) {
  const int width = ours.right - ours.left;
  const int height = ours.bottom - ours.top;
  POINT topLeft{};
  switch (side) {
    case kAttachLeft: topLeft = {host.left - width, host.top}; break;
    case kAttachRight: topLeft = {host.right, host.top}; break;
    default: topLeft = {(host.left + host.right) / 2 - width / 2, host.bottom}; break;
  }
  WINDOWPLACEMENT placement{};
  placement.length = sizeof placement;
  if (!GetWindowPlacement(window, &placement)) return 1;
  placement.rcNormalPosition = {topLeft.x, topLeft.y, topLeft.x + width, topLeft.y + height};
  // NOTE: both windows are shown and not minimised here; showing without activation only moves
  // the window and leaves the host (which the user may be dragging) active.
  placement.showCmd = SW_SHOWNOACTIVATE;
  return SetWindowPlacement(window, &placement) ? 0 : 1;
}

// At the first start after an installation the window is put to the host's left once, when it
// fits there.
int firstAttach(const SkinView& view, RyngChrome& chrome, RynpHandle* rynp, HWND window, HWND host) {
  int32_t firstRun = 0;
  if (rynpGetFirstRunFlag(rynp, &firstRun) != 0) return 1;
  if (!firstRun || chrome.firstAttachDone) return 0;
  chrome.firstAttachDone = 1;
  if (!shownAndNotMinimised(window) || !shownAndNotMinimised(host)) return 0;
  int width = 0, height = 0;
  RECT ours, hostRect;
  if (ryng_GetMainWindowSize(&view, &width, &height) != 0) return 1;
  if (!normalRect(window, &ours) || !normalRect(host, &hostRect)) return 1;
  if (width >= hostRect.left) return 0;
  chrome.attachSide = kAttachLeft;
  return moveToSide(window, ours, hostRect, kAttachLeft);
}

// Attaches a window left near an edge, and keeps an attached window in its place beside the
// host. Nothing while the left button is down: the user is still dragging one of them.
int snapStep(RyngChrome& chrome, int dpi, int vendorCode, HWND window, HWND host) {
  if (!shownAndNotMinimised(window) || !shownAndNotMinimised(host)) return 0;
  if (GetAsyncKeyState(VK_LBUTTON) & 0x8000) return 0;
  RECT ours, hostRect;
  if (!normalRect(window, &ours) || !normalRect(host, &hostRect)) return 1;
  const SnapTest test = testSides(ours, hostRect, dpi, vendorCode);
  if (chrome.attachSide == kAttachNone) {
    if (test.side == kAttachNone) return 0;
    chrome.attachSide = test.side;
    return moveToSide(window, ours, hostRect, test.side);
  }
  if (test.side != kAttachNone && test.distance == 0) return 0;  // exactly in place
  return moveToSide(window, ours, hostRect, chrome.attachSide);
}

// An attached window is minimised and restored with its host.
int mirrorHostMinimised(const SkinView& view, RyngChrome& chrome, const RyngProduct& product, RyngSession& session,
                        HWND host) {
  if (chrome.attachSide == kAttachNone) return 0;
  HWND window = ryng_Window(view);
  const bool hostGone = IsIconic(host) || (product.vendorCode == kVendorHidingHost && !IsWindowVisible(host));
  const bool minimised = IsIconic(window) != FALSE;
  if (hostGone && !minimised) return ryng_MinimiseMainWindow(view, chrome, product, session);
  if (!IsIconic(host) && minimised) return ryng_RestoreMainWindow(view, chrome, product, session);
  return 0;
}

}  // namespace

int ryng_ProcessSnapTimer(RyngHandle* handle) {
  if (handle->session.allowSnapping != 1) return 0;
  HWND host = static_cast<HWND>(handle->chrome.hostWindow);
  if (!host) return 0;
  HWND window = ryng_Window(*handle);
  if (firstAttach(*handle, handle->chrome, handle->processing.rynp, window, host) != 0) return 1;
  if (snapStep(handle->chrome, handle->skin.dpi, handle->product.vendorCode, window, host) != 0) return 1;
  return mirrorHostMinimised(*handle, handle->chrome, handle->product, handle->session, host);
}

void ryng_ResetAttach(RyngChrome& chrome) { chrome.attachSide = kAttachNone; }

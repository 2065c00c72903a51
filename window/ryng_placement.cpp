// Where the control window is and how it is shown: the placement and options saved under
// LASTUSED_RYNG between runs, the one-time raise after start-up, minimising and restoring.
// Window thread only.
#include <windows.h>

#include <algorithm>
#include <array>

#include "common/settings_store.h"
#include "skins/skin_window.h"
#include "window/ryng_internal.h"

namespace {

// The session values in their stored order: the ten placement values, then the three options.
constexpr int kPlacementValueCount = 10;
constexpr int kOptionCount = 3;
static_assert(kPlacementValueCount + kOptionCount == kRyngSessionValueCount);
constexpr const wchar_t* kSessionValueNames[kRyngSessionValueCount] = {
    L"windFlags",       L"windShowCmd",      L"windMinPosX",       L"windMinPosY",        L"windMaxPosX",
    L"windMaxPosY",     L"windNormPosLeft",  L"windNormPosTop",    L"windNormPosRight",   L"windNormPosBottom",
    L"allowSnapping",   kDisableSongPresetsName, L"displayHeadphoneMsg"};

RyngPlacement placementOf(const long (&v)[10]) {
  RyngPlacement p{};
  p.length = sizeof(WINDOWPLACEMENT);
  p.flags = static_cast<uint32_t>(v[0]);
  p.showCmd = static_cast<uint32_t>(v[1]);
  p.minPosition = {static_cast<int32_t>(v[2]), static_cast<int32_t>(v[3])};
  p.maxPosition = {static_cast<int32_t>(v[4]), static_cast<int32_t>(v[5])};
  p.normalPosition = {static_cast<int32_t>(v[6]), static_cast<int32_t>(v[7]), static_cast<int32_t>(v[8]),
                      static_cast<int32_t>(v[9])};
  return p;
}

bool inside(const RECT& inner, const RECT& outer) {
  return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
         inner.bottom <= outer.bottom;
}

std::array<int32_t*, kOptionCount> optionFields(RyngSession& session) {
  return {&session.allowSnapping, &session.disableSongPresets, &session.displayHeadphoneMsg};
}

// Whether session value i must be written: it changed here since this program last read or wrote
// it (a placement value never read always counts as changed), or it is an option this program
// has not changed and the registry has none yet (without all of them the next start reads no
// placement).
bool sessionValueNeedsWriting(const RyngSession& session, const RyngProduct& product, int i, long value) {
  if (session.values[i] != value) return true;
  if (session.valueStored[i]) return false;
  if (i < kPlacementValueCount) return true;
  int exists = 0;
  long stored = 0;
  if (regReadUserIntExists(ryng_RegistryScope(product), kSectionWindow, kSessionValueNames[i], &exists, &stored) != 0)
    return false;
  return !exists;
}

// The saved values in their stored order, every one needed: the first missing one ends the
// reading and leaves the rest at their defaults.
void readSavedSession(const SkinView& view, const RyngProduct& product, RyngSession& session) {
  long values[kPlacementValueCount] = {};
  for (int i = 0; i < kPlacementValueCount; ++i) {
    int exists = 0;
    if (ryng_ReadRegistrySessionLongValue(view, product, kSessionValueNames[i], &exists, &values[i]) != 0 || !exists)
      return;
    session.values[i] = values[i];
    session.valueStored[i] = 1;
  }
  const auto options = optionFields(session);
  for (int i = 0; i < kOptionCount; ++i) {
    const int index = kPlacementValueCount + i;
    int exists = 0;
    long value = 0;
    if (ryng_ReadRegistrySessionLongValue(view, product, kSessionValueNames[index], &exists, &value) != 0 || !exists)
      return;
    *options[i] = static_cast<int32_t>(value);
    session.valueStored[index] = 1;
  }
  session.placement = placementOf(values);
  session.initialPositionRead = 1;
}

}  // namespace

bool ryng_PlaceOnMonitor(RECT* rect) {
  const bool onSomeMonitor = MonitorFromRect(rect, MONITOR_DEFAULTTONULL) != nullptr;
  if (!onSomeMonitor) return ryng_FitIntoWorkArea(rect);
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  return GetMonitorInfoW(MonitorFromRect(rect, MONITOR_DEFAULTTONEAREST), &monitor) && inside(*rect, monitor.rcWork);
}

bool ryng_FitIntoWorkArea(RECT* rect) {
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  if (!GetMonitorInfoW(MonitorFromRect(rect, MONITOR_DEFAULTTONEAREST), &monitor)) return false;
  const RECT& work = monitor.rcWork;
  const int width = rect->right - rect->left, height = rect->bottom - rect->top;
  const LONG left = std::max(work.left, std::min(rect->left, work.right - width));
  const LONG top = std::max(work.top, std::min(rect->top, work.bottom - height));
  *rect = {left, top, left + width, top + height};
  return true;
}

RegistryScope ryng_RegistryScope(const RyngProduct& product) {
  return RegistryScope{product.name, product.majorVersion, product.vendorCode};
}

int ryng_ReadRegistrySessionStringValue(const SkinView& view, const RyngProduct& product, const wchar_t* name,
                                        int* exists, wchar_t* value) {
  *exists = 0;
  wchar_t path[kPathUnits];
  if (regBuildUserPath(ryng_RegistryScope(product), kSectionWindow, name, path) != 0) return 1;
  ryng_Trace(view, L"ryng_ReadRegistrySessionStringValue: Reading (Current User) %ls", path);
  wchar_t text[kRegBufferUnits];
  const int status = regReadValue(kRootCurrentUser, path, exists, text, kRegBufferBytes);
  ryng_Trace(view, L"ryng_ReadRegistrySessionStringValue: *ip_exists = %d", *exists);
  if (status != 0) return 1;
  if (!*exists) return 0;
  textCopy(value, kRegBufferUnits, text);
  ryng_Trace(view, L"ryng_ReadRegistrySessionStringValue: wcp_key_value = %ls", value);
  return 0;
}

int ryng_ReadRegistrySessionLongValue(const SkinView& view, const RyngProduct& product, const wchar_t* name,
                                      int* exists, long* value) {
  wchar_t text[kRegBufferUnits];
  if (ryng_ReadRegistrySessionStringValue(view, product, name, exists, text) != 0) return 1;
  int isNumber = 0;
  if (*exists) regIsNumber(text, &isNumber);
  *exists = isNumber;
  if (isNumber) *value = regNumberValue(text);
  return 0;
}

// Whether the saved position is used is decided when the window first shows, with the loaded
// skin's size (ryng_PlaceOnMonitor). Records what was read for ryng_WriteLastSessionInfo.
int ryng_ReadLastSessionInfo(const SkinView& view, const RyngProduct& product, RyngSession& session) {
  session.initialPositionRead = 0;
  session.displayHeadphoneMsg = 1;
  session.values.fill(0);
  session.valueStored.fill(0);
  if (product.vendorCode != 0) readSavedSession(view, product, session);
  const auto options = optionFields(session);
  for (int i = 0; i < kOptionCount; ++i) session.values[kPlacementValueCount + i] = *options[i];
  return 0;
}

// Writes the session values that changed here since they were read or last written, and the
// options still missing from the registry.
int ryng_WriteLastSessionInfo(const SkinView& view, const RyngProduct& product, RyngSession& session) {
  WINDOWPLACEMENT placement{};
  placement.length = sizeof placement;
  if (!GetWindowPlacement(ryng_Window(view), &placement)) return 1;
  const RECT& r = placement.rcNormalPosition;
  const long values[kRyngSessionValueCount] = {static_cast<long>(placement.flags),
                           static_cast<long>(placement.showCmd),
                           placement.ptMinPosition.x,
                           placement.ptMinPosition.y,
                           placement.ptMaxPosition.x,
                           placement.ptMaxPosition.y,
                           r.left,
                           r.top,
                           r.right,
                           r.bottom,
                           session.allowSnapping,
                           session.disableSongPresets,
                           session.displayHeadphoneMsg};
  const RegistryScope scope = ryng_RegistryScope(product);
  for (int i = 0; i < kRyngSessionValueCount; ++i) {
    if (!sessionValueNeedsWriting(session, product, i, values[i])) continue;
    if (regWriteUserLong(scope, kSectionWindow, kSessionValueNames[i], values[i]) != 0) return 1;
    session.values[i] = values[i];
    session.valueStored[i] = 1;
  }
  return 0;
}

// Three seconds after start-up the window comes to the top once, unless it is minimised or one
// of the component's dialogs is open (it would cover that dialog).
int ryng_ProcessWindowsToTopOnStartupTimer(const SkinView& view) {
  HWND window = ryng_Window(view);
  if (IsIconic(window)) return 0;
  if ((view.dialogs.openDialogMasks[0] | view.dialogs.openDialogMasks[1]) & ~(1u << kDialogBitMainWindow)) return 0;
  if (ryng_ForceWindowToTop(view) != 0) return 1;
  return ryng_ApplySkinShape(&view, window);
}

int ryng_HideMainWindow(const SkinView& view, const RyngProduct& product, RyngSession& session) {
  ShowWindow(ryng_Window(view), SW_HIDE);
  return ryng_WriteLastSessionInfo(view, product, session);
}

int ryng_MinimiseMainWindow(const SkinView& view, const RyngChrome& chrome, const RyngProduct& product,
                            RyngSession& session) {
  if (chrome.trayIconUsed) return ryng_HideMainWindow(view, product, session);
  HWND window = ryng_Window(view);
  ShowWindow(window, SW_MINIMIZE);
  // A minimised window keeps no outline; restoring applies it again.
  SetWindowRgn(window, nullptr, TRUE);
  return ryng_WriteLastSessionInfo(view, product, session);
}

// NOTE: the announcement task that would also run here belongs to the online services, which
// this product does not have.
int ryng_RestoreMainWindow(const SkinView& view, RyngChrome& chrome, const RyngProduct& product,
                           RyngSession& session) {
  HWND window = ryng_Window(view);
  chrome.attachSide = 0;
  ryng_ApplySkinShape(&view, window);
  ShowWindow(window, SW_SHOWNORMAL);
  ryng_ForceWindowToTop(view);
  SetForegroundWindow(window);
  return ryng_WriteLastSessionInfo(view, product, session);
}

// The window's timers and the saved session (placement and options under LASTUSED_RYNG).
// Timers are window timers without a callback: each tick arrives as WM_TIMER.
#include <windows.h>

#include "common/settings_store.h"
#include "skins/skin_window.h"
#include "window/ryng_internal.h"

namespace {

struct TimerStart {
  int id;
  UINT periodMs;
  uint32_t tickLimit;  // 0 = unlimited
};

// In the order they are started.
constexpr TimerStart kTimerStarts[kRyngTimerCount] = {
    {kTimerToTopOnStartup, 3000, 1}, {kTimerSnap, 50, 0},        {kTimerSpectrum, 40, 0},
    {kTimerSettings, 100, 0},        {kTimerVendorTask, 250, 0}, {kTimerRecordingLimit, 1000, 0},
    {kTimerRemixMeters, 50, 0},      {kTimerRemix, 500, 20},     {kTimerRemixSongCheck, 50, 0},
};

bool timerWanted(const RyngHandle* handle, int id) {
  const bool remixOnly = handle->remixCapabilities == 2;
  switch (id) {
    case kTimerSnap: return !remixOnly && handle->allowSnapping != 0;
    case kTimerToTopOnStartup: return true;
    case kTimerSpectrum:
    case kTimerSettings: return !remixOnly;
    case kTimerVendorTask: return handle->vendorCode == 23;
    default: return remixOnly;
  }
}

const wchar_t* jobName(int id) {
  switch (id) {
    case kTimerSnap: return L"ryng_ProcessSnapTimer";
    case kTimerToTopOnStartup: return L"ryng_ProcessWindowsToTopOnStartupTimer";
    case kTimerSpectrum: return L"ryng_UpdateSpectrum";
    case kTimerSettings: return L"ryng_UpdateFromRegistryAllSettings";
    default: return L"(none)";
  }
}

int runJob(RyngHandle* handle, int id) {
  switch (id) {
    case kTimerSnap: return ryng_ProcessSnapTimer(handle);
    case kTimerToTopOnStartup: return ryng_ProcessWindowsToTopOnStartupTimer(handle);
    case kTimerSpectrum: return ryng_UpdateSpectrum(handle);
    case kTimerSettings:
      if (ryng_UpdateFromRegistryAllSettings(handle) != 0) return 1;
      return ryng_UpdateFromRegistryCurrentSong(handle);
    default: return 0;  // the remix, recording and other vendors' jobs are not part of this product
  }
}

RegistryScope scopeOf(const RyngHandle* handle) {
  return RegistryScope{handle->productName, handle->majorVersion, handle->vendorCode};
}

// The ten placement values, in their stored order.
constexpr const wchar_t* kPlacementNames[10] = {
    L"windFlags",      L"windShowCmd",      L"windMinPosX",       L"windMinPosY",       L"windMaxPosX",
    L"windMaxPosY",    L"windNormPosLeft",  L"windNormPosTop",    L"windNormPosRight",  L"windNormPosBottom"};

// The options stored after the placement, in their stored order.
constexpr const wchar_t* kOptionNames[3] = {L"allowSnapping", L"disableSongPresets", L"displayHeadphoneMsg"};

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

}  // namespace

int ryng_InitAllTimers(RyngHandle* handle) {
  HWND window = ryng_Window(handle);
  for (const TimerStart& start : kTimerStarts) {
    if (!timerWanted(handle, start.id)) continue;
    RyngTimer& timer = handle->timers[start.id - 1];
    timer = RyngTimer{};
    timer.tickLimit = start.tickLimit;
    timer.timerHandle = SetTimer(window, start.id, start.periodMs, nullptr);
    if (timer.timerHandle == 0) return 1;
    timer.active = 1;
  }
  return 0;
}

int ryng_KillAllTimers(RyngHandle* handle) {
  for (int id = 1; id <= kRyngTimerCount; ++id) {
    RyngTimer& timer = handle->timers[id - 1];
    if (timer.timerHandle) KillTimer(ryng_Window(handle), id);
    timer = RyngTimer{};
  }
  return 0;
}

int ryng_ProcessTimer(RyngHandle* handle, int id) {
  if (!handle->fullyInitialised || id < 1 || id > kRyngTimerCount) return 0;
  RyngTimer& timer = handle->timers[id - 1];
  if (!timer.active) return 0;
  ++timer.tickCount;
  if (timer.tickLimit > 0 && timer.tickCount > timer.tickLimit) return 0;
  if (!handle->traceOnce[id - 1]) {
    handle->traceOnce[id - 1] = 1;
    ryng_Trace(handle, L"ryng_ProcessTimer: Calling %ls()", jobName(id));
  }
  return runJob(handle, id);
}

int ryng_ProcessWindowsToTopOnStartupTimer(RyngHandle* handle) {
  HWND window = ryng_Window(handle);
  if (IsIconic(window)) return 0;
  // Any open dialog besides the main window keeps the window where it is.
  if ((handle->openDialogMasks[0] | handle->openDialogMasks[1]) & ~(1u << kDialogBitMainWindow)) return 0;
  if (ryng_ForceWindowToTop(handle) != 0) return 1;
  return ryng_ApplySkinShape(handle, window);
}

int ryng_ReadLastSessionInfo(RyngHandle* handle) {
  handle->initialPositionRead = 0;
  handle->displayHeadphoneMsg = 1;
  if (handle->vendorCode == 0) return 0;
  const RegistryScope scope = scopeOf(handle);
  long values[10] = {};
  for (int i = 0; i < 10; ++i) {
    int exists = 0;
    if (regReadUserIntExists(scope, kSectionWindow, kPlacementNames[i], &exists, &values[i]) != 0 || !exists)
      return 0;
  }
  int32_t* const options[3] = {&handle->allowSnapping, &handle->disableSongPresets, &handle->displayHeadphoneMsg};
  for (int i = 0; i < 3; ++i) {
    int exists = 0;
    long value = 0;
    if (regReadUserIntExists(scope, kSectionWindow, kOptionNames[i], &exists, &value) != 0 || !exists) return 0;
    *options[i] = static_cast<int32_t>(value);
  }
  const RyngPlacement saved = placementOf(values);
  const RyngRect& r = saved.normalPosition;
  if (r.left < 0 || r.top < 0 || r.right > GetSystemMetrics(SM_CXMAXIMIZED) ||
      r.bottom > GetSystemMetrics(SM_CYMAXIMIZED))
    return 0;
  handle->placement = saved;
  handle->initialPositionRead = 1;
  return 0;
}

int ryng_WriteLastSessionInfo(RyngHandle* handle) {
  WINDOWPLACEMENT placement{};
  placement.length = sizeof placement;
  if (!GetWindowPlacement(ryng_Window(handle), &placement)) return 1;
  const RECT& r = placement.rcNormalPosition;
  const long values[13] = {static_cast<long>(placement.flags),
                           static_cast<long>(placement.showCmd),
                           placement.ptMinPosition.x,
                           placement.ptMinPosition.y,
                           placement.ptMaxPosition.x,
                           placement.ptMaxPosition.y,
                           r.left,
                           r.top,
                           r.right,
                           r.bottom,
                           handle->allowSnapping,
                           handle->disableSongPresets,
                           handle->displayHeadphoneMsg};
  const RegistryScope scope = scopeOf(handle);
  for (int i = 0; i < 13; ++i) {
    const wchar_t* name = i < 10 ? kPlacementNames[i] : kOptionNames[i - 10];
    if (regWriteUserLong(scope, kSectionWindow, name, values[i]) != 0) return 1;
  }
  return 0;
}

// The window's nine timers: started at the end of start-up, killed by ryngQuit, each tick a
// WM_TIMER (no callback) dispatched here to its job. Window thread only.
#include <windows.h>

#include "engine/rynp_handle.h"
#include "skins/skin_window.h"
#include "window/ryng_internal.h"

namespace {

// One row of the start table. The id is the WM_TIMER id and, less one, the index into the handle's
// timers and traceOnce, so ids must stay within 1 to kRyngTimerCount.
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

bool timerWanted(const RyngProduct& product, const RyngSession& session, int id) {
  const bool remixOnly = product.remixCapabilities == 2;
  switch (id) {
    case kTimerSnap: return !remixOnly && session.allowSnapping != 0;
    case kTimerToTopOnStartup: return true;
    case kTimerSpectrum:
    case kTimerSettings: return !remixOnly;
    case kTimerVendorTask: return product.vendorCode == 23;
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
  // Every tick writes out the trace lines the playback thread queued since the last one.
  rynpWritePlaybackTrace(handle->processing.rynp);
  switch (id) {
    case kTimerSnap: return ryng_ProcessSnapTimer(handle);
    case kTimerToTopOnStartup: return ryng_ProcessWindowsToTopOnStartupTimer(*handle);
    case kTimerSpectrum: {
      // The band levels the pipeline published since the last tick.
      uint32_t first = 0, second = 0;
      if (rynpTakeSpectrumPost(handle->processing.rynp, &first, &second)) {
        handle->skin.spectrumFirst = first;
        handle->skin.spectrumSecond = second;
      }
      return ryng_UpdateSpectrum(handle);
    }
    case kTimerSettings:
      if (ryng_UpdateFromRegistryAllSettings(*handle, handle->processing.rynp) != 0) return 1;
      return ryng_UpdateFromRegistryCurrentSong(handle);
    default: return 0;  // the remix, recording and other vendors' jobs are not part of this product
  }
}

}  // namespace

int ryng_InitAllTimers(const SkinView& view, const RyngProduct& product, const RyngSession& session,
                       RyngTimers& timers) {
  HWND window = ryng_Window(view);
  for (const TimerStart& start : kTimerStarts) {
    if (!timerWanted(product, session, start.id)) continue;
    RyngTimer& timer = timers.slots[start.id - 1];
    timer = RyngTimer{};
    timer.tickLimit = start.tickLimit;
    timer.timerHandle = SetTimer(window, start.id, start.periodMs, nullptr);
    if (timer.timerHandle == 0) return 1;
    timer.active = 1;
  }
  return 0;
}

int ryng_KillAllTimers(const SkinView& view, RyngTimers& timers) {
  for (int id = 1; id <= kRyngTimerCount; ++id) {
    RyngTimer& timer = timers.slots[id - 1];
    if (timer.timerHandle) KillTimer(ryng_Window(view), id);
    timer = RyngTimer{};
  }
  return 0;
}

int ryng_ProcessTimer(RyngHandle* handle, int id) {
  if (!handle->fullyInitialised || id < 1 || id > kRyngTimerCount) return 0;
  RyngTimer& timer = handle->timers.slots[id - 1];
  if (!timer.active) return 0;
  ++timer.tickCount;
  if (timer.tickLimit > 0 && timer.tickCount > timer.tickLimit) return 0;
  if (!handle->timers.jobTraced[id - 1]) {
    handle->timers.jobTraced[id - 1] = 1;
    ryng_Trace(*handle, L"ryng_ProcessTimer: Calling %ls()", jobName(id));
  }
  return runJob(handle, id);
}

// Per-monitor DPI awareness for the component's own windows. The component lives in the host's
// process and cannot choose that process's awareness; instead its windows are created while the
// thread's awareness context is per monitor, and then draw at the DPI of the monitor they are
// on (they receive WM_DPICHANGED when it changes). Window thread.
#pragma once

#include <windows.h>

// While alive, windows created on this thread are per-monitor DPI aware (version 2 where the
// system has it, else version 1); the thread's earlier context is put back at the end. Does
// nothing on systems without per-thread contexts.
class DpiAwarenessScope {
 public:
  DpiAwarenessScope();
  ~DpiAwarenessScope();
  DpiAwarenessScope(const DpiAwarenessScope&) = delete;
  DpiAwarenessScope& operator=(const DpiAwarenessScope&) = delete;

 private:
  HANDLE previous_ = nullptr;  // the DPI_AWARENESS_CONTEXT to put back; null when none was set
};

// The DPI of the monitor a window is on (GetDpiForWindow), or the screen's where the system has
// no per-window DPI.
int windowDpi(HWND window);

// Per-monitor DPI awareness through the functions of user32 that newer systems have; they are
// looked up at run time so the component still loads where they are missing.
#include "common/dpi_win32.h"

namespace {

using SetThreadDpiAwarenessContextFunction = HANDLE(WINAPI*)(HANDLE);
using GetDpiForWindowFunction = UINT(WINAPI*)(HWND);

// DPI_AWARENESS_CONTEXT values.
const HANDLE kPerMonitorAwareV2 = reinterpret_cast<HANDLE>(-4);
const HANDLE kPerMonitorAware = reinterpret_cast<HANDLE>(-3);

template <typename Function>
Function user32Function(const char* name) {
  HMODULE user32 = GetModuleHandleW(L"user32.dll");
  // Through void(*)(): GetProcAddress's own function type says nothing about the export's.
  return user32 ? reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(user32, name))) : nullptr;
}

}  // namespace

DpiAwarenessScope::DpiAwarenessScope() {
  static const auto setContext = user32Function<SetThreadDpiAwarenessContextFunction>("SetThreadDpiAwarenessContext");
  if (!setContext) return;
  // NOTE: some systems (Wine among them) refuse version 2; version 1 then serves.
  previous_ = setContext(kPerMonitorAwareV2);
  if (!previous_) previous_ = setContext(kPerMonitorAware);
}

DpiAwarenessScope::~DpiAwarenessScope() {
  static const auto setContext = user32Function<SetThreadDpiAwarenessContextFunction>("SetThreadDpiAwarenessContext");
  if (previous_ && setContext) setContext(previous_);
}

int windowDpi(HWND window) {
  static const auto getDpiForWindow = user32Function<GetDpiForWindowFunction>("GetDpiForWindow");
  if (getDpiForWindow && window) {
    const UINT dpi = getDpiForWindow(window);
    if (dpi > 0) return static_cast<int>(dpi);
  }
  HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
  ReleaseDC(nullptr, screen);
  return dpi > 0 ? dpi : 96;
}

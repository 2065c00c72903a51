// Where the component's dialogs open: centred on the control window, or on the work area of its
// monitor while the window is hidden or minimised, and always inside that work area. One thread
// hook on the window thread sees every WM_INITDIALOG there and places the dialogs made from the
// component's own resources, so no dialog needs code of its own for it. Window thread only.
#include <windows.h>

#include <algorithm>

#include "window/ryng_internal.h"

namespace {

// The hook and the control window it places the dialogs for. One control window exists per
// loaded component.
HHOOK g_hook = nullptr;
const SkinView* g_view = nullptr;

void centre(HWND dialog, const SkinView& view) {
  HWND window = ryng_Window(view);
  RECT box;
  if (!GetWindowRect(dialog, &box)) return;
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  HMONITOR nearest = window ? MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST)
                            : MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
  if (!GetMonitorInfoW(nearest, &monitor)) return;
  const RECT& work = monitor.rcWork;
  RECT anchor = work;
  if (window && IsWindowVisible(window) && !IsIconic(window)) GetWindowRect(window, &anchor);
  const int width = box.right - box.left, height = box.bottom - box.top;
  int left = (anchor.left + anchor.right) / 2 - width / 2;
  int top = (anchor.top + anchor.bottom) / 2 - height / 2;
  // Inside the work area; a dialog larger than it keeps its top-left corner visible.
  left = std::max(static_cast<int>(work.left), std::min(left, static_cast<int>(work.right) - width));
  top = std::max(static_cast<int>(work.top), std::min(top, static_cast<int>(work.bottom) - height));
  SetWindowPos(dialog, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// After a dialog procedure has handled WM_INITDIALOG (the dialog has its size and is not shown
// yet): a dialog of the component's module is placed.
LRESULT CALLBACK afterMessage(int code, WPARAM wParam, LPARAM lParam) {
  const auto* message = reinterpret_cast<const CWPRETSTRUCT*>(lParam);
  if (code == HC_ACTION && g_view && message->message == WM_INITDIALOG &&
      reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(message->hwnd, GWLP_HINSTANCE)) == g_view->instance)
    centre(message->hwnd, *g_view);
  return CallNextHookEx(g_hook, code, wParam, lParam);
}

}  // namespace

int ryng_StartPlacingDialogs(const SkinView& view) {
  ryng_StopPlacingDialogs();
  g_hook = SetWindowsHookExW(WH_CALLWNDPROCRET, afterMessage, nullptr, GetCurrentThreadId());
  if (!g_hook) return 1;
  g_view = &view;
  return 0;
}

void ryng_StopPlacingDialogs() {
  if (g_hook) UnhookWindowsHookEx(g_hook);
  g_hook = nullptr;
  g_view = nullptr;
}

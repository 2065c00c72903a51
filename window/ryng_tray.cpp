// The notification-area (tray) icon, used only when the host asked for it (i_tray_icon_used):
// added at start-up, removed by ryngQuit; a left click brings the window back, a right click
// offers "Show Ryn..." and "Exit" (which closes the host player). Window thread only.
#include <windows.h>

#include <shellapi.h>

#include "resources/resource.h"
#include "skins/skin_window.h"
#include "window/ryng_internal.h"

namespace {

constexpr UINT kTrayIconId = 1;
constexpr UINT kTrayMenuShow = 22000;
constexpr UINT kTrayMenuExit = 22001;

NOTIFYICONDATAW iconRecord(const SkinView& view) {
  NOTIFYICONDATAW icon{};
  icon.cbSize = sizeof icon;
  icon.hWnd = ryng_Window(view);
  icon.uID = kTrayIconId;
  return icon;
}

// The menu at the cursor; returns the chosen id, 0 when it was dismissed.
UINT trackTrayMenu(SkinView& view) {
  HWND window = ryng_Window(view);
  HINSTANCE instance = static_cast<HINSTANCE>(view.instance);
  HMENU menu = CreatePopupMenu();
  if (!menu) return 0;
  wchar_t text[kTitleUnits];
  LoadStringW(instance, IDS_TRAY_SHOW, text, kTitleUnits);
  AppendMenuW(menu, MF_STRING, kTrayMenuShow, text);
  LoadStringW(instance, IDS_TRAY_EXIT, text, kTitleUnits);
  AppendMenuW(menu, MF_STRING, kTrayMenuExit, text);
  POINT cursor{};
  GetCursorPos(&cursor);
  ryng_UpdateTooltipActivation(&view, true);
  // NOTE: a tray menu only closes on a click elsewhere when its owner is the foreground window.
  SetForegroundWindow(window);
  const UINT chosen = static_cast<UINT>(
      TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, cursor.x, cursor.y, 0, window, nullptr));
  ryng_UpdateTooltipActivation(&view, false);
  PostMessageW(window, WM_NULL, 0, 0);
  DestroyMenu(menu);
  return chosen;
}

}  // namespace

int ryng_AddTrayIcon(const SkinView& view, RyngChrome& chrome) {
  NOTIFYICONDATAW icon = iconRecord(view);
  icon.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
  icon.uCallbackMessage = kTrayCallbackMessage;
  icon.hIcon = reinterpret_cast<HICON>(GetClassLongPtrW(ryng_Window(view), GCLP_HICONSM));
  textCopy(icon.szTip, sizeof icon.szTip / sizeof icon.szTip[0], chrome.title);
  if (!Shell_NotifyIconW(NIM_ADD, &icon)) {
    ryng_Error(view, L"ryng_AddTrayIcon: Shell_NotifyIcon(NIM_ADD) failed");
    return 1;
  }
  chrome.trayIconAdded = 1;
  return 0;
}

int ryng_RemoveTrayIcon(const SkinView& view, RyngChrome& chrome) {
  NOTIFYICONDATAW icon = iconRecord(view);
  chrome.trayIconAdded = 0;
  return Shell_NotifyIconW(NIM_DELETE, &icon) ? 0 : 1;
}

void ryng_OnTrayMessage(SkinView& view, RyngChrome& chrome, const RyngProduct& product, RyngSession& session, WPARAM,
                        LPARAM lParam) {
  switch (static_cast<UINT>(lParam)) {
    case WM_LBUTTONDOWN: ryng_RestoreMainWindow(view, chrome, product, session); break;
    case WM_RBUTTONDOWN:
      switch (trackTrayMenu(view)) {
        case kTrayMenuShow: ryng_RestoreMainWindow(view, chrome, product, session); break;
        case kTrayMenuExit: PostMessageW(static_cast<HWND>(chrome.hostWindow), WM_CLOSE, 0, 0); break;
        default: break;
      }
      break;
    default: break;
  }
}

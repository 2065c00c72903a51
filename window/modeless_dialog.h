// The steps every modeless dialog of the control window shares: creating it once over the
// control window under its bit of the open-dialog mask, finding the handle from the dialog, and
// forgetting the dialog when it goes. Header only, so the skins library can use it too.
// Window thread only.
#pragma once

#include <windows.h>

#include "skins/dpi_win32.h"
#include "skins/skin_window.h"
#include "window/ryng_handle.h"

// Creates the dialog from its template, owned by the control window, with the handle as its
// WM_INITDIALOG parameter; records it under its bit and shows it. Null when creation fails. Like
// the control window the dialog is per-monitor DPI aware, so its font is made at the screen's DPI
// and the system does not stretch it (also when it opens before the window exists).
inline HWND ryng_OpenModelessDialog(RyngHandle* handle, int bit, const wchar_t* templateName, DLGPROC procedure) {
  const DpiAwarenessScope perMonitor;
  HWND dialog = CreateDialogParamW(static_cast<HINSTANCE>(handle->instance), templateName,
                                   static_cast<HWND>(handle->window), procedure, reinterpret_cast<LPARAM>(handle));
  if (!dialog) return nullptr;
  handle->dialogWindows[bit] = dialog;
  handle->openDialogMasks[0] |= 1u << bit;
  ryng_UpdateTooltipActivation(handle, false);
  ShowWindow(dialog, SW_SHOW);
  return dialog;
}

// WM_INITDIALOG: keeps the handle with the dialog.
inline void ryng_KeepDialogHandle(HWND dialog, RyngHandle* handle) {
  SetWindowLongPtrW(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(handle));
}

// The handle kept at WM_INITDIALOG; null before it.
inline RyngHandle* ryng_DialogHandle(HWND dialog) {
  return reinterpret_cast<RyngHandle*>(GetWindowLongPtrW(dialog, DWLP_USER));
}

// WM_DESTROY: clears the dialog's bit and its window.
inline void ryng_ForgetModelessDialog(RyngHandle* handle, int bit) {
  handle->openDialogMasks[0] &= ~(1u << bit);
  handle->dialogWindows[bit] = nullptr;
  ryng_UpdateTooltipActivation(handle, false);
}

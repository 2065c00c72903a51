// The control window's modeless dialogs keep the window's record as their context: opening one
// over the control window under its bit of the open-dialog mask, and finding the record from the
// dialog (skins/skin_window.h opens and forgets them, common/modeless_dialogs_win32.h keeps the
// books). Window thread only.
#pragma once

#include <windows.h>

#include "common/modeless_dialogs_win32.h"
#include "skins/skin_window.h"
#include "window/ryng_handle.h"

// Creates and shows the dialog with the record as its WM_INITDIALOG parameter. Null when creation
// fails.
inline HWND ryng_OpenModelessDialog(RyngHandle* handle, int bit, const wchar_t* templateName, DLGPROC procedure) {
  return ryng_OpenModelessDialog(handle, bit, templateName, procedure, handle);
}

// WM_INITDIALOG: keeps the record with the dialog.
inline void ryng_KeepDialogHandle(HWND dialog, RyngHandle* handle) { modelessDialogKeepContext(dialog, handle); }

// The record kept at WM_INITDIALOG; null before it.
inline RyngHandle* ryng_DialogHandle(HWND dialog) { return static_cast<RyngHandle*>(modelessDialogContext(dialog)); }

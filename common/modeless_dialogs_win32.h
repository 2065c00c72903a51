// The bookkeeping of a window's modeless dialogs: each is created at most once under its bit of
// an open-dialog mask, keeps the context its owner gave it (the record its procedure works on),
// and is forgotten when it goes. Window thread only.
#pragma once

#include <windows.h>

#include "common/modeless_dialogs.h"

// Creates the dialog templateName of instance, owned by owner, with context as its WM_INITDIALOG
// parameter, and records it under bit; the caller shows it. Like the window that owns it the
// dialog is per-monitor DPI aware, so its font is made at the screen's DPI and the system does
// not stretch it. Null when creation fails (nothing recorded then).
HWND modelessDialogCreate(ModelessDialogs* dialogs, int bit, HINSTANCE instance, HWND owner,
                          const wchar_t* templateName, DLGPROC procedure, void* context);

// WM_INITDIALOG: keeps the context with the dialog; modelessDialogContext gives it back (null
// before WM_INITDIALOG).
void modelessDialogKeepContext(HWND dialog, void* context);
void* modelessDialogContext(HWND dialog);

// WM_DESTROY: clears the dialog's bit and its window.
void modelessDialogForget(ModelessDialogs* dialogs, int bit);

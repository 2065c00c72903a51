// The modeless-dialog bookkeeping (common/modeless_dialogs_win32.h).
#include "common/modeless_dialogs_win32.h"

#include "common/dpi_win32.h"

HWND modelessDialogCreate(ModelessDialogs* dialogs, int bit, HINSTANCE instance, HWND owner,
                          const wchar_t* templateName, DLGPROC procedure, void* context) {
  const DpiAwarenessScope perMonitor;
  HWND dialog = CreateDialogParamW(instance, templateName, owner, procedure, reinterpret_cast<LPARAM>(context));
  if (!dialog) return nullptr;
  dialogs->dialogWindows[bit] = dialog;
  dialogs->openDialogMasks[0] |= 1u << bit;
  return dialog;
}

void modelessDialogKeepContext(HWND dialog, void* context) {
  SetWindowLongPtrW(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(context));
}

void* modelessDialogContext(HWND dialog) { return reinterpret_cast<void*>(GetWindowLongPtrW(dialog, DWLP_USER)); }

void modelessDialogForget(ModelessDialogs* dialogs, int bit) {
  dialogs->openDialogMasks[0] &= ~(1u << bit);
  dialogs->dialogWindows[bit] = nullptr;
}

// The message dialog "MSG_MODELESS_DIALOG": one modeless instance through which every error
// reaches the user. A text that arrives while it is open is put above the texts shown.
#include <windows.h>

#include <cwchar>

#include "common/platform.h"
#include "resources/resource.h"
#include "skins/skin_window.h"
#include "window/ryng_internal.h"

namespace {

HWND messageDialog(RyngHandle* handle) { return static_cast<HWND>(handle->dialogs.dialogWindows[kDialogBitMessage]); }

void closeDialog(HWND dialog) { DestroyWindow(dialog); }

// OK opens the dialog's web address, if it has one, and closes.
void onOk(RyngHandle* handle, HWND dialog) {
  if (handle->messageDialogUrl[0]) ryng_BringUpWebsite(*handle, handle->chrome, handle->messageDialogUrl);
  closeDialog(dialog);
}

// Esc closes the two-button form and acts as OK in the single-button form.
void onCancelKey(RyngHandle* handle, HWND dialog) {
  if (handle->messageDialogTwoButtons)
    closeDialog(dialog);
  else
    onOk(handle, dialog);
}

void onInitDialog(HWND dialog, RyngHandle* handle) {
  SetDlgItemTextW(dialog, IDC_MESSAGE_TEXT, handle->messageDialogText);
  const bool two = handle->messageDialogTwoButtons != 0;
  ShowWindow(GetDlgItem(dialog, IDC_MESSAGE_OK), two ? SW_HIDE : SW_SHOW);
  ShowWindow(GetDlgItem(dialog, IDC_MESSAGE_OK_OF_TWO), two ? SW_SHOW : SW_HIDE);
  ShowWindow(GetDlgItem(dialog, IDC_MESSAGE_CANCEL), two ? SW_SHOW : SW_HIDE);
}

INT_PTR onCommand(HWND dialog, RyngHandle* handle, WPARAM wParam) {
  switch (LOWORD(wParam)) {
    case IDC_MESSAGE_OK:
    case IDC_MESSAGE_OK_OF_TWO: onOk(handle, dialog); return TRUE;
    case IDC_MESSAGE_CANCEL: closeDialog(dialog); return TRUE;
    case IDCANCEL: onCancelKey(handle, dialog); return TRUE;
    default: return FALSE;
  }
}

// Closing clears the text (and then the dialog's bit in the open-dialog mask).
void onDestroy(RyngHandle* handle) {
  handle->messageDialogText[0] = 0;
  handle->messageDialogUrl[0] = 0;
}

constexpr ModelessDialogParts<RyngHandle> kMessageDialog = {kDialogBitMessage, L"MSG_MODELESS_DIALOG", onInitDialog,
                                                            onCommand, onDestroy};

}  // namespace

int ryng_ShowMessageDialog(RyngHandle* handle, const wchar_t* text, int twoButtons, const wchar_t* url) {
  constexpr size_t kUnits = sizeof handle->messageDialogText / sizeof(wchar_t);
  platformLogShownDialog(L"Message dialog", text);  // a scripted run prints what the user is told
  if (HWND open = messageDialog(handle)) {
    wchar_t shown[kUnits];
    textCopy(shown, kUnits, handle->messageDialogText);
    std::swprintf(handle->messageDialogText, kUnits, L"%ls\n%ls", text, shown);
    SetDlgItemTextW(open, IDC_MESSAGE_TEXT, handle->messageDialogText);
    SetWindowPos(open, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
    return 0;
  }
  std::swprintf(handle->messageDialogText, kUnits, L"%ls\n", text);
  textCopy(handle->messageDialogUrl, kPathUnits, url ? url : L"");
  handle->messageDialogTwoButtons = twoButtons ? 1 : 0;
  return ryng_OpenModelessDialogOf<kMessageDialog>(handle);
}

void ryng_CloseAllDialogs(RyngHandle* handle) {
  for (int bit = 0; bit < kModelessDialogSlots; ++bit) {
    if (bit == kDialogBitMainWindow) continue;
    const uint32_t mask = 1u << bit;
    if (!((handle->dialogs.openDialogMasks[0] | handle->dialogs.openDialogMasks[1]) & mask)) continue;
    if (HWND dialog = static_cast<HWND>(handle->dialogs.dialogWindows[bit])) DestroyWindow(dialog);
    handle->dialogs.dialogWindows[bit] = nullptr;
    handle->dialogs.openDialogMasks[0] &= ~mask;
    handle->dialogs.openDialogMasks[1] &= ~mask;
  }
}

// The message dialog "MSG_MODELESS_DIALOG": one modeless instance through which every error
// reaches the user. A text that arrives while it is open is put above the texts shown.
#include <windows.h>

#include <cwchar>

#include "common/platform.h"
#include "resources/resource.h"
#include "skins/skin_window.h"
#include "window/ryng_internal.h"

namespace {

HWND messageDialog(const SkinView& view) { return static_cast<HWND>(view.dialogs.dialogWindows[kDialogBitMessage]); }

void closeDialog(HWND dialog) { DestroyWindow(dialog); }

// OK opens the dialog's web address, if it has one, and closes.
void onOk(const SkinView& view, const RyngChrome& chrome, const RyngMessageDialog& message, HWND dialog) {
  if (message.url[0]) ryng_BringUpWebsite(view, chrome, message.url);
  closeDialog(dialog);
}

// Esc closes the two-button form and acts as OK in the single-button form.
void onCancelKey(const SkinView& view, const RyngChrome& chrome, const RyngMessageDialog& message, HWND dialog) {
  if (message.twoButtons)
    closeDialog(dialog);
  else
    onOk(view, chrome, message, dialog);
}

void onInitDialog(HWND dialog, RyngHandle* handle) {
  const RyngMessageDialog& message = handle->messageDialog;
  SetDlgItemTextW(dialog, IDC_MESSAGE_TEXT, message.text);
  const bool two = message.twoButtons != 0;
  ShowWindow(GetDlgItem(dialog, IDC_MESSAGE_OK), two ? SW_HIDE : SW_SHOW);
  ShowWindow(GetDlgItem(dialog, IDC_MESSAGE_OK_OF_TWO), two ? SW_SHOW : SW_HIDE);
  ShowWindow(GetDlgItem(dialog, IDC_MESSAGE_CANCEL), two ? SW_SHOW : SW_HIDE);
}

INT_PTR onCommand(HWND dialog, RyngHandle* handle, WPARAM wParam) {
  switch (LOWORD(wParam)) {
    case IDC_MESSAGE_OK:
    case IDC_MESSAGE_OK_OF_TWO: onOk(*handle, handle->chrome, handle->messageDialog, dialog); return TRUE;
    case IDC_MESSAGE_CANCEL: closeDialog(dialog); return TRUE;
    case IDCANCEL: onCancelKey(*handle, handle->chrome, handle->messageDialog, dialog); return TRUE;
    default: return FALSE;
  }
}

// Closing clears the text (and then the dialog's bit in the open-dialog mask).
void onDestroy(RyngHandle* handle) {
  RyngMessageDialog& message = handle->messageDialog;
  message.text[0] = 0;
  message.url[0] = 0;
}

constexpr ModelessDialogParts<RyngHandle> kMessageDialog = {kDialogBitMessage, L"MSG_MODELESS_DIALOG", onInitDialog,
                                                            onCommand, onDestroy};

}  // namespace

int ryng_ShowMessageDialog(RyngHandle* handle, const wchar_t* text, int twoButtons, const wchar_t* url) {
  RyngMessageDialog& message = handle->messageDialog;
  constexpr size_t kUnits = sizeof message.text / sizeof(wchar_t);
  platformLogShownDialog(L"Message dialog", text);  // a scripted run prints what the user is told
  if (HWND open = messageDialog(*handle)) {
    wchar_t shown[kUnits];
    textCopy(shown, kUnits, message.text);
    std::swprintf(message.text, kUnits, L"%ls\n%ls", text, shown);
    SetDlgItemTextW(open, IDC_MESSAGE_TEXT, message.text);
    SetWindowPos(open, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
    return 0;
  }
  std::swprintf(message.text, kUnits, L"%ls\n", text);
  textCopy(message.url, kPathUnits, url ? url : L"");
  message.twoButtons = twoButtons ? 1 : 0;
  return ryng_OpenModelessDialogOf<kMessageDialog>(handle);
}

void ryng_CloseAllDialogs(SkinView& view) {
  for (int bit = 0; bit < kModelessDialogSlots; ++bit) {
    if (bit == kDialogBitMainWindow) continue;
    const uint32_t mask = 1u << bit;
    if (!((view.dialogs.openDialogMasks[0] | view.dialogs.openDialogMasks[1]) & mask)) continue;
    if (HWND dialog = static_cast<HWND>(view.dialogs.dialogWindows[bit])) DestroyWindow(dialog);
    view.dialogs.dialogWindows[bit] = nullptr;
    view.dialogs.openDialogMasks[0] &= ~mask;
    view.dialogs.openDialogMasks[1] &= ~mask;
  }
}

// The close dialog "CLOSE_DIALOG": closing the control window only hides it (processing goes
// on), and the dialog says so before it happens. OK records manually_closed = 1 and hides the
// window; Cancel and Esc keep it. Modeless, one instance, window thread only.
#include <windows.h>

#include <cwchar>

#include "resources/resource.h"
#include "skins/skin_window.h"
#include "window/ryng_internal.h"

namespace {

HWND closeDialog(const SkinView& view) { return static_cast<HWND>(view.dialogs.dialogWindows[kDialogBitClose]); }

bool isVendorOf(int vendor, std::initializer_list<int> vendors) {
  for (int v : vendors)
    if (v == vendor) return true;
  return false;
}

// The second and third lines tell how to close for good; only some hosts have such a place.
void fillHowToClose(const SkinView& view, const RyngProduct& product, const RyngChrome& chrome, HWND dialog) {
  const int vendor = product.vendorCode;
  wchar_t text[kTitleUnits];
  if (isVendorOf(vendor, {11, 16, 111})) {
    std::swprintf(text, kTitleUnits, L"Start->Programs->%ls for %ls->Settings", product.name, chrome.hostName);
    SetDlgItemTextW(dialog, IDC_CLOSE_WHERE, text);
  } else if (isVendorOf(vendor, {15, 115, 215})) {
    LoadStringW(static_cast<HINSTANCE>(view.instance), IDS_CLOSE_BRING_UP_AGAIN, text, kTitleUnits);
    SetDlgItemTextW(dialog, IDC_CLOSE_HOW_TO, text);
    std::swprintf(text, kTitleUnits, L"Tools->Plugins->Options (Select %ls Properties)", product.name);
    SetDlgItemTextW(dialog, IDC_CLOSE_WHERE, text);
  } else {
    ShowWindow(GetDlgItem(dialog, IDC_CLOSE_HOW_TO), SW_HIDE);
    ShowWindow(GetDlgItem(dialog, IDC_CLOSE_WHERE), SW_HIDE);
  }
}

void onOk(const SkinView& view, const RyngProduct& product, RyngSession& session, HWND dialog) {
  regWriteUserLong(ryng_RegistryScope(product), kSectionWindow, L"manually_closed", 1);
  DestroyWindow(dialog);
  ryng_HideMainWindow(view, product, session);
}

void onInitDialog(HWND dialog, RyngHandle* handle) { fillHowToClose(*handle, handle->product, handle->chrome, dialog); }

INT_PTR onCommand(HWND dialog, RyngHandle* handle, WPARAM wParam) {
  switch (LOWORD(wParam)) {
    case IDC_CLOSE_OK: onOk(*handle, handle->product, handle->session, dialog); return TRUE;
    case IDC_CLOSE_CANCEL:
    case IDCANCEL: DestroyWindow(dialog); return TRUE;
    default: return FALSE;
  }
}

constexpr ModelessDialogParts<RyngHandle> kCloseDialog = {kDialogBitClose, L"CLOSE_DIALOG", onInitDialog, onCommand,
                                                          nullptr};

}  // namespace

// A second close while the dialog is open brings the open one forward.
int ryng_ShowCloseDialog(RyngHandle* handle) {
  if (HWND open = closeDialog(*handle)) {
    SetWindowPos(open, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
    return 0;
  }
  return ryng_OpenModelessDialogOf<kCloseDialog>(handle);
}

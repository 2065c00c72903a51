// The About dialog "HELP_ABOUT_DIALOG": the product, host and version line with the product
// notice, a button to the maker's page and OK. Modeless, at most one open, closed by ryngQuit.
// Window thread.
#include <windows.h>

#include <cwchar>

#include "resources/resource.h"
#include "window/modeless_dialog.h"
#include "window/ryng_internal.h"

namespace {

constexpr size_t kAboutTextUnits = 2048;

HWND aboutDialog(RyngHandle* handle) { return static_cast<HWND>(handle->dialogs.dialogWindows[kDialogBitAbout]); }

// "<version line> (32 bit)", a blank line, then the product notice.
void formatAboutText(RyngHandle* handle, wchar_t* text, size_t units) {
  const int vendor = handle->vendorCode;
  const double version = static_cast<double>(handle->version);
  int length = 0;
  if (vendor == 15 || vendor == 115 || vendor == 215)
    length = std::swprintf(text, units, L"%ls for Windows Media Player - Version %.3f", handle->productName, version);
  else if (vendor == 23)
    length = std::swprintf(text, units, L"Ryn - Version %.3f", version);
  else
    length = std::swprintf(text, units, L"%ls for %ls - Version %.3f", handle->productName, handle->hostName, version);
  if (length < 0) length = 0;
  wchar_t notice[kAboutTextUnits] = L"";
  LoadStringW(static_cast<HINSTANCE>(handle->instance), IDS_PRODUCT_NOTICE, notice, kAboutTextUnits);
  std::swprintf(text + length, units - static_cast<size_t>(length), L" (32 bit)\n\n%ls", notice);
}

INT_PTR onInitDialog(HWND dialog, LPARAM lParam) {
  auto* handle = reinterpret_cast<RyngHandle*>(lParam);
  ryng_KeepDialogHandle(dialog, handle);
  wchar_t text[kAboutTextUnits];
  formatAboutText(handle, text, kAboutTextUnits);
  SetDlgItemTextW(dialog, IDC_ABOUT_TEXT, text);
  ShowWindow(GetDlgItem(dialog, IDC_ABOUT_EXTRA), SW_HIDE);
  return TRUE;
}

INT_PTR onCommand(RyngHandle* handle, HWND dialog, WORD id) {
  switch (id) {
    case IDC_ABOUT_WEBSITE:
      ryng_BringUpWebsiteLocation(handle, L"logo");
      DestroyWindow(dialog);
      return TRUE;
    case IDC_ABOUT_OK:
    case IDCANCEL: DestroyWindow(dialog); return TRUE;
    default: return FALSE;
  }
}

INT_PTR onDestroy(RyngHandle* handle) {
  ryng_ForgetModelessDialog(handle, kDialogBitAbout);
  return TRUE;
}

INT_PTR CALLBACK aboutDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) return onInitDialog(dialog, lParam);
  RyngHandle* handle = ryng_DialogHandle(dialog);
  if (!handle) return FALSE;
  switch (message) {
    case WM_COMMAND: return onCommand(handle, dialog, LOWORD(wParam));
    case WM_DESTROY: return onDestroy(handle);
    default: return FALSE;
  }
}

}  // namespace

int ryng_OpenAboutDialog(RyngHandle* handle) {
  if (HWND open = aboutDialog(handle)) {
    SetForegroundWindow(open);
    return 0;
  }
  return ryng_OpenModelessDialog(handle, kDialogBitAbout, L"HELP_ABOUT_DIALOG", aboutDialogProc) ? 0 : 1;
}

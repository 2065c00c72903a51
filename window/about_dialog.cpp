// The About dialog "HELP_ABOUT_DIALOG": the product, host and version line with the product
// notice, a button to the maker's page and OK. Modeless, at most one open, closed by ryngQuit.
// Window thread.
#include <windows.h>

#include <cwchar>

#include "resources/resource.h"
#include "skins/skin_window.h"
#include "window/ryng_internal.h"

namespace {

// Opens one About window per handle and fills it while it is being created. The handle travels as
// the creation parameter, is kept with the window at WM_INITDIALOG and is looked up again for
// later messages. The window's slot in the handle decides between raising and creating, so
// WM_DESTROY has to clear it before the dialog can be opened again.
constexpr size_t kAboutTextUnits = 2048;

HWND aboutDialog(const SkinView& view) { return static_cast<HWND>(view.dialogs.dialogWindows[kDialogBitAbout]); }

// "<version line> (32 bit)", a blank line, then the product notice.
void formatAboutText(const SkinView& view, const RyngProduct& product, const RyngChrome& chrome, wchar_t* text,
                     size_t units) {
  const int vendor = product.vendorCode;
  const double version = static_cast<double>(product.version);
  int length = 0;
  if (vendor == 15 || vendor == 115 || vendor == 215)
    length = std::swprintf(text, units, L"%ls for Windows Media Player - Version %.3f", product.name, version);
  else if (vendor == 23)
    length = std::swprintf(text, units, L"Ryn - Version %.3f", version);
  else
    length = std::swprintf(text, units, L"%ls for %ls - Version %.3f", product.name, chrome.hostName, version);
  if (length < 0) length = 0;
  wchar_t notice[kAboutTextUnits] = L"";
  LoadStringW(static_cast<HINSTANCE>(view.instance), IDS_PRODUCT_NOTICE, notice, kAboutTextUnits);
  std::swprintf(text + length, units - static_cast<size_t>(length), L" (32 bit)\n\n%ls", notice);
}

void onInitDialog(HWND dialog, RyngHandle* handle) {
  wchar_t text[kAboutTextUnits];
  formatAboutText(*handle, handle->product, handle->chrome, text, kAboutTextUnits);
  SetDlgItemTextW(dialog, IDC_ABOUT_TEXT, text);
  ShowWindow(GetDlgItem(dialog, IDC_ABOUT_EXTRA), SW_HIDE);
}

INT_PTR onCommand(HWND dialog, RyngHandle* handle, WPARAM wParam) {
  switch (LOWORD(wParam)) {
    case IDC_ABOUT_WEBSITE:
      ryng_BringUpWebsiteLocation(*handle, handle->chrome, handle->links, L"logo");
      DestroyWindow(dialog);
      return TRUE;
    case IDC_ABOUT_OK:
    case IDCANCEL: DestroyWindow(dialog); return TRUE;
    default: return FALSE;
  }
}

constexpr ModelessDialogParts<RyngHandle> kAboutDialog = {kDialogBitAbout, L"HELP_ABOUT_DIALOG", onInitDialog,
                                                          onCommand, nullptr};

}  // namespace

int ryng_OpenAboutDialog(RyngHandle* handle) {
  if (HWND open = aboutDialog(*handle)) {
    SetForegroundWindow(open);
    return 0;
  }
  return ryng_OpenModelessDialogOf<kAboutDialog>(handle);
}

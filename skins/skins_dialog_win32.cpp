// The Select Skin dialog: the catalogue in a list, OK to wear the chosen skin, Delete to remove a
// skin folder, Get More... to open the skins web page. Modeless, one instance. Window thread.
#include "skins/skin_window.h"

#include <shellapi.h>

#include <string>

#include "common/text_utils.h"
#include "skins/skins_dialog_ids.h"

namespace {

// The catalogue index of the list's selection, or -1.
int selectedEntry(HWND dialog) {
  // The row number serves as the catalogue index, so the list must hold one row per catalogue
  // entry, in the same order.
  LRESULT index = SendDlgItemMessageW(dialog, IDC_SKINS_LIST, LB_GETCURSEL, 0, 0);
  return index == LB_ERR ? -1 : static_cast<int>(index);
}

// Runs after each change of selection; with no selection the index is -1, and the test for it must
// come before the catalogue is indexed.
void updateDeleteButton(HWND dialog, const SkinView* handle) {
  int entry = selectedEntry(dialog);
  bool deletable = entry >= 0 && skinCanDelete(handle->skin.catalogue[entry]);
  EnableWindow(GetDlgItem(dialog, IDC_SKINS_DELETE), deletable ? TRUE : FALSE);
}

void fillList(HWND dialog, const SkinView* handle) {
  const std::wstring& current = skinCurrentName(handle->skin.selection);
  // Row 0 stays selected when the current skin is not in the catalogue.
  int selected = 0;
  for (size_t i = 0; i < handle->skin.catalogue.size(); ++i) {
    const std::wstring& entry = handle->skin.catalogue[i];
    // A removed entry still gets its row, only blank, because leaving it out would shift the index
    // of every later row.
    SendDlgItemMessageW(dialog, IDC_SKINS_LIST, LB_ADDSTRING, 0,
                        reinterpret_cast<LPARAM>(entry == kSkinRemovedEntry ? L"" : entry.c_str()));
    if (textCompareNoCase(entry.c_str(), current.c_str()) == 0) selected = static_cast<int>(i);
  }
  SendDlgItemMessageW(dialog, IDC_SKINS_LIST, LB_SETCURSEL, selected, 0);
  // LB_SETCURSEL sends no LBN_SELCHANGE, so the button has to be updated by hand here.
  updateDeleteButton(dialog, handle);
}

void chooseSelected(HWND dialog, SkinView* handle) {
  int entry = selectedEntry(dialog);
  if (entry < 0 || handle->skin.catalogue[entry] == kSkinRemovedEntry) return;
  // The name is copied out of the catalogue, so the selection never works from a reference into
  // the list.
  const std::wstring name = handle->skin.catalogue[entry];
  skinSelectByName(handle->skin.setup.skinsFolder, name, &handle->skin.selection);
  // The dialog goes first, so that the reload, which may resize the window or report an error,
  // runs without it.
  DestroyWindow(dialog);
  ryng_LoadSelectedSkin(handle, 1);  // which repaints the whole window
}

void deleteSelected(HWND dialog, SkinView* handle) {
  int entry = selectedEntry(dialog);
  // If the folder cannot be removed, the dialog stays open and the catalogue keeps the entry.
  if (entry < 0 || ryng_DeleteSkin(handle, handle->skin.catalogue[entry]) != 0) return;
  // The entry is marked instead of erased, so the other indices stay valid until
  // ryng_CreateSkinNameList rebuilds the catalogue at the next opening.
  handle->skin.catalogue[entry] = kSkinRemovedEntry;
  DestroyWindow(dialog);
  // When the deleted skin was the one being worn, this load finds it gone and falls back to the
  // default skin silently.
  ryng_LoadSelectedSkin(handle, 1);
}

void openGetMorePage(const SkinView* handle) {
  if (handle->skinsWebsite && handle->skinsWebsite[0])
    ShellExecuteW(nullptr, L"open", handle->skinsWebsite, nullptr, nullptr, SW_SHOWNORMAL);
}

void onInitDialog(HWND dialog, SkinView* handle) { fillList(dialog, handle); }

INT_PTR onCommand(HWND dialog, SkinView* handle, WPARAM wParam) {
  switch (LOWORD(wParam)) {
    case IDC_SKINS_LIST:
      if (HIWORD(wParam) == LBN_SELCHANGE) updateDeleteButton(dialog, handle);
      if (HIWORD(wParam) == LBN_DBLCLK) chooseSelected(dialog, handle);
      return TRUE;
    case IDC_SKINS_OK: chooseSelected(dialog, handle); return TRUE;
    case IDC_SKINS_DELETE: deleteSelected(dialog, handle); return TRUE;
    case IDC_SKINS_GET_MORE:
      openGetMorePage(handle);
      // The dialog closes even when no page address is set and nothing was opened.
      DestroyWindow(dialog);
      return TRUE;
    case IDC_SKINS_CANCEL:
    // The dialog manager reports Esc as IDCANCEL, which differs from the Cancel button's own id.
    case IDCANCEL: DestroyWindow(dialog); return TRUE;
    default: return FALSE;
  }
}

constexpr ModelessDialogParts<SkinView> kSkinsDialog = {kDialogBitSkins, L"SKINS_DIALOG", onInitDialog, onCommand,
                                                        nullptr};

}  // namespace

int ryng_OpenSkinsDialog(SkinView* handle) {
  if (!handle || handle->dialogs.dialogWindows[kDialogBitSkins]) return 0;
  // The rebuild must precede the opening, because fillList reads the catalogue during
  // WM_INITDIALOG.
  if (ryng_CreateSkinNameList(handle) != 0) return 1;
  return ryng_OpenModelessDialogOf<kSkinsDialog>(handle);
}

HWND ryng_OpenModelessDialog(SkinView* handle, int bit, const wchar_t* templateName, DLGPROC procedure, void* context) {
  HWND dialog = modelessDialogCreate(&handle->dialogs, bit, static_cast<HINSTANCE>(handle->instance),
                                     static_cast<HWND>(handle->window), templateName, procedure, context);
  if (!dialog) return nullptr;
  // Called once the dialog is recorded in handle->dialogs, so that it counts as open and the
  // tooltips go quiet before it shows.
  ryng_UpdateTooltipActivation(handle, false);
  ShowWindow(dialog, SW_SHOW);
  return dialog;
}

void ryng_ForgetModelessDialog(SkinView* handle, int bit) {
  // Forgetting comes first; otherwise the update would still count this dialog and keep the
  // tooltips off.
  modelessDialogForget(&handle->dialogs, bit);
  ryng_UpdateTooltipActivation(handle, false);
}

// The preset dialogs of the control window: Select Preset ("PRESET_DIALOG"), Save Preset
// ("SAVE_DIALOG"), Export Presets ("EXPORT_PRESETS_DIALOG") and Import Presets
// ("IMPORT_PRESETS_DIALOG"). Each is modeless, owned by the control window, open at most once and
// recorded in the open-dialog mask; the host's message loop gives them Tab, Enter and Esc.
// Window thread only.
#include <windows.h>
#include <commdlg.h>

#include <cerrno>
#include <cwchar>
#include <string>
#include <vector>

#include "common/file_helpers.h"
#include "presets/preset_store.h"
#include "resources/preset_dialogs_ids.h"
#include "resources/resource.h"
#include "skins/skin_window.h"
#include "window/ryng_internal.h"

namespace {

constexpr int kArchivePathUnits = 1024;  // the archive path edits take at most 1024 characters
constexpr int kPresetNameUnits = 128;    // Save keeps the first 127 characters of the name

// Creates the dialog kParts describes over the control window and records it under its bit;
// nothing when it is already open or the host is vendor 0.
template <const auto& kParts>
int openDialog(RyngHandle* handle) {
  if (!handle || handle->product.vendorCode == 0 || handle->dialogs.dialogWindows[kParts.bit]) return 0;
  return ryng_OpenModelessDialogOf<kParts>(handle);
}

// A string-table text; empty when it is missing.
std::wstring stringText(const SkinView& view, UINT id) {
  wchar_t text[kPathUnits];
  if (LoadStringW(static_cast<HINSTANCE>(view.instance), id, text, kPathUnits) <= 0) return L"";
  return text;
}

void showMessage(RyngHandle* handle, const std::wstring& text) { ryng_ShowMessageDialog(handle, text.c_str(), 0, nullptr); }

std::wstring controlText(HWND dialog, int id) {
  wchar_t text[kArchivePathUnits + 1];
  GetDlgItemTextW(dialog, id, text, kArchivePathUnits + 1);
  return text;
}

// The common file dialog for a cabinet, starting from the edit's text; the chosen path replaces it.
void browseForArchive(HWND dialog, int editId, bool forSaving) {
  wchar_t path[kArchivePathUnits + 1];
  GetDlgItemTextW(dialog, editId, path, kArchivePathUnits + 1);
  OPENFILENAMEW choice{};
  choice.lStructSize = sizeof choice;
  choice.hwndOwner = dialog;
  choice.lpstrFilter = L"cab files (.cab)\0*.cab\0";
  choice.lpstrFile = path;
  choice.nMaxFile = kArchivePathUnits + 1;
  choice.lpstrDefExt = L"cab";
  choice.Flags = OFN_EXPLORER | OFN_HIDEREADONLY | (forSaving ? OFN_OVERWRITEPROMPT : 0);
  const BOOL chosen = forSaving ? GetSaveFileNameW(&choice) : GetOpenFileNameW(&choice);
  if (chosen) SetDlgItemTextW(dialog, editId, path);
}

// ---- Select Preset ----

// Each line keeps the slot it shows as its item data, so what the user picked is what Load and
// Delete act on, however the list changed since.
HWND presetList(HWND dialog) { return GetDlgItem(dialog, IDC_PRESET_LIST); }

// The slot of the selected line, or -1 when nothing is selected.
int selectedSlot(HWND dialog) {
  const LRESULT line = SendMessageW(presetList(dialog), LB_GETCURSEL, 0, 0);
  if (line == LB_ERR) return -1;
  return static_cast<int>(SendMessageW(presetList(dialog), LB_GETITEMDATA, line, 0));
}

// Delete is offered for user presets only.
void updateDeleteButton(HWND dialog, const PresetStore* store) {
  const int slot = selectedSlot(dialog);
  int factory = 1;
  if (slot >= 0) presetStore_IsFactory(store, slot, &factory);
  EnableWindow(GetDlgItem(dialog, IDC_PRESET_DELETE), factory ? FALSE : TRUE);
}

// Fills the list from the store. keepSlot: the slot to select when it is listed; otherwise the
// current preset's line is selected.
void fillPresetList(HWND dialog, const RyngProduct& product, PresetStore* store, int keepSlot) {
  std::vector<PresetListLine> lines;
  int selectedLine = -1;
  presetStore_BuildSelectList(store, ryng_RegistryScope(product), &lines, &selectedLine);
  HWND list = presetList(dialog);
  SendMessageW(list, LB_RESETCONTENT, 0, 0);
  for (size_t i = 0; i < lines.size(); ++i) {
    const LRESULT at = SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(lines[i].text.c_str()));
    SendMessageW(list, LB_SETITEMDATA, at, lines[i].slot);
    if (lines[i].slot == keepSlot) selectedLine = static_cast<int>(i);
  }
  SendMessageW(list, LB_SETCURSEL, selectedLine, 0);
  updateDeleteButton(dialog, store);
}

// Whether the slot's preset is still there, in the store and on disk. When it is gone the user is
// told ("<path>: <error text>", as for a file that cannot be opened) and the list is filled again.
bool presetStillThere(HWND dialog, const SkinView& view, const RyngProduct& product, PresetStore* store, int slot) {
  int present = 0;
  std::wstring path;
  if (presetStore_IsPresent(store, slot, &present) == 0 && present &&
      presetStore_FilePath(store, slot, &path) == 0 && file_Exists(path.c_str()))
    return true;
  file_ReportErrorNumber(path.c_str(), ENOENT, view.logger);
  fillPresetList(dialog, product, store, -1);
  return false;
}

void loadSelectedPreset(HWND dialog, RyngHandle* handle) {
  const int slot = selectedSlot(dialog);
  if (slot < 0 || !presetStillThere(dialog, *handle, handle->product, handle->processing.presetStore, slot)) return;
  if (ryng_LoadPreset(handle, slot) == 0) DestroyWindow(dialog);
}

// Delete is enabled on user lines only.
void deleteSelectedPreset(HWND dialog, RyngHandle* handle) {
  const int slot = selectedSlot(dialog);
  if (slot < 0 || !presetStillThere(dialog, *handle, handle->product, handle->processing.presetStore, slot)) return;
  if (ryng_DeletePreset(handle, slot) == 0) DestroyWindow(dialog);
}

void restoreDefaultSettings(HWND dialog, RyngHandle* handle) {
  if (ryng_LoadPreset(handle, kPresetDefaultSlot) == 0) DestroyWindow(dialog);
}

void initSelectPreset(HWND dialog, RyngHandle* handle) {
  fillPresetList(dialog, handle->product, handle->processing.presetStore, -1);
}

INT_PTR onSelectPresetCommand(HWND dialog, RyngHandle* handle, WPARAM wParam) {
  switch (LOWORD(wParam)) {
    case IDC_PRESET_LIST:
      if (HIWORD(wParam) == LBN_SELCHANGE) updateDeleteButton(dialog, handle->processing.presetStore);
      if (HIWORD(wParam) == LBN_DBLCLK) loadSelectedPreset(dialog, handle);
      return TRUE;
    case IDC_PRESET_OK: loadSelectedPreset(dialog, handle); return TRUE;
    case IDC_PRESET_DELETE: deleteSelectedPreset(dialog, handle); return TRUE;
    case IDC_PRESET_RESTORE_DEFAULTS: restoreDefaultSettings(dialog, handle); return TRUE;
    case IDC_PRESET_CANCEL:
    case IDCANCEL: DestroyWindow(dialog); return TRUE;
    default: return FALSE;
  }
}

constexpr ModelessDialogParts<RyngHandle> kSelectPresetDialog = {kDialogBitSelectPreset, L"PRESET_DIALOG",
                                                                 initSelectPreset, onSelectPresetCommand, nullptr};

// ---- Save Preset ----

void saveNamedPreset(HWND dialog, RyngHandle* handle) {
  wchar_t name[kPresetNameUnits];
  GetDlgItemTextW(dialog, IDC_SAVE_NAME, name, kPresetNameUnits);
  if (ryng_SavePreset(handle, name[0] ? name : L"User Preset") == 0) DestroyWindow(dialog);
}

INT_PTR onSavePresetCommand(HWND dialog, RyngHandle* handle, WPARAM wParam) {
  switch (LOWORD(wParam)) {
    case IDC_SAVE_OK: saveNamedPreset(dialog, handle); return TRUE;
    case IDC_SAVE_CANCEL:
    case IDCANCEL: DestroyWindow(dialog); return TRUE;
    default: return FALSE;
  }
}

constexpr ModelessDialogParts<RyngHandle> kSavePresetDialog = {kDialogBitSavePreset, L"SAVE_DIALOG", nullptr,
                                                               onSavePresetCommand, nullptr};

// ---- Export Presets ----

// Failure keeps the dialog open; an export, even of nothing, closes it.
void exportPresets(HWND dialog, RyngHandle* handle) {
  const std::wstring archive = controlText(dialog, IDC_EXPORT_PATH);
  wchar_t archiver[kPathUnits], temporaryFolder[kPathUnits];
  int count = 0;
  const RyngProduct& product = handle->product;
  const SkinSelection& skin = handle->skin.selection;
  if (ryng_GetPath(product, skin, kPathArchiver, archiver) != 0 ||
      ryng_GetPath(product, skin, kPathSystemTemp, temporaryFolder) != 0 ||
      presetStore_Export(handle->processing.presetStore, archive.c_str(), archiver, temporaryFolder, &count) != 0) {
    showMessage(handle, stringText(*handle, IDS_EXPORT_FAILED));
    return;
  }
  if (count == 0) {
    showMessage(handle, stringText(*handle, IDS_NOTHING_TO_EXPORT));
  } else {
    const std::wstring what = stringText(*handle, count == 1 ? IDS_EXPORTED_ONE : IDS_EXPORTED_MANY);
    showMessage(handle, std::to_wstring(count) + L" " + what + L":\n" + archive);
  }
  DestroyWindow(dialog);
}

void initExportPresets(HWND dialog, RyngHandle* handle) {
  wchar_t defaultArchive[kPathUnits];
  SendDlgItemMessageW(dialog, IDC_EXPORT_PATH, EM_LIMITTEXT, kArchivePathUnits, 0);
  if (ryng_GetPath(handle->product, handle->skin.selection, kPathDefaultArchive, defaultArchive) == 0)
    SetDlgItemTextW(dialog, IDC_EXPORT_PATH, defaultArchive);
}

INT_PTR onExportPresetsCommand(HWND dialog, RyngHandle* handle, WPARAM wParam) {
  switch (LOWORD(wParam)) {
    case IDC_EXPORT_BROWSE: browseForArchive(dialog, IDC_EXPORT_PATH, true); return TRUE;
    case IDC_EXPORT_OK: exportPresets(dialog, handle); return TRUE;
    case IDC_EXPORT_CANCEL:
    case IDCANCEL: DestroyWindow(dialog); return TRUE;
    default: return FALSE;
  }
}

constexpr ModelessDialogParts<RyngHandle> kExportPresetsDialog = {
    kDialogBitExportPresets, L"EXPORT_PRESETS_DIALOG", initExportPresets, onExportPresetsCommand, nullptr};

// ---- Import Presets ----

// A missing archive or a failed import keeps the dialog open. Success rescans the store, refreshes
// an open Select Preset list and tells what was imported and skipped:
// "%d %s:\n%s\n%s: %d" (count, text, archive, text, skipped entries).
void importPresets(HWND dialog, RyngHandle* handle) {
  const std::wstring archive = controlText(dialog, IDC_IMPORT_PATH);
  if (!file_Exists(archive.c_str())) {
    showMessage(handle, stringText(*handle, IDS_ARCHIVE_MISSING) + L":\n" + archive);
    return;
  }
  wchar_t archiver[kPathUnits], userFolder[kPathUnits];
  PresetImportCounts counts;
  const RyngProduct& product = handle->product;
  const SkinSelection& skin = handle->skin.selection;
  if (ryng_GetPath(product, skin, kPathArchiver, archiver) != 0 ||
      ryng_GetPath(product, skin, kPathUserPresets, userFolder) != 0 ||
      presetStore_Import(handle->processing.presetStore, archive.c_str(), archiver, userFolder, &counts) != 0) {
    showMessage(handle, stringText(*handle, IDS_IMPORT_FAILED) + L":\n" + archive);
    return;
  }
  ryng_ClosePresetStore(handle->processing);
  ryng_OpenPresetStore(*handle, product, handle->processing);
  ryng_RefreshSelectPresetList(*handle, product, handle->processing.presetStore);
  DestroyWindow(dialog);
  showMessage(handle, std::to_wstring(counts.imported) + L" " +
                          stringText(*handle, counts.imported == 1 ? IDS_IMPORTED_ONE : IDS_IMPORTED_MANY) + L":\n" +
                          archive + L"\n" + stringText(*handle, IDS_IMPORT_SKIPPED) + L": " +
                          std::to_wstring(counts.skipped));
}

void initImportPresets(HWND dialog, RyngHandle*) {
  SendDlgItemMessageW(dialog, IDC_IMPORT_PATH, EM_LIMITTEXT, kArchivePathUnits, 0);
}

INT_PTR onImportPresetsCommand(HWND dialog, RyngHandle* handle, WPARAM wParam) {
  switch (LOWORD(wParam)) {
    case IDC_IMPORT_BROWSE: browseForArchive(dialog, IDC_IMPORT_PATH, false); return TRUE;
    case IDC_IMPORT_OK: importPresets(dialog, handle); return TRUE;
    case IDC_IMPORT_CANCEL:
    case IDCANCEL: DestroyWindow(dialog); return TRUE;
    default: return FALSE;
  }
}

constexpr ModelessDialogParts<RyngHandle> kImportPresetsDialog = {
    kDialogBitImportPresets, L"IMPORT_PRESETS_DIALOG", initImportPresets, onImportPresetsCommand, nullptr};

}  // namespace

int ryng_OpenSelectPresetDialog(RyngHandle* handle) {
  return openDialog<kSelectPresetDialog>(handle);
}

void ryng_RefreshSelectPresetList(const SkinView& view, const RyngProduct& product, PresetStore* store) {
  HWND dialog = static_cast<HWND>(view.dialogs.dialogWindows[kDialogBitSelectPreset]);
  if (dialog) fillPresetList(dialog, product, store, selectedSlot(dialog));
}

int ryng_OpenSavePresetDialog(RyngHandle* handle) {
  return openDialog<kSavePresetDialog>(handle);
}

int ryng_OpenExportPresetsDialog(RyngHandle* handle) {
  return openDialog<kExportPresetsDialog>(handle);
}

int ryng_OpenImportPresetsDialog(RyngHandle* handle) {
  return openDialog<kImportPresetsDialog>(handle);
}

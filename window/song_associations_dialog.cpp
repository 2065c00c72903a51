// The Song Associations dialog "SONG_ASSOCIATIONS_DIALOG": ties the song playing to the current
// preset, lists and deletes the stored associations, and switches them all off. Opening it backs
// the database up first (song_preset_backup.db); the dialog notes each row it edits, and Cancel
// puts exactly those rows back, so the dialog's edits are undone while another player's edits to
// the same database stay, and a Cancel without edits writes nothing.
// Modeless, owned by the control window, one instance, window thread only.
#include <windows.h>

#include <commctrl.h>

#include <cwchar>
#include <memory>
#include <string>
#include <vector>

#include "presets/preset_file.h"
#include "presets/preset_store.h"
#include "resources/song_associations_dialog_ids.h"
#include "skins/skin_window.h"
#include "songs/song_preset_db.h"
#include "songs/song_tracking.h"
#include "window/ryng_internal.h"

namespace {

constexpr int kLabelUnits = kTitleUnits + 16;
static_assert(kSongPresetHighestNumber == kPresetHighestSlot + 1);

// What the dialog captured when it opened: Add To List ties this song to this preset, whatever
// plays or is loaded afterwards.
struct SongAssociationsDialog {
  RyngHandle* handle;
  wchar_t song[kTitleUnits];
  int presetSlot;
  SongPresetEdits edits;  // the rows Add and Delete changed, for Cancel
};

HWND listOf(HWND dialog) { return GetDlgItem(dialog, IDC_SONG_ASSOCIATIONS_LIST); }

// "(%d) %s": the preset number and the name in the slot's file. False when the file cannot be
// read; a list row then shows no preset, so a missing file is not reported.
bool presetLabel(const PresetStore* store, int slot, wchar_t* label) {
  std::wstring path;
  if (!store || presetStore_FilePath(store, slot, &path) != 0) return false;
  PresetRecord* record = nullptr;
  if (presetFile_Read(&record, path.c_str(), nullptr) != 0) return false;
  const wchar_t* name = nullptr;
  presetFile_GetName(record, &name);
  std::swprintf(label, kLabelUnits, L"(%d) %ls", slot + 1, name ? name : L"");
  presetFile_Destroy(&record);
  return true;
}

void addColumn(HWND list, int index, const wchar_t* title, int width) {
  LVCOLUMNW column{};
  column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
  column.pszText = const_cast<wchar_t*>(title);
  column.cx = width;
  column.iSubItem = index;
  ListView_InsertColumn(list, index, &column);
}

// Rebuilds the rows from the database, ordered by title: every row, so each can be seen and
// deleted. A stored number no preset can have shows as no association (an empty Preset column).
// A database failure stops the filling; the rows filled so far stay.
int fillList(const RyngProcessing& processing, HWND dialog) {
  SongPresetDb* db = processing.songs.songPresetDb;
  std::vector<std::wstring> titles;
  if (songPreset_ListTitles(db, true, &titles) != 0) return 1;
  HWND list = listOf(dialog);
  ListView_DeleteAllItems(list);
  for (int row = 0; row < static_cast<int>(titles.size()); ++row) {
    LVITEMW item{};
    item.mask = LVIF_TEXT;
    item.iItem = row;
    item.pszText = const_cast<wchar_t*>(titles[row].c_str());
    if (ListView_InsertItem(list, &item) < 0) return 1;
    int presetNumber = -1;
    if (songPreset_GetPreset(db, titles[row].c_str(), &presetNumber) != 0) return 1;
    wchar_t label[kLabelUnits];
    const bool numbered = presetNumber >= 1 && presetNumber <= kSongPresetHighestNumber;
    if (numbered && presetLabel(processing.presetStore, presetNumber - 1, label))
      ListView_SetItemText(list, row, 1, label);
  }
  return 0;
}

void onInitDialog(HWND dialog, SongAssociationsDialog* state) {
  SetWindowLongPtrW(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(state));
  RyngHandle* handle = state->handle;

  // The current selections.
  state->presetSlot = kPresetDefaultSlot;
  ryng_PresetGetCurrentPrelstIndex(handle, &state->presetSlot);
  wchar_t label[kLabelUnits];
  // A current preset whose file cannot be read still shows its number: Add To List uses it.
  if (!presetLabel(handle->processing.presetStore, state->presetSlot, label))
    std::swprintf(label, kLabelUnits, L"(%d)", state->presetSlot + 1);
  SetDlgItemTextW(dialog, IDC_SONG_ASSOCIATIONS_PRESET, label);
  textCopy(state->song, kTitleUnits, handle->processing.songs.currentSong);
  SetDlgItemTextW(dialog, IDC_SONG_ASSOCIATIONS_SONG, state->song);
  EnableWindow(GetDlgItem(dialog, IDC_SONG_ASSOCIATIONS_ADD), state->song[0] != 0);

  // The associations, two columns of half the list's width each.
  HWND list = listOf(dialog);
  ListView_SetExtendedListViewStyle(list, LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
  RECT client;
  GetClientRect(list, &client);
  const int width = (client.right - client.left) / 2;
  addColumn(list, 0, L"Song Title", width);
  addColumn(list, 1, L"Preset", width);
  fillList(handle->processing, dialog);

  const bool disabled = handle->session.disableSongPresets != 0;
  CheckDlgButton(dialog, IDC_SONG_ASSOCIATIONS_DISABLE, disabled ? BST_CHECKED : BST_UNCHECKED);
}

void onAdd(SongAssociationsDialog* state, HWND dialog) {
  SongPresetDb* db = state->handle->processing.songs.songPresetDb;
  if (songPreset_NoteRow(db, state->song, &state->edits) != 0) return;
  if (songPreset_SetPreset(db, state->song, state->presetSlot + 1) != 0) return;
  fillList(state->handle->processing, dialog);
}

// The selected row's title, read again from the database in the list's order.
void onDelete(SongAssociationsDialog* state, HWND dialog) {
  const int row = ListView_GetNextItem(listOf(dialog), -1, LVNI_SELECTED);
  if (row < 0) return;
  SongPresetDb* db = state->handle->processing.songs.songPresetDb;
  std::vector<std::wstring> titles;
  if (songPreset_ListTitles(db, true, &titles) != 0) return;
  if (row >= static_cast<int>(titles.size())) return;
  if (songPreset_NoteRow(db, titles[row].c_str(), &state->edits) != 0) return;
  if (songPreset_DeleteSong(db, titles[row].c_str()) != 0) return;
  fillList(state->handle->processing, dialog);
}

// OK keeps the edits and stores the switch, in the registry at once when it changed: the
// session's own save may never come (a quit does not write it).
void onOk(const SkinView& view, const RyngProduct& product, RyngSession& session, HWND dialog) {
  session.disableSongPresets = IsDlgButtonChecked(dialog, IDC_SONG_ASSOCIATIONS_DISABLE) == BST_CHECKED ? 1 : 0;
  ryng_WriteLastSessionInfo(view, product, session);
  DestroyWindow(dialog);
}

// Cancel (and Esc) undoes the dialog's edits since it opened; when that fails the dialog stays
// open, the failure having been reported.
void onCancel(SongAssociationsDialog* state, HWND dialog) {
  if (songPreset_UndoEdits(state->handle->processing.songs.songPresetDb, &state->edits) != 0) return;
  DestroyWindow(dialog);
}

INT_PTR onCommand(SongAssociationsDialog* state, HWND dialog, WORD id) {
  switch (id) {
    case IDC_SONG_ASSOCIATIONS_ADD: onAdd(state, dialog); return TRUE;
    case IDC_SONG_ASSOCIATIONS_DELETE: onDelete(state, dialog); return TRUE;
    case IDC_SONG_ASSOCIATIONS_OK:
      onOk(*state->handle, state->handle->product, state->handle->session, dialog);
      return TRUE;
    case IDC_SONG_ASSOCIATIONS_CANCEL:
    case IDCANCEL: onCancel(state, dialog); return TRUE;
    default: return FALSE;
  }
}

// Closing clears the dialog's bit in the open-dialog mask.
void onDestroy(SkinView& view) {
  ryng_ForgetModelessDialog(&view, kDialogBitSongAssociations);
}

INT_PTR CALLBACK songAssociationsDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    onInitDialog(dialog, reinterpret_cast<SongAssociationsDialog*>(lParam));
    return TRUE;
  }
  auto* state = reinterpret_cast<SongAssociationsDialog*>(GetWindowLongPtrW(dialog, DWLP_USER));
  if (!state) return FALSE;
  switch (message) {
    case WM_COMMAND: return onCommand(state, dialog, LOWORD(wParam));
    case WM_DESTROY: onDestroy(*state->handle); return TRUE;
    case WM_NCDESTROY:
      SetWindowLongPtrW(dialog, DWLP_USER, 0);
      delete state;
      return TRUE;
    default: return FALSE;
  }
}

}  // namespace

int ryng_OpenSongAssociationsDialog(RyngHandle* handle) {
  if (!handle || handle->product.vendorCode == 0) return 0;
  if (handle->dialogs.openDialogMasks[0] & (1u << kDialogBitSongAssociations)) return 0;
  // A database that could not be opened at start-up is tried again; it reports when it still fails.
  SongTracking& songs = handle->processing.songs;
  if (!songs.songPresetDb) ryng_OpenSongPresetDatabase(*handle, handle->product, songs);
  if (!songs.songPresetDb) return 1;
  // The backup keeps the associations as they were when the dialog opened; a dialog whose backup
  // failed is not shown (the copy failure is reported).
  if (songPreset_Backup(songs.songPresetDb) != 0) return 1;
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_LISTVIEW_CLASSES};
  InitCommonControlsEx(&controls);

  auto state = std::make_unique<SongAssociationsDialog>(SongAssociationsDialog{handle, L"", kPresetDefaultSlot, {}});
  HWND dialog = CreateDialogParamW(static_cast<HINSTANCE>(handle->instance), L"SONG_ASSOCIATIONS_DIALOG",
                                   ryng_Window(*handle), songAssociationsDialogProc,
                                   reinterpret_cast<LPARAM>(state.get()));
  if (!dialog) return 1;
  state.release();  // the dialog owns it now and frees it when it goes
  handle->dialogs.dialogWindows[kDialogBitSongAssociations] = dialog;
  handle->dialogs.openDialogMasks[0] |= 1u << kDialogBitSongAssociations;
  ShowWindow(dialog, SW_SHOW);
  return 0;
}

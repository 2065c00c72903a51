// Song tracking on the control window under Wine: the registry poll of timer 5 with the real preset
// store and song preset database (associations applied and put back, the tuned-track flag), and
// the Song Associations dialog with its backup and Cancel.
//
// Needs the installation in the Wine prefix (tools/install/install.sh) with the factory presets.
#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "common/platform_testing.h"
#include "common/settings_store.h"
#include "engine/processing_state.h"
#include "presets/preset_store.h"
#include "resources/resource.h"
#include "resources/song_associations_dialog_ids.h"
#include "songs/song_preset_db.h"
#include "songs/tests/song_files.h"
#include "window/ryng.h"
#include "window/ryng_internal.h"
#include "window/tests/start_parameters.h"

namespace {

using Table = std::vector<std::pair<std::wstring, int>>;

// Factory presets of the installation, by slot (preset number = slot + 1).
constexpr int kClassicalSlot = 4;  // 5.fac "Classical": Fidelity level 36
// Slots count from 0 and preset numbers from 1, so slot 7 is the file 8.fac and the label "(8)". A
// mix-up of the two shows as an error of one in the slot or in the stored number.
constexpr int kSlotBeforeA = 7;    // 8.fac "Acoustic and Folk"
// Differs from both slots above, so a test can tell a preset the user picked from one loaded by an
// association or put back after it.
constexpr int kUserChosenSlot = 9;
// The text expected in the dialog: the preset number (slot + 1) in parentheses, then the preset's
// name.
const wchar_t kClassicalLabel[] = L"(5) Classical";
const wchar_t kSlotBeforeALabel[] = L"(8) Acoustic and Folk";
// The apostrophe is deliberate: it would end an SQL string literal early if the title went into a
// statement unescaped.
const wchar_t kSongA[] = L"Don't Stop";

using windowtest::foobarParameters;

// Fixture that runs one real control window per test and drives it through registry values and
// window messages. The helpers read results back from the registry, the database and the dialog's
// controls, so a test sees what the user and the player would see.
class SongsUiTest : public ::testing::Test {
 protected:
  // The order matters: the registry is reset before the installation is looked up, old message
  // boxes are drained before start-up, and the scope and database come from the handle that
  // ryngInit fills.
  void SetUp() override {
    nativeRegistryReset();
    std::wstring topFolder;
    ASSERT_TRUE(nativeRegistryGet(kRootLocalMachine, L"SOFTWARE\\Ryn\\18\\top_folder", &topFolder))
        << "the installation is missing: run tools/install/install.sh into this prefix";
    nativeTakeMessageBoxes();
    ASSERT_EQ(0, ryngInit(&handle_, nullptr, GetModuleHandleW(nullptr), foobarParameters()));
    // Both members are taken from the running handle. A test that quits and starts again has to
    // fetch them anew before it uses playSong, currentPresetSlot or table.
    scope_ = ryng_RegistryScope(handle_->product);
    db_ = handle_->processing.songs.songPresetDb;
    ASSERT_NE(nullptr, db_);
    // Each test starts from an empty table and no backup.
    ASSERT_EQ(0, songPreset_sqlite_exec(db_, L"DELETE FROM song_preset"));
    // The result is ignored because having no backup file is the usual case.
    DeleteFileW(db_->backupPath);
  }
  void TearDown() override {
    // Also runs after a test that has already quit by itself, and after a failed SetUp, when
    // handle_ may still be null.
    ryngQuit(&handle_);
    nativeRegistryReset();
  }

  // The player moves to a song (source_url names no file unless given); timer 5 ticks.
  int playSong(const std::wstring& name, const std::wstring& location = L"C:\\no such folder\\song.wav") {
    // Location and title must both be in the registry before the tick, since the poll reads them
    // from there. SendMessageW returns only once the timer message is handled, so the slot read
    // afterwards already reflects the poll.
    regWriteUserString(scope_, kSectionCurrentSong, L"source_url", location.c_str());
    regWriteUserString(scope_, kSectionCurrentSong, L"song_name", name.c_str());
    SendMessageW(ryng_Window(*handle_), WM_TIMER, kTimerSettings, 0);
    return currentPresetSlot();
  }
  int currentPresetSlot() {
    // Starts at -1 so that a failed read cannot pass for slot 0.
    int slot = -1;
    EXPECT_EQ(0, presetStore_GetCurrentPresetNum(scope_, &slot));
    return slot;
  }
  // Writes just the registry value and loads no preset: faders and engine keep their levels. That
  // makes it a marker which shows whether a later poll overwrites the slot.
  void markCurrentPreset(int slot) {
    regWriteUserInt(scope_, kSectionWindow, kCurrentPresetNumName, slot);
  }
  // Reads the table through the handle's own connection, one lookup per title. Rows keep the order
  // in which the titles are listed, and comparing two tables depends on that order.
  Table table() {
    std::vector<std::wstring> titles;
    EXPECT_EQ(0, songPreset_ListTitles(db_, true, &titles));
    Table rows;
    for (const std::wstring& title : titles) {
      int number = -1;
      EXPECT_EQ(0, songPreset_GetPreset(db_, title.c_str(), &number));
      rows.emplace_back(title, number);
    }
    return rows;
  }
  HWND openDialog() {
    // Expects the command to succeed, so a test of a refused dialog calls ryng_PresetsCommand
    // directly instead.
    EXPECT_EQ(0, ryng_PresetsCommand(handle_, kCommandSongAssociations));
    // #32770 is the window class of standard Windows dialogs; with the title it identifies this
    // one. The result is null when no such window exists.
    return FindWindowW(L"#32770", L"Ryn - Song Associations");
  }
  // The message is sent, not posted: the button's handler has finished on return, so tests can
  // check the table or IsWindow on the next line.
  static void press(HWND dialog, int id) { SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }
  static std::wstring text(HWND dialog, int id) {
    wchar_t buffer[kPathUnits];
    GetDlgItemTextW(dialog, id, buffer, kPathUnits);
    return buffer;
  }
  // The list as shown: title and Preset column of every row.
  static std::vector<std::pair<std::wstring, std::wstring>> rowsShown(HWND dialog) {
    HWND list = GetDlgItem(dialog, IDC_SONG_ASSOCIATIONS_LIST);
    std::vector<std::pair<std::wstring, std::wstring>> rows;
    for (int row = 0; row < ListView_GetItemCount(list); ++row) {
      wchar_t title[kTitleUnits], preset[kTitleUnits];
      ListView_GetItemText(list, row, 0, title, kTitleUnits);
      ListView_GetItemText(list, row, 1, preset, kTitleUnits);
      rows.emplace_back(title, preset);
    }
    return rows;
  }
  static void selectRow(HWND dialog, int row) {
    ListView_SetItemState(GetDlgItem(dialog, IDC_SONG_ASSOCIATIONS_LIST), row, LVIS_SELECTED, LVIS_SELECTED);
  }
  // The message dialog's text (then closed), or empty when none shows.
  std::wstring messageShown() {
    // The message is destroyed once read, so a later call reports a new message and not this one
    // again.
    HWND message = static_cast<HWND>(handle_->dialogs.dialogWindows[kDialogBitMessage]);
    if (!message) return L"";
    wchar_t shown[2048] = L"";
    GetDlgItemTextW(message, IDC_MESSAGE_TEXT, shown, 2048);
    DestroyWindow(message);
    return shown;
  }
  static std::string fileBytes(const wchar_t* path) {
    // Binary mode keeps the bytes as stored, without newline translation. A file that cannot be
    // opened gives an empty string.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  bool dialogBitSet() const {
    return (handle_->dialogs.openDialogMasks[0] & (1u << kDialogBitSongAssociations)) != 0;
  }
  RyngHandle* handle_ = nullptr;
  RegistryScope scope_{};
  SongPresetDb* db_ = nullptr;
};

}  // namespace

// Song A is tied to preset 5 through the dialog while A plays; the sequence then shows the
// association applied, the preset before it put back once, and a user's choice respected.
TEST_F(SongsUiTest, AssociationsLoadTheirPresetAndPutBackThePresetCurrentBefore) {
  // The dialog ties the current song to the current preset, so Classical is loaded and A is played
  // before it opens.
  ASSERT_EQ(0, ryng_LoadPreset(handle_, kClassicalSlot));
  EXPECT_EQ(kClassicalSlot, playSong(kSongA)) << "no association yet: nothing loaded";
  HWND dialog = openDialog();
  ASSERT_NE(nullptr, dialog);
  press(dialog, IDC_SONG_ASSOCIATIONS_ADD);
  press(dialog, IDC_SONG_ASSOCIATIONS_OK);
  EXPECT_FALSE(IsWindow(dialog));
  ASSERT_EQ((Table{{kSongA, kClassicalSlot + 1}}), table()) << "stored with its apostrophe";

  // From here the slots run 7 for B, 4 for A (7 is remembered), then 7 again for B.
  ASSERT_EQ(0, ryng_LoadPreset(handle_, kSlotBeforeA));
  EXPECT_EQ(kSlotBeforeA, playSong(L"Song B")) << "nothing was associated before";
  EXPECT_EQ(kClassicalSlot, playSong(kSongA)) << "A loads its preset";
  // A fader's value is its level divided by 127, so level 36 reads as about 0.283.
  EXPECT_FLOAT_EQ(36.0f / 127.0f, handle_->skin.faders[kSkinFidelity].value) << "Classical reached the faders";
  int fidelity = -1;
  ASSERT_EQ(0, rynpGetFaderLevel(handle_->processing.rynp, 1, &fidelity));
  EXPECT_EQ(36, fidelity) << "and the engine";
  EXPECT_EQ(kSlotBeforeA, playSong(L"Song B")) << "B has none: the preset before A comes back";
  // The marker is slot 9; a second putting back would turn it into 7.
  markCurrentPreset(kUserChosenSlot);  // a probe: putting back again would overwrite it
  EXPECT_EQ(kUserChosenSlot, playSong(L"Song C")) << "the saved preset is put back only once";

  // Same start as before, but the user loads slot 9 while A plays. Going on to B must then leave 9
  // and not bring back the remembered 7.
  ASSERT_EQ(0, ryng_LoadPreset(handle_, kSlotBeforeA));
  EXPECT_EQ(kClassicalSlot, playSong(kSongA));
  ASSERT_EQ(0, ryng_LoadPreset(handle_, kUserChosenSlot));
  EXPECT_EQ(kUserChosenSlot, playSong(L"Song B")) << "a preset chosen after the association stays";
}

// The flag comes from the song file's tag and not from the table, so it has to follow the file
// even when the poll may load no preset.
TEST_F(SongsUiTest, TunedTracksAreFlaggedEvenWithAssociationsDisabled) {
  const std::wstring folder = std::wstring(handle_->product.folders.programDataUserSpecific) + L"\\Tmp\\";
  const std::wstring tuned = folder + L"tuned.MP3", plain = folder + L"plain.mp3";
  // The two files differ in their tag: one has a PRIV frame with the marker bytes, the other only
  // an ordinary title frame.
  const Bytes tag = id3Tag(3, id3Frame(3, "PRIV", bytesOf("x") + markerBytes()));
  const Bytes untagged = id3Tag(3, id3TextFrame(3, "TIT2", "Plain"));
  // The unnamed stream is closed at the end of the statement, so the file is complete before the
  // poll opens it.
  std::ofstream(tuned.c_str(), std::ios::binary).write(reinterpret_cast<const char*>(tag.data()), tag.size());
  std::ofstream(plain.c_str(), std::ios::binary).write(reinterpret_cast<const char*>(untagged.data()), untagged.size());
  // Gives the tuned song an association, so that the disabled switch has something to hold back.
  ASSERT_EQ(0, songPreset_SetPreset(db_, L"Tuned", kClassicalSlot + 1));
  handle_->session.disableSongPresets = 1;

  const int slotBefore = currentPresetSlot();
  int flag = -1;
  EXPECT_EQ(slotBefore, playSong(L"Tuned", tuned)) << "associations are disabled";
  ASSERT_EQ(0, rynpGetRynTunedTrackPlaying(handle_->processing.rynp, &flag));
  EXPECT_EQ(1, flag);
  playSong(L"Plain", plain);
  ASSERT_EQ(0, rynpGetRynTunedTrackPlaying(handle_->processing.rynp, &flag));
  EXPECT_EQ(0, flag);
  DeleteFileW(tuned.c_str());
  DeleteFileW(plain.c_str());
}

TEST_F(SongsUiTest, DialogShowsTheCapturedSelectionsAndTheSortedAssociations) {
  // These two titles differ only in case and must stay separate rows with their own presets.
  ASSERT_EQ(0, songPreset_SetPreset(db_, L"b song", kSlotBeforeA + 1));
  ASSERT_EQ(0, songPreset_SetPreset(db_, L"B song", kClassicalSlot + 1));
  ASSERT_EQ(0, songPreset_SetPreset(db_, L"Gone", 500));  // no preset file in that slot
  // A number no preset has, stored by hand: the rows after it still show.
  ASSERT_EQ(0, songPreset_sqlite_exec(db_, L"INSERT INTO song_preset VALUES('Broken', '2000')"));
  // Playing "b song" loads its preset, slot 7; loading slot 4 afterwards leaves that song current
  // with a preset other than its stored one. The dialog must show this live pair, "b song" with
  // Classical, and not the association.
  ASSERT_EQ(0, ryng_LoadPreset(handle_, kClassicalSlot));
  playSong(L"b song");
  ASSERT_EQ(kSlotBeforeA, currentPresetSlot());
  ASSERT_EQ(0, ryng_LoadPreset(handle_, kClassicalSlot));
  handle_->session.disableSongPresets = 1;

  HWND dialog = openDialog();
  ASSERT_NE(nullptr, dialog);
  EXPECT_TRUE(dialogBitSet());
  EXPECT_EQ(L"b song", text(dialog, IDC_SONG_ASSOCIATIONS_SONG));
  EXPECT_EQ(kClassicalLabel, text(dialog, IDC_SONG_ASSOCIATIONS_PRESET));
  EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog, IDC_SONG_ASSOCIATIONS_ADD)));
  EXPECT_EQ(static_cast<UINT>(BST_CHECKED), IsDlgButtonChecked(dialog, IDC_SONG_ASSOCIATIONS_DISABLE));
  using Rows = std::vector<std::pair<std::wstring, std::wstring>>;
  // In byte order a space (0x20) comes before "r", so "B song" precedes "Broken", and capitals
  // come before small letters, so "b song" is last.
  EXPECT_EQ((Rows{{L"B song", kClassicalLabel}, {L"Broken", L""}, {L"Gone", L""}, {L"b song", kSlotBeforeALabel}}),
            rowsShown(dialog))
      << "byte order of the titles; a missing preset file or a number no preset has leaves Preset empty";
  HWND list = GetDlgItem(dialog, IDC_SONG_ASSOCIATIONS_LIST);
  // Masked to the two styles under test, so other extended styles do not matter.
  EXPECT_EQ(static_cast<DWORD>(LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT),
            ListView_GetExtendedListViewStyle(list) & (LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT));
  RECT client;
  GetClientRect(list, &client);
  EXPECT_EQ(client.right / 2, ListView_GetColumnWidth(list, 0));
  EXPECT_EQ(client.right / 2, ListView_GetColumnWidth(list, 1));

  // Add ties what the dialog captured, whatever plays or loads meanwhile, replacing b song's preset.
  ASSERT_EQ(0, ryng_LoadPreset(handle_, kUserChosenSlot));
  // Associations are disabled, so slot 9 stays current. Reading the live state would tie "B song"
  // to 10; the captured state changes "b song" from 8 to 5.
  playSong(L"B song");
  press(dialog, IDC_SONG_ASSOCIATIONS_ADD);
  EXPECT_EQ((Rows{{L"B song", kClassicalLabel}, {L"Broken", L""}, {L"Gone", L""}, {L"b song", kClassicalLabel}}),
            rowsShown(dialog));
  selectRow(dialog, 1);
  press(dialog, IDC_SONG_ASSOCIATIONS_DELETE);
  EXPECT_EQ((Rows{{L"B song", kClassicalLabel}, {L"Gone", L""}, {L"b song", kClassicalLabel}}), rowsShown(dialog))
      << "the row of a number no preset has can be deleted";

  // A second open reports success but must leave the existing window in place.
  EXPECT_EQ(0, ryng_OpenSongAssociationsDialog(handle_));
  EXPECT_EQ(dialog, FindWindowW(L"#32770", L"Ryn - Song Associations")) << "one instance";
  CheckDlgButton(dialog, IDC_SONG_ASSOCIATIONS_DISABLE, BST_UNCHECKED);
  press(dialog, IDC_SONG_ASSOCIATIONS_OK);
  EXPECT_FALSE(IsWindow(dialog));
  EXPECT_FALSE(dialogBitSet());
  EXPECT_EQ(0, handle_->session.disableSongPresets);
  EXPECT_EQ((Table{{L"B song", 5}, {L"Gone", 500}, {L"b song", 5}}), table()) << "OK keeps the edits";
}

TEST_F(SongsUiTest, CancelAfterAddingAndDeletingBringsBackTheTableAsItWas) {
  ASSERT_EQ(0, songPreset_SetPreset(db_, L"Alpha", 1));
  ASSERT_EQ(0, songPreset_SetPreset(db_, kSongA, kSlotBeforeA + 1));
  ASSERT_EQ(0, songPreset_SetPreset(db_, L"Zeta", 12));
  // Alpha 1, Don't Stop 8 and Zeta 12: the state Cancel has to restore.
  const Table before = table();
  ASSERT_EQ(0, ryng_LoadPreset(handle_, kClassicalSlot));
  playSong(L"New song");

  HWND dialog = openDialog();
  ASSERT_NE(nullptr, dialog);
  // SetUp deleted any earlier backup, so a file here was made by this run.
  EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(db_->backupPath)) << "opening takes the backup";
  // Adding puts "New song" between "Don't Stop" and "Zeta", so rows 1 and 0 are still the two
  // titles deleted next.
  press(dialog, IDC_SONG_ASSOCIATIONS_ADD);
  selectRow(dialog, 1);  // "Don't Stop"
  press(dialog, IDC_SONG_ASSOCIATIONS_DELETE);
  selectRow(dialog, 0);  // "Alpha"
  press(dialog, IDC_SONG_ASSOCIATIONS_DELETE);
  EXPECT_EQ((Table{{L"New song", kClassicalSlot + 1}, {L"Zeta", 12}}), table());
  // Index -1 addresses the whole list, which clears any selection left after the deletions.
  ListView_SetItemState(GetDlgItem(dialog, IDC_SONG_ASSOCIATIONS_LIST), -1, 0, LVIS_SELECTED);
  press(dialog, IDC_SONG_ASSOCIATIONS_DELETE);
  EXPECT_EQ(2u, table().size()) << "Delete without a selection does nothing";

  // The box is ticked while the session value is 0, so a Cancel that copied the box would be
  // noticed.
  handle_->session.disableSongPresets = 0;
  CheckDlgButton(dialog, IDC_SONG_ASSOCIATIONS_DISABLE, BST_CHECKED);
  SendMessageW(dialog, WM_COMMAND, IDCANCEL, 0);  // Esc
  EXPECT_FALSE(IsWindow(dialog));
  EXPECT_FALSE(dialogBitSet());
  EXPECT_EQ(before, table());
  EXPECT_EQ(0, handle_->session.disableSongPresets) << "Cancel leaves the switch alone";
  // Slot 4 was current; reaching 7 shows that the running window finds the restored row.
  EXPECT_EQ(kSlotBeforeA, playSong(kSongA)) << "the undone rows are the ones in use";
}

// A second player's connection to the same database: its association added while the dialog is
// open survives Cancel. A Cancel without edits writes nothing at all; one after edits undoes only
// the dialog's own.
TEST_F(SongsUiTest, CancelUndoesOnlyTheDialogsOwnEditsAndWithoutEditsWritesNothing) {
  ASSERT_EQ(0, songPreset_SetPreset(db_, L"Alpha", 1));
  SongPresetDb* otherPlayer = nullptr;
  ASSERT_EQ(0, songPreset_Open(nullptr, db_->folder, 0, &otherPlayer));
  ASSERT_EQ(0, ryng_LoadPreset(handle_, kClassicalSlot));
  playSong(L"New song");

  HWND dialog = openDialog();
  ASSERT_NE(nullptr, dialog);
  // Written after the dialog took its backup: copying that backup over the database would lose
  // this row.
  ASSERT_EQ(0, songPreset_SetPreset(otherPlayer, L"From the other player", 7));
  // Taken after the other connection's write, so a difference later can only come from the Cancel.
  const std::string stored = fileBytes(db_->databasePath);
  press(dialog, IDC_SONG_ASSOCIATIONS_CANCEL);
  EXPECT_FALSE(IsWindow(dialog));
  EXPECT_EQ(stored, fileBytes(db_->databasePath)) << "Cancel without edits wrote to the database";
  EXPECT_EQ((Table{{L"Alpha", 1}, {L"From the other player", 7}}), table());

  dialog = openDialog();
  ASSERT_NE(nullptr, dialog);
  // Now the dialog has edits of its own: "New song" added and "Alpha" deleted, with a foreign row
  // arriving after them. Cancel must reverse the first two and keep both foreign rows.
  press(dialog, IDC_SONG_ASSOCIATIONS_ADD);
  selectRow(dialog, 0);  // "Alpha"
  press(dialog, IDC_SONG_ASSOCIATIONS_DELETE);
  ASSERT_EQ(0, songPreset_SetPreset(otherPlayer, L"Later from the other player", 8));
  press(dialog, IDC_SONG_ASSOCIATIONS_CANCEL);
  EXPECT_FALSE(IsWindow(dialog));
  EXPECT_EQ((Table{{L"Alpha", 1}, {L"From the other player", 7}, {L"Later from the other player", 8}}), table());
  EXPECT_EQ(L"", messageShown());
  EXPECT_EQ(0, songPreset_Close(&otherPlayer));
}

// No song is played here, so the dialog has no title to tie a preset to.
TEST_F(SongsUiTest, AddIsDisabledWithoutACurrentSong) {
  HWND dialog = openDialog();
  ASSERT_NE(nullptr, dialog);
  EXPECT_EQ(L"", text(dialog, IDC_SONG_ASSOCIATIONS_SONG));
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, IDC_SONG_ASSOCIATIONS_ADD)));
  ryngQuit(&handle_);
  EXPECT_FALSE(IsWindow(dialog)) << "shutdown closes the dialog";
}

// OK stores the switch at once: it survives a quit (which writes no session) and the next start
// shows the box ticked.
TEST_F(SongsUiTest, DisableAllSongAssociationsSurvivesAQuitAndARestart) {
  HWND dialog = openDialog();
  ASSERT_NE(nullptr, dialog);
  CheckDlgButton(dialog, IDC_SONG_ASSOCIATIONS_DISABLE, BST_CHECKED);
  press(dialog, IDC_SONG_ASSOCIATIONS_OK);
  std::wstring stored;
  // Read while the window is still running, which shows that OK stored the value and not the
  // shutdown.
  ASSERT_TRUE(nativeRegistryGet(kRootCurrentUser, L"SOFTWARE\\Ryn\\10\\18\\LASTUSED_RYNG\\disableSongPresets", &stored));
  EXPECT_EQ(L"1", stored) << "OK wrote the switch";

  ryngQuit(&handle_);
  ASSERT_EQ(0, ryngInit(&handle_, nullptr, GetModuleHandleW(nullptr), foobarParameters()));
  EXPECT_EQ(1, handle_->session.disableSongPresets);
  dialog = openDialog();
  ASSERT_NE(nullptr, dialog);
  EXPECT_EQ(static_cast<UINT>(BST_CHECKED), IsDlgButtonChecked(dialog, IDC_SONG_ASSOCIATIONS_DISABLE));
}

// A database that cannot be opened at start-up (here a folder in its place) is reported once and
// the window runs without associations; opening the dialog tries again, and succeeds once the
// obstacle is gone.
TEST_F(SongsUiTest, AnUnusableDatabaseLeavesTheWindowWithoutAssociationsUntilTheDialogOpensIt) {
  // Copied because db_ belongs to the handle and cannot be used after the quit below.
  const std::wstring database = db_->databasePath;
  ASSERT_EQ(0, songPreset_SetPreset(db_, kSongA, kClassicalSlot + 1));
  // The quit comes first so that the window no longer holds the database file open when it is
  // moved.
  ryngQuit(&handle_);
  const std::wstring aside = database + L".test_aside";
  ASSERT_TRUE(MoveFileW(database.c_str(), aside.c_str()));
  ASSERT_TRUE(CreateDirectoryW(database.c_str(), nullptr));

  // Start-up still succeeds; the lost database shows only as a null pointer and a message.
  ASSERT_EQ(0, ryngInit(&handle_, nullptr, GetModuleHandleW(nullptr), foobarParameters()));
  scope_ = ryng_RegistryScope(handle_->product);  // the scope names the handle's product name
  EXPECT_EQ(nullptr, handle_->processing.songs.songPresetDb);
  EXPECT_EQ(L"Can't open database: unable to open database file\n\n", messageShown());
  ASSERT_EQ(0, ryng_LoadPreset(handle_, kSlotBeforeA));
  EXPECT_EQ(kSlotBeforeA, currentPresetSlot());
  // The stored association would give slot 4, so staying at 7 shows that none was applied.
  EXPECT_EQ(kSlotBeforeA, playSong(kSongA)) << "no associations while the database is not open";
  EXPECT_EQ(1, ryng_PresetsCommand(handle_, kCommandSongAssociations));
  EXPECT_FALSE(dialogBitSet()) << "the dialog needs the database";
  EXPECT_EQ(L"Can't open database: unable to open database file\n\n", messageShown()) << "the dialog tried again";

  // The folder has to go first, because MoveFileW does not replace an existing name.
  ASSERT_TRUE(RemoveDirectoryW(database.c_str()));
  ASSERT_TRUE(MoveFileW(aside.c_str(), database.c_str()));
  HWND dialog = openDialog();
  ASSERT_NE(nullptr, dialog);
  ASSERT_NE(nullptr, handle_->processing.songs.songPresetDb);
  // The dialog opened a new connection, so db_ is fetched again before table() uses it.
  db_ = handle_->processing.songs.songPresetDb;
  EXPECT_EQ((Table{{kSongA, kClassicalSlot + 1}}), table());
  press(dialog, IDC_SONG_ASSOCIATIONS_OK);
  // Song A was the last one played, so another title goes in between to make its return a change
  // of song.
  playSong(L"Other song");
  EXPECT_EQ(kClassicalSlot, playSong(kSongA)) << "associations apply again";
}

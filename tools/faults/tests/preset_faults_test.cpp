// Fault scenarios of the presets, each in a player process of its own that renders a test file
// while this test works the control window as a user does (the Presets button, its menu, the
// dialogs): a read-only user presets folder, a full disk while saving and while exporting, a
// missing archiver and one that fails, a cabinet of hostile entry names; the Song Associations
// dialog's backup and the undo of its edits on a full disk and on a locked database; two players
// on one prefix saving, exporting, editing song associations and moving their windows; preset
// files of other writers and an import of a file that is no preset; and the control window's
// thread frozen while the playback thread renders.
#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cctype>
#include <cstdint>
#include <cwchar>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "presets/tests/cabinet_builder.h"
#include "resources/preset_dialogs_ids.h"
#include "resources/song_associations_dialog_ids.h"
#include "skins/skin_definition.h"
#include "tools/faults/tests/fault_fixture.h"

namespace faults {
namespace {

using Contents = std::vector<std::pair<std::wstring, std::string>>;

const wchar_t kSaveCaption[] = L"Save Preset";
const wchar_t kExportCaption[] = L"Ryn - Export Presets";
const wchar_t kImportCaption[] = L"Ryn - Import Presets";

void postKey(HWND window, WPARAM key) {
  PostMessageW(window, WM_KEYDOWN, key, 1);
  PostMessageW(window, WM_KEYUP, key, 0xC0000001);
  Sleep(60);
}

class PresetFaultTest : public FaultTest {
 protected:
  void SetUp() override {
    FaultTest::SetUp();
    user_ = userPresets();
    folders_CreateTree(user_.c_str());
    for (const auto& [name, bytes] : folderContents(user_)) DeleteFileW((user_ + L"\\" + name).c_str());
    // A user preset of the factory's making: the scenarios must leave it as it is.
    preset_ = readText(folderPath(kPathFactoryPresets) + L"\\1.fac");
    ASSERT_GT(preset_.size(), 20u) << "the factory presets are not installed";
    SkinDefinition definition;
    int version = 0;
    bool loaded = false;
    ASSERT_EQ(0, skinReadDefinition(std::wstring(folders_.programFilesAllVendors) + L"\\Skins\\default_foobar2000",
                                    &definition, &version, &loaded));
    presetsButton_ = {(definition.presets.x1 + definition.presets.x2) / 2,
                      (definition.presets.y1 + definition.presets.y2) / 2};
    archiver_ = folderPath(kPathArchiver);
  }
  void TearDown() override {
    for (const auto& [name, bytes] : folderContents(user_)) DeleteFileW((user_ + L"\\" + name).c_str());
    FaultTest::TearDown();
  }

  void writeUserPreset(const std::wstring& name) { writeFile(user_ + L"\\" + name, preset_); }

  // Opens the Presets menu with a click on its button and walks it with the keys given (the
  // menu's own keyboard handling). False when the menu did not open.
  bool walkPresetsMenu(HWND control, const std::vector<WPARAM>& keys) {
    PostMessageW(control, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(presetsButton_.x, presetsButton_.y));
    PostMessageW(control, WM_LBUTTONUP, 0, MAKELPARAM(presetsButton_.x, presetsButton_.y));
    HWND menu = waitForWindow(L"#32768", nullptr, 5000);
    EXPECT_NE(nullptr, menu) << "the Presets menu did not open";
    if (menu == nullptr) return false;
    for (WPARAM key : keys) postKey(menu, key);
    return true;
  }
  // Walks the Presets menu, then waits for the dialog of that caption.
  HWND openFromPresetsMenu(HWND control, const std::vector<WPARAM>& keys, const wchar_t* caption) {
    if (!walkPresetsMenu(control, keys)) return nullptr;
    HWND dialog = waitForWindow(L"#32770", caption, 5000);
    EXPECT_NE(nullptr, dialog) << narrow(caption) << " did not open";
    return dialog;
  }

  // Fills a dialog's field, presses its OK and waits for the outcome: a message (the dialog
  // stays open after a failure, for another try) or the dialog closing.
  void fillAndConfirm(HWND dialog, int field, const std::wstring& text, int ok) {
    if (dialog == nullptr) return;
    SetDlgItemTextW(dialog, field, text.c_str());
    pressButton(dialog, ok);
    for (DWORD waited = 0; waited < 20000; waited += 100) {
      if (messageShown(100)) break;
      if (!IsWindow(dialog)) {
        dialogClosed_ = true;
        messageShown(500);  // a report after success (the export's count) comes just after
        break;
      }
    }
  }
  // Save Preset: the menu's second item.
  void savePreset(HWND control, const wchar_t* name) {
    fillAndConfirm(openFromPresetsMenu(control, {VK_DOWN, VK_DOWN, VK_RETURN}, kSaveCaption), IDC_SAVE_NAME, name,
                   IDC_SAVE_OK);
  }
  // Archive > Export... and Archive > Import...: the last item's submenu.
  void runArchiveDialog(HWND control, bool exporting, const std::wstring& archive) {
    std::vector<WPARAM> keys = {VK_UP, VK_RIGHT};  // from the top, Up wraps to the last item
    if (!exporting) keys.push_back(VK_DOWN);
    keys.push_back(VK_RETURN);
    HWND dialog = openFromPresetsMenu(control, keys, exporting ? kExportCaption : kImportCaption);
    fillAndConfirm(dialog, exporting ? IDC_EXPORT_PATH : IDC_IMPORT_PATH, archive,
                   exporting ? IDC_EXPORT_OK : IDC_IMPORT_OK);
  }
  // A failed operation: a message, the dialog still open.
  void expectFailureShown(const char* scenario) {
    EXPECT_FALSE(messages_.empty()) << scenario << ": a failure must say so";
    EXPECT_FALSE(dialogClosed_) << scenario << ": a failure keeps the dialog open";
    dialogClosed_ = false;
  }

  static std::string listing(const Contents& files) {
    std::string out;
    for (const auto& [name, bytes] : files) out += " " + narrow(name) + " (" + std::to_string(bytes.size()) + " bytes)";
    return out;
  }
  std::string storedRow(const Contents& before) {
    const Contents after = folderContents(user_);
    const bool same = after == before;
    EXPECT_TRUE(same) << "the user presets changed from" << listing(before) << " to" << listing(after);
    return same ? "user presets unchanged (" + std::to_string(before.size()) + " files)" : "USER PRESETS CHANGED";
  }

  std::wstring user_;
  std::string preset_;
  POINT presetsButton_{};
  std::wstring archiver_;
  bool dialogClosed_ = false;
};

TEST_F(PresetFaultTest, AReadOnlyUserPresetsFolderRefusesSaveAndImportAndKeepsItsPresets) {
  writeUserPreset(L"100.usr");
  const Contents before = folderContents(user_);
  const std::wstring archive = path(L"import.cab");
  writeFile(archive, cabinet_fixture::buildCabinet({{"101.usr", preset_}}));
  if (!mountsAllowed()) GTEST_SKIP() << kNoMounts;
  auto readOnly = FaultMount::readOnly(user_);
  ASSERT_NE(nullptr, readOnly);

  RunResult r = render([&](HWND control) { savePreset(control, L"Mine"); });
  expectFailureShown("save");
  expectPlayedThroughAndReport("read-only user presets folder, Save Preset", r, storedRow(before));

  r = render([&](HWND control) { runArchiveDialog(control, false, archive); });
  expectFailureShown("import");
  expectPlayedThroughAndReport("read-only user presets folder, Import", r, storedRow(before));
}

TEST_F(PresetFaultTest, AFullDiskFailsTheSaveAndLeavesNoPartialPreset) {
  if (!mountsAllowed()) GTEST_SKIP() << kNoMounts;
  auto disk = FaultMount::tinyDisk(user_, 16);
  ASSERT_NE(nullptr, disk);
  writeUserPreset(L"100.usr");
  ASSERT_GT(fillDisk(user_), 0u);
  const Contents before = folderContents(user_);

  const RunResult r = render([&](HWND control) { savePreset(control, L"Mine"); });
  expectFailureShown("save");
  expectPlayedThroughAndReport("full disk while saving a preset", r, storedRow(before));
}

TEST_F(PresetFaultTest, AFullDiskFailsTheExportAndKeepsThePresets) {
  writeUserPreset(L"100.usr");
  writeUserPreset(L"101.usr");
  const Contents before = folderContents(user_);
  if (!mountsAllowed()) GTEST_SKIP() << kNoMounts;
  auto drive = FaultMount::tinyDrive(L'Q', path(L"tiny_drive"), 8);
  ASSERT_NE(nullptr, drive);
  ASSERT_GT(fillDisk(L"Q:"), 0u);

  const RunResult r = render([&](HWND control) { runArchiveDialog(control, true, L"Q:\\presets.cab"); });
  expectFailureShown("export");
  expectPlayedThroughAndReport("full disk (tiny tmpfs drive Q:) while exporting", r, storedRow(before));
}

// The archiver swapped for the scenario; the installed one comes back at the end.
class ArchiverSwap {
 public:
  ArchiverSwap(const std::wstring& archiver, const wchar_t* replacement) : archiver_(archiver) {
    EXPECT_TRUE(MoveFileW(archiver_.c_str(), (archiver_ + L".kept").c_str()));
    if (replacement != nullptr) {
      EXPECT_TRUE(CopyFileW(replacement, archiver_.c_str(), FALSE));
    }
  }
  ~ArchiverSwap() {
    DeleteFileW(archiver_.c_str());
    EXPECT_TRUE(MoveFileW((archiver_ + L".kept").c_str(), archiver_.c_str())) << "the archiver was not restored";
  }
  ArchiverSwap(const ArchiverSwap&) = delete;
  ArchiverSwap& operator=(const ArchiverSwap&) = delete;

 private:
  std::wstring archiver_;
};

TEST_F(PresetFaultTest, AMissingOrFailingArchiverFailsExportAndImportAndChangesNothing) {
  writeUserPreset(L"100.usr");
  const Contents before = folderContents(user_);
  const std::wstring archive = path(L"presets.cab");
  const std::string cabinet = cabinet_fixture::buildCabinet({{"101.usr", preset_}});
  struct Case {
    const char* name;
    const wchar_t* replacement;
  };
  const std::wstring failing = wide(RYN_FAILING_ARCHIVER);
  for (const Case& c : {Case{"missing archiver", nullptr}, Case{"archiver exits with an error", failing.c_str()}}) {
    ArchiverSwap swap(archiver_, c.replacement);
    DeleteFileW(archive.c_str());
    RunResult r = render([&](HWND control) { runArchiveDialog(control, true, archive); });
    expectFailureShown(c.name);
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(archive.c_str())) << c.name << ": no archive";
    expectPlayedThroughAndReport((std::string(c.name) + ", Export").c_str(), r, storedRow(before));

    writeFile(archive, cabinet);
    r = render([&](HWND control) { runArchiveDialog(control, false, archive); });
    expectFailureShown(c.name);
    expectPlayedThroughAndReport((std::string(c.name) + ", Import").c_str(), r, storedRow(before));
  }
}

TEST_F(PresetFaultTest, ACabinetOfHostileNamesWritesNothingOutsideTheUserPresets) {
  writeUserPreset(L"100.usr");
  const Contents before = folderContents(user_);
  const std::wstring archive = path(L"hostile.cab");
  writeFile(archive, cabinet_fixture::buildCabinet({{"..\\x.usr", "parent"},
                                                    {"C:\\x.usr", "rooted"},
                                                    {"\\\\srv\\s\\x", "share"},
                                                    {"CON", "console"},
                                                    {"x.usr:ads", "stream"},
                                                    {"101.usr", preset_}}));
  const std::wstring parent = user_.substr(0, user_.find_last_of(L'\\'));
  const RunResult r = render([&](HWND control) { runArchiveDialog(control, false, archive); });
  Contents after = folderContents(user_);
  Contents expected = before;
  expected.emplace_back(L"101.usr", preset_);
  EXPECT_EQ(expected, after) << "only the plain preset name may arrive";
  for (const std::wstring& outside : {parent + L"\\x.usr", std::wstring(L"C:\\x.usr"), user_ + L"\\x.usr",
                                      path(L"x.usr"), std::wstring(L"C:\\x")}) {
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(outside.c_str())) << narrow(outside);
  }
  expectPlayedThroughAndReport("cabinet with ..\\x.usr, C:\\x.usr, \\\\srv\\s\\x, CON, x.usr:ads and 101.usr", r,
                               after == expected ? "only 101.usr added, nothing written elsewhere" : "UNEXPECTED FILES");
}

// ---- the Song Associations dialog: its backup when it opens, the undo of its edits on Cancel ----

const wchar_t kSongAssociationsCaption[] = L"Ryn - Song Associations";
const std::vector<WPARAM> kToSongAssociations = {VK_DOWN, VK_DOWN, VK_DOWN, VK_RETURN};

// Every row of a song preset database as "title|preset", in title order, read by a connection of
// this process; "<unreadable>" when it cannot be read.
std::vector<std::string> songRows(const std::wstring& database) {
  sqlite3* db = nullptr;
  std::vector<std::string> rows;
  if (sqlite3_open_v2(narrow(database).c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_busy_timeout(db, 5000);
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT song_title || '|' || preset FROM song_preset ORDER BY song_title", -1,
                           &statement, nullptr) == SQLITE_OK) {
      while (sqlite3_step(statement) == SQLITE_ROW)
        rows.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
      sqlite3_finalize(statement);
    } else {
      rows = {"<unreadable>"};
    }
  }
  sqlite3_close(db);
  return rows;
}

// A song preset database of the component's schema holding one association.
void makeSongDatabase(const std::wstring& path, const char* title, int preset) {
  DeleteFileW(path.c_str());
  sqlite3* db = nullptr;
  ASSERT_EQ(SQLITE_OK, sqlite3_open(narrow(path).c_str(), &db));
  const std::string sql =
      "CREATE TABLE song_preset (song_title TEXT NOT NULL PRIMARY KEY, preset CHAR(4) NOT NULL);"
      "INSERT INTO song_preset VALUES('" + std::string(title) + "', '" + std::to_string(preset) + "')";
  EXPECT_EQ(SQLITE_OK, sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr));
  sqlite3_close(db);
}

class SongAssociationsFaultTest : public PresetFaultTest {
 protected:
  // A fault that begins and ends while the player runs.
  struct Fault {
    const char* name;
    std::function<void()> begin, end;
  };

  void SetUp() override {
    PresetFaultTest::SetUp();
    folder_ = folderPath(kPathSongPresetFolder);
    folders_CreateTree(folder_.c_str());
    clearFolder();
  }
  void TearDown() override {
    disk_.reset();
    clearFolder();
    PresetFaultTest::TearDown();
  }
  void clearFolder() {
    for (const auto& [name, bytes] : folderContents(folder_)) DeleteFileW((folder_ + L"\\" + name).c_str());
  }
  std::wstring database() const { return folder_ + L"\\song_preset.db"; }
  std::wstring backup() const { return folder_ + L"\\song_preset_backup.db"; }
  std::vector<std::wstring> fileNames() {
    std::vector<std::wstring> names;
    for (const auto& [name, bytes] : folderContents(folder_)) names.push_back(name);
    return names;
  }

  // The full disk: the SongPreset folder a tiny disk, filled while the fault lasts.
  Fault fullDisk() {
    disk_ = FaultMount::tinyDisk(folder_, 64);
    EXPECT_NE(nullptr, disk_);
    return {"full disk", [this] { EXPECT_GT(fillDisk(folder_), 0u); },
            [this] { DeleteFileW((folder_ + L"\\filler.bin").c_str()); }};
  }
  // Another program holds the database exclusively while the fault lasts.
  Fault lockedDatabase() {
    return {"database locked by another connection (BEGIN EXCLUSIVE)",
            [this] {
              ASSERT_EQ(SQLITE_OK, sqlite3_open(narrow(database()).c_str(), &other_));
              ASSERT_EQ(SQLITE_OK, sqlite3_exec(other_, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr));
            },
            [this] {
              sqlite3_exec(other_, "ROLLBACK", nullptr, nullptr, nullptr);
              sqlite3_close(other_);
              other_ = nullptr;
            }};
  }

  // The fault while the dialog opens: the backup fails and says so, the dialog does not show, the
  // database and the old backup stay as they were.
  void faultWhileTheDialogOpens(const Fault& fault) {
    makeSongDatabase(database(), "Kept song", 3);
    makeSongDatabase(backup(), "Old backup", 4);
    const std::string databaseBytes = readText(database()), backupBytes = readText(backup());
    bool dialogShown = true;
    const RunResult r = render([&](HWND control) {
      waitUntilTheSongIsSeen();  // its lookup would meet the fault too
      fault.begin();
      if (walkPresetsMenu(control, kToSongAssociations)) messageShown(15000);
      dialogShown = waitForWindow(L"#32770", kSongAssociationsCaption, 500) != nullptr;
      fault.end();
    });
    EXPECT_FALSE(dialogShown) << fault.name << ": the dialog opened without its backup";
    EXPECT_TRUE(shownMentions(L"Unable to copy file")) << fault.name << ": " << shownTexts();
    const bool kept = readText(database()) == databaseBytes && readText(backup()) == backupBytes;
    EXPECT_TRUE(kept) << fault.name;
    EXPECT_EQ((std::vector<std::wstring>{L"song_preset.db", L"song_preset_backup.db"}), fileNames());
    expectPlayedThroughAndReport((std::string(fault.name) + " while Song Associations opens (its backup)").c_str(), r,
                                 kept ? "database and old backup unchanged, no copy left" : "DATABASE OR BACKUP CHANGED");
  }

  // The fault while Cancel undoes an Add: the undo fails and says so, the dialog stays open, the
  // database keeps the edit; once the fault is over Cancel undoes it.
  void faultWhileCancelUndoes(const Fault& fault) {
    makeSongDatabase(database(), "Kept song", 3);
    std::vector<std::string> afterAdd, afterFailure;
    bool failureShown = false, stayedOpen = false, closedAtLastAttempt = false;
    const RunResult r = render([&](HWND control) {
      waitUntilTheSongIsSeen();  // the dialog captures the song playing for Add
      HWND dialog = openFromPresetsMenu(control, kToSongAssociations, kSongAssociationsCaption);
      if (dialog == nullptr) return;
      pressButton(dialog, IDC_SONG_ASSOCIATIONS_ADD);
      for (int waited = 0; waited < 5000 && songRows(database()).size() < 2; waited += 50) Sleep(50);
      afterAdd = songRows(database());
      fault.begin();
      pressButton(dialog, IDC_SONG_ASSOCIATIONS_CANCEL);
      failureShown = messageShown(15000);
      stayedOpen = IsWindow(dialog) && IsWindowVisible(dialog);
      fault.end();
      afterFailure = songRows(database());
      pressButton(dialog, IDC_SONG_ASSOCIATIONS_CANCEL);
      closedAtLastAttempt = waitUntilGone(dialog, 10000);
    });
    EXPECT_EQ(2u, afterAdd.size()) << fault.name << ": Add did not store the song playing";
    EXPECT_TRUE(failureShown) << fault.name;
    EXPECT_TRUE(stayedOpen) << fault.name << ": a failed undo keeps the dialog open";
    EXPECT_EQ(afterAdd, afterFailure) << fault.name << ": the failed undo changed the database";
    EXPECT_TRUE(closedAtLastAttempt) << fault.name << ": Cancel after the fault did not undo";
    const std::vector<std::string> restored = songRows(database());
    EXPECT_EQ(std::vector<std::string>{"Kept song|3"}, restored) << fault.name;
    EXPECT_EQ((std::vector<std::wstring>{L"song_preset.db", L"song_preset_backup.db"}), fileNames());
    expectPlayedThroughAndReport((std::string(fault.name) + " while Cancel undoes a Song Associations edit").c_str(),
                                 r,
                                 afterAdd == afterFailure && restored == std::vector<std::string>{"Kept song|3"}
                                     ? "edit kept through the failure, undone after it; no copy left"
                                     : "DATABASE CHANGED OR NOT UNDONE");
  }

  // Waits until the player has published the song it plays and the window's 100 ms poll has
  // looked it up.
  static void waitUntilTheSongIsSeen() {
    std::wstring song;
    for (int waited = 0; waited < 10000 && !nativeRegistryGet(kRootCurrentUser, kCurrentSongName, &song); waited += 50)
      Sleep(50);
    Sleep(500);
  }

  static constexpr const wchar_t* kCurrentSongName = L"SOFTWARE\\Ryn\\10\\18\\CURRENT_SONG\\song_name";
  std::wstring folder_;
  std::unique_ptr<FaultMount> disk_;
  sqlite3* other_ = nullptr;
};

TEST_F(SongAssociationsFaultTest, AFullDiskLosesNoAssociationInTheBackupOrTheUndo) {
  if (!mountsAllowed()) GTEST_SKIP() << kNoMounts;
  const Fault fault = fullDisk();
  ASSERT_NE(nullptr, disk_);
  faultWhileTheDialogOpens(fault);
  clearFolder();
  faultWhileCancelUndoes(fault);
}

TEST_F(SongAssociationsFaultTest, ALockedDatabaseLosesNoAssociationInTheBackupOrTheUndo) {
  const Fault fault = lockedDatabase();
  faultWhileTheDialogOpens(fault);
  clearFolder();
  faultWhileCancelUndoes(fault);
}

// ---- two players on one prefix, and preset files the reader and the import must take as they are ----

// A visible top-level window of one process, by class and (unless null) caption.
struct WindowSearch {
  DWORD process;
  const wchar_t* className;
  const wchar_t* caption;
  HWND found;
};
BOOL CALLBACK matchWindowOfProcess(HWND window, LPARAM lParam) {
  auto* search = reinterpret_cast<WindowSearch*>(lParam);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  wchar_t text[256] = L"";
  if (owner != search->process || !IsWindowVisible(window)) return TRUE;
  GetClassNameW(window, text, 256);
  if (wcscmp(text, search->className) != 0) return TRUE;
  GetWindowTextW(window, text, 256);
  if (search->caption != nullptr && wcscmp(text, search->caption) != 0) return TRUE;
  search->found = window;
  return FALSE;
}
HWND waitForWindowOf(DWORD process, const wchar_t* className, const wchar_t* caption, DWORD milliseconds) {
  for (DWORD waited = 0; waited <= milliseconds; waited += 20) {
    WindowSearch search{process, className, caption, nullptr};
    EnumWindows(matchWindowOfProcess, reinterpret_cast<LPARAM>(&search));
    if (search.found != nullptr) return search.found;
    Sleep(20);
  }
  return nullptr;
}

// The user presets folder as "name (its preset's name)" texts.
std::string presetListing(const Contents& files) {
  std::string out;
  for (const auto& [name, bytes] : files) {
    const size_t nameStart = bytes.find("\r\n", bytes.find("\r\n") + 2) + 2;
    const size_t nameEnd = bytes.find("\r\n", nameStart);
    const std::string presetName = nameEnd == std::string::npos ? "?" : bytes.substr(nameStart, nameEnd - nameStart);
    out += (out.empty() ? "" : ", ") + narrow(name) + " (" + presetName + ")";
  }
  return out.empty() ? "none" : out;
}

std::string rowsText(const std::vector<std::string>& rows) {
  std::string out;
  for (const std::string& row : rows) out += (out.empty() ? "" : ", ") + row;
  return out.empty() ? "none" : out;
}

// Two players of the one installation and prefix, started beside each other, each rendering the
// test file into its own output and staying up until closed.
class TwoPlayersFaultTest : public SongAssociationsFaultTest {
 protected:
  struct Player {
    PROCESS_INFORMATION process{};
    HWND control = nullptr;
    std::wstring out;
  };

  void TearDown() override {
    for (Player& player : players_) close(player);
    SongAssociationsFaultTest::TearDown();
  }

  Player& start(const wchar_t* name) {
    players_.push_back(Player{});
    Player& player = players_.back();
    player.out = std::wstring(name) + L".wav";
    DeleteFileW(path(player.out).c_str());
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE log = CreateFileW(path(std::wstring(name) + L".log").c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                             CREATE_ALWAYS, 0, nullptr);
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = startup.hStdError = log;
    std::wstring command = L"\"" + wide(RYN_PLAYER_EXE) + L"\" --components \"" + path(L"components") +
                           L"\" --chain \"" + path(L"chain.txt") + L"\" --out " + player.out + L" in.wav";
    EXPECT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, dir_.c_str(), &startup,
                               &player.process));
    CloseHandle(log);
    player.control = waitForWindowOf(player.process.dwProcessId, L"RYN_WINDOW_18", nullptr, 15000);
    EXPECT_NE(nullptr, player.control) << narrow(name) << ": the control window did not come up";
    return player;
  }
  // Closes the player's main window and waits for it; its exit code (0xdeadbeef when it never ran).
  DWORD close(Player& player) {
    if (player.process.hProcess == nullptr) return 0xdeadbeef;
    if (HWND main = waitForWindowOf(player.process.dwProcessId, L"RynPlayerMain", nullptr, 1000))
      PostMessageW(main, WM_CLOSE, 0, 0);
    if (WaitForSingleObject(player.process.hProcess, 30000) == WAIT_TIMEOUT) TerminateProcess(player.process.hProcess, 99);
    DWORD code = 0xdeadbeef;
    GetExitCodeProcess(player.process.hProcess, &code);
    CloseHandle(player.process.hThread);
    CloseHandle(player.process.hProcess);
    player.process = {};
    return code;
  }
  // Opens a dialog of this player through its Presets menu, its window brought to the front first
  // as a user's click would (the other player's window may cover it).
  HWND openDialogOf(const Player& player, const std::vector<WPARAM>& keys, const wchar_t* caption) {
    SetForegroundWindow(player.control);
    for (int waited = 0; waited < 2000 && GetForegroundWindow() != player.control; waited += 20) Sleep(20);
    if (!walkPresetsMenu(player.control, keys)) return nullptr;
    HWND dialog = waitForWindowOf(player.process.dwProcessId, L"#32770", caption, 5000);
    EXPECT_NE(nullptr, dialog) << narrow(caption) << " did not open";
    return dialog;
  }

  // Closes both players and prints the scenario's row: each ends well and renders every frame.
  void closeBothAndReport(const char* scenario, const std::string& stored) {
    std::string exits, frames;
    for (Player& player : players_) {
      const DWORD code = close(player);
      EXPECT_EQ(0u, code) << scenario << ": " << narrow(player.out);
      WavFormat format;
      const size_t out = readWav(player.out, format).size() / 2;
      EXPECT_EQ(kInputFrames, out) << scenario << ": frames at " << narrow(player.out);
      exits += (exits.empty() ? "" : ", ") + std::to_string(code);
      frames += (frames.empty() ? "" : ", ") + std::to_string(out);
    }
    boxes_ = nativeTakeMessageBoxes();
    std::printf("fault | %s | shown: %s | exit %s | frames %u -> %s | %s\n", scenario, shownTexts().c_str(),
                exits.c_str(), kInputFrames, frames.c_str(), stored.c_str());
    std::fflush(stdout);
  }

  std::deque<Player> players_;  // a reference start() returned stays valid
};

// Both players scanned the same free slots at start-up; each saves a preset: both are kept.
TEST_F(TwoPlayersFaultTest, TwoPlayersSavingAPresetEachKeepBoth) {
  const std::string before = presetListing(folderContents(user_));
  Player& a = start(L"player_a");
  Player& b = start(L"player_b");
  fillAndConfirm(openDialogOf(a, {VK_DOWN, VK_DOWN, VK_RETURN}, kSaveCaption), IDC_SAVE_NAME, L"FromA2", IDC_SAVE_OK);
  fillAndConfirm(openDialogOf(b, {VK_DOWN, VK_DOWN, VK_RETURN}, kSaveCaption), IDC_SAVE_NAME, L"FromB", IDC_SAVE_OK);
  const std::string after = presetListing(folderContents(user_));
  EXPECT_EQ("100.usr (FromA2), 101.usr (FromB)", after);
  closeBothAndReport("two players save a preset each (FromA2, then FromB)", "user presets " + before + " -> " + after);
}

// A user preset deleted outside the player after its scan, and what an interrupted export left in
// the staging folder: the export packs what is on disk, says so, and leaves no staging folder.
TEST_F(TwoPlayersFaultTest, AnExportAfterAPresetVanishedPacksWhatIsOnDisk) {
  for (int number = 100; number < 116; ++number) writeUserPreset(std::to_wstring(number) + L".usr");
  const std::wstring staging = folderPath(kPathSystemTemp) + L"\\ryn_tmp_afh8g";
  folders_CreateTree(staging.c_str());
  writeFile(staging + L"\\101.usr", preset_);  // left by an interrupted export
  const std::wstring archive = path(L"export.cab");
  DeleteFileW(archive.c_str());
  Player& a = start(L"player_a");
  ASSERT_TRUE(DeleteFileW((user_ + L"\\101.usr").c_str()));
  runArchiveDialog(a.control, true, archive);
  const std::string cabinet = readText(archive);
  const int entries = cabinet.size() >= 30 ? static_cast<uint8_t>(cabinet[28]) | static_cast<uint8_t>(cabinet[29]) << 8 : -1;
  EXPECT_EQ(15, entries) << "files in the cabinet";
  EXPECT_TRUE(shownMentions(L"15 user presets successfully exported to")) << shownTexts();
  const bool stagingGone = GetFileAttributesW(staging.c_str()) == INVALID_FILE_ATTRIBUTES;
  EXPECT_TRUE(stagingGone);
  closeBothAndReport("export after 101.usr of 16 user presets was deleted outside the player",
                     "user presets 16 -> " + std::to_string(folderContents(user_).size()) + " files, cabinet " +
                         std::to_string(entries) + " entries, staging folder " + (stagingGone ? "removed" : "LEFT"));
}

// A stored number no preset has ("2000") among the associations: every row is listed and the row
// after it can be deleted.
TEST_F(TwoPlayersFaultTest, AnAssociationOfANumberNoPresetHasHidesNoRow) {
  makeSongDatabase(database(), "Alpha", 5);
  sqlite3* db = nullptr;
  ASSERT_EQ(SQLITE_OK, sqlite3_open(narrow(database()).c_str(), &db));
  sqlite3_exec(db, "INSERT INTO song_preset VALUES('Broken', '2000'); INSERT INTO song_preset VALUES('Zeta', '7')",
               nullptr, nullptr, nullptr);
  sqlite3_close(db);
  const std::vector<std::string> before = songRows(database());
  Player& a = start(L"player_a");
  HWND dialog = openDialogOf(a, kToSongAssociations, kSongAssociationsCaption);
  ASSERT_NE(nullptr, dialog);
  HWND list = GetDlgItem(dialog, IDC_SONG_ASSOCIATIONS_LIST);
  const int listed = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
  EXPECT_EQ(3, listed);
  SetFocus(list);
  PostMessageW(list, WM_KEYDOWN, VK_END, 1);  // selects the last row, "Zeta"
  PostMessageW(list, WM_KEYUP, VK_END, 0xC0000001);
  for (int waited = 0; waited < 5000 && SendMessageW(list, LVM_GETSELECTEDCOUNT, 0, 0) == 0; waited += 50) Sleep(50);
  pressButton(dialog, IDC_SONG_ASSOCIATIONS_DELETE);
  for (int waited = 0; waited < 5000 && songRows(database()).size() == before.size(); waited += 50) Sleep(50);
  pressButton(dialog, IDC_SONG_ASSOCIATIONS_OK);
  waitUntilGone(dialog, 5000);
  const std::vector<std::string> after = songRows(database());
  EXPECT_EQ((std::vector<std::string>{"Alpha|5", "Broken|2000"}), after);
  closeBothAndReport("an association stored as preset 2000 before another row",
                     std::to_string(listed) + " rows listed; associations " + rowsText(before) + " -> " +
                         rowsText(after) + " (the row after it deleted)");
}

// Player B's Song Associations dialog is open while player A adds an association: Cancel in B,
// without edits, changes nothing on disk and says nothing.
TEST_F(TwoPlayersFaultTest, CancelInOnePlayerKeepsTheOtherPlayersAssociation) {
  makeSongDatabase(database(), "Kept song", 3);
  Player& a = start(L"player_a");
  Player& b = start(L"player_b");
  waitUntilTheSongIsSeen();
  HWND dialogOfB = openDialogOf(b, kToSongAssociations, kSongAssociationsCaption);
  ASSERT_NE(nullptr, dialogOfB);
  HWND dialogOfA = openDialogOf(a, kToSongAssociations, kSongAssociationsCaption);
  ASSERT_NE(nullptr, dialogOfA);
  pressButton(dialogOfA, IDC_SONG_ASSOCIATIONS_ADD);
  for (int waited = 0; waited < 5000 && songRows(database()).size() < 2; waited += 50) Sleep(50);
  pressButton(dialogOfA, IDC_SONG_ASSOCIATIONS_OK);
  EXPECT_TRUE(waitUntilGone(dialogOfA, 5000));
  const std::vector<std::string> added = songRows(database());
  const std::string bytes = readText(database());
  pressButton(dialogOfB, IDC_SONG_ASSOCIATIONS_CANCEL);
  EXPECT_TRUE(waitUntilGone(dialogOfB, 5000)) << "Cancel in B failed";
  EXPECT_FALSE(messageShown(1000)) << shownTexts();
  EXPECT_EQ(2u, added.size()) << "A's Add did not store the song playing";
  EXPECT_EQ(added, songRows(database())) << "Cancel in B changed the associations";
  const bool untouched = bytes == readText(database());
  EXPECT_TRUE(untouched) << "Cancel without edits wrote to the database";
  closeBothAndReport("Cancel in player B's Song Associations after player A added an association",
                     "associations Kept song|3 -> " + rowsText(songRows(database())) +
                         (untouched ? ", database file untouched by the Cancel" : ", DATABASE WRITTEN BY THE CANCEL"));
}

// Player A disables song associations; player B, started before, moves its window: B writes its
// placement but not its stale switch.
TEST_F(TwoPlayersFaultTest, AWindowMoveInOnePlayerKeepsTheSwitchTheOtherStored) {
  const std::wstring key = L"SOFTWARE\\Ryn\\10\\18\\LASTUSED_RYNG\\";
  Player& a = start(L"player_a");
  Player& b = start(L"player_b");
  HWND dialog = openDialogOf(a, kToSongAssociations, kSongAssociationsCaption);
  ASSERT_NE(nullptr, dialog);
  SendMessageW(GetDlgItem(dialog, IDC_SONG_ASSOCIATIONS_DISABLE), BM_SETCHECK, BST_CHECKED, 0);
  pressButton(dialog, IDC_SONG_ASSOCIATIONS_OK);
  EXPECT_TRUE(waitUntilGone(dialog, 5000));
  std::wstring disabled, left;
  nativeRegistryGet(kRootCurrentUser, (key + L"disableSongPresets").c_str(), &disabled);
  EXPECT_EQ(L"1", disabled) << "A's OK did not store the switch";
  SetWindowPos(b.control, nullptr, 211, 133, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  for (int waited = 0; waited < 5000 && left != L"211"; waited += 50) {
    nativeRegistryGet(kRootCurrentUser, (key + L"windNormPosLeft").c_str(), &left);
    Sleep(50);
  }
  EXPECT_EQ(L"211", left) << "B did not save its placement";
  std::wstring after;
  nativeRegistryGet(kRootCurrentUser, (key + L"disableSongPresets").c_str(), &after);
  EXPECT_EQ(L"1", after) << "B wrote its stale switch back";
  closeBothAndReport("player B moves its window after player A disabled song associations",
                     "disableSongPresets " + narrow(disabled) + " -> " + narrow(after) + ", windNormPosLeft " +
                         narrow(left));
}

// Preset files of other writers: labels in lower case, bare numbers, a version with a decimal
// comma. Each loads at start-up (--load-preset) without a word.
TEST_F(PresetFaultTest, PresetFilesWithOtherLabelsLoad) {
  std::vector<std::string> presetLines = lines(preset_);
  ASSERT_GT(presetLines.size(), 3u);
  auto joined = [](const std::vector<std::string>& parts) {
    std::string out;
    for (const std::string& line : parts) out += line + "\r\n";
    return out;
  };
  std::vector<std::string> lower = presetLines, bare = presetLines, comma = presetLines;
  for (size_t i = 1; i < lower.size(); ++i)
    for (char& c : lower[i]) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (size_t i = 1; i < bare.size(); ++i)
    if (i != 2 && bare[i].find(": ") != std::string::npos) bare[i] = bare[i].substr(0, bare[i].find(": "));
  comma[1] = "4,5: Version";
  const std::pair<const wchar_t*, std::string> files[] = {
      {L"100.usr", joined(lower)}, {L"101.usr", joined(bare)}, {L"102.usr", joined(comma)}};
  for (const auto& [name, bytes] : files) writeFile(user_ + L"\\" + name, bytes);
  const Contents before = folderContents(user_);
  for (int number = 100; number <= 102; ++number) {
    const RunResult r = render({}, L"--load-preset " + std::to_wstring(number));
    std::wstring current;
    nativeRegistryGet(kRootCurrentUser, L"SOFTWARE\\Ryn\\10\\18\\LASTUSED_RYNG\\currentPresetNum", &current);
    EXPECT_EQ(std::to_wstring(number - 1), current) << number;
    EXPECT_TRUE(boxes_.empty() && messages_.empty()) << number << ": " << shownTexts();
    const std::string scenario = "--load-preset " + std::to_string(number) + " of a preset with " +
                                 (number == 100 ? "lower-case labels" : number == 101 ? "bare numbers" : "version \"4,5\"");
    expectPlayedThroughAndReport(scenario.c_str(), r, storedRow(before) + ", currentPresetNum " + narrow(current));
  }
}

// The import counts what the preset list shows: not a file whose type word is in lower case.
TEST_F(PresetFaultTest, TheImportCountsOnlyThePresetsTheListShows) {
  std::string lowerType = preset_;
  lowerType.replace(0, 6, "class1");
  const std::wstring archive = path(L"import.cab");
  writeFile(archive, cabinet_fixture::buildCabinet({{"100.usr", preset_}, {"101.usr", lowerType}, {"102.usr", preset_}}));
  const std::string before = presetListing(folderContents(user_));
  const RunResult r = render([&](HWND control) { runArchiveDialog(control, false, archive); });
  EXPECT_TRUE(shownMentions(L"2 user presets imported from")) << shownTexts();
  EXPECT_TRUE(shownMentions(L"Entries skipped: 1")) << shownTexts();
  const Contents after = folderContents(user_);
  EXPECT_EQ(2u, after.size());
  expectPlayedThroughAndReport("import of a cabinet with 100.usr, 102.usr and a lower-case \"class1\" 101.usr", r,
                               "user presets " + before + " -> " + presetListing(after));
}

TEST_F(PresetFaultTest, AFrozenControlWindowThreadDoesNotStopThePlaybackThread) {
  installComponent(RYN_VALIDATOR_DLL, L"validator.dll");
  const std::string chain = std::string(RYN_TAP_IN_GUID) + "\n" + RYN_DSP_GUID + "\n" + RYN_TAP_OUT_GUID + "\n";
  writeBytes(L"chain.txt", std::vector<unsigned char>(chain.begin(), chain.end()));
  std::vector<float> longer(static_cast<size_t>(kInputFrames) * 2 * 8);
  for (size_t i = 0; i < longer.size(); ++i) longer[i] = input_[i % input_.size()];
  writeFloatWav(L"in.wav", 2, kRateHz, longer);
  SetEnvironmentVariableW(L"RYN_VALIDATOR_FREEZE_MS", L"5000");
  SetEnvironmentVariableW(L"RYN_VALIDATOR_REPORT", path(L"report.txt").c_str());
  const DWORD start = GetTickCount();
  const RunResult r = run(L"--realtime --block 1024 --out out.wav in.wav");
  const DWORD took = GetTickCount() - start;
  SetEnvironmentVariableW(L"RYN_VALIDATOR_FREEZE_MS", nullptr);
  SetEnvironmentVariableW(L"RYN_VALIDATOR_REPORT", nullptr);
  boxes_ = nativeTakeMessageBoxes();
  const std::vector<std::string> report = lines(readText(path(L"report.txt")));
  EXPECT_TRUE(contains(report, "violations 0")) << "the taps found faults";
  const std::vector<std::string> frozen = startingWith(report, "frozen_ms ");
  ASSERT_EQ(1u, frozen.size()) << "no report from the taps";
  EXPECT_GE(std::stoul(frozen[0].substr(10)), 4900u) << "the window thread was not frozen";
  EXPECT_TRUE(boxes_.empty()) << shownTexts();
  EXPECT_EQ(0u, r.exit_code) << r.stderr_text;
  WavFormat format;
  const size_t frames = readWav(L"out.wav", format).size() / 2;
  EXPECT_EQ(longer.size() / 2, frames);
  std::printf("fault | control window thread frozen 5 s during an 8 s real-time render | shown: %s | exit %lu | "
              "frames %zu -> %zu | %s, took %lu ms\n",
              shownTexts().c_str(), static_cast<unsigned long>(r.exit_code), longer.size() / 2, frames,
              frozen[0].c_str(),
              static_cast<unsigned long>(took));
  std::fflush(stdout);
}

}  // namespace
}  // namespace faults

// The song preset database on real SQLite files: associations stored and found with any text,
// the stored rows and schema, the backup, undoing a session's edits, and the reported failures.
#include "songs/song_preset_db.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <cctype>
#include <iterator>
#include <string>
#include <vector>

#include "common/tests/recording_sink.h"
#include "songs/tests/song_files.h"

namespace {

using Titles = std::vector<std::wstring>;

// Exercises the song preset database through its public functions on real files, each test in a
// folder of its own. One fixture opens and closes the handle around the test, a second leaves both
// to the test, and a third puts unusable files in place before the open. Messages go to a
// recording sink, and the tests compare its lines with the expected texts, so an extra message
// fails them as well as a missing one. A separate raw SQLite connection shows what is really
// stored and plays the part of another program that writes to or locks the file.
class SongPresetDbTest : public SongFolderTest {
 protected:
  void SetUp() override {
    SongFolderTest::SetUp();
    // The folder is passed with a trailing backslash here and without one in other tests; the open
    // has to accept both.
    ASSERT_EQ(0, songPreset_Open(&sink, (folderPath() + L"\\").c_str(), 0, &db));
    ASSERT_NE(nullptr, db);
  }
  void TearDown() override {
    // The close must also null the handle. It comes before the folder is removed, because Windows
    // does not delete a file that is still open. A test that closes db itself has to reopen it for
    // this check to pass.
    EXPECT_EQ(0, songPreset_Close(&db));
    EXPECT_EQ(nullptr, db);
    SongFolderTest::TearDown();
  }

  int presetOf(const wchar_t* song) {
    // Neither a preset number nor the -1 for "no association", so a lookup that leaves its output
    // unwritten shows up.
    int number = -99;
    EXPECT_EQ(0, songPreset_GetPreset(db, song, &number));
    return number;
  }
  Titles titles() {
    Titles list;
    EXPECT_EQ(0, songPreset_ListTitles(db, true, &list));
    return list;
  }
  // Runs SQL straight on the file, outside the handle; returns the rows as "a|b" texts.
  std::vector<std::string> rawRows(const char* sql) {
    sqlite3* raw = nullptr;
    std::vector<std::string> rows;
    EXPECT_EQ(SQLITE_OK, sqlite3_open((folder_ / "song_preset.db").string().c_str(), &raw));
    sqlite3_stmt* statement = nullptr;
    EXPECT_EQ(SQLITE_OK, sqlite3_prepare_v2(raw, sql, -1, &statement, nullptr)) << sqlite3_errmsg(raw);
    // An INSERT passes through here too: the first step executes it and returns SQLITE_DONE, so
    // the result is an empty list.
    while (sqlite3_step(statement) == SQLITE_ROW) {
      std::string row;
      // Meant for columns that hold no NULL, because sqlite3_column_text returns a null pointer
      // for one and std::string cannot be built from that.
      for (int i = 0; i < sqlite3_column_count(statement); ++i)
        row += (i ? "|" : "") + std::string(reinterpret_cast<const char*>(sqlite3_column_text(statement, i)));
      rows.push_back(row);
    }
    // The statement goes first: sqlite3_close refuses to close a connection that still has an
    // unfinalized statement.
    sqlite3_finalize(statement);
    sqlite3_close(raw);
    return rows;
  }

  Bytes readBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  RecordingSink sink;
  SongPresetDb* db = nullptr;
};

TEST_F(SongPresetDbTest, AssociationsAreStoredFoundReplacedAndDeleted) {
  // An unknown song is an ordinary result: the call returns 0 and the number is -1.
  EXPECT_EQ(-1, presetOf(L"Unknown"));
  EXPECT_EQ(0, songPreset_SetPreset(db, L"Don't Stop", 5));
  EXPECT_EQ(0, songPreset_SetPreset(db, L"it's 'quoted''", 1024));
  // A title that reads like SQL must be stored as plain text; the lookups further down show that
  // the table is still there.
  EXPECT_EQ(0, songPreset_SetPreset(db, L"x'); DROP TABLE song_preset; --", 3));
  EXPECT_EQ(0, songPreset_SetPreset(db, L"don't stop", 9));
  EXPECT_EQ(0, songPreset_SetPreset(db, L"Caf\u00e9 \u266b", 2));

  EXPECT_EQ(5, presetOf(L"Don't Stop"));
  EXPECT_EQ(9, presetOf(L"don't stop")) << "titles differing in case are two associations";
  EXPECT_EQ(1024, presetOf(L"it's 'quoted''"));
  EXPECT_EQ(3, presetOf(L"x'); DROP TABLE song_preset; --"));
  EXPECT_EQ(2, presetOf(L"Caf\u00e9 \u266b"));
  // The spelling with a doubled quote is a different title, so quotes are not doubled on the way
  // into the table.
  EXPECT_EQ(-1, presetOf(L"Don''t Stop"));

  EXPECT_EQ(0, songPreset_SetPreset(db, L"Don't Stop", 7));
  EXPECT_EQ(7, presetOf(L"Don't Stop"));
  EXPECT_EQ(0, songPreset_DeleteSong(db, L"don't stop"));
  EXPECT_EQ(-1, presetOf(L"don't stop"));
  // Deleting a title that has no row counts as success.
  EXPECT_EQ(0, songPreset_DeleteSong(db, L"never stored"));
  Titles unordered;
  EXPECT_EQ(0, songPreset_ListTitles(db, false, &unordered));
  // Five titles went in, the second store of "Don't Stop" replaced its row, and one title was
  // deleted, which leaves four.
  EXPECT_EQ(4u, unordered.size());
  EXPECT_TRUE(sink.lines.empty());
}

TEST_F(SongPresetDbTest, RowsAndSchemaKeepTheStoredForm) {
  ASSERT_EQ(0, songPreset_SetPreset(db, L"Don't Stop", 5));
  // The number was passed as an integer but is stored as text, as the CHAR(4) column has text
  // affinity in SQLite.
  EXPECT_EQ(rawRows("SELECT song_title, preset, typeof(preset) FROM song_preset"),
            std::vector<std::string>{"Don't Stop|5|text"});
  // SQLite keeps the text of the CREATE statement without its IF NOT EXISTS, so even a change of
  // spacing in the schema would fail this.
  EXPECT_EQ(rawRows("SELECT sql FROM sqlite_master WHERE name = 'song_preset'"),
            std::vector<std::string>{"CREATE TABLE song_preset (song_title TEXT NOT NULL PRIMARY KEY, preset CHAR(4) NOT NULL)"});
}

TEST_F(SongPresetDbTest, TitlesAreListedInByteOrder) {
  for (const wchar_t* title : {L"b", L"\u00c4rger", L"B", L"a", L"Zed"}) ASSERT_EQ(0, songPreset_SetPreset(db, title, 1));
  // Order follows the UTF-8 bytes: B is 0x42, Z 0x5A, a 0x61, b 0x62, and the umlaut starts with
  // 0xC3. An order that ignored case or followed a language would put a before B or the umlaut
  // near a.
  EXPECT_EQ(titles(), (Titles{L"B", L"Zed", L"a", L"b", L"\u00c4rger"}));
}

TEST_F(SongPresetDbTest, ADatabaseWrittenWithQuotedTextIsReadAsItWas) {
  ASSERT_EQ(0, songPreset_Close(&db));
  // In an SQL literal two quotes stand for one, so the stored title is Don't Stop, the same text a
  // lookup through the handle uses.
  rawRows("INSERT INTO song_preset VALUES('Don''t Stop', '12')");
  ASSERT_EQ(0, songPreset_Open(&sink, folderPath().c_str(), 0, &db));
  EXPECT_EQ(12, presetOf(L"Don't Stop"));
  EXPECT_EQ(titles(), Titles{L"Don't Stop"});
}

// Undo puts back exactly the rows the session edited, with the stored text as it was (a number no
// preset has included), and leaves a row another connection added meanwhile.
TEST_F(SongPresetDbTest, UndoPutsBackTheEditedRowsAndKeepsAnotherConnectionsRows) {
  ASSERT_EQ(0, songPreset_SetPreset(db, L"Kept", 4));
  ASSERT_EQ(0, songPreset_SetPreset(db, L"Deleted later", 6));
  // Written past the handle, since 2000 lies above the highest preset number; undo has to restore
  // the stored text and not a checked number.
  rawRows("INSERT INTO song_preset VALUES('Odd', '2000')");
  SongPresetEdits edits;
  for (const wchar_t* song : {L"Added", L"Kept"}) {
    // The note has to be taken before the edit, while the row still has its old state: "Added" has
    // no row yet and "Kept" holds 4.
    ASSERT_EQ(0, songPreset_NoteRow(db, song, &edits));
    ASSERT_EQ(0, songPreset_SetPreset(db, song, 8));
  }
  // By now the row holds 8. If this second note replaced the first, undo would end at 8 instead of
  // 4.
  ASSERT_EQ(0, songPreset_NoteRow(db, L"Kept", &edits));  // edited twice: the first note counts last
  ASSERT_EQ(0, songPreset_SetPreset(db, L"Kept", 9));
  for (const wchar_t* song : {L"Deleted later", L"Odd"}) {
    ASSERT_EQ(0, songPreset_NoteRow(db, song, &edits));
    ASSERT_EQ(0, songPreset_DeleteSong(db, song));
  }
  // No note is taken for this row, so undo has no reason to touch it.
  rawRows("INSERT INTO song_preset VALUES('Other program', '3')");

  ASSERT_EQ(0, songPreset_UndoEdits(db, &edits));
  EXPECT_TRUE(edits.empty());
  // "Added" is missing because it had no row when it was noted: undoing an insertion means
  // deleting the row.
  EXPECT_EQ(rawRows("SELECT song_title, preset FROM song_preset ORDER BY song_title"),
            (std::vector<std::string>{"Deleted later|6", "Kept|4", "Odd|2000", "Other program|3"}));
  EXPECT_EQ(0, songPreset_UndoEdits(db, &edits)) << "nothing to undo";
  EXPECT_TRUE(sink.lines.empty());
}

// Another connection holds the database exclusively: the undo fails whole after the busy timeout
// with its message and keeps its notes; once the lock is gone it works. The backup fails the same
// way and leaves the old backup and no copy.
TEST_F(SongPresetDbTest, UndoAndBackupFailWholeWhileAnotherConnectionHoldsTheDatabase) {
  ASSERT_EQ(0, songPreset_SetPreset(db, L"Backed up", 4));
  ASSERT_EQ(0, songPreset_Backup(db));
  EXPECT_TRUE(std::filesystem::exists(folder_ / "song_preset_backup.db"));
  // Kept as bytes, so the failed backup below can be shown to leave the old one untouched. The
  // database file is captured for the same purpose once the last edit is in.
  const Bytes oldBackup = readBytes(folder_ / "song_preset_backup.db");
  SongPresetEdits edits;
  ASSERT_EQ(0, songPreset_NoteRow(db, L"Added later", &edits));
  ASSERT_EQ(0, songPreset_SetPreset(db, L"Added later", 6));
  const Bytes database = readBytes(folder_ / "song_preset.db");

  sqlite3* other = nullptr;
  ASSERT_EQ(SQLITE_OK, sqlite3_open((folder_ / "song_preset.db").string().c_str(), &other));
  // An exclusive transaction shuts out readers as well as writers here, so even the backup, which
  // only reads the database, fails.
  ASSERT_EQ(SQLITE_OK, sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr));
  EXPECT_EQ(1, songPreset_Backup(db));
  EXPECT_EQ(1, songPreset_UndoEdits(db, &edits));
  const std::wstring databasePath = db->databasePath, backupPath = db->backupPath;
  // The first two lines come from the backup, the failed copy and its reason; the third comes from
  // the undo.
  EXPECT_EQ(sink.lines, (std::vector<std::wstring>{
                            L"Error: Unable to copy file \"" + databasePath + L"\" to \"" + backupPath + L"\"",
                            L"   database is locked",
                            L"Error: songPreset_sqlite_exec: Error executing SQL: database is locked\n"}));
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  EXPECT_EQ(oldBackup, readBytes(folder_ / "song_preset_backup.db"));
  EXPECT_EQ(database, readBytes(folder_ / "song_preset.db"));
  EXPECT_FALSE(std::filesystem::exists(folder_ / "song_preset_backup.db.tmp"));
  // The note survives the failure, which is what makes the second attempt below possible.
  EXPECT_EQ(1u, edits.size());
  EXPECT_EQ(6, presetOf(L"Added later")) << "the connection still serves";

  // Emptied so that the last check sees only what the retried undo reports.
  sink.lines.clear();
  ASSERT_EQ(0, songPreset_UndoEdits(db, &edits));
  // "Added later" had no row when it was noted, so the undo removes it and the earlier title
  // remains.
  EXPECT_EQ(titles(), Titles{L"Backed up"});
  EXPECT_TRUE(sink.lines.empty());
}

TEST_F(SongPresetDbTest, FailingStatementsAreReportedAndFail) {
  // The column does not exist, so SQLite rejects the statement and its reason has to appear in the
  // message.
  EXPECT_EQ(1, songPreset_sqlite_exec(db, L"SELECT missing_column FROM song_preset"));
  ASSERT_EQ(1u, sink.lines.size());
  EXPECT_EQ(L"Error: songPreset_sqlite_exec: Error executing SQL: no such column: missing_column\n", sink.lines[0]);

  // A stored title longer than a title buffer aborts the statement that reads it back.
  ASSERT_EQ(0, songPreset_SetPreset(db, std::wstring(512, L'x').c_str(), 3));
  // Filled beforehand to prove that a failed listing empties the caller's list and leaves no old
  // titles in it.
  Titles list{L"stale"};
  EXPECT_EQ(1, songPreset_ListTitles(db, true, &list));
  EXPECT_TRUE(list.empty());
  EXPECT_EQ(L"Error: songPreset_sqlite_exec: Error executing SQL: query aborted\n", sink.lines.back());
  EXPECT_EQ(3, presetOf(std::wstring(512, L'x').c_str())) << "the lookup reads the number, not the title";
}

TEST_F(SongPresetDbTest, StatementsAreTracedWithTheirParametersUnexpanded) {
  // A second handle on the same file with tracing on. The fixture's own handle shares the sink but
  // was opened with tracing off, so it adds no lines.
  SongPresetDb* traced = nullptr;
  ASSERT_EQ(0, songPreset_Open(&sink, folderPath().c_str(), 1, &traced));
  int number = 0;
  EXPECT_EQ(0, songPreset_GetPreset(traced, L"Don't Stop", &number));
  EXPECT_EQ(0, songPreset_Close(&traced));
  // The CREATE runs at each open, even though the table exists already. The lookup is traced with
  // ?1 in place of the title, so song names stay out of the trace.
  EXPECT_EQ(sink.lines, (std::vector<std::wstring>{
                            L"songPreset_sqlite_exec: Executing: CREATE TABLE IF NOT EXISTS song_preset (song_title TEXT "
                            L"NOT NULL PRIMARY KEY, preset CHAR(4) NOT NULL)",
                            L"songPreset_sqlite_exec: Executing: SELECT preset FROM song_preset WHERE song_title = ?1"}));
}

// Nothing is opened or closed automatically: a test that opens db successfully has to close it,
// and the poison value must never reach a call that uses the handle.
class SongPresetDbOpenTest : public SongFolderTest {
 protected:
  RecordingSink sink;
  SongPresetDb* db = reinterpret_cast<SongPresetDb*>(0x1);  // poison: a failed open leaves the slot alone
};

TEST_F(SongPresetDbOpenTest, AMissingFolderFailsTheOpen) {
  EXPECT_EQ(1, songPreset_Open(&sink, (folderPath() + L"\\missing").c_str(), 0, &db));
  // The caller's pointer is written only on success, so the poison is still there.
  EXPECT_EQ(reinterpret_cast<SongPresetDb*>(0x1), db);
  EXPECT_EQ(sink.lines, std::vector<std::wstring>{L"Error: Can't open database: unable to open database file\n"});
}

// A damaged database file put in place before the open, and what the open did with it.
class DamagedDatabaseTest : public SongFolderTest {
 protected:
  Bytes readBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // "song_preset.db.damaged-" with yyyymmdd-hhmmss, and maybe "-n".
  static bool isAsideName(const std::string& name) {
    const std::string prefix = "song_preset.db.damaged-";
    if (name.rfind(prefix, 0) != 0) return false;
    const std::string stamp = name.substr(prefix.size());
    const auto digit = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; };
    // A stamp is 8 digits, a dash and 6 digits, 15 characters with the dash at index 8.
    if (stamp.size() < 15 || stamp[8] != '-') return false;
    for (size_t i = 0; i < 15; ++i)
      if (i != 8 && !digit(stamp[i])) return false;
    if (stamp.size() == 15) return true;
    // A counter needs a dash at index 15 and at least one digit after it, hence more than 16
    // characters; a bare trailing dash is refused.
    return stamp[15] == '-' && stamp.size() > 16 && std::all_of(stamp.begin() + 16, stamp.end(), digit);
  }
  // The names of the files moved aside, sorted.
  std::vector<std::string> damagedNames() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder_)) {
      const std::string name = entry.path().filename().string();
      // The prefix stops before the dash, looser than in isAsideName, so a file moved aside under
      // a malformed name is still counted.
      if (name.rfind("song_preset.db.damaged", 0) == 0) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  // Opens over the damaged bytes and checks the open's outcome: one message, the bytes kept under
  // a time-stamped name, and a fresh database that takes associations. Returns the aside name.
  std::string openOverDamage(const Bytes& damage, const std::wstring& sqliteText) {
    writeFile("song_preset.db", damage);
    // A test may call this twice in one folder, so the check is for one more file and not for
    // exactly one.
    const size_t before = damagedNames().size();
    RecordingSink sink;
    SongPresetDb* db = nullptr;
    EXPECT_EQ(0, songPreset_Open(&sink, folderPath().c_str(), 0, &db));
    EXPECT_NE(nullptr, db);
    // The open succeeds and yet reports the damage, once, with the reason SQLite gave.
    EXPECT_EQ(sink.lines, std::vector<std::wstring>{L"Error: Can't open database: " + sqliteText + L"\n"});
    const std::vector<std::string> names = damagedNames();
    EXPECT_EQ(before + 1, names.size());
    std::string aside;
    // The time in the name cannot be predicted, so the file is recognised by its content. If
    // nothing matches, aside stays empty and the name check below fails.
    for (const std::string& name : names)
      if (readBytes(folder_ / name) == damage) aside = name;
    EXPECT_TRUE(isAsideName(aside)) << aside;
    // Without a handle the remaining steps cannot run; the failure has been recorded above.
    if (!db) return aside;
    int number = 0;
    EXPECT_EQ(0, songPreset_GetPreset(db, L"Song", &number));
    EXPECT_EQ(-1, number) << "the fresh database is empty";
    EXPECT_EQ(0, songPreset_SetPreset(db, L"Song", 7));
    EXPECT_EQ(0, songPreset_GetPreset(db, L"Song", &number));
    EXPECT_EQ(7, number);
    EXPECT_EQ(0, songPreset_Close(&db));

    // The next start finds the fresh database: no message, nothing more moved aside.
    EXPECT_EQ(0, songPreset_Open(&sink, folderPath().c_str(), 0, &db));
    EXPECT_EQ(0, songPreset_GetPreset(db, L"Song", &number));
    EXPECT_EQ(7, number);
    EXPECT_EQ(0, songPreset_Close(&db));
    // The sink was not cleared, so one line means the second open added none.
    EXPECT_EQ(1u, sink.lines.size());
    EXPECT_EQ(names, damagedNames());
    return aside;
  }
};

TEST_F(DamagedDatabaseTest, RandomBytesAreMovedAsideEachTimeUnderTheirOwnName) {
  Bytes noise(8192);
  uint32_t state = 12345;
  // A linear congruential generator with a fixed seed: the 32-bit state wraps around and its top
  // byte is used, which gives the same noise in each run.
  for (unsigned char& byte : noise) byte = static_cast<unsigned char>((state = state * 1664525u + 1013904223u) >> 24);
  const std::string first = openOverDamage(noise, L"file is not a database");
  // Damaged again (possibly within the same second): the first copy is not overwritten.
  const std::string second = openOverDamage(bytesOf(std::string(4096, 'J')), L"file is not a database");
  // Distinct names matter when both opens fall within one second, where the time stamp alone would
  // be equal.
  EXPECT_NE(first, second);
  EXPECT_EQ(noise, readBytes(folder_ / first));
}

TEST_F(DamagedDatabaseTest, ATruncatedDatabaseIsMovedAside) {
  {
    RecordingSink sink;
    SongPresetDb* db = nullptr;
    ASSERT_EQ(0, songPreset_Open(&sink, folderPath().c_str(), 0, &db));
    // One transaction around the 300 inserts, so SQLite does not commit each of them to disk
    // separately.
    ASSERT_EQ(0, songPreset_sqlite_exec(db, L"BEGIN"));
    for (int i = 0; i < 300; ++i)
      ASSERT_EQ(0, songPreset_SetPreset(db, (L"Song number " + std::to_wstring(i) + std::wstring(80, L'x')).c_str(), 1));
    ASSERT_EQ(0, songPreset_sqlite_exec(db, L"COMMIT"));
    ASSERT_EQ(0, songPreset_Close(&db));
  }
  Bytes whole = readBytes(folder_ / "song_preset.db");
  // With more than 8192 bytes, the half that is left is over 4096 and keeps the file header.
  // SQLite then recognises a database with pages missing and reports a malformed image, not a file
  // of another kind.
  ASSERT_GT(whole.size(), 8192u);
  whole.resize(whole.size() / 2);
  openOverDamage(whole, L"database disk image is malformed");
}

TEST_F(DamagedDatabaseTest, AnEmptyFileIsAnEmptyDatabase) {
  // SQLite takes a file of zero bytes for a new database, so nothing may be reported or moved
  // aside.
  writeFile("song_preset.db", {});
  RecordingSink sink;
  SongPresetDb* db = nullptr;
  ASSERT_EQ(0, songPreset_Open(&sink, folderPath().c_str(), 0, &db));
  EXPECT_EQ(0, songPreset_SetPreset(db, L"Song", 3));
  EXPECT_EQ(0, songPreset_Close(&db));
  EXPECT_TRUE(sink.lines.empty());
  EXPECT_TRUE(damagedNames().empty());
  // The association went into this very file, which is no longer empty.
  EXPECT_GT(std::filesystem::file_size(folder_ / "song_preset.db"), 0u);
}

TEST_F(DamagedDatabaseTest, AFolderInPlaceOfTheFileStillFailsTheOpen) {
  std::filesystem::create_directory(folder_ / "song_preset.db");
  RecordingSink sink;
  SongPresetDb* db = nullptr;
  EXPECT_EQ(1, songPreset_Open(&sink, folderPath().c_str(), 0, &db));
  EXPECT_EQ(nullptr, db);
  ASSERT_EQ(1u, sink.lines.size());
  // Only the start is compared, and rfind with position 0 matches nowhere else; the reason after
  // it is left open.
  EXPECT_EQ(0u, sink.lines[0].rfind(L"Error: Can't open database: ", 0)) << sink.lines[0];
  EXPECT_TRUE(std::filesystem::is_directory(folder_ / "song_preset.db"));
  EXPECT_TRUE(damagedNames().empty());
}

// Locked by another connection past the busy timeout: the open fails with the opening message and
// the file is left as it is.
TEST_F(DamagedDatabaseTest, ALockedDatabaseStillFailsTheOpenAndIsKept) {
  RecordingSink sink;
  SongPresetDb* db = nullptr;
  ASSERT_EQ(0, songPreset_Open(&sink, folderPath().c_str(), 0, &db));
  ASSERT_EQ(0, songPreset_SetPreset(db, L"Kept", 4));
  // Closed before the other connection takes its lock, so that connection is the only one on the
  // file.
  ASSERT_EQ(0, songPreset_Close(&db));
  const Bytes stored = readBytes(folder_ / "song_preset.db");

  sqlite3* other = nullptr;
  ASSERT_EQ(SQLITE_OK, sqlite3_open((folder_ / "song_preset.db").string().c_str(), &other));
  ASSERT_EQ(SQLITE_OK, sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr));
  EXPECT_EQ(1, songPreset_Open(&sink, folderPath().c_str(), 0, &db));
  EXPECT_EQ(nullptr, db);
  // A lock is not damage: the data is intact, so moving the file aside here would cost the user
  // the stored associations.
  EXPECT_EQ(sink.lines, std::vector<std::wstring>{L"Error: Can't open database: database is locked\n"});
  // The lock is released and the connection closed before the file is read back for the
  // comparison.
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  EXPECT_TRUE(damagedNames().empty());
  EXPECT_EQ(stored, readBytes(folder_ / "song_preset.db"));
}

TEST_F(SongPresetDbOpenTest, ABackupThatCannotReplaceTheOldOneIsReportedAndLeavesNoCopy) {
  ASSERT_EQ(0, songPreset_Open(&sink, folderPath().c_str(), 0, &db));
  // The copy under the .tmp name can still be made; it is the step that puts it in place of the
  // old backup that fails.
  std::filesystem::create_directory(folder_ / "song_preset_backup.db");  // a folder where the backup should go
  EXPECT_EQ(1, songPreset_Backup(db));
  ASSERT_EQ(2u, sink.lines.size());
  // The text speaks of moving, unlike the copy message that a locked database produces, so the log
  // tells which step failed.
  EXPECT_EQ(L"Error: Unable to move file \"" + std::wstring(db->backupPath) + L".tmp\" to \"" + db->backupPath + L"\"",
            sink.lines[0]);
  // The reason is checked only for being present, as its wording is not fixed here.
  EXPECT_FALSE(sink.lines[1].empty());
  EXPECT_FALSE(std::filesystem::exists(folder_ / "song_preset_backup.db.tmp"));
  EXPECT_TRUE(std::filesystem::is_directory(folder_ / "song_preset_backup.db"));
  // This fixture has no closing step of its own, so the test closes the handle before the folder
  // is removed.
  EXPECT_EQ(0, songPreset_Close(&db));
}

}  // namespace

// The song preset database (see song_preset_db.h).
#include "songs/song_preset_db.h"

#include <sqlite3.h>

#include <cstdio>
#include <ctime>
#include <cwchar>
#include <memory>
#include <string>

#include "common/file_helpers.h"
#include "common/slout.h"

namespace {

constexpr wchar_t kCreateTable[] =
    L"CREATE TABLE IF NOT EXISTS song_preset (song_title TEXT NOT NULL PRIMARY KEY, preset CHAR(4) NOT NULL)";
constexpr wchar_t kReplacePreset[] = L"REPLACE INTO song_preset VALUES(?1, ?2)";
constexpr wchar_t kDeleteSong[] = L"DELETE FROM song_preset WHERE song_title = ?1";
constexpr wchar_t kSelectPreset[] = L"SELECT preset FROM song_preset WHERE song_title = ?1";
constexpr wchar_t kSelectTitlesOrdered[] = L"SELECT song_title FROM song_preset ORDER BY song_title";
constexpr wchar_t kSelectTitles[] = L"SELECT song_title FROM song_preset";

// How long a statement waits for a lock another connection holds before it fails.
constexpr int kBusyTimeoutMs = 2000;

// Statements, their parameters and paths as UTF-8.
constexpr size_t kStatementBytes = 2048;
constexpr size_t kPathBytes = 1024;
constexpr size_t kMessageUnits = 2048;

std::wstring wideOf(const char* text) {
  wchar_t wide[kMessageUnits];
  if (textUtf8ToWide(text ? text : "", wide, kMessageUnits) != 0) wide[0] = 0;
  return wide;
}

// A path as SQLite wants it: UTF-8, with the system's separator.
int sqlitePath(const wchar_t* path, char* out) {
  if (textWideToUtf8(path, out, kPathBytes) != 0) return 1;
#ifndef _WIN32
  // NOTE: paths use backslashes on both builds; the native file system wants slashes.
  for (char* c = out; *c; ++c)
    if (*c == '\\') *c = '/';
#endif
  return 0;
}

// Opens a connection that waits up to kBusyTimeoutMs for another connection's locks. Returns
// SQLite's status; on failure *connection is null and *failureText holds SQLite's text.
int openWaiting(const wchar_t* path, int flags, sqlite3** connection, std::wstring* failureText) {
  char utf8[kPathBytes];
  *connection = nullptr;
  if (sqlitePath(path, utf8) != 0) {
    *failureText = L"the path does not fit";
    return SQLITE_CANTOPEN;
  }
  int status = sqlite3_open_v2(utf8, connection, flags, nullptr);
  if (status == SQLITE_OK) status = sqlite3_busy_timeout(*connection, kBusyTimeoutMs);
  if (status != SQLITE_OK) {
    *failureText = wideOf(sqlite3_errmsg(*connection));
    sqlite3_close(*connection);
    *connection = nullptr;
  }
  return status;
}

// Runs one statement and collects the first column of its rows. Returns SQLite's status (SQLITE_OK
// on success) with SQLite's text for a failure in *failureText (left empty when a parameter does
// not fit). Nothing is reported.
int runStatement(SongPresetDb* db, const char* statementText, const std::vector<std::wstring>& parameters,
                 std::wstring* failureText) {
  sqlite3_stmt* statement = nullptr;
  int status = sqlite3_prepare_v2(db->connection, statementText, -1, &statement, nullptr);
  for (size_t i = 0; status == SQLITE_OK && i < parameters.size(); ++i) {
    char value[kStatementBytes];
    if (textWideToUtf8(parameters[i].c_str(), value, sizeof value) != 0) {
      sqlite3_finalize(statement);
      return SQLITE_TOOBIG;
    }
    status = sqlite3_bind_text(statement, static_cast<int>(i + 1), value, -1, SQLITE_TRANSIENT);
  }
  if (status == SQLITE_OK) {
    while ((status = sqlite3_step(statement)) == SQLITE_ROW) {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
      wchar_t row[kTitleUnits];
      if (textUtf8ToWide(text ? text : "", row, kTitleUnits) != 0) {
        // A row that does not fit aborts the statement, as a refusing row callback would.
        status = SQLITE_ABORT;
        *failureText = wideOf(sqlite3_errstr(SQLITE_ABORT));
        break;
      }
      db->rows.emplace_back(row);
    }
    if (status == SQLITE_DONE) status = SQLITE_OK;
  }
  if (status != SQLITE_OK && failureText->empty()) *failureText = wideOf(sqlite3_errmsg(db->connection));
  db->rowCount = static_cast<int32_t>(db->rows.size());
  sqlite3_finalize(statement);
  return status;
}

// Traces and runs one statement: 0 on success; on failure 1 with *status := SQLite's status
// (SQLITE_OK when the statement text does not fit) and its text in *failureText. Reports nothing.
int traceAndRun(SongPresetDb* db, const wchar_t* sql, const std::vector<std::wstring>& parameters, int* status,
                std::wstring* failureText) {
  if (db->traceOn && db->sink) {
    wchar_t line[kMessageUnits];
    std::swprintf(line, kMessageUnits, L"songPreset_sqlite_exec: Executing: %ls", sql);
    db->sink->infoWide(1, line);
  }
  db->rows.clear();
  db->rowCount = 0;
  failureText->clear();
  *status = SQLITE_OK;
  char statementText[kStatementBytes];
  if (textWideToUtf8(sql, statementText, sizeof statementText) != 0) return 1;
  if (!db->connection) {
    *status = SQLITE_MISUSE;
    *failureText = L"the database is not open";
    return 1;
  }
  *status = runStatement(db, statementText, parameters, failureText);
  return *status == SQLITE_OK ? 0 : 1;
}

void reportWide(SongPresetDb* db, const wchar_t* format, const std::wstring& detail) {
  if (!db->sink) return;
  wchar_t message[kMessageUnits];
  std::swprintf(message, kMessageUnits, format, detail.c_str());
  db->sink->errorWide(1, message);
}

// SQLite's verdict that the file's content is no database of its own (as opposed to a file that
// cannot be reached, is locked or is refused).
bool isDamaged(int status) {
  const int primary = status & 0xFF;
  return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}

void closeQuietly(SongPresetDb* db) {
  sqlite3_close(db->connection);
  db->connection = nullptr;
}

// Opens the connection and creates the table. Returns SQLite's status; on failure the connection
// is closed again and *failureText holds SQLite's text. Reports nothing.
int tryOpenConnection(SongPresetDb* db, std::wstring* failureText) {
  db->rows.clear();
  db->rowCount = 0;
  int status = openWaiting(db->databasePath, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, &db->connection, failureText);
  if (status != SQLITE_OK) return status;
  // SQLite reads the file only when the first statement needs it: damage and locks show here.
  if (traceAndRun(db, kCreateTable, {}, &status, failureText) != 0) {
    closeQuietly(db);
    return status == SQLITE_OK ? SQLITE_ERROR : status;
  }
  return SQLITE_OK;
}

// "yyyymmdd-hhmmss" of the local time now.
std::wstring timeStamp() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
#ifdef _WIN32
  localtime_s(&local, &now);
#else
  localtime_r(&now, &local);
#endif
  wchar_t text[32];
  if (std::wcsftime(text, 32, L"%Y%m%d-%H%M%S", &local) == 0) return L"00000000-000000";
  return text;
}

// Moves the damaged database file (and SQLite's side files of it, when any are left) aside to
// "song_preset.db.damaged-<time stamp>", with "-2", "-3" ... added when that name is taken.
int moveDamagedAside(SongPresetDb* db) {
  const std::wstring base = std::wstring(db->databasePath) + L".damaged-" + timeStamp();
  std::wstring aside = base;
  for (int n = 2; file_Exists(aside.c_str()); ++n) aside = base + L"-" + std::to_wstring(n);
  if (file_MoveReplacing(db->databasePath, aside.c_str(), db->sink) != 0) return 1;
  // A journal left beside the old file would otherwise be played back into the fresh one.
  for (const wchar_t* side : {L"-journal", L"-wal", L"-shm"}) {
    const std::wstring from = std::wstring(db->databasePath) + side;
    if (file_Exists(from.c_str())) file_MoveReplacing(from.c_str(), (aside + side).c_str(), db->sink);
  }
  return 0;
}

// Opens the connection and creates the table. A file SQLite finds damaged is moved aside, reported
// once as "Can't open database", and replaced by a fresh database. Any other failure (locked,
// unreachable) is reported as "Can't open database" and leaves the file alone. On failure the
// connection is closed again.
int openConnection(SongPresetDb* db) {
  std::wstring failure;
  int status = tryOpenConnection(db, &failure);
  if (isDamaged(status)) {
    reportWide(db, L"Can't open database: %ls\n", failure);
    if (moveDamagedAside(db) != 0) return 1;
    status = tryOpenConnection(db, &failure);
  }
  if (status == SQLITE_OK) return 0;
  reportWide(db, L"Can't open database: %ls\n", failure);
  return 1;
}

int closeConnection(SongPresetDb* db) {
  if (sqlite3_close(db->connection) != SQLITE_OK) {
    reportWide(db, L"Error closing database connection: %ls\n", wideOf(sqlite3_errmsg(db->connection)));
    return 1;
  }
  db->connection = nullptr;
  return 0;
}

// Reports a copy between two database files that failed: "Unable to copy file \"%s\" to \"%s\""
// and SQLite's text as a continuation line.
void reportCopyFailure(SongPresetDb* db, const wchar_t* source, const wchar_t* target, const std::wstring& why) {
  if (!db->sink) return;
  const std::wstring first = std::wstring(L"Unable to copy file \"") + source + L"\" to \"" + target + L"\"";
  db->sink->errorWide(1, first.c_str());
  db->sink->errorWide(2, why.c_str());
}

// Copies the database behind source into a new file at copyPath with SQLite's online backup, which
// reads a consistent state while holding the source's read lock. Returns 0, or 1 with SQLite's
// text in *failureText and no file left at copyPath.
int writeCopy(sqlite3* source, const wchar_t* copyPath, std::wstring* failureText) {
  file_Delete(copyPath, nullptr);  // a copy left by an interrupted earlier run
  sqlite3* copy = nullptr;
  if (openWaiting(copyPath, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, &copy, failureText) != SQLITE_OK) return 1;
  int status = SQLITE_OK;
  if (sqlite3_backup* backup = sqlite3_backup_init(copy, "main", source, "main")) {
    status = sqlite3_backup_step(backup, -1);
    sqlite3_backup_finish(backup);
    if (status == SQLITE_DONE) status = SQLITE_OK;
    if (status != SQLITE_OK) *failureText = wideOf(sqlite3_errstr(status));
  } else {
    status = sqlite3_errcode(copy);
    *failureText = wideOf(sqlite3_errmsg(copy));
  }
  if (sqlite3_close(copy) != SQLITE_OK && status == SQLITE_OK) {
    status = SQLITE_ERROR;
    *failureText = L"the copy could not be closed";
  }
  if (status == SQLITE_OK) return 0;
  file_Delete(copyPath, nullptr);
  return 1;
}

// The name a copy is written under before it replaces target: beside it, so the replacing
// rename stays on one volume.
std::wstring copyPathFor(const wchar_t* target) { return std::wstring(target) + L".tmp"; }

}  // namespace

int songPreset_Open(CSlout* sink, const wchar_t* folder, int traceOn, SongPresetDb** handle) {
  if (!folder || !handle) return 1;
  auto db = std::make_unique<SongPresetDb>();
  db->sink = sink;
  db->traceOn = traceOn;
  if (textCopy(db->folder, kPathUnits, folder) != 0) return 1;
  textCutTrailingBackslash(db->folder);
  if (std::swprintf(db->databasePath, kPathUnits, L"%ls\\song_preset.db", db->folder) < 0 ||
      std::swprintf(db->backupPath, kPathUnits, L"%ls\\song_preset_backup.db", db->folder) < 0)
    return 1;
  if (openConnection(db.get()) != 0) return 1;
  *handle = db.release();
  return 0;
}

int songPreset_Close(SongPresetDb** handle) {
  if (!handle || !*handle) return 0;
  if (closeConnection(*handle) != 0) return 1;
  delete *handle;
  *handle = nullptr;
  return 0;
}

int songPreset_sqlite_exec(SongPresetDb* db, const wchar_t* sql, const std::vector<std::wstring>& parameters) {
  if (!db) return 0;
  int status = SQLITE_OK;
  std::wstring failure;
  if (traceAndRun(db, sql, parameters, &status, &failure) == 0) return 0;
  if (!failure.empty()) reportWide(db, L"songPreset_sqlite_exec: Error executing SQL: %ls\n", failure);
  return 1;
}

int songPreset_SetPreset(SongPresetDb* db, const wchar_t* song, int presetNumber) {
  if (!db) return 0;
  wchar_t number[16];
  std::swprintf(number, 16, L"%i", presetNumber);
  return songPreset_sqlite_exec(db, kReplacePreset, {song, number});
}

int songPreset_DeleteSong(SongPresetDb* db, const wchar_t* song) {
  if (!db) return 0;
  return songPreset_sqlite_exec(db, kDeleteSong, {song});
}

int songPreset_GetPreset(SongPresetDb* db, const wchar_t* song, int* presetNumber) {
  *presetNumber = -1;
  if (!db) return 0;
  if (songPreset_sqlite_exec(db, kSelectPreset, {song}) != 0) return 1;
  if (db->rowCount == 1) *presetNumber = static_cast<int>(std::wcstol(db->rows[0].c_str(), nullptr, 10));
  return 0;
}

int songPreset_ListTitles(SongPresetDb* db, bool ordered, std::vector<std::wstring>* titles) {
  titles->clear();
  if (!db) return 0;
  if (songPreset_sqlite_exec(db, ordered ? kSelectTitlesOrdered : kSelectTitles) != 0) return 1;
  *titles = db->rows;
  return 0;
}

int songPreset_Backup(SongPresetDb* db) {
  if (!db || !db->connection) return 0;
  std::wstring failure;
  const std::wstring copyPath = copyPathFor(db->backupPath);
  if (writeCopy(db->connection, copyPath.c_str(), &failure) != 0) {
    reportCopyFailure(db, db->databasePath, db->backupPath, failure);
    return 1;
  }
  if (file_MoveReplacing(copyPath.c_str(), db->backupPath, db->sink) == 0) return 0;
  file_Delete(copyPath.c_str(), nullptr);
  return 1;
}

int songPreset_NoteRow(SongPresetDb* db, const wchar_t* song, SongPresetEdits* edits) {
  if (!db || !song || !edits) return 1;
  if (songPreset_sqlite_exec(db, kSelectPreset, {song}) != 0) return 1;
  SongPresetEdit edit{song, std::nullopt};
  if (db->rowCount == 1) edit.before = db->rows[0];
  edits->push_back(std::move(edit));
  return 0;
}

int songPreset_UndoEdits(SongPresetDb* db, SongPresetEdits* edits) {
  if (!db || !edits) return 1;
  if (edits->empty()) return 0;
  // BEGIN IMMEDIATE takes the write lock first, so the transaction waits for another writer
  // rather than failing half-way.
  if (songPreset_sqlite_exec(db, L"BEGIN IMMEDIATE") != 0) return 1;
  int status = 0;
  for (auto edit = edits->rbegin(); status == 0 && edit != edits->rend(); ++edit) {
    status = edit->before ? songPreset_sqlite_exec(db, kReplacePreset, {edit->title, *edit->before})
                          : songPreset_sqlite_exec(db, kDeleteSong, {edit->title});
  }
  if (status == 0) status = songPreset_sqlite_exec(db, L"COMMIT");
  if (status != 0) {
    int ignored = SQLITE_OK;
    std::wstring ignoredText;
    traceAndRun(db, L"ROLLBACK", {}, &ignored, &ignoredText);
    return 1;
  }
  edits->clear();
  return 0;
}

// The song preset database (see song_preset_db.h).
#include "songs/song_preset_db.h"

#include <sqlite3.h>

#include <cstdio>
#include <cwchar>
#include <memory>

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

// Statements, their parameters and paths as UTF-8.
constexpr size_t kStatementBytes = 2048;
constexpr size_t kPathBytes = 1024;
constexpr size_t kMessageUnits = 2048;

void reportError(SongPresetDb* db, const wchar_t* format, const char* detail) {
  if (!db->sink) return;
  wchar_t detailWide[kMessageUnits];
  if (textUtf8ToWide(detail ? detail : "", detailWide, kMessageUnits) != 0) detailWide[0] = 0;
  wchar_t message[kMessageUnits];
  std::swprintf(message, kMessageUnits, format, detailWide);
  db->sink->errorWide(1, message);
}

// The database path as SQLite wants it: UTF-8, with the system's separator.
int databasePathUtf8(const SongPresetDb* db, char* out) {
  if (textWideToUtf8(db->databasePath, out, kPathBytes) != 0) return 1;
#ifndef _WIN32
  // NOTE: paths use backslashes on both builds; the native file system wants slashes.
  for (char* c = out; *c; ++c)
    if (*c == '\\') *c = '/';
#endif
  return 0;
}

// Opens the connection and creates the table (the steps shared by opening and restoring).
// On failure the connection is closed again.
int openConnection(SongPresetDb* db) {
  db->rows.clear();
  db->rowCount = 0;
  char path[kPathBytes];
  if (databasePathUtf8(db, path) != 0) return 1;
  if (sqlite3_open_v2(path, &db->connection, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
    reportError(db, L"Can't open database: %ls\n", sqlite3_errmsg(db->connection));
    sqlite3_close(db->connection);
    db->connection = nullptr;
    return 1;
  }
  if (songPreset_sqlite_exec(db, kCreateTable) != 0) {
    sqlite3_close(db->connection);
    db->connection = nullptr;
    return 1;
  }
  return 0;
}

int closeConnection(SongPresetDb* db) {
  if (sqlite3_close(db->connection) != SQLITE_OK) {
    reportError(db, L"Error closing database connection: %ls\n", sqlite3_errmsg(db->connection));
    return 1;
  }
  db->connection = nullptr;
  return 0;
}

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
  if (db->traceOn && db->sink) {
    wchar_t line[kMessageUnits];
    std::swprintf(line, kMessageUnits, L"songPreset_sqlite_exec: Executing: %ls", sql);
    db->sink->infoWide(1, line);
  }
  db->rows.clear();
  db->rowCount = 0;
  char statementText[kStatementBytes];
  if (textWideToUtf8(sql, statementText, sizeof statementText) != 0) return 1;
  if (!db->connection) {
    reportError(db, L"songPreset_sqlite_exec: Error executing SQL: %ls\n", "the database is not open");
    return 1;
  }

  sqlite3_stmt* statement = nullptr;
  int status = sqlite3_prepare_v2(db->connection, statementText, -1, &statement, nullptr);
  for (size_t i = 0; status == SQLITE_OK && i < parameters.size(); ++i) {
    char value[kStatementBytes];
    if (textWideToUtf8(parameters[i].c_str(), value, sizeof value) != 0) {
      sqlite3_finalize(statement);
      return 1;
    }
    status = sqlite3_bind_text(statement, static_cast<int>(i + 1), value, -1, SQLITE_TRANSIENT);
  }
  const char* failure = nullptr;
  if (status == SQLITE_OK) {
    while ((status = sqlite3_step(statement)) == SQLITE_ROW) {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
      wchar_t row[kTitleUnits];
      if (textUtf8ToWide(text ? text : "", row, kTitleUnits) != 0) {
        // A row that does not fit aborts the statement, as a refusing row callback would.
        status = SQLITE_ABORT;
        failure = sqlite3_errstr(SQLITE_ABORT);
        break;
      }
      db->rows.emplace_back(row);
    }
  }
  if (status != SQLITE_DONE && !failure) failure = sqlite3_errmsg(db->connection);
  db->rowCount = static_cast<int32_t>(db->rows.size());
  if (failure) reportError(db, L"songPreset_sqlite_exec: Error executing SQL: %ls\n", failure);
  sqlite3_finalize(statement);
  return failure ? 1 : 0;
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
  if (!db || !file_Exists(db->databasePath)) return 0;
  return file_Copy(db->databasePath, db->backupPath, db->sink);
}

int songPreset_Restore(SongPresetDb* db) {
  if (!db) return 0;
  if (db->connection && closeConnection(db) != 0) return 1;
  if (file_Exists(db->backupPath)) {
    if (file_Copy(db->backupPath, db->databasePath, db->sink) != 0) return 1;
  } else if (file_Delete(db->databasePath, db->sink) != 0) {
    return 1;
  }
  return openConnection(db);
}

// The song preset database: a one-table SQLite file that ties song names to preset numbers.
//
//   CREATE TABLE IF NOT EXISTS song_preset (song_title TEXT NOT NULL PRIMARY KEY, preset CHAR(4) NOT NULL)
//
// song_title is the song name exactly as song tracking sees it, preset the preset number
// (slot + 1) as decimal text, both UTF-8. Every statement that carries a title or a number binds
// it as a parameter, so any text a file's tags hold is stored as it is.
//
// Main thread only. Every function returns 0 on success and 1 on failure; failures are reported
// through the message sink's error output.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/text_utils.h"

class CSlout;
struct sqlite3;

// Preset numbers are the preset slots + 1: "1" .. "1024".
constexpr int kSongPresetHighestNumber = 1024;

struct SongPresetDb {
  CSlout* sink = nullptr;  // not owned
  int32_t traceOn = 0;
  wchar_t folder[kPathUnits] = L"";        // the SongPreset folder, no trailing backslash
  wchar_t databasePath[kPathUnits] = L"";  // folder\song_preset.db
  wchar_t backupPath[kPathUnits] = L"";    // folder\song_preset_backup.db
  sqlite3* connection = nullptr;           // open while the handle lives
  std::vector<std::wstring> rows;          // first column of every row of the last statement
  int32_t rowCount = 0;
};

// Opens (creating when missing) folder\song_preset.db and creates the table when missing. Every
// statement of the connection waits up to 2 s for a lock another connection holds. Fills *handle
// only on success. On failure (the file locked by another connection past that time, a folder in
// its place, unreachable) reports "Can't open database: %s\n" with SQLite's text, leaves the file
// alone and fails.
// A file SQLite finds to be no database or corrupt, when opening or at the first statement, does
// not fail the open: it is reported once as "Can't open database: %s\n", moved aside to
// "song_preset.db.damaged-yyyymmdd-hhmmss" (local time; "-2", "-3" ... added when that name is
// taken; SQLite's journal files of it follow it with their suffix), and a fresh database is
// started in its place.
int songPreset_Open(CSlout* sink, const wchar_t* folder, int traceOn, SongPresetDb** handle);
// Closes the connection and releases the handle, nulling *handle. When SQLite refuses to
// close, reports "Error closing database connection: %s\n" and keeps the handle.
int songPreset_Close(SongPresetDb** handle);
// Runs one statement with its ?1, ?2 ... parameters bound as text, and collects the first
// column of every result row (at most 511 characters each) into rows. On an SQLite error
// reports "songPreset_sqlite_exec: Error executing SQL: %s\n".
int songPreset_sqlite_exec(SongPresetDb* db, const wchar_t* sql, const std::vector<std::wstring>& parameters = {});
// Ties song to presetNumber (1..1024), replacing an existing association of the song.
int songPreset_SetPreset(SongPresetDb* db, const wchar_t* song, int presetNumber);
int songPreset_DeleteSong(SongPresetDb* db, const wchar_t* song);
// *presetNumber := the number tied to song, -1 when there is none (or not exactly one row).
int songPreset_GetPreset(SongPresetDb* db, const wchar_t* song, int* presetNumber);
// *titles := every stored title, ordered by title in SQLite's default collation when ordered.
int songPreset_ListTitles(SongPresetDb* db, bool ordered, std::vector<std::wstring>* titles);
// Copies the open database to the backup path with SQLite's online backup: into
// "song_preset_backup.db.tmp" first, which then replaces the backup by a rename, so a failure
// (a full disk, a lock held past 2 s) leaves the database and the old backup as they were. The
// failure is reported as "Unable to copy file \"%s\" to \"%s\"" with SQLite's text (or the rename's
// report). Nothing to do without a connection.
int songPreset_Backup(SongPresetDb* db);

// The rows one editing session (the Song Associations dialog) changed, so that its Cancel undoes
// exactly its own edits: another program on the same database keeps what it stored meanwhile.
struct SongPresetEdit {
  std::wstring title;
  std::optional<std::wstring> before;  // the preset text the row held, none when there was no row
};
using SongPresetEdits = std::vector<SongPresetEdit>;
// Notes the song's row as it is now, before an edit of it. Fails (reported) when it cannot be read.
int songPreset_NoteRow(SongPresetDb* db, const wchar_t* song, SongPresetEdits* edits);
// Puts every noted row back as it was, the latest edit first, in one transaction that waits up to
// 2 s for another connection's lock; rows no edit touched are left alone, and without edits
// nothing is written. On success *edits is emptied; a failure (reported) changes nothing.
int songPreset_UndoEdits(SongPresetDb* db, SongPresetEdits* edits);

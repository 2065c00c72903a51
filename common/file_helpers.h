// File and folder helpers used throughout the control window and the stores.
//
// They take wide paths (backslash-separated; the native build also accepts '/'), return 0 for
// success and 1 for failure unless stated, and report problems through an optional message sink:
// with a null sink nothing is reported. The texts they report reach the user's message dialog.
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

class CSlout;

// Reports "<path>: <C runtime text for errorNumber>" (trailing line feed removed) to the sink's
// error output. The form every failed open and delete uses.
void file_ReportErrorNumber(const wchar_t* path, int errorNumber, CSlout* sink);

// Opens a stream with the C runtime (text mode unless mode holds "b"). On failure reports
// "%s: %s" (path, error text); a null path reports "Unable to open file with no name." through the
// information output. Returns the stream or null.
FILE* file_Open(const wchar_t* path, const wchar_t* mode, CSlout* sink);

// Closes a stream that was written to. Returns 0 only when every byte reached the file; else 1
// with errno set. It flushes before closing because the C runtime under Wine reports a final
// write that fails (a full disk) to fflush only, while fclose then returns success.
int file_CloseWritten(FILE* stream);

// True when the path names anything, a file or a folder.
bool file_Exists(const wchar_t* path);
// True when the path names a folder.
bool folder_Exists(const wchar_t* path);

// Deletes a file; one that does not exist counts as deleted. Failure reports "%s: %s".
int file_Delete(const wchar_t* path, CSlout* sink);

// Splits a path into its folder part (drive and directory, with its trailing separator) and its
// name part (name and extension). Fails when a part does not fit its buffer.
int file_SplitPath(const wchar_t* path, wchar_t* folder, size_t folderUnits, wchar_t* name, size_t nameUnits);

// Creates one folder (its parent must exist) after removing one trailing backslash. *created = 1
// when it was created or was already there. When it cannot be created, "Unable to create folder
// \"%s\"" (the path in the ANSI code page) is reported and the call still succeeds, with *created = 0.
int folder_Create(const wchar_t* path, CSlout* sink, int* created);
// Creates every missing folder along the path, left to right, never the first component (the
// drive). Stops with *created = 0 at the first folder that cannot be created.
int folder_CreateTree(const wchar_t* path, CSlout* sink, int* created);

// The text before the last backslash or slash into folder; *found = 0 (folder empty) when there is none.
int file_ParentFolder(const wchar_t* path, wchar_t* folder, size_t folderUnits, int* found);

// Copies source to destination, replacing it. Failure reports "Unable to copy file \"%s\" to \"%s\""
// followed by the system's text for the error as a continuation line.
int file_Copy(const wchar_t* source, const wchar_t* destination, CSlout* sink);
// As file_Copy after creating the destination's parent folders; copies nothing (*copied = 0) when
// both paths are equal ignoring case.
int file_CopyTo(const wchar_t* source, const wchar_t* destination, CSlout* sink, int* copied);
// Moves source over destination in one step, so a reader sees the old file or the new one, never
// part of one. Failure reports "Unable to move file \"%s\" to \"%s\"" and the system's text.
int file_MoveReplacing(const wchar_t* source, const wchar_t* destination, CSlout* sink);

// Moves source to destination when nothing exists under that name, in one step. *taken = 1 (and
// success, nothing reported) when the name is taken; other failures report as file_MoveReplacing.
int file_MoveNew(const wchar_t* source, const wchar_t* destination, CSlout* sink, int* taken);

// Deletes every file below the folder, then the folders from the deepest up, the folder itself last.
// A folder that does not exist counts as removed. Failure reports "Unable to remove folder  \"%s\"".
int folder_RemoveTree(const wchar_t* path, CSlout* sink);

// *newer = 1 when the first file's time (the later of its last-write and creation times) is not
// earlier than the second's. A file that cannot be opened for reading reports "Unable to create
// file \"%s\"" and fails.
int file_IsNewer(const wchar_t* first, const wchar_t* second, CSlout* sink, int* newer);

#ifdef _WIN32
// Opens or creates a file with CreateFileW; the system handle (a HANDLE) or INVALID_HANDLE_VALUE.
// Failure reports "Unable to create file \"%s\"" with the path in the ANSI code page.
void* file_CreateHandle(const wchar_t* path, uint32_t access, uint32_t sharing, uint32_t disposition,
                        uint32_t attributes, CSlout* sink);
#endif

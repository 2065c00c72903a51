// File and folder helpers: the portable logic and messages on top of the platform seam.
#include "common/file_helpers.h"

#include <cerrno>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "common/platform.h"
#include "common/slout.h"
#include "common/text_utils.h"

namespace {

bool isSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// Reports a message with one path in the ANSI code page to the sink's narrow error output.
void reportAnsiPath(CSlout* sink, const char* format, const wchar_t* path) {
  if (sink == nullptr) return;
  // Twice the path's units leaves room for a code page that needs two bytes per character.
  char ansiPath[kPathUnits * 2];
  // A path that can't be converted becomes an empty string, so the message still goes out, only
  // without the name.
  if (textWideToAnsi(path, ansiPath, sizeof ansiPath) != 0) ansiPath[0] = 0;
  char message[sizeof ansiPath + 64];
  std::snprintf(message, sizeof message, format, ansiPath);
  sink->errorNarrow(1, message);
}

// "<first line>" then the system's text for the last error as a continuation line.
void reportWithSystemText(CSlout* sink, const std::wstring& firstLine) {
  if (sink == nullptr) return;
  wchar_t systemText[kPathUnits];
  // The system text is fetched before the first sink call, because writing to the sink could
  // itself change the last error.
  platformLastErrorText(systemText, kPathUnits);
  sink->errorWide(1, firstLine.c_str());
  sink->errorWide(2, systemText);
}

// Works depth first on a listing taken once at the start: files go first, then each subfolder
// through recursion, and last the folder itself, which has to be empty by then. The first failure
// ends the walk, so whatever was deleted up to that point stays deleted.
int removeTreeBelow(const wchar_t* path, CSlout* sink) {
  std::vector<PlatformFolderEntry> entries;
  if (platformListFolder(path, &entries) != 0) return 1;
  for (const PlatformFolderEntry& entry : entries) {
    if (entry.isFolder) continue;
    if (file_Delete((std::wstring(path) + L"\\" + entry.name).c_str(), sink) != 0) return 1;
  }
  for (const PlatformFolderEntry& entry : entries) {
    if (!entry.isFolder) continue;
    if (removeTreeBelow((std::wstring(path) + L"\\" + entry.name).c_str(), sink) != 0) return 1;
  }
  return platformRemoveFolder(path);
}

}  // namespace

void file_ReportErrorNumber(const wchar_t* path, int errorNumber, CSlout* sink) {
  if (sink == nullptr) return;
  wchar_t errorText[512];
  if (textAnsiToWide(std::strerror(errorNumber), errorText, 512) != 0) errorText[0] = 0;
  textCutTrailingLineEnds(errorText);
  std::wstring message = std::wstring(path) + L": " + errorText;
  sink->errorWide(1, message.c_str());
}

FILE* file_Open(const wchar_t* path, const wchar_t* mode, CSlout* sink) {
  if (path == nullptr) {
    if (sink) sink->infoWide(1, L"Unable to open file with no name.");
    return nullptr;
  }
  // Cleared so that an old error from an unrelated call can't be reported as the reason for this
  // one.
  errno = 0;
  FILE* stream = platformOpenFile(path, mode);
  if (stream == nullptr) file_ReportErrorNumber(path, errno, sink);
  return stream;
}

// The stream must not be null and is closed on every path, so the caller must not use it again
// even when 1 comes back. On failure errno holds the cause for file_ReportErrorNumber.
int file_CloseWritten(FILE* stream) {
  errno = 0;
  // The ferror test catches an earlier write that failed, which a successful flush of the
  // remaining data would hide.
  const bool flushed = std::fflush(stream) == 0 && !std::ferror(stream);
  const int flushError = errno;
  const bool closed = std::fclose(stream) == 0;
  // fclose may have overwritten errno, so the flush error is put back. If only the stream's error
  // flag was set, there is no number to restore and EIO stands in.
  if (!flushed) errno = flushError != 0 ? flushError : EIO;
  return flushed && closed ? 0 : 1;
}

bool file_Exists(const wchar_t* path) { return path != nullptr && platformPathExists(path); }

bool folder_Exists(const wchar_t* path) { return path != nullptr && platformFolderExists(path); }

int file_Delete(const wchar_t* path, CSlout* sink) {
  if (path == nullptr) return 1;
  // A file that is already gone counts as deleted.
  if (!file_Exists(path)) return 0;
  errno = 0;
  if (platformDeleteFile(path) == 0) return 0;
  file_ReportErrorNumber(path, errno, sink);
  return 1;
}

// The folder part keeps its final separator: "C:\a\b.txt" gives "C:\a\" and "b.txt", and "C:x"
// gives "C:" and "x". A path ending in a separator gives an empty name.
int file_SplitPath(const wchar_t* path, wchar_t* folder, size_t folderUnits, wchar_t* name, size_t nameUnits) {
  if (path == nullptr) return 1;
  size_t length = std::wcslen(path);
  size_t nameStart = 0;
  for (size_t i = 0; i < length; ++i)
    if (isSeparator(path[i]) || (i == 1 && path[i] == L':')) nameStart = i + 1;
  std::wstring folderPart(path, nameStart);
  // Both lengths, with their terminators, are checked before either buffer is written, so a
  // failure leaves both untouched.
  if (folderPart.size() + 1 > folderUnits || length - nameStart + 1 > nameUnits) return 1;
  std::wcscpy(folder, folderPart.c_str());
  std::wcscpy(name, path + nameStart);
  return 0;
}

// The return value covers only a null or overlong path. Whether the folder is there afterwards is
// told by created, which is also 1 for a folder that existed before.
int folder_Create(const wchar_t* path, CSlout* sink, int* created) {
  if (path == nullptr) return 1;
  wchar_t folder[kPathUnits];
  if (textCopy(folder, kPathUnits, path) != 0) return 1;
  textCutTrailingBackslash(folder);
  if (folder_Exists(folder) || platformCreateFolder(folder) == 0) {
    *created = 1;
    return 0;
  }
  reportAnsiPath(sink, "Unable to create folder \"%s\"", folder);
  *created = 0;
  return 0;
}

// For "C:\a\b" the separator at index 2 is skipped, the one at index 4 creates "C:\a", and the
// final call creates "C:\a\b".
int folder_CreateTree(const wchar_t* path, CSlout* sink, int* created) {
  if (path == nullptr) return 1;
  size_t length = std::wcslen(path);
  if (length + 1 > kPathUnits) return 1;
  bool firstSeparator = true;
  for (size_t i = 0; i < length; ++i) {
    if (!isSeparator(path[i])) continue;
    if (firstSeparator) {  // what comes before it is the drive (or nothing, for an absolute path)
      firstSeparator = false;
      continue;
    }
    std::wstring prefix(path, i);
    if (folder_Create(prefix.c_str(), sink, created) != 0) return 1;
    // Deeper levels can't succeed without this one. The result is still 0, so callers must look at
    // created.
    if (*created == 0) return 0;
  }
  return folder_Create(path, sink, created);
}

// Unlike file_SplitPath, this drops the separator: "C:\a\b.txt" gives "C:\a". A bare name gives an
// empty folder and found 0, which is not an error.
int file_ParentFolder(const wchar_t* path, wchar_t* folder, size_t folderUnits, int* found) {
  if (path == nullptr || folderUnits == 0) return 1;
  long last = -1;
  for (long i = 0; path[i] != 0; ++i)
    if (isSeparator(path[i])) last = i;
  if (last < 0) {
    folder[0] = 0;
    *found = 0;
    return 0;
  }
  if (static_cast<size_t>(last) + 1 > folderUnits) return 1;
  std::wmemcpy(folder, path, static_cast<size_t>(last));
  folder[last] = 0;
  *found = 1;
  return 0;
}

int file_Copy(const wchar_t* source, const wchar_t* destination, CSlout* sink) {
  if (source == nullptr || destination == nullptr) return 1;
  if (platformCopyFile(source, destination) == 0) return 0;
  reportWithSystemText(sink, std::wstring(L"Unable to copy file \"") + source + L"\" to \"" + destination + L"\"");
  return 1;
}

int file_CopyTo(const wchar_t* source, const wchar_t* destination, CSlout* sink, int* copied) {
  if (source == nullptr || destination == nullptr) return 1;
  *copied = 0;
  // Paths that differ only in case are taken as the same file, so nothing is copied and copied
  // stays 0.
  if (textCompareNoCase(source, destination) == 0) return 0;
  wchar_t parent[kPathUnits];
  int found = 0;
  if (file_ParentFolder(destination, parent, kPathUnits, &found) != 0) return 1;
  if (found) {
    int created = 0;
    // A folder that could not be created still returns 0 here, with created at 0; the result then
    // rests on file_Copy below.
    if (folder_CreateTree(parent, sink, &created) != 0) return 1;
  }
  if (file_Copy(source, destination, sink) != 0) return 1;
  *copied = 1;
  return 0;
}

int file_MoveReplacing(const wchar_t* source, const wchar_t* destination, CSlout* sink) {
  if (source == nullptr || destination == nullptr) return 1;
  if (platformMoveFileReplacing(source, destination) == 0) return 0;
  reportWithSystemText(sink, std::wstring(L"Unable to move file \"") + source + L"\" to \"" + destination + L"\"");
  return 1;
}

int file_MoveNew(const wchar_t* source, const wchar_t* destination, CSlout* sink, int* taken) {
  if (source == nullptr || destination == nullptr || taken == nullptr) return 1;
  const int status = platformMoveFileNew(source, destination);
  *taken = status == kPathTaken ? 1 : 0;
  if (status == 0 || status == kPathTaken) return 0;
  reportWithSystemText(sink, std::wstring(L"Unable to move file \"") + source + L"\" to \"" + destination + L"\"");
  return 1;
}

int folder_RemoveTree(const wchar_t* path, CSlout* sink) {
  if (path == nullptr) return 1;
  if (!folder_Exists(path)) return 0;
  // A failing file has already been reported by file_Delete, so the message below adds which whole
  // tree was being removed.
  if (removeTreeBelow(path, sink) == 0) return 0;
  if (sink) {
    std::wstring message = std::wstring(L"Unable to remove folder  \"") + path + L"\"";
    sink->errorWide(1, message.c_str());
  }
  return 1;
}

int file_IsNewer(const wchar_t* first, const wchar_t* second, CSlout* sink, int* newer) {
  if (first == nullptr || second == nullptr) return 1;
  int64_t firstTime = 0, secondTime = 0;
  int status = 0;
  // The second file is examined even if the first fails, so both problems get reported in one
  // call.
  if (platformFileNewestTime(first, &firstTime) != 0) {
    reportAnsiPath(sink, "Unable to create file \"%s\"", first);
    status = 1;
  }
  if (platformFileNewestTime(second, &secondTime) != 0) {
    reportAnsiPath(sink, "Unable to create file \"%s\"", second);
    status = 1;
  }
  // Equal times count as newer. On failure newer keeps the caller's value.
  if (status == 0) *newer = firstTime >= secondTime ? 1 : 0;
  return status;
}

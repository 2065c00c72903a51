// The skin file-system services on Windows.
#include <windows.h>

#include "skins/skin_files.h"

namespace {

uint64_t ticks(const FILETIME& time) {
  // The cast comes before the shift because moving a 32-bit value by 32 is undefined. A high part
  // of 1 and a low part of 5 give 4294967301.
  return (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

}  // namespace

int skinFilesListFolders(const std::wstring& folder, std::vector<std::wstring>* names) {
  names->clear();
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return 1;
  do {
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) names->push_back(found.cFileName);
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return 0;
}

int skinFilesTime(const std::wstring& path, uint64_t* time) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return 1;
  // A copied file gets a new creation time but keeps its old write time, so the later of the two
  // shows a copy as well as an edit.
  uint64_t created = ticks(data.ftCreationTime);
  uint64_t written = ticks(data.ftLastWriteTime);
  *time = created > written ? created : written;
  return 0;
}

int skinFilesRemoveTree(const std::wstring& folder) {
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      std::wstring name = found.cFileName;
      // Entering "." would recurse without end; continue still runs the FindNextFileW test below.
      if (name == L"." || name == L"..") continue;
      std::wstring path = folder + L"\\" + name;
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        skinFilesRemoveTree(path);
      } else {
        // DeleteFileW refuses a read-only file.
        SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileW(path.c_str());
      }
    } while (FindNextFileW(search, &found));
    FindClose(search);
  }
  // Failures on single entries surface here: whatever is left keeps the folder from being removed,
  // and the result is 1.
  return RemoveDirectoryW(folder.c_str()) ? 0 : 1;
}

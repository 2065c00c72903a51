// Win32 implementation of the platform seam: the real registry, window messages, message boxes,
// shell folders and files.
#include <windows.h>
#include <shlobj.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/platform.h"
#include "common/text_utils.h"

namespace {

// Gives null for an unknown selector, which the registry functions below turn into status 1
// instead of touching some other hive.
HKEY rootKey(int root) {
  switch (root) {
    case kRootClassesRoot: return HKEY_CLASSES_ROOT;
    case kRootLocalMachine: return HKEY_LOCAL_MACHINE;
    case kRootUsers: return HKEY_USERS;
    case kRootCurrentUser: return HKEY_CURRENT_USER;
    default: return nullptr;
  }
}

// Appends one line "caption|text|last" to the file named by RYN_MSGBOX_LOG, if that variable is
// set (last: a message box's style, or "dialog"). The line is built whole (of any length) before
// it is converted, so a character never splits.
bool logShownText(const wchar_t* text, const wchar_t* caption, const std::wstring& last) {
  wchar_t logPath[1024];
  DWORD n = GetEnvironmentVariableW(L"RYN_MSGBOX_LOG", logPath, 1024);
  if (n == 0 || n >= 1024) return false;
  std::wstring line = caption ? caption : L"(default)";
  line += L'|';
  for (const wchar_t* c = text; c && *c; ++c) {
    if (*c == L'\n')
      line += L"\\n";
    else
      line += *c;
  }
  line += L'|' + last + L'\n';
  // At most three UTF-8 bytes per UTF-16 unit, and the terminator.
  std::string utf8(3 * line.size() + 1, '\0');
  if (textWideToUtf8(line.c_str(), utf8.data(), utf8.size()) != 0) return true;
  FILE* f = _wfopen(logPath, L"ab");
  if (!f) return true;  // asked not to show boxes: never fall back to a blocking one
  fputs(utf8.c_str(), f);
  fclose(f);
  return true;
}

}  // namespace

int platformRegOpenForQuery(int root, const wchar_t* path, PlatformKey* key) {
  HKEY base = rootKey(root);
  if (!base || !path) return 1;
  HKEY k;
  // A missing key and a refused access both end as 1; readDefaultValue in the settings store
  // treats either as a setting that does not exist.
  if (RegOpenKeyExW(base, path, 0, KEY_QUERY_VALUE, &k) != ERROR_SUCCESS) return 1;
  *key = k;
  return 0;
}

int platformRegCreate(int root, const wchar_t* path, PlatformKey* key) {
  HKEY base = rootKey(root);
  if (!base || !path) return 1;
  HKEY k;
  // Opens the key if it is already there, otherwise creates it with its missing parents. The
  // caller owns the handle and must pass it to platformRegClose.
  if (RegCreateKeyExW(base, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr) != ERROR_SUCCESS) return 1;
  *key = k;
  return 0;
}

// Sizes are in bytes, not characters: "12" stored with its terminator reports 6. The text may come
// back unterminated, so the caller has to check, and *storedBytes is set on success only. Absent
// and over-long values get their own codes because readDefaultValue handles them differently from
// other failures.
int platformRegQueryDefault(PlatformKey key, wchar_t* buffer, uint32_t bufferBytes, uint32_t* storedBytes) {
  DWORD size = bufferBytes;
  const LSTATUS status =
      RegQueryValueExW(static_cast<HKEY>(key), nullptr, nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size);
  if (status == ERROR_FILE_NOT_FOUND) return kRegValueAbsent;
  if (status == ERROR_MORE_DATA) return kRegValueTooLong;
  if (status != ERROR_SUCCESS) return 1;
  *storedBytes = size;
  return 0;
}

int platformRegSetDefault(PlatformKey key, const wchar_t* text) {
  // The size must include the terminator: "-6" is stored as (2 + 1) * 2 = 6 bytes.
  DWORD bytes = static_cast<DWORD>((wcslen(text) + 1) * sizeof(wchar_t));
  return RegSetValueExW(static_cast<HKEY>(key), nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(text), bytes) ==
                 ERROR_SUCCESS
             ? 0
             : 1;
}

int platformRegClose(PlatformKey key) { return RegCloseKey(static_cast<HKEY>(key)) == ERROR_SUCCESS ? 0 : 1; }

int platformRegDeleteTree(int root, const wchar_t* path) {
  HKEY base = rootKey(root);
  if (!base || !path) return 1;
  LSTATUS status = RegDeleteTreeW(base, path);
  // A tree that is already gone counts as deleted.
  if (status == ERROR_FILE_NOT_FOUND) return 0;
  if (status != ERROR_SUCCESS) return 1;
  return RegDeleteKeyW(base, path) == ERROR_SUCCESS ? 0 : 1;
}

uint32_t platformRegisterWindowMessage(const wchar_t* name) { return RegisterWindowMessageW(name); }

void* platformFindWindow(const wchar_t* className, const wchar_t* title) { return FindWindowW(className, title); }

int platformPostMessage(void* window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  // Success means that the message was queued, not that the window has handled it.
  return PostMessageW(static_cast<HWND>(window), message, wParam, lParam) ? 0 : 1;
}

int platformMessageBox(const wchar_t* text, const wchar_t* caption, uint32_t style) {
  if (logShownText(text, caption, std::to_wstring(style))) return IDOK;
  return MessageBoxW(nullptr, text, caption, style);
}

bool platformLogShownDialog(const wchar_t* caption, const wchar_t* text) { return logShownText(text, caption, L"dialog"); }

int platformGetSpecialFolder(int folder, bool create, wchar_t* path, size_t pathUnits) {
  wchar_t buffer[MAX_PATH];
  int csidl = folder | (create ? CSIDL_FLAG_CREATE : 0);
  if (SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, buffer) != S_OK) return 1;
  // The terminator needs room too: a path of 20 characters requires pathUnits of at least 21. On
  // failure the caller's buffer stays untouched.
  if (wcslen(buffer) + 1 > pathUnits) return 1;
  wcscpy(path, buffer);
  return 0;
}

int platformModuleFolder(void* module, wchar_t* folder, size_t units) {
  const DWORD n = GetModuleFileNameW(static_cast<HMODULE>(module), folder, static_cast<DWORD>(units));
  wchar_t* lastSeparator = n > 0 && n < units ? wcsrchr(folder, L'\\') : nullptr;
  if (!lastSeparator) {
    if (units > 0) folder[0] = 0;
    return 1;
  }
  *lastSeparator = 0;
  return 0;
}

FILE* platformOpenFile(const wchar_t* path, const wchar_t* mode) { return _wfopen(path, mode); }

int platformCreateFolder(const wchar_t* path) { return CreateDirectoryW(path, nullptr) ? 0 : 1; }

bool platformFolderExists(const wchar_t* path) {
  DWORD attributes = GetFileAttributesW(path);
  // INVALID_FILE_ATTRIBUTES has every bit set, so without the first test a missing path would pass
  // for a folder.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool platformPathExists(const wchar_t* path) { return GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES; }

// _wremove rather than DeleteFileW: it sets errno, whose C runtime text the file helpers report.
int platformDeleteFile(const wchar_t* path) { return _wremove(path) == 0 ? 0 : 1; }

int platformCopyFile(const wchar_t* source, const wchar_t* destination) {
  // FALSE lets the copy overwrite an existing destination.
  return CopyFileW(source, destination, FALSE) ? 0 : 1;
}

int platformMoveFileReplacing(const wchar_t* source, const wchar_t* destination) {
  return MoveFileExW(source, destination, MOVEFILE_REPLACE_EXISTING) ? 0 : 1;
}

int platformMoveFileNew(const wchar_t* source, const wchar_t* destination) {
  if (MoveFileExW(source, destination, 0)) return 0;
  const DWORD error = GetLastError();
  return error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS ? kPathTaken : 1;
}

// Fails unless the folder is empty.
int platformRemoveFolder(const wchar_t* path) { return RemoveDirectoryW(path) ? 0 : 1; }

uint32_t platformProcessId() { return GetCurrentProcessId(); }

void platformLastErrorText(wchar_t* text, size_t units) {
  if (units == 0) return;
  // Leaves an empty string if no message can be fetched. Call this right after the failing call,
  // since later system calls may replace the last error.
  text[0] = 0;
  FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, GetLastError(), 0, text,
                 static_cast<DWORD>(units), nullptr);
  textCutTrailingLineEnds(text);
}

int platformListFolder(const wchar_t* path, std::vector<PlatformFolderEntry>* entries) {
  std::wstring pattern = std::wstring(path) + L"\\*";
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW(pattern.c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return 1;
  // Cleared only once the search has started, so a failed listing leaves the caller's entries as
  // they were.
  entries->clear();
  do {
    std::wstring name = data.cFileName;
    // In a do-while loop, continue still evaluates the condition, so the search moves on to the
    // next entry.
    if (name == L"." || name == L"..") continue;
    entries->push_back({name, (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0});
  } while (FindNextFileW(find, &data));
  FindClose(find);
  return 0;
}

int platformFileNewestTime(const wchar_t* path, int64_t* time) {
  HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 1;
  FILETIME created, written;
  BOOL ok = GetFileTime(file, &created, nullptr, &written);
  CloseHandle(file);
  if (!ok) return 1;
  // Joins the two halves into one comparable number: high 1 and low 5 give 4294967301. The later
  // of creation and last write counts because a copied file can keep an old write time while its
  // creation time is new.
  auto value = [](const FILETIME& t) { return (int64_t{t.dwHighDateTime} << 32) | t.dwLowDateTime; };
  *time = value(written) > value(created) ? value(written) : value(created);
  return 0;
}

int platformRunProcess(const wchar_t* commandLine, uint32_t* exitCode) {
  std::wstring writable(commandLine);  // CreateProcessW may write into its command line
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_HIDE;
  PROCESS_INFORMATION process = {};
  if (!CreateProcessW(nullptr, writable.data(), nullptr, nullptr, FALSE, NORMAL_PRIORITY_CLASS | CREATE_NO_WINDOW,
                      nullptr, nullptr, &startup, &process))
    return 1;
  // Blocks the calling thread without a time limit until the process ends. The return value tells
  // whether it ran; its own result goes to *exitCode, even when that is not 0.
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 0;
  BOOL ok = GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  if (!ok) return 1;
  *exitCode = code;
  return 0;
}

// ---- ANSI code page: the system's ----

int textAnsiToWide(const char* in, wchar_t* out, size_t outUnits) {
  // Length -1 converts the terminator as well, so even an empty text yields 1, and 0 always means
  // failure, such as a buffer that is too small.
  int n = MultiByteToWideChar(CP_ACP, 0, in, -1, out, static_cast<int>(outUnits));
  return n > 0 ? 0 : 1;
}

int textWideToAnsi(const wchar_t* in, char* out, size_t outBytes) {
  // Characters that the code page lacks become "?" without failing the call, so the conversion can
  // lose text.
  int n = WideCharToMultiByte(CP_ACP, 0, in, -1, out, static_cast<int>(outBytes), "?", nullptr);
  return n > 0 ? 0 : 1;
}

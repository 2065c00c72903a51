// The narrow seam between the portable core and the operating system.
//
// The core never includes <windows.h>. Where it needs the system (registry, window messages,
// message boxes, special folders, files) it calls these functions. platform_win32.cpp implements
// them with the real API. Natively the files are platform_files_native.cpp and the rest has two
// forms: platform_native.cpp for the product (no registry, no windows) and, for the tests only,
// platform_testing_native.cpp with an in-memory registry and recorded messages
// (platform_testing.h has the test controls).
//
// Every function can be called from any thread. The audio path calls none of them in steady state.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// Registry roots, numbered as the settings store's root selectors.
enum PlatformRoot : int {
  kRootClassesRoot = 1,
  kRootLocalMachine = 2,
  kRootUsers = 3,
  kRootCurrentUser = 4,
};

using PlatformKey = void*;

constexpr int kRegValueAbsent = 2;
constexpr int kRegValueTooLong = 3;

// Opens an existing key for reading its values. Returns 0 and fills *key on success.
int platformRegOpenForQuery(int root, const wchar_t* path, PlatformKey* key);
// Opens a key for writing, creating it and every missing parent. Returns 0 on success.
int platformRegCreate(int root, const wchar_t* path, PlatformKey* key);
// Reads the key's default value into buffer (bufferBytes counted in UTF-16 bytes, as the registry
// does). Returns 0 on success with *storedBytes set to the bytes the value holds, kRegValueAbsent
// when the key has no default value (yet), kRegValueTooLong when the value does not fit into
// bufferBytes, and 1 when the read fails otherwise. The buffer is not terminated here.
int platformRegQueryDefault(PlatformKey key, wchar_t* buffer, uint32_t bufferBytes, uint32_t* storedBytes);
// Sets the key's default value to text as REG_SZ, terminator included.
int platformRegSetDefault(PlatformKey key, const wchar_t* text);
int platformRegClose(PlatformKey key);
// Removes a key with all its subkeys and values. Returns 0 when removed or absent.
int platformRegDeleteTree(int root, const wchar_t* path);

// Window messages. Windows are opaque handles; null means none.
uint32_t platformRegisterWindowMessage(const wchar_t* name);
void* platformFindWindow(const wchar_t* className, const wchar_t* title);
int platformPostMessage(void* window, uint32_t message, uintptr_t wParam, intptr_t lParam);

// Message box styles (the Win32 values).
enum : uint32_t {
  kMbOk = 0x0,
  kMbIconError = 0x10,
  kMbIconInformation = 0x40,
  kMbTaskModal = 0x2000,
};
// The one function through which every message box of the product is shown. caption may be null
// (the system's default caption). Returns the id of the button pressed.
//
// NOTE: when the environment variable RYN_MSGBOX_LOG names a file, the box is not shown: the
// caption, text and style are appended to that file as one UTF-8 line "caption|text|style" (line
// feeds in the text written as "\n", the style in decimal) and IDOK is returned. Tests and scripted runs observe boxes that way
// instead of blocking on a modal window.
int platformMessageBox(const wchar_t* text, const wchar_t* caption, uint32_t style);
// A text shown in a window that does not wait for the user (the message dialog), told to the
// same log as the boxes when RYN_MSGBOX_LOG is set, as "caption|text|dialog"; the window is shown
// as usual. Returns whether it was logged (native: never, it has no such window).
bool platformLogShownDialog(const wchar_t* caption, const wchar_t* text);

// Shell special folders (the CSIDL numbers).
enum : int {
  kFolderPersonal = 0x05,
  kFolderLocalAppData = 0x1c,
  kFolderCommonAppData = 0x23,
};
// Writes the folder's path (no trailing backslash) into path, which holds pathUnits units.
// With create set the folder is created when missing. Returns 0 on success.
int platformGetSpecialFolder(int folder, bool create, wchar_t* path, size_t pathUnits);
// Writes the folder of the loaded module (an HMODULE / HINSTANCE; no trailing backslash) into
// folder, which holds units units. Returns 1 with an empty folder when it is not known (always
// in the native build, which loads no modules).
int platformModuleFolder(void* module, wchar_t* folder, size_t units);

// Files: fopen and mkdir with wide paths. The path separator is the backslash on both builds;
// the native build maps it to '/'.
FILE* platformOpenFile(const wchar_t* path, const wchar_t* mode);
// Creates one folder (its parent must exist). Returns 0 when created, 1 otherwise
// (also when it exists already).
int platformCreateFolder(const wchar_t* path);
bool platformFolderExists(const wchar_t* path);
bool platformPathExists(const wchar_t* path);
// Deletes a file. Returns 0 when deleted, 1 otherwise (also when it does not exist).
int platformDeleteFile(const wchar_t* path);
// Copies a file, replacing an existing destination. Returns 0 on success.
int platformCopyFile(const wchar_t* source, const wchar_t* destination);
// Moves a file over an existing destination in one step (both on one volume). Returns 0 on success.
int platformMoveFileReplacing(const wchar_t* source, const wchar_t* destination);
// Moves a file to a name that must not exist yet, in one step (both on one volume): of two
// programs moving to one name, one succeeds and the other is told. Returns 0 when moved,
// kPathTaken when something exists under the destination's name, 1 on any other failure.
constexpr int kPathTaken = 2;
int platformMoveFileNew(const wchar_t* source, const wchar_t* destination);
// Removes an empty folder. Returns 0 on success.
int platformRemoveFolder(const wchar_t* path);
// The number of this process, unique among the running processes.
uint32_t platformProcessId();
// The system's text for the last failure of platformCopyFile, platformMoveFileReplacing,
// platformMoveFileNew or platformRemoveFolder, trailing line ends removed, into text (units units).
void platformLastErrorText(wchar_t* text, size_t units);

struct PlatformFolderEntry {
  std::wstring name;
  bool isFolder;
};
// Lists a folder's entries except "." and "..". Returns 1 when the folder cannot be entered.
int platformListFolder(const wchar_t* path, std::vector<PlatformFolderEntry>* entries);
// The later of a file's last-write and creation (native: status-change) times, in the system's
// units. Returns 1 when the file cannot be opened for reading.
int platformFileNewestTime(const wchar_t* path, int64_t* time);

// Starts a program from a command line with no visible window, at normal priority, and waits
// without a time limit until it exits. Returns 0 with *exitCode set, or 1 when it cannot be
// started. The native build starts nothing: it records the command line and reports the exit code
// set by the test controls (common/platform_testing.h).
int platformRunProcess(const wchar_t* commandLine, uint32_t* exitCode);

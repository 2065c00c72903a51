// Test controls of the platform seam, for tests only. Natively they drive the in-memory fakes;
// in the Win32 build (platform_testing_win32.cpp) they act on the real registry and windows.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/platform.h"

// Probe: how many calls of the platform seam (common/platform.h) the calling thread has made.
uint64_t nativePlatformCallsOnThisThread();

// Registry: removes every key.
void nativeRegistryReset();
// Stores raw default-value bytes (any length, no terminator added) under a key, creating it.
// Lets tests plant values a well-behaved writer never writes.
void nativeRegistrySetRawBytes(int root, const wchar_t* path, const std::vector<uint8_t>& bytes);
// Makes the next query of any key fail as a broken registry would (count of failures to inject).
void nativeRegistryFailQueries(int count);
// Reads a key's default value as text; false when the key or its value is missing.
bool nativeRegistryGet(int root, const wchar_t* path, std::wstring* text);
bool nativeRegistryKeyExists(int root, const wchar_t* path);

// Windows: a fake window that FindWindow finds; messages posted to any window are recorded.
void* nativeCreateWindow(const wchar_t* className, const wchar_t* title);
void nativeWindowsReset();
struct NativePostedMessage {
  void* window;
  uint32_t message;
  uintptr_t wParam;
  intptr_t lParam;
};
std::vector<NativePostedMessage> nativeTakePostedMessages();

// Message boxes are recorded, never shown; each returns IDOK (1).
struct NativeMessageBox {
  std::wstring text;
  std::wstring caption;  // "(default)" when the caller passed none
  uint32_t style;
};
std::vector<NativeMessageBox> nativeTakeMessageBoxes();

// Special folders default to folders below a per-process temporary root.
void nativeSetSpecialFolder(int folder, const std::wstring& path);

// Processes (native build only): platformRunProcess hands each command line to the handler, whose
// result is the exit code; with no handler set it reports exit code 0. Each command line is recorded.
void nativeSetProcessHandler(std::function<uint32_t(const std::wstring& commandLine)> handler);
std::vector<std::wstring> nativeTakeProcessCommandLines();

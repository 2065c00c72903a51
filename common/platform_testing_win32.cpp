// The seam's test controls (common/platform_testing.h) on the real system, so the same tests run
// under Wine: the real registry below HKEY_CURRENT_USER\SOFTWARE\Ryn, real hidden windows whose
// posted messages are taken from this thread's queue, and message boxes logged to a file.
//
// Linked only into test programs: nothing of the product refers to these functions.
#include <windows.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "common/platform.h"
#include "common/platform_testing.h"
#include "common/text_utils.h"

namespace {

HKEY rootKey(int root) {
  switch (root) {
    case kRootClassesRoot: return HKEY_CLASSES_ROOT;
    case kRootLocalMachine: return HKEY_LOCAL_MACHINE;
    case kRootUsers: return HKEY_USERS;
    default: return HKEY_CURRENT_USER;
  }
}

std::wstring boxLogPath() {
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  return std::wstring(temp) + L"ryn_test_boxes_" + std::to_wstring(GetCurrentProcessId()) + L".txt";
}

// Message boxes of a test program go to a log file, never to the screen.
struct BoxLogSetup {
  BoxLogSetup() {
    DeleteFileW(boxLogPath().c_str());
    SetEnvironmentVariableW(L"RYN_MSGBOX_LOG", boxLogPath().c_str());
  }
} g_boxLogSetup;

std::vector<HWND> g_windows;

}  // namespace

void nativeRegistryReset() {
  RegDeleteTreeW(HKEY_CURRENT_USER, L"SOFTWARE\\Ryn");
  RegDeleteKeyW(HKEY_CURRENT_USER, L"SOFTWARE\\Ryn");
}

void nativeRegistrySetRawBytes(int root, const wchar_t* path, const std::vector<uint8_t>& bytes) {
  HKEY key;
  if (RegCreateKeyExW(rootKey(root), path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS)
    return;
  RegSetValueExW(key, nullptr, 0, REG_SZ, bytes.data(), static_cast<DWORD>(bytes.size()));
  RegCloseKey(key);
}

// A real registry cannot be told to fail; tests that need it run natively only.
void nativeRegistryFailQueries(int) {}

bool nativeRegistryGet(int root, const wchar_t* path, std::wstring* text) {
  HKEY key;
  if (RegOpenKeyExW(rootKey(root), path, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return false;
  wchar_t buffer[4096];
  DWORD size = sizeof buffer - sizeof(wchar_t);
  LSTATUS status = RegQueryValueExW(key, nullptr, nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size);
  RegCloseKey(key);
  if (status != ERROR_SUCCESS) return false;
  buffer[size / sizeof(wchar_t)] = 0;
  *text = buffer;
  return true;
}

bool nativeRegistryKeyExists(int root, const wchar_t* path) {
  HKEY key;
  if (RegOpenKeyExW(rootKey(root), path, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

void* nativeCreateWindow(const wchar_t* className, const wchar_t* title) {
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = DefWindowProcW;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.lpszClassName = className;
  RegisterClassW(&windowClass);  // fails harmlessly when already registered
  HWND window = CreateWindowW(className, title ? title : L"", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr,
                              GetModuleHandleW(nullptr), nullptr);
  if (window) g_windows.push_back(window);
  return window;
}

void nativeWindowsReset() {
  for (HWND window : g_windows) DestroyWindow(window);
  g_windows.clear();
  nativeTakePostedMessages();
}

std::vector<NativePostedMessage> nativeTakePostedMessages() {
  std::vector<NativePostedMessage> out;
  for (HWND window : g_windows) {
    MSG message;
    while (PeekMessageW(&message, window, 0, 0, PM_REMOVE)) {
      if (message.message >= 0xC000)  // registered messages only: ignore the system's own
        out.push_back({message.hwnd, message.message, message.wParam, message.lParam});
    }
  }
  return out;
}

std::vector<NativeMessageBox> nativeTakeMessageBoxes() {
  std::vector<NativeMessageBox> out;
  {
    std::ifstream in(boxLogPath().c_str());
    for (std::string line; std::getline(in, line);) {
      size_t first = line.find('|'), last = line.rfind('|');
      if (first == std::string::npos || last == first) continue;
      if (line.compare(last + 1, std::string::npos, "dialog") == 0) continue;  // the message dialog's text, no box
      wchar_t caption[1024], text[4096];
      if (textUtf8ToWide(line.substr(0, first).c_str(), caption, 1024) != 0) continue;
      std::string body = line.substr(first + 1, last - first - 1);
      for (size_t i = 0; (i = body.find("\\n", i)) != std::string::npos;) body.replace(i, 2, "\n");
      if (textUtf8ToWide(body.c_str(), text, 4096) != 0) continue;
      out.push_back({text, caption, static_cast<uint32_t>(std::stoul(line.substr(last + 1)))});
    }
  }
  DeleteFileW(boxLogPath().c_str());
  return out;
}

// The shell's folders cannot be redirected; tests use the real ones under Wine.
void nativeSetSpecialFolder(int, const std::wstring&) {}

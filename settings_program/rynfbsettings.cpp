// rynfbsettings.exe: the one-dialog program the foobar2000 component starts from the DSP's
// configuration popup. It lets the user choose whether the control window is shown when the
// player starts (windVisible under LASTUSED_RYNG), and shows or closes a running control
// window at once. It shares nothing with the component but the registry layout and the
// control window's class name and title. Runs on one thread.
#include <windows.h>
#include <shlobj.h>

#include <cwchar>

#include "settings_program/resource.h"

namespace {

constexpr int kMajorVersion = 10;
constexpr int kVendorCode = 18;
// The quick-uninstall marker belongs to another vendor code than the component's values.
constexpr int kQuickUninstallVendorCode = 11;
constexpr int kPathUnits = 1024;
constexpr DWORD kRegistryBufferBytes = 1024;

constexpr wchar_t kClassName[] = L"RYNFBSETTINGS";
constexpr wchar_t kTitle[] = L"Ryn for foobar2000 Settings";
constexpr wchar_t kDialogName[] = L"RYNFBSETTINGS_SET_DIALOG";

// HKEY_CURRENT_USER key whose default value holds windVisible.
void buildWindowVisibleKey(wchar_t (&key)[kPathUnits]) {
  std::swprintf(key, kPathUnits, L"%ls\\%ls\\%d\\%d\\%ls\\%ls", L"SOFTWARE", L"Ryn", kMajorVersion, kVendorCode,
                L"LASTUSED_RYNG", L"windVisible");
}

// The box is ticked unless windVisible exists and is exactly "0". A key that cannot be opened,
// or that has no value (yet), counts as missing, as it does for the component; a value that
// cannot be read (too long for the buffer) leaves the box clear.
bool readWindowVisible() {
  wchar_t key[kPathUnits];
  buildWindowVisibleKey(key);
  HKEY handle = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, key, 0, KEY_QUERY_VALUE, &handle) != ERROR_SUCCESS) return true;
  // One unit more than the read may fill, so the text always ends in a zero.
  wchar_t text[kRegistryBufferBytes / sizeof(wchar_t) + 1] = {};
  DWORD size = kRegistryBufferBytes;
  const LSTATUS query = RegQueryValueExW(handle, nullptr, nullptr, nullptr, reinterpret_cast<BYTE*>(text), &size);
  const LSTATUS close = RegCloseKey(handle);
  if (query == ERROR_FILE_NOT_FOUND && close == ERROR_SUCCESS) return true;
  if (query != ERROR_SUCCESS || close != ERROR_SUCCESS) return false;
  return std::wcscmp(text, L"0") != 0;
}

// Writes the check state as "%d" into windVisible's default value, creating the key as needed.
bool writeWindowVisible(int state) {
  wchar_t key[kPathUnits];
  buildWindowVisibleKey(key);
  wchar_t text[16];
  std::swprintf(text, 16, L"%d", state);
  HKEY handle = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &handle, nullptr) !=
      ERROR_SUCCESS) {
    return false;
  }
  const DWORD bytes = static_cast<DWORD>((std::wcslen(text) + 1) * sizeof(wchar_t));
  const LSTATUS set = RegSetValueExW(handle, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(text), bytes);
  const LSTATUS close = RegCloseKey(handle);
  return set == ERROR_SUCCESS && close == ERROR_SUCCESS;
}

bool folderExists(const wchar_t* path) {
  const DWORD attributes = GetFileAttributesW(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Creates the folder and every missing parent; the first component (the drive) is never created.
bool createFolderTree(wchar_t* path) {
  const wchar_t* firstSeparator = std::wcschr(path, L'\\');
  if (!firstSeparator) return false;
  for (wchar_t* p = path + (firstSeparator - path) + 1; *p; ++p) {
    if (*p != L'\\') continue;
    *p = 0;
    if (!folderExists(path)) CreateDirectoryW(path, nullptr);
    *p = L'\\';
  }
  return folderExists(path) || CreateDirectoryW(path, nullptr);
}

// Writes "0", without a line end, to Default.txt of the quick_uninstall value in the common
// application data store.
bool writeQuickUninstallMarker() {
  wchar_t appData[MAX_PATH];
  if (SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, appData) !=
      S_OK) {
    return false;
  }
  const size_t length = std::wcslen(appData);
  if (length > 0 && appData[length - 1] == L'\\') appData[length - 1] = 0;
  wchar_t valueName[kPathUnits];
  std::swprintf(valueName, kPathUnits, L"%ls\\%d\\%ls", L"Ryn", kQuickUninstallVendorCode, L"quick_uninstall");
  wchar_t folder[kPathUnits];
  if (std::swprintf(folder, kPathUnits, L"%ls\\%ls", appData, valueName) < 0) return false;
  if (!createFolderTree(folder)) return false;
  wchar_t file[kPathUnits];
  if (std::swprintf(file, kPathUnits, L"%ls\\%ls", folder, L"Default.txt") < 0) return false;
  HANDLE handle = CreateFileW(file, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const bool wrote = WriteFile(handle, "0", 1, &written, nullptr) && written == 1;
  return CloseHandle(handle) && wrote;
}

// A running control window is shown (state 1) or closed as if by the user (state 0). Both
// messages are sent, so the call returns once the control window has handled them.
void notifyControlWindow(int state) {
  wchar_t className[64];
  std::swprintf(className, 64, L"%ls%d", L"RYN_WINDOW_", kVendorCode);
  wchar_t title[64];
  std::swprintf(title, 64, L"Ryn %d foobar2000", kMajorVersion);
  HWND controlWindow = FindWindowW(className, title);
  if (!controlWindow) return;
  if (state == 1) {
    SendMessageW(controlWindow, WM_SYSCOMMAND, SC_RESTORE, 0);
  } else {
    SendMessageW(controlWindow, WM_CLOSE, 0, 0);
  }
}

// OK and Cancel (the close box and Esc) both keep the box's state. A failed write skips the
// steps after it; the dialog ends either way, and failures are not reported.
void applyChoice(HWND dialog) {
  const int state = IsDlgButtonChecked(dialog, IDC_DISPLAY_CONTROL_SCREEN) == BST_CHECKED ? 1 : 0;
  if (writeWindowVisible(state) && writeQuickUninstallMarker()) notifyControlWindow(state);
}

INT_PTR CALLBACK settingsDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG:
      CheckDlgButton(dialog, IDC_DISPLAY_CONTROL_SCREEN, readWindowVisible() ? BST_CHECKED : BST_UNCHECKED);
      return TRUE;
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
        applyChoice(dialog);
        EndDialog(dialog, LOWORD(wParam));
        return TRUE;
      }
      return FALSE;
  }
  return FALSE;
}

// The main window is never shown: it only owns the dialog, which runs while the window is
// being created. Once the dialog has ended the program quits.
LRESULT CALLBACK mainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CREATE) {
    const HINSTANCE instance = reinterpret_cast<CREATESTRUCTW*>(lParam)->hInstance;
    DialogBoxParamW(instance, kDialogName, window, settingsDialogProc, 0);
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.style = CS_HREDRAW | CS_VREDRAW;
  windowClass.lpfnWndProc = mainWindowProc;
  windowClass.hInstance = instance;
  // NOTE: the program has no icon 100; the large class icon is the named group instead.
  windowClass.hIcon = LoadIconW(instance, L"IDI_RYNFBSETTINGS");
  windowClass.hIconSm = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(IDI_RYNFBSETTINGS_SMALL), IMAGE_ICON,
                                                      GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0));
  windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  windowClass.lpszClassName = kClassName;
  if (!RegisterClassExW(&windowClass)) return 1;

  if (!CreateWindowExW(0, kClassName, kTitle, WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                       CW_USEDEFAULT, nullptr, nullptr, instance, nullptr)) {
    return 1;
  }
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return static_cast<int>(message.wParam);
}

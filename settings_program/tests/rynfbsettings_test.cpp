// Drives the real rynfbsettings.exe: starts it as the component does, finds its dialog, sets the
// check box, ends the dialog in each way a user can, and checks windVisible, the quick-uninstall
// marker and what a stand-in control window of this process was sent.
#include <windows.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr wchar_t kProgram[] = L"" RYNFBSETTINGS_EXE;
constexpr wchar_t kTitle[] = L"Ryn for foobar2000 Settings";
constexpr wchar_t kWindowVisibleKey[] = L"SOFTWARE\\Ryn\\10\\18\\LASTUSED_RYNG\\windVisible";
constexpr wchar_t kControlClass[] = L"RYN_WINDOW_18";
constexpr wchar_t kControlTitle[] = L"Ryn 10 foobar2000";
constexpr int kCheckBoxId = 200;
constexpr DWORD kWaitMs = 10000;

// ---- Registry and files ----

// The stored windVisible text; nullopt when the key is missing. A key without a default value
// reads as the text "<no value>".
std::optional<std::wstring> storedWindowVisible() {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kWindowVisibleKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return {};
  std::wstring text(2048, L'\0');
  DWORD bytes = static_cast<DWORD>(text.size() * sizeof(wchar_t));
  DWORD type = 0;
  const LSTATUS query = RegQueryValueExW(key, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(text.data()), &bytes);
  RegCloseKey(key);
  if (query != ERROR_SUCCESS) return L"<no value>";
  EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
  text.resize(wcslen(text.c_str()));
  return text;
}

void deleteWindowVisible() { RegDeleteKeyW(HKEY_CURRENT_USER, kWindowVisibleKey); }

void storeWindowVisible(const std::wstring& text) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kWindowVisibleKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                 static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(key);
}

void createKeyWithoutValue() {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kWindowVisibleKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(key);
}

std::wstring commonAppData() {
  wchar_t path[MAX_PATH];
  EXPECT_EQ(SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA, nullptr, SHGFP_TYPE_CURRENT, path), S_OK);
  return path;
}

// The vendor-11 folder of the common data store, and the marker's file inside it.
std::wstring vendor11Folder() { return commonAppData() + L"\\Ryn\\11"; }
std::wstring markerFolder() { return vendor11Folder() + L"\\quick_uninstall"; }
std::wstring markerFile() { return markerFolder() + L"\\Default.txt"; }

std::optional<std::string> fileText(const std::wstring& path) {
  std::ifstream in(path.c_str(), std::ios::binary);
  if (!in) return {};
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void writeFile(const std::wstring& path, const std::string& text) {
  std::ofstream(path.c_str(), std::ios::binary) << text;
}

// Removes the vendor-11 folder with everything in it (it holds only the marker).
void removeVendor11Folder() {
  DeleteFileW(markerFile().c_str());
  DeleteFileW(markerFolder().c_str());  // a file standing in the marker folder's place
  RemoveDirectoryW(markerFolder().c_str());
  RemoveDirectoryW(vendor11Folder().c_str());
}

// ---- Message pumping ----

// Handles the messages sent to this thread's windows for up to `ms`, or until `done` holds.
template <typename Done>
bool pumpUntil(DWORD ms, Done done) {
  const DWORD start = GetTickCount();
  for (;;) {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    if (done()) return true;
    if (GetTickCount() - start >= ms) return false;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
  }
}

// ---- A stand-in control window that records what it is sent ----

using Received = std::vector<std::pair<UINT, WPARAM>>;

LRESULT CALLBACK recordingWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* received = reinterpret_cast<Received*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (received && (message == WM_CLOSE || message == WM_SYSCOMMAND)) {
    // Recorded only: the window stays as it is, so a second message would be seen as well.
    received->emplace_back(message, wParam);
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

class RecordingWindow {
 public:
  RecordingWindow(const wchar_t* className, const wchar_t* title) {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = recordingWindowProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = className;
    RegisterClassW(&windowClass);  // fails harmlessly when a previous test registered it
    window_ = CreateWindowExW(0, className, title, WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, nullptr,
                              GetModuleHandleW(nullptr), nullptr);
    SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&received_));
  }
  ~RecordingWindow() { DestroyWindow(window_); }
  RecordingWindow(const RecordingWindow&) = delete;
  RecordingWindow& operator=(const RecordingWindow&) = delete;

  HWND handle() const { return window_; }
  const Received& received() const { return received_; }

 private:
  HWND window_ = nullptr;
  Received received_;
};

std::string describe(const Received& received) {
  std::ostringstream out;
  for (const auto& [message, wParam] : received) {
    out << (message == WM_CLOSE ? "WM_CLOSE" : message == WM_SYSCOMMAND ? "WM_SYSCOMMAND" : "other") << "(0x"
        << std::hex << wParam << std::dec << ") ";
  }
  return out.str();
}

// ---- The program under test ----

struct FoundWindow {
  DWORD processId;
  const wchar_t* className;
  HWND window;
};

BOOL CALLBACK findProcessWindow(HWND window, LPARAM lParam) {
  auto* search = reinterpret_cast<FoundWindow*>(lParam);
  DWORD processId = 0;
  GetWindowThreadProcessId(window, &processId);
  wchar_t className[64] = {};
  GetClassNameW(window, className, 64);
  if (processId != search->processId || wcscmp(className, search->className) != 0) return TRUE;
  search->window = window;
  return FALSE;
}

class SettingsProgram {
 public:
  // Starts the program hidden, exactly as the component's configuration popup does.
  SettingsProgram() {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_HIDE;
    started_ = CreateProcessW(kProgram, nullptr, nullptr, nullptr, FALSE, NORMAL_PRIORITY_CLASS, nullptr, nullptr,
                              &startup, &process_);
    if (started_) CloseHandle(process_.hThread);
  }
  ~SettingsProgram() {
    if (!started_) return;
    if (WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(process_.hProcess, 99);
    CloseHandle(process_.hProcess);
  }
  SettingsProgram(const SettingsProgram&) = delete;
  SettingsProgram& operator=(const SettingsProgram&) = delete;

  bool started() const { return started_; }

  // A top-level window of the program with that class, once it exists.
  HWND window(const wchar_t* className) const {
    FoundWindow search{process_.dwProcessId, className, nullptr};
    EnumWindows(findProcessWindow, reinterpret_cast<LPARAM>(&search));
    return search.window;
  }

  // The settings dialog, once it is shown.
  HWND waitForDialog() const {
    HWND dialog = nullptr;
    pumpUntil(kWaitMs, [&] {
      dialog = window(L"#32770");
      return dialog && IsWindowVisible(dialog);
    });
    return dialog;
  }

  // Exit code once the program has ended, pumping this thread's windows meanwhile; 0xdeadbeef
  // when it is still running after the wait.
  DWORD waitForExit() const {
    pumpUntil(kWaitMs, [&] { return WaitForSingleObject(process_.hProcess, 0) == WAIT_OBJECT_0; });
    DWORD code = 0xdeadbeef;
    if (WaitForSingleObject(process_.hProcess, 0) == WAIT_OBJECT_0) GetExitCodeProcess(process_.hProcess, &code);
    return code;
  }

 private:
  PROCESS_INFORMATION process_{};
  bool started_ = false;
};

bool isTicked(HWND dialog) { return SendMessageW(GetDlgItem(dialog, kCheckBoxId), BM_GETCHECK, 0, 0) == BST_CHECKED; }

void setTicked(HWND dialog, bool ticked) {
  SendMessageW(GetDlgItem(dialog, kCheckBoxId), BM_SETCHECK, ticked ? BST_CHECKED : BST_UNCHECKED, 0);
}

// The ways a user ends the dialog.
enum class Ending { kOkButton, kCloseBox, kCloseMessage, kEscape };

const char* endingName(Ending ending) {
  switch (ending) {
    case Ending::kOkButton: return "OkButton";
    case Ending::kCloseBox: return "CloseBox";
    case Ending::kCloseMessage: return "CloseMessage";
    case Ending::kEscape: return "Escape";
  }
  return "?";
}

// Posted, so this thread stays free to receive what the program sends meanwhile.
void endDialog(HWND dialog, Ending ending) {
  switch (ending) {
    case Ending::kOkButton:
      PostMessageW(GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0);
      break;
    case Ending::kCloseBox:
      PostMessageW(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
      break;
    case Ending::kCloseMessage:
      PostMessageW(dialog, WM_CLOSE, 0, 0);
      break;
    case Ending::kEscape: {
      GUITHREADINFO info{};
      info.cbSize = sizeof info;
      GetGUIThreadInfo(GetWindowThreadProcessId(dialog, nullptr), &info);
      PostMessageW(info.hwndFocus ? info.hwndFocus : dialog, WM_KEYDOWN, VK_ESCAPE, 0);
      break;
    }
  }
}

// Each test starts without windVisible and without the vendor-11 folder, and puts back the
// windVisible the prefix had, so later tests that start the control window are not affected.
class SettingsProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = storedWindowVisible();
    deleteWindowVisible();
    removeVendor11Folder();
  }
  void TearDown() override {
    deleteWindowVisible();
    if (saved_ && *saved_ != L"<no value>") storeWindowVisible(*saved_);
    removeVendor11Folder();
  }

 private:
  std::optional<std::wstring> saved_;
};

// ---- Opening state ----

struct OpeningCase {
  const char* name;
  std::optional<std::wstring> stored;  // nullopt: no key; "<no value>": a key without a value
  bool ticked;
};
void PrintTo(const OpeningCase& c, std::ostream* out) { *out << c.name; }

class OpeningStateTest : public SettingsProgramTest, public ::testing::WithParamInterface<OpeningCase> {};

// Only exactly "0" means hidden. A key without a value is a missing value, as the component
// reads it; a value that cannot be read leaves the box clear. OK without a change writes the
// state the box opened with.
TEST_P(OpeningStateTest, BoxShowsStoredValueAndOkWritesIt) {
  const OpeningCase& c = GetParam();
  if (c.stored == L"<no value>") {
    createKeyWithoutValue();
  } else if (c.stored) {
    storeWindowVisible(*c.stored);
  }
  SettingsProgram program;
  ASSERT_TRUE(program.started());
  HWND dialog = program.waitForDialog();
  ASSERT_NE(dialog, nullptr) << "the settings dialog did not appear";
  EXPECT_EQ(isTicked(dialog), c.ticked);
  endDialog(dialog, Ending::kOkButton);
  EXPECT_EQ(program.waitForExit(), 0u);
  EXPECT_EQ(storedWindowVisible(), c.ticked ? L"1" : L"0");
  EXPECT_EQ(fileText(markerFile()), "0");
}

INSTANTIATE_TEST_SUITE_P(
    StoredValues, OpeningStateTest,
    ::testing::Values(OpeningCase{"Missing", std::nullopt, true}, OpeningCase{"Empty", L"", true},
                      OpeningCase{"Zero", L"0", false}, OpeningCase{"DoubleZero", L"00", true},
                      OpeningCase{"BlankZero", L" 0", true}, OpeningCase{"One", L"1", true},
                      OpeningCase{"KeyWithoutValue", L"<no value>", true},
                      OpeningCase{"LongerThanTheBuffer", std::wstring(600, L'0'), false}),
    [](const ::testing::TestParamInfo<OpeningCase>& info) { return std::string(info.param.name); });

// ---- Ending the dialog with a control window running ----

struct EndingCase {
  Ending ending;
  bool ticked;
};
void PrintTo(const EndingCase& c, std::ostream* out) { *out << endingName(c.ending) << (c.ticked ? " ticked" : " clear"); }

class EndingTest : public SettingsProgramTest, public ::testing::WithParamInterface<EndingCase> {};

// OK, the close box, WM_CLOSE and Esc all store the box's state and tell the control window:
// a ticked box restores it, a clear box closes it, each with exactly one message.
TEST_P(EndingTest, StoresStateAndTellsControlWindowOnce) {
  const EndingCase& c = GetParam();
  storeWindowVisible(c.ticked ? L"0" : L"1");  // the opposite, so the write is seen
  RecordingWindow control(kControlClass, kControlTitle);
  ASSERT_NE(control.handle(), nullptr);
  SettingsProgram program;
  ASSERT_TRUE(program.started());
  HWND dialog = program.waitForDialog();
  ASSERT_NE(dialog, nullptr) << "the settings dialog did not appear";
  setTicked(dialog, c.ticked);
  endDialog(dialog, c.ending);
  EXPECT_EQ(program.waitForExit(), 0u);
  EXPECT_EQ(storedWindowVisible(), c.ticked ? L"1" : L"0");
  const Received expected = c.ticked ? Received{{WM_SYSCOMMAND, SC_RESTORE}} : Received{{WM_CLOSE, 0}};
  EXPECT_EQ(control.received(), expected) << "received: " << describe(control.received());
  EXPECT_EQ(fileText(markerFile()), "0");
}

INSTANTIATE_TEST_SUITE_P(
    Endings, EndingTest,
    ::testing::Values(EndingCase{Ending::kOkButton, false}, EndingCase{Ending::kOkButton, true},
                      EndingCase{Ending::kCloseBox, false}, EndingCase{Ending::kCloseBox, true},
                      EndingCase{Ending::kCloseMessage, false}, EndingCase{Ending::kEscape, true}),
    [](const ::testing::TestParamInfo<EndingCase>& info) {
      return std::string(endingName(info.param.ending)) + (info.param.ticked ? "Ticked" : "Clear");
    });

// A click on the box toggles it as the user's click would.
TEST_F(SettingsProgramTest, ClickingTheBoxClearsItAndOkClosesTheControlWindow) {
  RecordingWindow control(kControlClass, kControlTitle);
  SettingsProgram program;
  HWND dialog = program.waitForDialog();
  ASSERT_NE(dialog, nullptr) << "the settings dialog did not appear";
  ASSERT_TRUE(isTicked(dialog));
  PostMessageW(GetDlgItem(dialog, kCheckBoxId), BM_CLICK, 0, 0);
  ASSERT_TRUE(pumpUntil(kWaitMs, [&] { return !isTicked(dialog); }));
  endDialog(dialog, Ending::kOkButton);
  EXPECT_EQ(program.waitForExit(), 0u);
  EXPECT_EQ(storedWindowVisible(), L"0");
  EXPECT_EQ(control.received(), (Received{{WM_CLOSE, 0}})) << "received: " << describe(control.received());
}

// Only a window with both the class and the title is the control window; without one, OK
// stores the value and sends nothing.
TEST_F(SettingsProgramTest, WithoutControlWindowOkStoresAndSendsNothing) {
  RecordingWindow otherTitle(kControlClass, L"Ryn 9 foobar2000");
  RecordingWindow otherClass(L"RYN_WINDOW_11", kControlTitle);
  SettingsProgram program;
  HWND dialog = program.waitForDialog();
  ASSERT_NE(dialog, nullptr) << "the settings dialog did not appear";
  setTicked(dialog, false);
  endDialog(dialog, Ending::kOkButton);
  EXPECT_EQ(program.waitForExit(), 0u);
  EXPECT_EQ(storedWindowVisible(), L"0");
  EXPECT_EQ(fileText(markerFile()), "0");
  EXPECT_TRUE(otherTitle.received().empty()) << describe(otherTitle.received());
  EXPECT_TRUE(otherClass.received().empty()) << describe(otherClass.received());
}

// ---- The quick-uninstall marker ----

// The marker replaces whatever Default.txt held: exactly "0", no line end.
TEST_F(SettingsProgramTest, MarkerReplacesAnOlderFile) {
  ASSERT_TRUE(CreateDirectoryW(vendor11Folder().c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryW(markerFolder().c_str(), nullptr));
  writeFile(markerFile(), "1234567\r\nsecond line\r\n");
  SettingsProgram program;
  HWND dialog = program.waitForDialog();
  ASSERT_NE(dialog, nullptr) << "the settings dialog did not appear";
  endDialog(dialog, Ending::kOkButton);
  EXPECT_EQ(program.waitForExit(), 0u);
  EXPECT_EQ(fileText(markerFile()), "0");
}

// A marker that cannot be written skips telling the control window; windVisible is already
// stored and the program still ends.
TEST_F(SettingsProgramTest, MarkerFailureSkipsTheControlWindow) {
  ASSERT_TRUE(CreateDirectoryW(vendor11Folder().c_str(), nullptr));
  writeFile(markerFolder(), "a file where the marker's folder belongs");
  RecordingWindow control(kControlClass, kControlTitle);
  SettingsProgram program;
  HWND dialog = program.waitForDialog();
  ASSERT_NE(dialog, nullptr) << "the settings dialog did not appear";
  setTicked(dialog, false);
  endDialog(dialog, Ending::kOkButton);
  EXPECT_EQ(program.waitForExit(), 0u);
  EXPECT_EQ(storedWindowVisible(), L"0");
  EXPECT_TRUE(control.received().empty()) << describe(control.received());
}

// ---- Windows and resources ----

// Started hidden, the program keeps its main window hidden and shows only the dialog, which the
// main window owns and which has the template's size and texts.
TEST_F(SettingsProgramTest, ShowsOnlyTheDialogOwnedByTheHiddenMainWindow) {
  SettingsProgram program;
  HWND dialog = program.waitForDialog();
  ASSERT_NE(dialog, nullptr) << "the settings dialog did not appear";
  HWND mainWindow = program.window(L"RYNFBSETTINGS");
  ASSERT_NE(mainWindow, nullptr);
  EXPECT_FALSE(IsWindowVisible(mainWindow));
  EXPECT_EQ(GetWindow(dialog, GW_OWNER), mainWindow);

  wchar_t text[128];
  GetWindowTextW(mainWindow, text, 128);
  EXPECT_STREQ(text, kTitle);
  GetWindowTextW(dialog, text, 128);
  EXPECT_STREQ(text, kTitle);
  GetDlgItemTextW(dialog, kCheckBoxId, text, 128);
  EXPECT_STREQ(text, L"Display Ryn control screen when foobar2000 is started.");
  GetDlgItemTextW(dialog, IDOK, text, 128);
  EXPECT_STREQ(text, L"OK");
  EXPECT_EQ(GetWindowLongW(GetDlgItem(dialog, IDOK), GWL_STYLE) & BS_TYPEMASK, BS_DEFPUSHBUTTON);
  EXPECT_EQ(GetWindowLongW(GetDlgItem(dialog, kCheckBoxId), GWL_STYLE) & BS_TYPEMASK, BS_AUTOCHECKBOX);

  // The controls sit where the 230 x 65 template puts them, whatever the font's base units.
  RECT client;
  GetClientRect(dialog, &client);
  struct Placement {
    int id, x, y, width, height;
  };
  for (const Placement& p : {Placement{kCheckBoxId, 10, 15, 220, 10}, Placement{IDOK, 100, 40, 30, 14}}) {
    RECT control;
    GetWindowRect(GetDlgItem(dialog, p.id), &control);
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&control), 2);
    const double unitX = client.right / 230.0;
    const double unitY = client.bottom / 65.0;
    EXPECT_NEAR(control.left, p.x * unitX, 1.5) << "control " << p.id;
    EXPECT_NEAR(control.top, p.y * unitY, 1.5) << "control " << p.id;
    EXPECT_NEAR(control.right - control.left, p.width * unitX, 1.5) << "control " << p.id;
    EXPECT_NEAR(control.bottom - control.top, p.height * unitY, 1.5) << "control " << p.id;
  }

  endDialog(dialog, Ending::kOkButton);
  EXPECT_EQ(program.waitForExit(), 0u);
}

// The program asks for no elevation and carries its icon groups 101 and "IDI_RYNFBSETTINGS".
TEST(SettingsProgramResources, ManifestAndIcons) {
  HMODULE image = LoadLibraryExW(kProgram, nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(image, nullptr);
  HRSRC manifest = FindResourceW(image, MAKEINTRESOURCEW(1), RT_MANIFEST);
  ASSERT_NE(manifest, nullptr);
  const std::string text(static_cast<const char*>(LockResource(LoadResource(image, manifest))),
                         SizeofResource(image, manifest));
  EXPECT_NE(text.find("level=\"asInvoker\""), std::string::npos) << text;
  EXPECT_NE(FindResourceW(image, MAKEINTRESOURCEW(101), RT_GROUP_ICON), nullptr);
  EXPECT_NE(FindResourceW(image, L"IDI_RYNFBSETTINGS", RT_GROUP_ICON), nullptr);
  for (int size : {16, 32, 48}) {
    HICON icon = static_cast<HICON>(LoadImageW(image, L"IDI_RYNFBSETTINGS", IMAGE_ICON, size, size, 0));
    ASSERT_NE(icon, nullptr) << size;
    ICONINFO info{};
    ASSERT_TRUE(GetIconInfo(icon, &info));
    BITMAP bitmap{};
    GetObjectW(info.hbmColor, sizeof bitmap, &bitmap);
    EXPECT_EQ(bitmap.bmWidth, size) << "the icon has no image of that size";
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    DestroyIcon(icon);
  }
  FreeLibrary(image);
}

}  // namespace

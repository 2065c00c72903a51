// The fault scenarios: foo_ryn.dll in the stand-in player, one player process per scenario,
// rendering a test file offline while its storage is damaged, missing, full or read-only, or
// while the control window is driven through its dialogs as a user would (from this process,
// through window messages). Each scenario prints one row of the fault table:
//
//   fault | <scenario> | shown: <message boxes and dialogs> | exit <code> | frames <in> -> <out> | <stored data>
//
// Needs the installation in the Wine prefix (tools/install/install.sh), a display, and root for
// the mounts of fault_mount.sh.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/folders.h"
#include "common/platform.h"
#include "common/platform_testing.h"
#include "common/settings_store.h"
#include "player/tests/player_harness.h"
#include "resources/resource.h"
#include "window/ryng_internal.h"

namespace faults {

constexpr unsigned kInputFrames = 44100;
constexpr unsigned kRateHz = 44100;

inline std::string narrow(const std::wstring& text) {
  std::string out;
  for (wchar_t c : text) out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
  return out;
}

// The Unix path of a Windows path, through Wine's own conversion.
inline std::string unixPath(const std::wstring& windowsPath) {
  using Convert = char*(CDECL*)(LPCWSTR);
  static const auto convert = reinterpret_cast<Convert>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
  if (convert == nullptr) return {};
  char* path = convert(windowsPath.c_str());
  if (path == nullptr) return {};
  std::string out = path;
  HeapFree(GetProcessHeap(), 0, path);
  return out;
}

// Runs fault_mount.sh with arguments (Unix paths, no quotes inside) and returns whether it
// succeeded.
inline bool faultMount(const std::string& arguments) {
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  const std::wstring status = std::wstring(temp) + L"ryn_fault_mount.status";
  DeleteFileW(status.c_str());
  std::wstring command = wide("/bin/sh " RYN_FAULT_MOUNT_SCRIPT " " + unixPath(status) + " " + arguments);
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
    return false;
  WaitForSingleObject(process.hProcess, 30000);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  // The Unix process may end before its status file is visible here.
  for (int waited = 0; waited < 3000 && GetFileAttributesW(status.c_str()) == INVALID_FILE_ATTRIBUTES; waited += 20)
    Sleep(20);
  const std::string text = readText(status);
  DeleteFileW(status.c_str());
  return text.rfind("0", 0) == 0;
}

// A mount over a folder for the life of the object: a read-only view of the folder, or an empty
// tmpfs of a few kilobytes (a full disk once filled).
class FaultMount {
 public:
  static std::unique_ptr<FaultMount> readOnly(const std::wstring& folder) {
    return make("readonly " + unixPath(folder), folder, {});
  }
  static std::unique_ptr<FaultMount> tinyDisk(const std::wstring& folder, unsigned kilobytes) {
    return make("tmpfs " + unixPath(folder) + " " + std::to_string(kilobytes), folder, {});
  }
  // A tiny disk behind a drive letter of the prefix ("Q:").
  static std::unique_ptr<FaultMount> tinyDrive(wchar_t letter, const std::wstring& backingFolder, unsigned kilobytes) {
    const std::string link = unixPath(L"C:\\") + "../dosdevices/" + static_cast<char>(std::tolower(letter)) + ":";
    return make("drive " + link + " " + unixPath(backingFolder) + " " + std::to_string(kilobytes), backingFolder, link);
  }
  ~FaultMount() {
    EXPECT_TRUE(faultMount("release " + unixPath(folder_) + (link_.empty() ? "" : " " + link_)))
        << "could not unmount " << narrow(folder_);
  }
  FaultMount(const FaultMount&) = delete;
  FaultMount& operator=(const FaultMount&) = delete;

 private:
  static std::unique_ptr<FaultMount> make(const std::string& arguments, const std::wstring& folder,
                                          const std::string& link) {
    CreateDirectoryW(folder.c_str(), nullptr);
    if (!faultMount(arguments)) return nullptr;
    return std::unique_ptr<FaultMount>(new FaultMount(folder, link));
  }
  FaultMount(std::wstring folder, std::string link) : folder_(std::move(folder)), link_(std::move(link)) {}
  std::wstring folder_;
  std::string link_;
};

// Writes bytes into a file, replacing it.
inline void writeFile(const std::wstring& path, const std::string& bytes) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, file) << narrow(path);
  DWORD written = 0;
  WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(file);
  ASSERT_EQ(bytes.size(), written) << narrow(path);
}

// Whether this machine lets the tests mount (root with the right to mount, which a container may
// withhold); probed once with a tiny disk over a scratch folder. Scenarios that need a mount are
// skipped with kNoMounts where it does not.
inline bool mountsAllowed() {
  static const bool allowed = [] {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    const std::wstring probe = std::wstring(temp) + L"ryn_fault_mount_probe";
    std::unique_ptr<FaultMount> disk = FaultMount::tinyDisk(probe, 4);
    const bool mounted = disk != nullptr;
    disk.reset();
    RemoveDirectoryW(probe.c_str());
    return mounted;
  }();
  return allowed;
}
constexpr char kNoMounts[] = "this machine does not let the tests mount a disk (root with the right to mount needed)";

// Fills the disk holding folder with one file until a write fails; returns the bytes written.
inline size_t fillDisk(const std::wstring& folder) {
  HANDLE file = CreateFileW((folder + L"\\filler.bin").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 0;
  const std::vector<char> chunk(512, 'f');
  size_t total = 0;
  DWORD written = 0;
  while (WriteFile(file, chunk.data(), static_cast<DWORD>(chunk.size()), &written, nullptr) && written > 0)
    total += written;
  CloseHandle(file);
  return total;
}

// Every file of a folder with its bytes, in name order.
inline std::vector<std::pair<std::wstring, std::string>> folderContents(const std::wstring& folder) {
  std::vector<std::pair<std::wstring, std::string>> files;
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return files;
  do {
    if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
      files.emplace_back(found.cFileName, readText(folder + L"\\" + found.cFileName));
  } while (FindNextFileW(search, &found));
  FindClose(search);
  std::sort(files.begin(), files.end());
  return files;
}

// A visible top-level window of a class and caption (a dialog of the player process), or null
// once the time is up.
inline HWND waitForWindow(const wchar_t* className, const wchar_t* caption, DWORD milliseconds) {
  for (DWORD waited = 0; waited <= milliseconds; waited += 20) {
    HWND window = FindWindowW(className, caption);
    if (window != nullptr && IsWindowVisible(window)) return window;
    Sleep(20);
  }
  return nullptr;
}

inline bool waitUntilGone(HWND window, DWORD milliseconds) {
  for (DWORD waited = 0; waited <= milliseconds; waited += 20) {
    if (!IsWindow(window) || !IsWindowVisible(window)) return true;
    Sleep(20);
  }
  return false;
}

// Presses a dialog's button as a click does: the dialog receives the button's notification.
inline void pressButton(HWND dialog, int id) {
  PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

// The text of the control window's message dialog once it shows (then closes it with OK), or
// empty when none shows in time.
inline std::wstring takeMessageDialog(DWORD milliseconds) {
  HWND dialog = waitForWindow(L"#32770", L"Message", milliseconds);
  if (dialog == nullptr) return {};
  wchar_t text[2048] = L"";
  SendMessageW(GetDlgItem(dialog, IDC_MESSAGE_TEXT), WM_GETTEXT, 2048, reinterpret_cast<LPARAM>(text));
  pressButton(dialog, IDC_MESSAGE_OK);
  waitUntilGone(dialog, 5000);
  return text;
}

class FaultTest : public PlayerFixture {
 protected:
  void SetUp() override {
    PlayerFixture::SetUp();
    nativeRegistryReset();
    const wchar_t* failed = nullptr;
    ASSERT_EQ(0, folders_InitTopFolders(&folders_, L"Ryn", 18, 1, nullptr, &failed)) << "installation missing";
    installComponent(RYN_COMPONENT_DLL, L"foo_ryn.dll");
    input_.resize(static_cast<size_t>(kInputFrames) * 2);
    for (size_t i = 0; i < input_.size(); ++i) input_[i] = 0.4f * std::sin(0.013f * static_cast<float>(i));
    writeFloatWav(L"in.wav", 2, kRateHz, input_);
    nativeTakeMessageBoxes();
  }
  void TearDown() override { nativeRegistryReset(); }

  std::wstring folderPath(int request) {
    wchar_t temp[MAX_PATH], out[kPathUnits];
    const DWORD length = GetTempPathW(MAX_PATH, temp);
    if (length > 0 && temp[length - 1] == L'\\') temp[length - 1] = 0;
    EXPECT_EQ(0, folders_GetPath(folders_, request, temp, nullptr, 10, out)) << request;
    return out;
  }
  std::wstring userPresets() { return folderPath(kPathUserPresets); }

  // Renders in.wav offline into out.wav. With a step, the player stays up after the render until
  // the step has run against the control window (found by its class), then is closed. Without
  // one the player quits at the end, and the message dialogs shown until then are kept.
  RunResult render(const std::function<void(HWND control)>& step = {}, const std::wstring& extraArgs = L"") {
    DeleteFileW(path(L"out.wav").c_str());
    exitAtEnd_ = !step;
    std::function<void()> whileRunning = [&] {
      waitForWindow(L"RynPlayerMain", nullptr, 10000);
      while (FindWindowW(L"RynPlayerMain", nullptr) != nullptr) messageShown(20);
    };
    if (step) {
      whileRunning = [&] {
        HWND control = waitForWindow(L"RYN_WINDOW_18", nullptr, 15000);
        EXPECT_NE(nullptr, control) << "the control window did not come up";
        if (control != nullptr) step(control);
        if (HWND player = FindWindowW(L"RynPlayerMain", nullptr)) PostMessageW(player, WM_CLOSE, 0, 0);
      };
    }
    messages_.clear();
    RunResult result = run(L"--out out.wav " + extraArgs + L" in.wav", false, whileRunning);
    boxes_ = nativeTakeMessageBoxes();
    return result;
  }

  size_t outputFrames() {
    WavFormat format;
    return readWav(L"out.wav", format).size() / 2;
  }

  // Waits for the message dialog a step's action brings up and keeps its text.
  bool messageShown(DWORD milliseconds = 10000) {
    const std::wstring text = takeMessageDialog(milliseconds);
    if (!text.empty()) messages_.push_back(text);
    return !text.empty();
  }

  // What the last render showed the user: its message boxes and message dialogs, one line each.
  std::string shownTexts() const {
    std::vector<std::wstring> shown = messages_;
    for (const NativeMessageBox& box : boxes_) shown.push_back(box.text);
    std::string out;
    for (const std::wstring& each : shown) {
      std::string text = narrow(each);
      for (char& c : text)
        if (c == '\n' || c == '\r') c = ' ';
      out += (out.empty() ? "" : " / ") + ("\"" + text + "\"");
    }
    return out.empty() ? "none" : out;
  }
  bool shownMentions(const std::wstring& words) const {
    for (const std::wstring& text : messages_)
      if (text.find(words) != std::wstring::npos) return true;
    for (const NativeMessageBox& box : boxes_)
      if (box.text.find(words) != std::wstring::npos) return true;
    return false;
  }

  // The common checks of every scenario, then its row of the table. The player always ends well;
  // every frame reaches the output unless the component did not start (then every block is
  // removed, expectedFrames 0).
  void expectPlayedThroughAndReport(const char* scenario, const RunResult& r, const std::string& stored,
                                    size_t expectedFrames = kInputFrames) {
    EXPECT_EQ(0u, r.exit_code) << scenario << ": " << r.stderr_text;
    const size_t frames = outputFrames();
    EXPECT_EQ(expectedFrames, frames) << scenario << ": frames at the output";
    std::printf("fault | %s | shown: %s | exit %lu | frames %u -> %zu | %s\n", scenario, shownTexts().c_str(),
                static_cast<unsigned long>(r.exit_code), kInputFrames, frames, stored.c_str());
    std::fflush(stdout);
  }

  TopFolders folders_{};
  std::vector<float> input_;
  std::vector<NativeMessageBox> boxes_;
  std::vector<std::wstring> messages_;  // of the message dialog
};

}  // namespace faults

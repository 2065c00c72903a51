// The installed settings program against the real control window inside the stand-in player:
// clearing the box closes the running window as the user would (through its close dialog, which
// only hides it), ticking it again restores the window, and the stored choice decides whether the
// window starts hidden at the next player start.
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "common/platform_testing.h"
#include "common/settings_store.h"
#include "player/tests/player_harness.h"

namespace {

const std::string kRynDsp = "{ECB380C3-BAAF-4688-B5F7-E05DDC998C84}";
constexpr wchar_t kTopFolderKey[] = L"SOFTWARE\\Ryn\\18\\top_folder";
constexpr wchar_t kWindowSection[] = L"SOFTWARE\\Ryn\\10\\18\\LASTUSED_RYNG\\";
constexpr wchar_t kSettingsTitle[] = L"Ryn for foobar2000 Settings";
constexpr int kDisplayBox = 200;
constexpr int kCloseDialogOk = 1703;

// Polls every 20 ms, at most timeoutMs.
bool waitUntil(const std::function<bool()>& condition, DWORD timeoutMs) {
  const DWORD start = GetTickCount();
  for (;;) {
    if (condition()) return true;
    if (GetTickCount() - start > timeoutMs) return false;
    Sleep(20);
  }
}

std::wstring windowValue(const wchar_t* name) {
  std::wstring text = L"(missing)";
  nativeRegistryGet(kRootCurrentUser, (std::wstring(kWindowSection) + name).c_str(), &text);
  return text;
}

DWORD processOf(HWND window) {
  DWORD id = 0;
  GetWindowThreadProcessId(window, &id);
  return id;
}

struct DialogSearch {
  DWORD processId;
  std::vector<HWND> found;
};

BOOL CALLBACK collectDialog(HWND window, LPARAM lParam) {
  auto* search = reinterpret_cast<DialogSearch*>(lParam);
  wchar_t className[16] = {};
  GetClassNameW(window, className, 16);
  if (processOf(window) == search->processId && lstrcmpW(className, L"#32770") == 0 && IsWindowVisible(window))
    search->found.push_back(window);
  return TRUE;
}

// The visible dialogs (class #32770) of one process.
std::vector<HWND> visibleDialogsOf(DWORD processId) {
  DialogSearch search{processId, {}};
  EnumWindows(collectDialog, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// A visible settings dialog and its process, opened for SYNCHRONIZE.
struct SettingsDialog {
  HWND dialog = nullptr;
  HANDLE process = nullptr;
};

SettingsDialog waitForSettingsDialog() {
  SettingsDialog found;
  waitUntil(
      [&] {
        found.dialog = FindWindowW(L"#32770", kSettingsTitle);
        return found.dialog && IsWindowVisible(found.dialog);
      },
      10000);
  if (found.dialog) found.process = OpenProcess(SYNCHRONIZE, FALSE, processOf(found.dialog));
  return found;
}

void startInstalledProgram(const std::wstring& program) {
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  std::wstring command = L"\"" + program + L"\"";
  ASSERT_TRUE(CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                             &process));
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
}

// Sets the box as the user would and presses OK.
void chooseAndPressOk(const SettingsDialog& settings, bool ticked) {
  SendMessageW(GetDlgItem(settings.dialog, kDisplayBox), BM_SETCHECK, ticked ? BST_CHECKED : BST_UNCHECKED, 0);
  PostMessageW(GetDlgItem(settings.dialog, IDOK), BM_CLICK, 0, 0);
}

// Needs the installation that tools/install/install.sh lays out in the prefix.
class SettingsWithWindowTest : public PlayerFixture {
 protected:
  void SetUp() override {
    PlayerFixture::SetUp();
    std::wstring topFolder;
    if (!nativeRegistryGet(kRootLocalMachine, kTopFolderKey, &topFolder) || topFolder.empty())
      GTEST_SKIP() << "no installation: run tools/install/install.sh first";
    program_ = topFolder + L"\\Apps\\rynfbsettings.exe";
    if (GetFileAttributesW(program_.c_str()) == INVALID_FILE_ATTRIBUTES)
      GTEST_SKIP() << "the installation has no Apps\\rynfbsettings.exe";
    nativeRegistryReset();  // first start: the DSP puts itself into the chain, no windVisible yet
    installComponent(RYN_COMPONENT_DLL, L"foo_ryn.dll");
    exitAtEnd_ = false;
  }
  void TearDown() override { nativeRegistryReset(); }

  // Runs the player until body returns, with its main window and the control window once the
  // main window is up and the control window exists (and is visible, when visible is set).
  void withPlayer(const std::wstring& args, bool visible, const std::function<void(HWND host, HWND ryn)>& body) {
    RunResult r = run(args, false, [&] {
      HWND host = nullptr, ryn = nullptr;
      const bool up = waitUntil(
          [&] {
            host = FindWindowW(L"RynPlayerMain", nullptr);
            ryn = FindWindowW(L"RYN_WINDOW_18", L"Ryn 10 foobar2000");
            return host && ryn && (!visible || IsWindowVisible(ryn));
          },
          20000);
      EXPECT_TRUE(up) << "the player or the control window did not come up";
      if (up) body(host, ryn);
      if (host) PostMessageW(host, WM_CLOSE, 0, 0);
    });
    EXPECT_EQ(0u, r.exit_code) << r.stderr_text;
  }

  std::wstring program_;
};

}  // namespace

TEST_F(SettingsWithWindowTest, ClosesAndRestoresTheRunningWindowAndDecidesTheNextStart) {
  withPlayer(L"--config-dsp " + wide(kRynDsp), true, [&](HWND, HWND ryn) {
    const DWORD player = processOf(ryn);

    // The player's configuration popup started the program; the user clears the box.
    SettingsDialog settings = waitForSettingsDialog();
    ASSERT_NE(settings.process, nullptr) << "the configuration popup started no settings program";
    EXPECT_EQ(BST_CHECKED, SendMessageW(GetDlgItem(settings.dialog, kDisplayBox), BM_GETCHECK, 0, 0));
    chooseAndPressOk(settings, false);

    // The control window takes the close as the user's: it asks first and stays up meanwhile.
    std::vector<HWND> dialogs;
    ASSERT_TRUE(waitUntil([&] { return !(dialogs = visibleDialogsOf(player)).empty(); }, 10000))
        << "no close dialog";
    EXPECT_EQ(L"0", windowValue(L"windVisible"));
    EXPECT_TRUE(IsWindowVisible(ryn)) << "hidden before the close dialog was answered";
    ASSERT_EQ(1u, dialogs.size());
    HWND closeOk = GetDlgItem(dialogs[0], kCloseDialogOk);
    ASSERT_NE(closeOk, nullptr) << "the player's dialog is not the close dialog";
    PostMessageW(closeOk, BM_CLICK, 0, 0);  // answered at once, before the program has ended

    EXPECT_TRUE(waitUntil([&] { return !IsWindowVisible(ryn); }, 5000)) << "the close dialog's OK did not hide it";
    EXPECT_TRUE(IsWindow(ryn)) << "closing only hides the control window";
    EXPECT_EQ(L"1", windowValue(L"manually_closed"));
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(settings.process, 10000)) << "the settings program did not end";
    CloseHandle(settings.process);
    // One close only: a further one, after the answer, would raise the dialog again.
    Sleep(500);
    EXPECT_TRUE(visibleDialogsOf(player).empty()) << "a further close reached the window";

    // Started again, the program shows the stored choice; ticking the box restores the window.
    startInstalledProgram(program_);
    settings = waitForSettingsDialog();
    ASSERT_NE(settings.process, nullptr);
    EXPECT_EQ(BST_UNCHECKED, SendMessageW(GetDlgItem(settings.dialog, kDisplayBox), BM_GETCHECK, 0, 0));
    chooseAndPressOk(settings, true);
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(settings.process, 10000));
    CloseHandle(settings.process);
    EXPECT_EQ(L"1", windowValue(L"windVisible"));
    EXPECT_TRUE(waitUntil([&] { return IsWindowVisible(ryn) != FALSE; }, 5000)) << "not restored";
    EXPECT_TRUE(visibleDialogsOf(player).empty()) << "ticking the box closed nothing";
  });
  ASSERT_FALSE(startingWith(chainFile(), kRynDsp).empty()) << "the DSP is in the chain for the next start";

  // At the next start with windVisible = "0" the window comes up hidden and stays so.
  regWriteValue(kRootCurrentUser, (std::wstring(kWindowSection) + L"windVisible").c_str(), L"0");
  withPlayer(L"", false, [](HWND, HWND ryn) {
    EXPECT_FALSE(waitUntil([&] { return IsWindowVisible(ryn) != FALSE; }, 3000)) << "shown despite windVisible = 0";
    EXPECT_TRUE(IsWindow(ryn));
  });
}

// The DSP's configuration popup, opened from the stand-in player, starts the settings program
// from the Apps folder of the installation that HKEY_LOCAL_MACHINE names.
#include <windows.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "player/tests/player_harness.h"

namespace {

const std::string kRynDsp = "{ECB380C3-BAAF-4688-B5F7-E05DDC998C84}";
constexpr wchar_t kTopFolderKey[] = L"SOFTWARE\\Ryn\\18\\top_folder";
constexpr wchar_t kWindowVisibleKey[] = L"SOFTWARE\\Ryn\\10\\18\\LASTUSED_RYNG\\windVisible";
constexpr wchar_t kTitle[] = L"Ryn for foobar2000 Settings";

std::optional<std::wstring> readDefaultValue(HKEY root, const wchar_t* path) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, path, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return {};
  std::wstring text(1024, L'\0');
  DWORD bytes = static_cast<DWORD>(text.size() * sizeof(wchar_t));
  const LSTATUS query = RegQueryValueExW(key, nullptr, nullptr, nullptr, reinterpret_cast<BYTE*>(text.data()), &bytes);
  RegCloseKey(key);
  if (query != ERROR_SUCCESS) return {};
  text.resize(wcslen(text.c_str()));
  return text;
}

void writeDefaultValue(HKEY root, const wchar_t* path, const std::wstring& text) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(root, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr), ERROR_SUCCESS);
  RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                 static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(key);
}

void restoreDefaultValue(HKEY root, const wchar_t* path, const std::optional<std::wstring>& saved) {
  RegDeleteKeyW(root, path);
  if (saved) writeDefaultValue(root, path, *saved);
}

// The settings dialog of whichever process shows it, once it is visible within `ms`.
HWND waitForSettingsDialog(DWORD ms) {
  const DWORD start = GetTickCount();
  do {
    HWND dialog = FindWindowW(L"#32770", kTitle);
    if (dialog && IsWindowVisible(dialog)) return dialog;
    Sleep(20);
  } while (GetTickCount() - start < ms);
  return nullptr;
}

// Needs the installation that tools/install/install.sh lays out in the prefix: without its
// folders the control window cannot start and the player would wait on its error message.
class ConfigPopupTest : public PlayerFixture {
 protected:
  void SetUp() override {
    PlayerFixture::SetUp();
    const std::optional<std::wstring> topFolder = readDefaultValue(HKEY_LOCAL_MACHINE, kTopFolderKey);
    if (!topFolder || topFolder->empty()) GTEST_SKIP() << "no installation: run tools/install/install.sh first";
    installedProgram_ = *topFolder + L"\\Apps\\rynfbsettings.exe";
    if (GetFileAttributesW(installedProgram_.c_str()) == INVALID_FILE_ATTRIBUTES)
      GTEST_SKIP() << "the installation has no Apps\\rynfbsettings.exe";
    installComponent(RYN_COMPONENT_DLL, L"foo_ryn.dll");
    savedWindowVisible_ = readDefaultValue(HKEY_CURRENT_USER, kWindowVisibleKey);
    RegDeleteKeyW(HKEY_CURRENT_USER, kWindowVisibleKey);
    writeFloatWav(L"short.wav", 2, 44100, std::vector<float>(2 * 4410, 0.25f));
  }
  void TearDown() override { restoreDefaultValue(HKEY_CURRENT_USER, kWindowVisibleKey, savedWindowVisible_); }

  // Opens the DSP's configuration popup, then plays the short file and quits.
  RunResult openConfigPopup() { return run(L"--config-dsp " + wide(kRynDsp) + L" short.wav"); }

  std::wstring installedProgram_;

 private:
  std::optional<std::wstring> savedWindowVisible_;
};

TEST_F(ConfigPopupTest, StartsTheInstalledSettingsProgram) {
  RunResult r = openConfigPopup();
  EXPECT_EQ(r.exit_code, 0u) << r.stderr_text;

  HWND dialog = waitForSettingsDialog(10000);
  ASSERT_NE(dialog, nullptr) << "the configuration popup started no settings program";
  DWORD processId = 0;
  GetWindowThreadProcessId(dialog, &processId);
  HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId);
  ASSERT_NE(process, nullptr);
  wchar_t image[MAX_PATH] = {};
  DWORD units = MAX_PATH;
  QueryFullProcessImageNameW(process, 0, image, &units);
  EXPECT_EQ(lstrcmpiW(image, installedProgram_.c_str()), 0) << "started " << std::string(image, image + units);

  // The user clears the box and presses OK: the choice reaches the registry.
  SendMessageW(GetDlgItem(dialog, 200), BM_SETCHECK, BST_UNCHECKED, 0);
  PostMessageW(GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0);
  EXPECT_EQ(WaitForSingleObject(process, 10000), WAIT_OBJECT_0);
  CloseHandle(process);
  EXPECT_EQ(readDefaultValue(HKEY_CURRENT_USER, kWindowVisibleKey), L"0");
}

}  // namespace

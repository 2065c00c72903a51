// See ryn_setting.h.
#include "player/ryn_setting.h"

#include <windows.h>

namespace {

constexpr wchar_t kStateKey[] = L"SOFTWARE\\Ryn\\10\\18\\LASTUSED_RYNP\\";
// The control window's timer that polls the registry for the processing state.
constexpr WPARAM kSettingsTimer = 5;

}  // namespace

bool applyRynSetting(const std::wstring& name, const std::wstring& value) {
  const std::wstring key = kStateKey + name;
  if (RegSetKeyValueW(HKEY_CURRENT_USER, key.c_str(), nullptr, REG_SZ, value.c_str(),
                      static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))) != ERROR_SUCCESS)
    return false;
  HWND control = FindWindowW(L"RYN_WINDOW_18", nullptr);
  if (control == nullptr) return false;
  SendMessageW(control, WM_TIMER, kSettingsTimer, 0);
  return true;
}

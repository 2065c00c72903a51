// Loading a Ryn preset through the control window's own user interface (see ryn_preset.h).
// Everything runs on the main thread, where the component created its window and dialogs; the
// presets menu is tracked modally inside the click, so a thread timer picks its first item.
#include "player/ryn_preset.h"

#include <windows.h>
#include <commctrl.h>

#include <cwchar>

#include "player/track.h"
#include "resources/preset_dialogs_ids.h"
#include "resources/resource.h"

namespace {

constexpr wchar_t kControlWindowClass[] = L"RYN_WINDOW_18";
constexpr wchar_t kDialogClass[] = L"#32770";
constexpr wchar_t kMenuClass[] = L"#32768";
constexpr UINT kMenuPollMs = 20;
constexpr int kMenuPollLimit = 250;  // 5 s: then the menu is closed without a choice

struct WindowSearch {
  const wchar_t* className;
  HWND owner;     // null: any
  int childId;    // 0: any
  HWND found;
};

BOOL CALLBACK matchWindow(HWND window, LPARAM context) {
  auto* search = reinterpret_cast<WindowSearch*>(context);
  wchar_t className[64] = L"";
  GetClassNameW(window, className, 64);
  if (wcscmp(className, search->className) != 0) return TRUE;
  if (search->owner != nullptr && GetWindow(window, GW_OWNER) != search->owner) return TRUE;
  if (search->childId != 0 && GetDlgItem(window, search->childId) == nullptr) return TRUE;
  search->found = window;
  return FALSE;
}

// A top-level window of this thread of that class (owned by owner, holding a child childId).
HWND threadWindow(const wchar_t* className, HWND owner = nullptr, int childId = 0) {
  WindowSearch search{className, owner, childId, nullptr};
  EnumThreadWindows(GetCurrentThreadId(), matchWindow, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// The centre of the Presets button, from the tooltip the control window keeps over it (the tool
// whose text is the component's own "Presets" tip).
bool presetsButtonCentre(HWND control, POINT& centre) {
  HWND tooltips = threadWindow(TOOLTIPS_CLASSW, control);
  wchar_t wanted[128] = L"";
  const auto component = reinterpret_cast<HINSTANCE>(GetClassLongPtrW(control, GCLP_HMODULE));
  if (tooltips == nullptr || LoadStringW(component, IDS_TIP_PRESETS, wanted, 128) <= 0) return false;
  const LRESULT count = SendMessageW(tooltips, TTM_GETTOOLCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i) {
    wchar_t text[128] = L"";
    TOOLINFOW tool = {};
    tool.cbSize = sizeof tool;
    tool.lpszText = text;
    if (!SendMessageW(tooltips, TTM_ENUMTOOLSW, i, reinterpret_cast<LPARAM>(&tool))) continue;
    if (wcscmp(text, wanted) != 0) continue;
    centre = {(tool.rect.left + tool.rect.right) / 2, (tool.rect.top + tool.rect.bottom) / 2};
    return true;
  }
  return false;
}

// While the presets menu is tracked: once it shows, the keys that choose its first item
// ("Select..."), which the menu's own loop reads from this thread's queue.
int menuPolls = 0;
void CALLBACK chooseFirstMenuItem(HWND, UINT, UINT_PTR timer, DWORD) {
  HWND menu = threadWindow(kMenuClass);
  if (menu != nullptr && IsWindowVisible(menu)) {
    PostMessageW(menu, WM_KEYDOWN, VK_DOWN, 0);
    PostMessageW(menu, WM_KEYDOWN, VK_RETURN, 0);
    KillTimer(nullptr, timer);
  } else if (++menuPolls > kMenuPollLimit) {
    KillTimer(nullptr, timer);
    EndMenu();
  }
}

// Opens Select Preset as a click on the Presets button and a choice of "Select..." would.
HWND openSelectPresetDialog(HWND control, std::string& error) {
  POINT centre;
  if (!presetsButtonCentre(control, centre)) {
    error = "the control window shows no Presets button";
    return nullptr;
  }
  menuPolls = 0;
  const UINT_PTR timer = SetTimer(nullptr, 0, kMenuPollMs, chooseFirstMenuItem);
  SendMessageW(control, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(centre.x, centre.y));
  SendMessageW(control, WM_LBUTTONUP, 0, MAKELPARAM(centre.x, centre.y));
  KillTimer(nullptr, timer);
  HWND dialog = threadWindow(kDialogClass, control, IDC_PRESET_LIST);
  if (dialog == nullptr) error = "the presets menu did not open Select Preset";
  return dialog;
}

// The list line of preset `number` ("(N) name"), or -1.
int lineOfPreset(HWND dialog, int number) {
  wchar_t prefix[16];
  std::swprintf(prefix, 16, L"(%d) ", number);
  const size_t prefixLength = wcslen(prefix);
  const LRESULT count = SendDlgItemMessageW(dialog, IDC_PRESET_LIST, LB_GETCOUNT, 0, 0);
  for (LRESULT line = 0; line < count; ++line) {
    wchar_t text[600] = L"";
    if (SendDlgItemMessageW(dialog, IDC_PRESET_LIST, LB_GETTEXTLEN, line, 0) >= 600) continue;
    SendDlgItemMessageW(dialog, IDC_PRESET_LIST, LB_GETTEXT, line, reinterpret_cast<LPARAM>(text));
    if (wcsncmp(text, prefix, prefixLength) == 0) return static_cast<int>(line);
  }
  return -1;
}

void pressButton(HWND dialog, int id) {
  SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

// The text of the component's message dialog, with its line breaks as "; ", or empty.
std::string componentMessage(HWND control) {
  HWND dialog = threadWindow(kDialogClass, control, IDC_MESSAGE_TEXT);
  wchar_t text[2048] = L"";
  if (dialog == nullptr || GetDlgItemTextW(dialog, IDC_MESSAGE_TEXT, text, 2048) == 0) return "";
  std::wstring line;
  for (const wchar_t* c = text; *c; ++c) {
    if (*c == L'\r') continue;
    if (*c == L'\n') line += L"; ";
    else line += *c;
  }
  return toUtf8(line);
}

}  // namespace

bool loadRynPreset(int number, std::string& error) {
  HWND control = threadWindow(kControlWindowClass);
  if (control == nullptr) {
    error = "the Ryn control window is not open";
    return false;
  }
  HWND dialog = openSelectPresetDialog(control, error);
  if (dialog == nullptr) return false;
  const int line = lineOfPreset(dialog, number);
  if (line < 0) {
    error = "Select Preset lists no preset " + std::to_string(number);
    pressButton(dialog, IDC_PRESET_CANCEL);
    return false;
  }
  SendDlgItemMessageW(dialog, IDC_PRESET_LIST, LB_SETCURSEL, line, 0);
  SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDC_PRESET_LIST, LBN_SELCHANGE),
               reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDC_PRESET_LIST)));
  pressButton(dialog, IDC_PRESET_OK);
  // Select Preset closes itself once the preset is loaded.
  if (!IsWindow(dialog)) return true;
  const std::string message = componentMessage(control);
  error = message.empty() ? "the component did not load it" : "the component says: " + message;
  pressButton(dialog, IDC_PRESET_CANCEL);
  return false;
}

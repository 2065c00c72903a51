// The tooltips of the control window's buttons: one tooltip window owned by the control window,
// one tool per enabled button with its string-table text, at the button's place in the window at
// its DPI. Rebuilt after every skin load and DPI change, since the buttons move with both.
// Window thread.
#include <windows.h>
#include <commctrl.h>
#include <shlwapi.h>

#include <cstddef>
#include <vector>

#include "resources/resource.h"
#include "common/dpi_win32.h"
#include "skins/skin_window.h"

namespace {

// The size of a tool record before comctl32 version 6 added its last field, and with it (44 and
// 48 bytes in a 32-bit build, 64 and 72 in a 64-bit one).
constexpr UINT kToolInfoSizeBeforeVersion6 = offsetof(TOOLINFOW, lParam) + sizeof(TOOLINFOW::lParam);
constexpr UINT kToolInfoSizeVersion6 = offsetof(TOOLINFOW, lpReserved) + sizeof(TOOLINFOW::lpReserved);

struct Tip {
  const SkinRect& rect;
  UINT textId;
};

DWORD commonControlsMajorVersion() {
  HMODULE module = GetModuleHandleW(L"comctl32.dll");
  if (!module) return 0;
  // Through void(*)(): GetProcAddress's own function type says nothing about the export's.
  auto getVersion =
      reinterpret_cast<DLLGETVERSIONPROC>(reinterpret_cast<void (*)()>(GetProcAddress(module, "DllGetVersion")));
  if (!getVersion) return 0;
  DLLVERSIONINFO info{};
  info.cbSize = sizeof info;
  return SUCCEEDED(getVersion(&info)) ? info.dwMajorVersion : 0;
}

// The tools in the order they are added; disabled elements are skipped when adding.
std::vector<Tip> tipsOf(const SkinView* handle) {
  const SkinDefinition& d = handle->skin.definition;
  std::vector<Tip> tips = {
      {d.effectButtons[kSkinFidelity], IDS_TIP_FIDELITY},
      {d.effectButtons[kSkinAmbience], IDS_TIP_AMBIENCE},
      {d.effectButtons[kSkinSurround], IDS_TIP_SURROUND},
      {d.effectButtons[kSkinDynamicBoost], IDS_TIP_DYNAMIC_BOOST},
      {d.effectButtons[kSkinRizezIrad], IDS_TIP_RIZEZIRAD},
      {d.presets, IDS_TIP_PRESETS},
      {d.menu, IDS_TIP_MENU},
      {d.power, IDS_TIP_POWER},
      {d.help, IDS_TIP_HELP},
      {d.skins, IDS_TIP_SKINS},
      {d.logo, IDS_TIP_WEBSITE},
      {d.miniMode, IDS_TIP_MINI_MODE},
      {d.minimise, IDS_TIP_MINIMIZE},
  };
  if (handle->allowClose) tips.push_back({d.close, IDS_TIP_CLOSE});
  if (handle->skin.version >= 10) {
    tips.push_back({d.headphones, IDS_TIP_HEADPHONES});
    tips.push_back({d.speakers, IDS_TIP_SPEAKERS});
  } else {
    tips.push_back({d.headphones, IDS_TIP_LISTENING_ENVIRONMENT});
  }
  tips.push_back({d.music1, IDS_TIP_MUSIC1});
  tips.push_back({d.music2, IDS_TIP_MUSIC2});
  tips.push_back({d.speech, IDS_TIP_SPEECH});
  return tips;
}

// Whether the tooltips may show: no menu (menuOpen) and no dialog of the window is up.
bool tooltipsAllowed(const SkinView* handle, bool menuOpen) {
  const uint32_t dialogs = (handle->dialogs.openDialogMasks[0] | handle->dialogs.openDialogMasks[1]) & ~(1u << kDialogBitMainWindow);
  return !menuOpen && dialogs == 0;
}

// One tool per enabled button, numbered from 0 in the order of tipsOf.
int addTools(SkinView* handle, HWND tooltips) {
  HWND window = static_cast<HWND>(handle->window);
  const UINT toolSize = commonControlsMajorVersion() > 5 ? kToolInfoSizeVersion6 : kToolInfoSizeBeforeVersion6;
  const int dpi = handle->skin.dpi;
  UINT_PTR toolId = 0;
  for (const Tip& tip : tipsOf(handle)) {
    if (!tip.rect.enabled) continue;
    if (LoadStringW(static_cast<HINSTANCE>(handle->instance), tip.textId, handle->text, kPathUnits) == 0) return 1;
    TOOLINFOW tool = {};
    tool.cbSize = toolSize;
    tool.uFlags = TTF_SUBCLASS;
    tool.hwnd = window;
    tool.uId = toolId++;
    tool.rect = {skinToWindow(tip.rect.x1, dpi), skinToWindow(tip.rect.y1, dpi), skinToWindow(tip.rect.x2 + 1, dpi),
                 skinToWindow(tip.rect.y2 + 1, dpi)};
    tool.lpszText = handle->text;  // the control keeps its own copy
    SendMessageW(tooltips, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
  }
  return 0;
}

void removeTools(HWND tooltips) {
  TOOLINFOW tool = {};
  tool.cbSize = kToolInfoSizeBeforeVersion6;  // enough for the window and the id that name a tool
  while (SendMessageW(tooltips, TTM_ENUMTOOLSW, 0, reinterpret_cast<LPARAM>(&tool)))
    SendMessageW(tooltips, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
}

}  // namespace

int ryng_CreateTooltips(SkinView* handle) {
  HWND window = static_cast<HWND>(handle->window);
  if (handle->tooltipWindow) DestroyWindow(static_cast<HWND>(handle->tooltipWindow));
  HWND tooltips = nullptr;
  {
    const DpiAwarenessScope perMonitor;
    tooltips = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP, CW_USEDEFAULT,
                               CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, window, nullptr,
                               static_cast<HINSTANCE>(handle->instance), nullptr);
  }
  handle->tooltipWindow = tooltips;
  if (!tooltips) return 1;
  if (!tooltipsAllowed(handle, false)) return 0;  // the tools come when the dialogs are gone
  const int status = addTools(handle, tooltips);
  SendMessageW(tooltips, TTM_ACTIVATE, TRUE, 0);
  return status;
}

void ryng_UpdateTooltipActivation(SkinView* handle, bool menuOpen) {
  if (!handle || !handle->tooltipWindow) return;
  HWND tooltips = static_cast<HWND>(handle->tooltipWindow);
  const bool hasTools = SendMessageW(tooltips, TTM_GETTOOLCOUNT, 0, 0) > 0;
  if (tooltipsAllowed(handle, menuOpen)) {
    if (!hasTools) addTools(handle, tooltips);
    SendMessageW(tooltips, TTM_ACTIVATE, TRUE, 0);
  } else if (hasTools) {
    // NOTE: deactivating hides only a tooltip already showing; one still waiting for its delay
    // would open later over the menu or dialog. Without its tool it has nothing to show.
    SendMessageW(tooltips, TTM_ACTIVATE, FALSE, 0);
    removeTools(tooltips);
  }
}

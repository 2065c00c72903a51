// The control window's popup menus: the main menu (Menu button or a right click), the help menu
// (Help button) and the presets menu (Presets button, filled by the presets code), and the
// commands behind the main and help menus. Window thread.
//
// Every text comes from the string table; a text "DO_NOT_DISPLAY" leaves its item out, and a
// text that cannot be loaded cancels the menu. A menu lives only while it is tracked.
#include <windows.h>

#include <cwchar>

#include "engine/processing_state.h"
#include "resources/resource.h"
#include "skins/skin_window.h"
#include "window/ryng_internal.h"

namespace {

constexpr const wchar_t* kHiddenItemText = L"DO_NOT_DISPLAY";

// Owns a popup menu and, through it, its submenus.
class ScopedMenu {
 public:
  ScopedMenu() : menu_(CreatePopupMenu()) {}
  ~ScopedMenu() {
    if (menu_) DestroyMenu(menu_);
  }
  ScopedMenu(const ScopedMenu&) = delete;
  ScopedMenu& operator=(const ScopedMenu&) = delete;
  HMENU get() const { return menu_; }
  // Hands the menu to a parent menu, which destroys it from then on.
  HMENU release() {
    HMENU menu = menu_;
    menu_ = nullptr;
    return menu;
  }

 private:
  HMENU menu_;
};

// Loads a string-table text into view.text. False when the text does not load.
bool loadText(SkinView& view, UINT id) {
  return LoadStringW(static_cast<HINSTANCE>(view.instance), id, view.text, kPathUnits) > 0;
}

// Appends a command item unless its text is hidden. False when the text does not load.
bool appendItem(SkinView& view, HMENU menu, UINT textId, UINT command, bool checked) {
  if (!loadText(view, textId)) return false;
  if (wcscmp(view.text, kHiddenItemText) == 0) return true;
  return AppendMenuW(menu, MF_STRING | (checked ? MF_CHECKED : MF_UNCHECKED), command, view.text) != FALSE;
}

// Appends a submenu unless its title is hidden; the parent owns it afterwards.
bool appendSubmenu(SkinView& view, HMENU menu, UINT textId, ScopedMenu& submenu) {
  if (!loadText(view, textId)) return false;
  if (wcscmp(view.text, kHiddenItemText) == 0) return true;
  if (!AppendMenuW(menu, MF_POPUP | MF_STRING, reinterpret_cast<UINT_PTR>(submenu.get()), view.text)) return false;
  submenu.release();
  return true;
}

bool buildListeningEnvironment(SkinView& view, HMENU menu) {
  const bool headphones = view.skin.headphones == 1;
  return appendItem(view, menu, IDS_MENU_SPEAKERS, IDM_SPEAKERS, !headphones) &&
         appendItem(view, menu, IDS_MENU_HEADPHONES, IDM_HEADPHONES, headphones);
}

bool buildProcessingMode(SkinView& view, HMENU menu) {
  const int mode = view.skin.mode;
  return appendItem(view, menu, IDS_MENU_MUSIC1, IDM_MUSIC1, mode == kModeMusic1) &&
         appendItem(view, menu, IDS_MENU_MUSIC2, IDM_MUSIC2, mode == kModeMusic2) &&
         appendItem(view, menu, IDS_MENU_SPEECH, IDM_SPEECH, mode == kModeSpeech);
}

// "Allow Snapping" is offered only when the host lets the window snap (state 1 on, 2 off).
bool buildOptions(SkinView& view, const RyngSession& session, HMENU menu) {
  if (session.allowSnapping != 0 &&
      !appendItem(view, menu, IDS_MENU_ALLOW_SNAPPING, IDM_ALLOW_SNAPPING, session.allowSnapping == 1))
    return false;
  ScopedMenu listening, mode;
  return listening.get() && mode.get() && buildListeningEnvironment(view, listening.get()) &&
         appendSubmenu(view, menu, IDS_MENU_LISTENING_ENVIRONMENT, listening) &&
         buildProcessingMode(view, mode.get()) && appendSubmenu(view, menu, IDS_MENU_PROCESSING_MODE, mode);
}

// NOTE: the online services' Explore submenus are not part of this product and are left out.
bool buildMainMenu(SkinView& view, const RyngSession& session, HMENU menu) {
  // Skins of version 9 and above have a Skins button instead.
  if (view.skin.version <= 8 && !appendItem(view, menu, IDS_MENU_SKIN_BROWSER, IDM_SKIN_BROWSER, false))
    return false;
  ScopedMenu options, help;
  return options.get() && help.get() && buildOptions(view, session, options.get()) &&
         appendSubmenu(view, menu, IDS_MENU_OPTIONS, options) &&
         appendItem(view, help.get(), IDS_MENU_MANUAL, IDM_MAIN_MANUAL, false) &&
         appendItem(view, help.get(), IDS_MENU_ABOUT, IDM_MAIN_ABOUT, false) &&
         appendSubmenu(view, menu, IDS_MENU_HELP, help);
}

bool buildHelpMenu(SkinView& view, HMENU menu) {
  return appendItem(view, menu, IDS_MENU_MANUAL, IDM_HELP_MANUAL, false) &&
         appendItem(view, menu, IDS_MENU_ABOUT, IDM_HELP_ABOUT, false);
}

// Where a menu opens: the window's normal-position origin, plus the click point (window pixels),
// or plus the button's lower-left corner (at the window's DPI) when the button exists.
POINT menuPosition(const SkinView& view, const SkinRect& button, const POINT* windowPoint) {
  WINDOWPLACEMENT placement{};
  placement.length = sizeof placement;
  GetWindowPlacement(ryng_Window(view), &placement);
  POINT at = {placement.rcNormalPosition.left, placement.rcNormalPosition.top};
  if (windowPoint) {
    at.x += windowPoint->x;
    at.y += windowPoint->y;
  } else if (button.enabled) {
    at.x += skinToWindow(button.x1, view.skin.dpi);
    at.y += skinToWindow(button.y2, view.skin.dpi);
  }
  return at;
}

// Shows the menu modally and returns the chosen command, 0 for none. A button's tooltip, showing
// or about to show, would open over the menu's first items: the tooltips are off while it is up.
int trackMenu(SkinView& view, HMENU menu, POINT at) {
  HWND window = ryng_Window(view);
  ryng_UpdateTooltipActivation(&view, true);
  SetForegroundWindow(window);  // so that a click elsewhere closes the menu
  const int command = static_cast<int>(
      TrackPopupMenu(menu, TPM_LEFTALIGN | TPM_TOPALIGN | TPM_RETURNCMD | TPM_RIGHTBUTTON, at.x, at.y, 0, window, nullptr));
  ryng_UpdateTooltipActivation(&view, false);
  return command;
}

void toggleAllowSnapping(const SkinView& view, RyngChrome& chrome, const RyngProduct& product,
                         RyngSession& session) {
  if (session.allowSnapping == 1) {
    session.allowSnapping = 2;
    chrome.attachSide = 0;
  } else {
    session.allowSnapping = 1;
  }
  ryng_WriteLastSessionInfo(view, product, session);
}

}  // namespace

int ryng_BringUpMainMenu(RyngHandle* handle, const POINT* windowPoint) {
  ScopedMenu menu;
  if (!menu.get() || !buildMainMenu(*handle, handle->session, menu.get())) return 1;
  const int command = trackMenu(*handle, menu.get(), menuPosition(*handle, handle->skin.definition.menu, windowPoint));
  return ryng_MenuCommand(handle, command);
}

int ryng_BringUpHelpMenu(RyngHandle* handle, const POINT* windowPoint) {
  ScopedMenu menu;
  if (!menu.get() || !buildHelpMenu(*handle, menu.get())) return 1;
  const int command = trackMenu(*handle, menu.get(), menuPosition(*handle, handle->skin.definition.help, windowPoint));
  return ryng_MenuCommand(handle, command);
}

int ryng_BringUpPresetsMenu(RyngHandle* handle) {
  ryng_Trace(*handle, L"ryng_BringUpPresetsMenu: Entered");
  ryng_Trace(*handle, L"ryng_BringUpPresetsMenu: 1");
  const POINT at = menuPosition(*handle, handle->skin.definition.presets, nullptr);
  int status = 0;
  {
    ryng_Trace(*handle, L"ryng_BringUpPresetsMenu: 2");
    ScopedMenu menu;
    if (!menu.get() || ryng_AppendPresetsMenu(*handle, handle->product, menu.get()) != 0) return 1;
    ryng_Trace(*handle, L"ryng_BringUpPresetsMenu: 3");
    const int command = GetMenuItemCount(menu.get()) > 0 ? trackMenu(*handle, menu.get(), at) : 0;
    ryng_Trace(*handle, L"ryng_BringUpPresetsMenu: 4");
    if (command) status = ryng_PresetsCommand(handle, command);
    ryng_Trace(*handle, L"ryng_BringUpPresetsMenu: 5");
    ryng_Trace(*handle, L"ryng_BringUpPresetsMenu: 6");
  }  // the menu and its submenus are destroyed here
  ryng_Trace(*handle, L"ryng_BringUpPresetsMenu: Done");
  return status;
}

int ryng_MenuCommand(RyngHandle* handle, int id) {
  switch (id) {
    case IDM_ALLOW_SNAPPING: toggleAllowSnapping(*handle, handle->chrome, handle->product, handle->session); return 0;
    case IDM_SPEAKERS: return ryng_SetHeadphones(*handle, handle->processing.rynp, 0);
    case IDM_HEADPHONES: return ryng_SetHeadphones(*handle, handle->processing.rynp, 1);
    case IDM_SPEECH: return ryng_SetMode(*handle, handle->processing.rynp, kModeSpeech);
    case IDM_MUSIC1: return ryng_SetMode(*handle, handle->processing.rynp, kModeMusic1);
    case IDM_MUSIC2: return ryng_SetMode(*handle, handle->processing.rynp, kModeMusic2);
    case IDM_MAIN_MANUAL:
    case IDM_HELP_MANUAL: return ryng_OpenManual(handle->links, handle->product, handle->skin.selection);
    case IDM_MAIN_ABOUT:
    case IDM_HELP_ABOUT: return ryng_OpenAboutDialog(handle);
    case IDM_SKIN_BROWSER: return ryng_OpenSkinsDialog(handle);
    default: return 0;  // nothing chosen
  }
}

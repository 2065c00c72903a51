// The control window: its class, creation, first showing and window procedure. The procedure
// only dispatches; pointer handling is in ryng_interaction.cpp, menus in ryng_menus.cpp.
#include <windows.h>
#include <windowsx.h>

#include <cwchar>
#include <new>

#include "common/dpi_win32.h"
#include "skins/skin_window.h"
#include "window/ryng.h"
#include "window/ryng_internal.h"

namespace {

constexpr DWORD kWindowStyle = WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_SYSMENU | WS_MINIMIZEBOX;
// Posted to the window with a heap copy of an error text reported on another thread.
constexpr UINT kMessageShowError = WM_APP + 1;

void buildTitle(RyngChrome& chrome, const RyngProduct& product) {
  const int vendor = product.vendorCode;
  if (vendor == 12)
    std::swprintf(chrome.title, kTitleUnits, L"%ls for %ls", product.name, chrome.hostName);
  else if (vendor == 15 || vendor == 115 || vendor == 215)
    std::swprintf(chrome.title, kTitleUnits, L"%ls %d for Windows Media Player", product.name,
                  static_cast<int>(product.majorVersion));
  else if (vendor == 23)
    std::swprintf(chrome.title, kTitleUnits, L"Ryn Audio Enhancer");
  else
    std::swprintf(chrome.title, kTitleUnits, L"%ls %d %ls", product.name,
                  static_cast<int>(product.majorVersion), chrome.hostName);
  if (product.processingOnly) wcsncat(chrome.title, L" (processing only)", kTitleUnits - wcslen(chrome.title) - 1);
}

// Icons loaded for a class (LoadImage without LR_SHARED) are the loader's to destroy: the class
// does not free them when it is unregistered.
void destroyIcons(const WNDCLASSEXW& windowClass) {
  if (windowClass.hIcon) DestroyIcon(windowClass.hIcon);
  if (windowClass.hIconSm) DestroyIcon(windowClass.hIconSm);
}

void registerWindowClass(RyngChrome& chrome, const SkinView& view, const RyngProduct& product) {
  const bool remixOnly = product.remixCapabilities == 2;
  std::swprintf(chrome.className, kTitleUnits, L"%ls%d", remixOnly ? L"LOOPWAVE_WINDOW_" : L"RYN_WINDOW_",
                static_cast<int>(product.vendorCode));
  const wchar_t* iconName = remixOnly ? L"MAIN_REMIX_ICON_STRING" : L"MAIN_RYN_ICON_STRING";
  HINSTANCE instance = static_cast<HINSTANCE>(view.instance);
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.style = CS_CLASSDC | CS_BYTEALIGNCLIENT | (view.allowClose ? 0 : CS_NOCLOSE);
  windowClass.lpfnWndProc = ryng_WndProc;
  windowClass.hInstance = instance;
  windowClass.hIcon = static_cast<HICON>(LoadImageW(instance, iconName, IMAGE_ICON, 32, 32, 0));
  windowClass.hIconSm = static_cast<HICON>(LoadImageW(instance, iconName, IMAGE_ICON, 16, 16, 0));
  windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  windowClass.lpszClassName = chrome.className;
  // A class left registered by an earlier start serves as well; it keeps its own icons.
  if (!RegisterClassExW(&windowClass)) destroyIcons(windowClass);
}

RyngHandle* handleOf(HWND window) { return reinterpret_cast<RyngHandle*>(GetWindowLongPtrW(window, GWLP_USERDATA)); }

// Binds the handle to the window before any other message needs it.
LRESULT onNcCreate(HWND window, WPARAM wParam, LPARAM lParam) {
  auto* handle = static_cast<RyngHandle*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
  SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(handle));
  handle->window = window;
  return DefWindowProcW(window, WM_NCCREATE, wParam, lParam);
}

// Painting is served from the window's creation on, before start-up has finished.
LRESULT onPaint(SkinView& view, HWND window) {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(window, &paint);
  ryng_PaintWindow(&view, dc, &paint.rcPaint);
  EndPaint(window, &paint);
  return 0;
}

// The same picture into any device context, so the window can be captured.
LRESULT onPrintClient(SkinView& view, HDC dc) {
  ryng_PaintWindow(&view, dc);
  return 0;
}

// The painter covers the whole window; erasing first would only flicker.
LRESULT onEraseBackground() { return 1; }

// The system menu cannot move the window: it moves by its title bar and frame only.
LRESULT onInitMenu(HWND window, WPARAM wParam, LPARAM lParam) {
  EnableMenuItem(GetSystemMenu(window, FALSE), SC_MOVE, MF_BYCOMMAND | MF_GRAYED);
  return DefWindowProcW(window, WM_INITMENU, wParam, lParam);
}

// Close never destroys the window: without the close permission nothing happens, otherwise the
// close dialog explains first or the window hides (processing goes on).
LRESULT onClose(RyngHandle* handle) {
  if (!handle->allowClose) return 0;
  if (handle->startUp.displayCloseDialog)
    ryng_ShowCloseDialog(handle);
  else
    ryngHideMainWindow(handle);
  return 0;
}

LRESULT onMinimise(const SkinView& view, RyngChrome& chrome, const RyngProduct& product, RyngSession& session) {
  ryng_Trace(view, L"ryng_WndProc: SC_MINIMIZE message sent with tray in use");
  chrome.attachSide = 0;
  ryng_MinimiseMainWindow(view, chrome, product, session);
  return 0;
}

// Restore also comes from the settings program, which shows the window this way.
LRESULT onRestore(const SkinView& view, RyngChrome& chrome, const RyngProduct& product, RyngSession& session) {
  ryng_Trace(view, L"ryng_WndProc: SC_RESTORE message sent");
  ryng_RestoreMainWindow(view, chrome, product, session);
  return 0;
}

LRESULT onSysCommand(RyngHandle* handle, HWND window, WPARAM wParam, LPARAM lParam) {
  switch (wParam & 0xFFF0) {
    case SC_MINIMIZE: return onMinimise(*handle, handle->chrome, handle->product, handle->session);
    case SC_RESTORE: return onRestore(*handle, handle->chrome, handle->product, handle->session);
    default: return DefWindowProcW(window, WM_SYSCOMMAND, wParam, lParam);
  }
}

// The window is now on a monitor of another DPI: the skin is shown at that DPI, at the top-left
// corner the system suggests.
LRESULT onDpiChanged(SkinView& view, WPARAM wParam, LPARAM lParam) {
  const RECT* suggested = reinterpret_cast<const RECT*>(lParam);
  const POINT origin = {suggested->left, suggested->top};
  ryng_SetSkinDpi(&view, LOWORD(wParam), &origin);
  return 0;
}

// Every move, resize, show or hide is saved.
LRESULT onWindowPosChanged(const SkinView& view, const RyngProduct& product, RyngSession& session) {
  ryng_WriteLastSessionInfo(view, product, session);
  return 0;
}

LRESULT onTimer(RyngHandle* handle, WPARAM wParam) {
  ryng_ProcessTimer(handle, LOWORD(wParam));
  return 0;
}

LRESULT onMouseMove(SkinView& view, RyngChrome& chrome, RynpHandle* rynp, LPARAM lParam) {
  ryng_MouseMove(view, chrome, rynp, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
  return 0;
}

LRESULT onMouseLeave(SkinView& view, RyngChrome& chrome, RynpHandle* rynp, LPARAM lParam) {
  ryng_MouseLeave(view, chrome, rynp, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
  return 0;
}

// The capture keeps a fader drag going when the mouse leaves the knob.
LRESULT onLeftButtonDown(RyngHandle* handle, HWND window, LPARAM lParam) {
  SetCapture(window);
  ryng_LeftButtonDown(handle, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
  return 0;
}

LRESULT onLeftButtonUp(SkinView& view) {
  ReleaseCapture();
  view.skin.draggedFader = kElementNone;
  return 0;
}

// A right click anywhere opens the main menu at the click point.
LRESULT onRightButtonDown(RyngHandle* handle, HWND window, LPARAM lParam) {
  SetCapture(window);
  const POINT point = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  ryng_BringUpMainMenu(handle, &point);
  return 0;
}

LRESULT onRightButtonUp() {
  ReleaseCapture();
  return 0;
}

LRESULT onTrayMessage(RyngHandle* handle, HWND window, WPARAM wParam, LPARAM lParam) {
  ryng_OnTrayMessage(*handle, handle->chrome, handle->product, handle->session, wParam, lParam);
  return DefWindowProcW(window, kTrayCallbackMessage, wParam, lParam);
}

// Other programs ask for the manual and the maker's page through registered messages.
LRESULT onHelpRequest(RyngLinks& links, const RyngProduct& product, const SkinSelection& skin) {
  ryng_OpenManual(links, product, skin);
  return 0;
}

LRESULT onLogoRequest(const SkinView& view, const RyngChrome& chrome, const RyngLinks& links) {
  ryng_BringUpWebsiteLocation(view, chrome, links, L"logo");
  return 0;
}

// The engine's packed band levels; the 40 ms timer draws them.
LRESULT onSpectrumData(SkinView& view, WPARAM wParam, LPARAM lParam) {
  view.skin.spectrumFirst = static_cast<uint32_t>(wParam);
  view.skin.spectrumSecond = static_cast<uint32_t>(lParam);
  return 0;
}

LRESULT onShowError(RyngHandle* handle, LPARAM lParam) {
  auto* text = reinterpret_cast<wchar_t*>(lParam);
  ryng_ShowMessageDialog(handle, text, 0, nullptr);
  delete[] text;
  return 0;
}

}  // namespace

// Until start-up has finished only painting (and the system menu's set-up) is served.
LRESULT CALLBACK ryng_WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) return onNcCreate(window, wParam, lParam);
  RyngHandle* handle = handleOf(window);
  if (!handle) return DefWindowProcW(window, message, wParam, lParam);
  if (message == WM_INITMENU) return onInitMenu(window, wParam, lParam);
  if (message == WM_PAINT) return onPaint(*handle, window);
  if (message == WM_PRINTCLIENT) return onPrintClient(*handle, reinterpret_cast<HDC>(wParam));
  if (message == kMessageShowError) return onShowError(handle, lParam);
  if (!handle->fullyInitialised) return DefWindowProcW(window, message, wParam, lParam);
  switch (message) {
    case WM_ERASEBKGND: return onEraseBackground();
    case WM_CLOSE: return onClose(handle);
    case WM_WINDOWPOSCHANGED: return onWindowPosChanged(*handle, handle->product, handle->session);
    case WM_DPICHANGED: return onDpiChanged(*handle, wParam, lParam);
    case WM_NCHITTEST: return ryng_NcHitTest(*handle, handle->chrome, wParam, lParam);
    case WM_SYSCOMMAND: return onSysCommand(handle, window, wParam, lParam);
    case WM_TIMER: return onTimer(handle, wParam);
    case WM_MOUSEMOVE: return onMouseMove(*handle, handle->chrome, handle->processing.rynp, lParam);
    case WM_MOUSELEAVE: return onMouseLeave(*handle, handle->chrome, handle->processing.rynp, lParam);
    case WM_LBUTTONDOWN: return onLeftButtonDown(handle, window, lParam);
    case WM_LBUTTONUP: return onLeftButtonUp(*handle);
    case WM_RBUTTONDOWN: return onRightButtonDown(handle, window, lParam);
    case WM_RBUTTONUP: return onRightButtonUp();
    case kTrayCallbackMessage: return onTrayMessage(handle, window, wParam, lParam);
    default: break;
  }
  if (message == handle->messages.help) return onHelpRequest(handle->links, handle->product, handle->skin.selection);
  if (message == handle->messages.logo) return onLogoRequest(*handle, handle->chrome, handle->links);
  if (message == handle->messages.spectrumData) return onSpectrumData(*handle, wParam, lParam);
  if (message == handle->messages.lastBufferTimestamp) return 0;
  return DefWindowProcW(window, message, wParam, lParam);
}

// The window is per-monitor DPI aware: it shows the skin scaled to the DPI of its monitor, which
// is known once the window exists; its creation rectangle then takes the skin's size at that DPI.
int ryng_CreateMainWindow(RyngHandle* handle, HWND owner) {
  handle->chrome.hostWindow = owner;
  buildTitle(handle->chrome, handle->product);
  registerWindowClass(handle->chrome, *handle, handle->product);
  int width = 0, height = 0;
  if (ryng_GetMainBitmapSize(handle, &width, &height) != 0) return 1;
  HWND window = nullptr;
  {
    const DpiAwarenessScope perMonitor;
    window = CreateWindowExW(0, handle->chrome.className, handle->chrome.title, kWindowStyle, 100, 100, width, height,
                             owner, nullptr, static_cast<HINSTANCE>(handle->instance), handle);
  }
  if (!window) {
    ryng_Error(*handle, L"ryng_CreateMainWindow: hwndRyn is NULL");
    return 1;
  }
  handle->window = window;
  handle->skin.dpi = windowDpi(window);
  ryng_GetMainWindowSize(handle, &width, &height);
  RECT rect{100, 100, 100 + width, 100 + height};
  AdjustWindowRect(&rect, kWindowStyle, FALSE);
  handle->session.creationRect = {rect.left, rect.top, rect.right, rect.bottom};
  SetWindowPos(window, nullptr, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
               SWP_NOZORDER | SWP_NOACTIVATE);
  return 0;
}

void ryng_UnregisterMainWindowClass(const SkinView& view, const RyngChrome& chrome) {
  HINSTANCE instance = static_cast<HINSTANCE>(view.instance);
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  if (!GetClassInfoExW(instance, chrome.className, &windowClass)) return;
  if (UnregisterClassW(chrome.className, instance)) destroyIcons(windowClass);
}

int ryng_BringUpMainWindowFirstTime(const SkinView& view, RyngSession& session, int hide) {
  HWND window = ryng_Window(view);
  // The saved placement gives the position; the size is always the loaded skin's.
  int width = 0, height = 0;
  ryng_GetMainWindowSize(&view, &width, &height);
  RyngRect& normal = session.placement.normalPosition;
  if (session.initialPositionRead) {
    RECT saved = {normal.left, normal.top, normal.left + width, normal.top + height};
    if (ryng_PlaceOnMonitor(&saved))
      normal = {saved.left, saved.top, saved.right, saved.bottom};
    else
      session.initialPositionRead = 0;
  }
  if (!session.initialPositionRead) {
    session.placement = RyngPlacement{};
    session.placement.length = sizeof(WINDOWPLACEMENT);
    session.placement.showCmd = SW_SHOWNORMAL;
    // A window too large for the screen from the default place (a high DPI) moves up and left.
    RECT fitted = {session.creationRect.left, session.creationRect.top, session.creationRect.right,
                   session.creationRect.bottom};
    ryng_FitIntoWorkArea(&fitted);
    session.placement.normalPosition = {fitted.left, fitted.top, fitted.right, fitted.bottom};
  }
  if (hide) session.placement.showCmd = SW_HIDE;
  const RyngPlacement& p = session.placement;
  WINDOWPLACEMENT placement{};
  placement.length = sizeof placement;
  placement.flags = p.flags;
  placement.showCmd = p.showCmd;
  placement.ptMinPosition = {p.minPosition.x, p.minPosition.y};
  placement.ptMaxPosition = {p.maxPosition.x, p.maxPosition.y};
  placement.rcNormalPosition = {p.normalPosition.left, p.normalPosition.top, p.normalPosition.right,
                                p.normalPosition.bottom};
  SetWindowPlacement(window, &placement);
  if (p.showCmd == SW_SHOWMINIMIZED)
    SetWindowRgn(window, nullptr, TRUE);
  else
    ryng_ApplySkinShape(&view, window);
  ShowWindow(window, static_cast<int>(p.showCmd));
  UpdateWindow(window);
  InvalidateRect(window, nullptr, FALSE);
  return 0;
}

int ryng_ForceWindowToTop(const SkinView& view) {
  return SetWindowPos(ryng_Window(view), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE) ? 0 : 1;
}

// The error display of the output object: on the window's thread the dialog is shown at once;
// from another thread (the playback thread) the text is posted to the window, whose thread owns
// the dialog.
void ryng_ShowErrorMessage(void* owner, const wchar_t* text) {
  auto* handle = static_cast<RyngHandle*>(owner);
  HWND window = ryng_Window(*handle);
  if (!window || GetWindowThreadProcessId(window, nullptr) == GetCurrentThreadId()) {
    ryng_ShowMessageDialog(handle, text, 0, nullptr);
    return;
  }
  const size_t units = wcslen(text) + 1;
  auto* copy = new (std::nothrow) wchar_t[units];
  if (!copy) return;
  wmemcpy(copy, text, units);
  if (!PostMessageW(window, kMessageShowError, 0, reinterpret_cast<LPARAM>(copy))) delete[] copy;
}

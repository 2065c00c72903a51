// The control window: its class, creation, first showing and window procedure.
//
// NOTE: the window procedure answers what start-up needs: painting, dragging by any point,
// hiding on close, restoring, the spectrum payload and the timers. Clicks, hover, menus and the
// close dialog come with the window interaction.
#include <windows.h>

#include <cwchar>
#include <new>

#include "engine/parameter_mapping.h"
#include "engine/processing_state.h"
#include "engine/rynp_handle.h"
#include "skins/skin_window.h"
#include "window/ryng.h"
#include "window/ryng_internal.h"

namespace {

constexpr DWORD kWindowStyle = WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_SYSMENU | WS_MINIMIZEBOX;
// Posted to the window with a heap copy of an error text reported on another thread.
constexpr UINT kMessageShowError = WM_APP + 1;

// The engine's level and switch of each fader, in SkinEffect order.
constexpr int kFaderLevelIds[kSkinFaderCount] = {kFaderFidelity, kFaderAmbience, kFaderSurround, kFaderDynamicBoost,
                                                 kFaderBass};
constexpr int kFaderSwitchIds[kSkinFaderCount] = {kButtonFidelity, kButtonAmbience, kButtonSurround,
                                                  kButtonDynamicBoost, kButtonBass};

void buildTitle(RyngHandle* handle) {
  const int vendor = handle->vendorCode;
  if (vendor == 12)
    std::swprintf(handle->title, kTitleUnits, L"%ls for %ls", handle->productName, handle->hostName);
  else if (vendor == 15 || vendor == 115 || vendor == 215)
    std::swprintf(handle->title, kTitleUnits, L"%ls %d for Windows Media Player", handle->productName,
                  static_cast<int>(handle->majorVersion));
  else if (vendor == 23)
    std::swprintf(handle->title, kTitleUnits, L"Ryn Audio Enhancer");
  else
    std::swprintf(handle->title, kTitleUnits, L"%ls %d %ls", handle->productName,
                  static_cast<int>(handle->majorVersion), handle->hostName);
  if (handle->processingOnly) wcsncat(handle->title, L" (processing only)", kTitleUnits - wcslen(handle->title) - 1);
}

void registerWindowClass(RyngHandle* handle) {
  const bool remixOnly = handle->remixCapabilities == 2;
  std::swprintf(handle->className, kTitleUnits, L"%ls%d", remixOnly ? L"LOOPWAVE_WINDOW_" : L"RYN_WINDOW_",
                static_cast<int>(handle->vendorCode));
  const wchar_t* iconName = remixOnly ? L"MAIN_REMIX_ICON_STRING" : L"MAIN_RYN_ICON_STRING";
  HINSTANCE instance = static_cast<HINSTANCE>(handle->instance);
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.style = CS_CLASSDC | CS_BYTEALIGNCLIENT | (handle->allowClose ? 0 : CS_NOCLOSE);
  windowClass.lpfnWndProc = ryng_WndProc;
  windowClass.hInstance = instance;
  windowClass.hIcon = static_cast<HICON>(LoadImageW(instance, iconName, IMAGE_ICON, 32, 32, 0));
  windowClass.hIconSm = static_cast<HICON>(LoadImageW(instance, iconName, IMAGE_ICON, 16, 16, 0));
  windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  windowClass.lpszClassName = handle->className;
  RegisterClassExW(&windowClass);  // a class left registered by an earlier start serves as well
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
LRESULT onPaint(RyngHandle* handle, HWND window) {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(window, &paint);
  ryng_PaintWindow(handle, dc);
  EndPaint(window, &paint);
  return 0;
}

// The same picture into any device context, so the window can be captured.
LRESULT onPrintClient(RyngHandle* handle, HDC dc) {
  ryng_PaintWindow(handle, dc);
  return 0;
}

// The painter covers the whole window; erasing first would only flicker.
LRESULT onEraseBackground() { return 1; }

// Every point of the window drags it (the element hit test comes with the window interaction).
LRESULT onNcHitTest() { return HTCAPTION; }

// Close hides the window (processing goes on); without the close permission nothing happens.
// NOTE: the close dialog that may come first is part of the window interaction.
LRESULT onClose(RyngHandle* handle) {
  if (handle->allowClose) ryngHideMainWindow(handle);
  return 0;
}

// Restore (the settings program, the tray, the host): shaped, shown, on top and saved.
LRESULT onSysCommand(RyngHandle* handle, HWND window, WPARAM wParam, LPARAM lParam) {
  if ((wParam & 0xFFF0) != SC_RESTORE) return DefWindowProcW(window, WM_SYSCOMMAND, wParam, lParam);
  handle->attachSide = 0;
  ryng_ApplySkinShape(handle, window);
  ShowWindow(window, SW_SHOWNORMAL);
  ryng_ForceWindowToTop(handle);
  SetForegroundWindow(window);
  ryng_WriteLastSessionInfo(handle);
  return 0;
}

// Every move, resize, show or hide is saved.
LRESULT onWindowPosChanged(RyngHandle* handle, HWND window, WPARAM wParam, LPARAM lParam) {
  ryng_WriteLastSessionInfo(handle);
  return DefWindowProcW(window, WM_WINDOWPOSCHANGED, wParam, lParam);
}

LRESULT onTimer(RyngHandle* handle, WPARAM id) {
  ryng_ProcessTimer(handle, static_cast<int>(id));
  return 0;
}

// The engine's packed band levels; the 40 ms timer draws them.
LRESULT onSpectrumData(RyngHandle* handle, WPARAM wParam, LPARAM lParam) {
  handle->skin.spectrumFirst = static_cast<uint32_t>(wParam);
  handle->skin.spectrumSecond = static_cast<uint32_t>(lParam);
  return 0;
}

LRESULT onShowError(RyngHandle* handle, LPARAM lParam) {
  auto* text = reinterpret_cast<wchar_t*>(lParam);
  ryng_ShowMessageDialog(handle, text, 0, nullptr);
  delete[] text;
  return 0;
}

}  // namespace

LRESULT CALLBACK ryng_WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) return onNcCreate(window, wParam, lParam);
  RyngHandle* handle = handleOf(window);
  if (!handle) return DefWindowProcW(window, message, wParam, lParam);
  if (message == WM_PAINT) return onPaint(handle, window);
  if (message == WM_PRINTCLIENT) return onPrintClient(handle, reinterpret_cast<HDC>(wParam));
  if (message == kMessageShowError) return onShowError(handle, lParam);
  if (!handle->fullyInitialised) return DefWindowProcW(window, message, wParam, lParam);
  switch (message) {
    case WM_ERASEBKGND: return onEraseBackground();
    case WM_NCHITTEST: return onNcHitTest();
    case WM_CLOSE: return onClose(handle);
    case WM_SYSCOMMAND: return onSysCommand(handle, window, wParam, lParam);
    case WM_WINDOWPOSCHANGED: return onWindowPosChanged(handle, window, wParam, lParam);
    case WM_TIMER: return onTimer(handle, wParam);
    default: break;
  }
  if (message == handle->messages.spectrumData) return onSpectrumData(handle, wParam, lParam);
  if (message == handle->messages.lastBufferTimestamp) return 0;
  return DefWindowProcW(window, message, wParam, lParam);
}

int ryng_CreateMainWindow(RyngHandle* handle, HWND owner) {
  handle->hostWindow = owner;
  buildTitle(handle);
  registerWindowClass(handle);
  int width = 0, height = 0;
  if (ryng_GetMainBitmapSize(handle, &width, &height) != 0) return 1;
  RECT rect{100, 100, 100 + width, 100 + height};
  AdjustWindowRect(&rect, kWindowStyle, FALSE);
  handle->creationRect = {rect.left, rect.top, rect.right, rect.bottom};
  HWND window = CreateWindowExW(0, handle->className, handle->title, kWindowStyle, rect.left, rect.top,
                                rect.right - rect.left, rect.bottom - rect.top, owner, nullptr,
                                static_cast<HINSTANCE>(handle->instance), handle);
  if (!window) {
    ryng_Error(handle, L"ryng_CreateMainWindow: hwndRyn is NULL");
    return 1;
  }
  handle->window = window;
  return 0;
}

int ryng_BringUpMainWindowFirstTime(RyngHandle* handle, int hide) {
  HWND window = ryng_Window(handle);
  if (!handle->initialPositionRead) {
    handle->placement = RyngPlacement{};
    handle->placement.length = sizeof(WINDOWPLACEMENT);
    handle->placement.showCmd = SW_SHOWNORMAL;
    handle->placement.normalPosition = handle->creationRect;
  }
  if (hide) handle->placement.showCmd = SW_HIDE;
  const RyngPlacement& p = handle->placement;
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
    ryng_ApplySkinShape(handle, window);
  ShowWindow(window, static_cast<int>(p.showCmd));
  UpdateWindow(window);
  InvalidateRect(window, nullptr, FALSE);
  return 0;
}

int ryng_ReadStateFromEngine(RyngHandle* handle, bool* changed) {
  RynpHandle* engine = handle->rynp;
  RyngSkinState& skin = handle->skin;
  *changed = false;
  auto update = [changed](int32_t& field, int32_t value) {
    if (field != value) *changed = true;
    field = value;
  };
  for (int i = 0; i < kSkinFaderCount; ++i) {
    float value = 0.0f;
    int on = 0;
    if (rynpGetFaderValue(engine, kFaderLevelIds[i], &value) != 0) return 1;
    if (rynpGetButtonValue(engine, kFaderSwitchIds[i], &on) != 0) return 1;
    if (skin.faders[i].value != value) *changed = true;
    skin.faders[i].value = value;
    update(skin.faders[i].sectionOff, on ? 0 : 1);
  }
  int headphones = 0, mode = 1, power = 0;
  if (rynpGetButtonValue(engine, kButtonHeadphones, &headphones) != 0) return 1;
  if (rynpGetButtonValue(engine, kButtonMode, &mode) != 0) return 1;
  if (rynpGetButtonValue(engine, kButtonPower, &power) != 0) return 1;
  update(skin.headphones, headphones);
  update(skin.mode, mode);
  update(skin.powerOff, power);
  return 0;
}

int ryng_UpdateFromRegistryAllSettings(RyngHandle* handle) {
  bool changed = false;
  if (ryng_ReadStateFromEngine(handle, &changed) != 0) return 1;
  if (!changed) return 0;
  // NOTE: the whole window is repainted; repainting only the changed elements comes with the
  // element areas of the window interaction.
  ryng_CalcAndSetAllFaderLocations(handle);
  InvalidateRect(ryng_Window(handle), nullptr, FALSE);
  return applyAllParameters(handle->rynp);
}

int ryng_ForceWindowToTop(RyngHandle* handle) {
  return SetWindowPos(ryng_Window(handle), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE) ? 0 : 1;
}

// The error display of the output object: on the window's thread the dialog is shown at once;
// from another thread (the playback thread) the text is posted to the window, whose thread owns
// the dialog.
void ryng_ShowErrorMessage(RyngHandle* handle, const wchar_t* text) {
  HWND window = ryng_Window(handle);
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

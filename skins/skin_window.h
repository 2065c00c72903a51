// The skin of the control window under Win32: loading the selected skin with its fallback to the
// default skin, mini mode, the window's size and shape at its DPI, the fader mappings, the
// tooltips, the bitmaps, painting and the spectrum display. Everything runs on the window thread
// and works on a skin view (skins/skin_view.h), mostly its skin state (skins/skin_state.h). Positions are skin pixels unless a function
// says window pixels. Functions return 0 on success and 1 on failure; a null handle returns 0 and
// does nothing.
#pragma once

#include <windows.h>

#include <string>
#include <type_traits>

#include "common/modeless_dialogs_win32.h"
#include "skins/skin_state.h"
#include "skins/skin_view.h"

// Start-up: keeps setup, sets the default names, builds the catalogue, reads the stored selection
// and loads the current skin without touching a window (there is none yet). Fails when no skin
// folder exists or even the default skin cannot be loaded; the latter reports "Unable to load
// the default skin: <name>" as an error through handle->logger.
int ryng_InitSkin(SkinView* handle, const SkinSetup& setup);

// Rebuilds the catalogue from the skins folder. Fails when it is empty.
int ryng_CreateSkinNameList(SkinView* handle);

// Reads the newer of the two selection files and selects the skin it names.
int ryng_ReadSkinInfo(SkinView* handle);

// Writes the current skin name into the local selection file; a file that cannot be written is
// skipped silently.
int ryng_WriteSkinInfo(const SkinView* handle);

// Loads the current skin (the small one in mini mode); falls back to the default full skin when
// the skin is invalid, its definition does not load or its background is missing, and then tells
// the user once (through handle->logger's error slot) which skin failed and why. Skins that are
// not there at all fall back silently. After every load the hover and the drag are cleared; with
// resizeFlag set the window (handle->window) is also refitted to the background at its DPI,
// shaped by the outline, its tooltips and fader mappings are rebuilt and its knobs placed again.
int ryng_LoadSelectedSkin(SkinView* handle, int resizeFlag);

// The window moved to a monitor of another DPI (WM_DPICHANGED): the skin is shown at the new DPI,
// the window refitted as after a skin load, its top-left corner at origin (screen coordinates;
// null keeps it where it is).
int ryng_SetSkinDpi(SkinView* handle, int dpi, const POINT* origin);

// Rebuilds every enabled fader's pixel-to-value table (handle->faderMappings) from the skin.
int ryng_InitDynamicQnts(SkinView* handle);

// The tooltips of the buttons: a tooltip window owned by the control window with one tool per
// enabled button of the skin, at the button's place at the window's DPI. Replaces the last one.
int ryng_CreateTooltips(SkinView* handle);

// Keeps the tooltips inactive while a menu (menuOpen) or a dialog of the window is up, so that
// none opens over it, also one that was waiting for its delay; active again once none is up.
void ryng_UpdateTooltipActivation(SkinView* handle, bool menuOpen);

// Flips mini mode, reloads with resizing and invalidates the whole window.
int ryng_ToggleMiniMode(SkinView* handle);

// Removes a skin folder with all its content (only names the Select Skin dialog may delete).
int ryng_DeleteSkin(const SkinView* handle, const std::wstring& skinName);

// Sets the window region from the skin's outline (WINDING polygon, scaled to the window's DPI), or
// removes the region when the outline is empty. The region then belongs to the system.
int ryng_ApplySkinShape(const SkinView* handle, HWND window);

// Frees every bitmap and loads the current skin's pictures (sizes included). *loaded is false
// when the background is missing or undecodable; nothing else is attempted then. Fails for a
// version-0 skin.
int ryng_LoadExternalBitmaps(SkinView* handle, bool* loaded);

// Frees every bitmap and the painting's buffers (shutdown).
void ryng_FreeSkin(SkinView* handle);
// Frees the painting's buffers; the next paint makes them again.
void ryng_FreePaintBuffers(SkinView* handle);

// The background's size in skin pixels, and the window's: the background at the window's DPI.
// The header of a 32-bit top-down device-independent bitmap of width x height pixels (0x00RRGGBB,
// top row first), for CreateDIBSection and GetDIBits.
BITMAPINFO skinPixelBitmapInfo(int width, int height);

int ryng_GetMainBitmapSize(const SkinView* handle, int* width, int* height);
int ryng_GetMainWindowSize(const SkinView* handle, int* width, int* height);

// Sets every enabled fader's knob x from its value and the slider picture's width.
int ryng_CalcAndSetAllFaderLocations(SkinView* handle);

// Paints every layer of the skin into the back buffer and copies the window pixels of area (all of
// the window when null) into dc, scaled to the window's DPI (WM_PAINT after BeginPaint, or
// WM_PRINTCLIENT). The buffers are kept for the next paint and made again when the skin's size or
// the DPI changed. Nothing is drawn when no background is loaded or a buffer cannot be made.
void ryng_PaintWindow(SkinView* handle, HDC dc, const RECT* area = nullptr);

// Invalidates (without erasing) the window pixels that show an area of the skin.
void ryng_InvalidateSkinArea(const SkinView* handle, const SkinArea& area);

// Decodes the last spectrum payload into the ten band levels and the no-audio flag.
int ryng_GetSpectrum(const SkinView* handle, float* levels, int* noAudio);

// The spectrum display's state: kDisplayTuned while the view's tunedTrackPlaying says so,
// else kDisplayNoAudio when the payload says no audio, else kDisplayBars.
int ryng_GetDisplayState(const SkinView* handle, int noAudio);

// Invalidates (without erasing) the spectrum area and the no-audio and tuned picture areas.
int ryng_RefreshSpectrum(const SkinView* handle);

// The 40 ms spectrum tick: refreshes the display only when a level or the state differs from
// what was drawn last.
int ryng_UpdateSpectrum(SkinView* handle);

// Opens the modeless Select Skin dialog "SKINS_DIALOG" from handle->instance over the control
// window, after rebuilding the catalogue; does nothing while it is open.
int ryng_OpenSkinsDialog(SkinView* handle);

// Every modeless dialog of the control window: creates it from its template in handle->instance,
// owned by the control window, with context as its WM_INITDIALOG parameter
// (common/modeless_dialogs_win32.h), keeps the tooltips quiet while it is up and shows it. Null
// when creation fails.
HWND ryng_OpenModelessDialog(SkinView* handle, int bit, const wchar_t* templateName, DLGPROC procedure, void* context);
// WM_DESTROY of such a dialog: forgets it and lets the tooltips show again when none is left.
void ryng_ForgetModelessDialog(SkinView* handle, int bit);

// The parts of one modeless dialog; Context is the record its procedure works on (a SkinView or
// the window's record, which is one), given at opening.
template <typename Context>
struct ModelessDialogParts {
  using ContextType = Context;
  int bit;                                                           // of the open-dialog mask
  const wchar_t* templateName;                                       // in the view's instance
  void (*init)(HWND dialog, Context* context);                       // WM_INITDIALOG; null: nothing
  INT_PTR (*command)(HWND dialog, Context* context, WPARAM wParam);  // WM_COMMAND: TRUE when handled
  void (*destroy)(Context* context);  // WM_DESTROY, before the dialog is forgotten; null: nothing
};

// The one procedure of the modeless dialogs: WM_INITDIALOG keeps the context with the dialog and
// runs init; later messages reach their part with the kept context (none reach a part before
// WM_INITDIALOG); WM_DESTROY runs destroy and forgets the dialog.
template <const auto& kParts>
INT_PTR CALLBACK ryng_ModelessDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  using Context = typename std::remove_cvref_t<decltype(kParts)>::ContextType;
  if (message == WM_INITDIALOG) {
    auto* context = reinterpret_cast<Context*>(lParam);
    modelessDialogKeepContext(dialog, context);
    if (kParts.init) kParts.init(dialog, context);
    return TRUE;
  }
  auto* context = static_cast<Context*>(modelessDialogContext(dialog));
  if (!context) return FALSE;
  switch (message) {
    case WM_COMMAND: return kParts.command(dialog, context, wParam);
    case WM_DESTROY:
      if (kParts.destroy) kParts.destroy(context);
      ryng_ForgetModelessDialog(context, kParts.bit);
      return TRUE;
    default: return FALSE;
  }
}

// Opens the dialog kParts describes with its procedure over context. Returns 0, or 1 when it
// cannot be created.
template <const auto& kParts>
int ryng_OpenModelessDialogOf(typename std::remove_cvref_t<decltype(kParts)>::ContextType* context) {
  return ryng_OpenModelessDialog(context, kParts.bit, kParts.templateName, ryng_ModelessDialogProc<kParts>, context) ? 0
                                                                                                                  : 1;
}

// The skin of the control window under Win32: loading the selected skin with its fallback to the
// default skin, mini mode, the window's shape, the bitmaps, painting and the spectrum display.
// Everything runs on the window thread and works on handle->skin (skins/skin_state.h).
// Functions return 0 on success and 1 on failure; a null handle returns 0 and does nothing.
#pragma once

#include <windows.h>

#include <string>

#include "skins/skin_state.h"
#include "window/ryng_handle.h"

// Start-up: keeps setup, sets the default names, builds the catalogue, reads the stored selection
// and loads the current skin without touching a window (there is none yet). Fails when no skin
// folder exists or even the default skin cannot be loaded; the latter reports "Unable to load
// the default skin: <name>" as an error through handle->logger.
int ryng_InitSkin(RyngHandle* handle, const SkinSetup& setup);

// Rebuilds the catalogue from the skins folder. Fails when it is empty.
int ryng_CreateSkinNameList(RyngHandle* handle);

// Reads the newer of the two selection files and selects the skin it names.
int ryng_ReadSkinInfo(RyngHandle* handle);

// Writes the current skin name into the local selection file; a file that cannot be written is
// skipped silently.
int ryng_WriteSkinInfo(RyngHandle* handle);

// Loads the current skin (the small one in mini mode); falls back to the default full skin when
// the skin is invalid, its definition does not load or its background is missing. With
// resizeFlag set the window (handle->window) is refitted to the background, shaped by the
// outline and its knobs are placed again.
int ryng_LoadSelectedSkin(RyngHandle* handle, int resizeFlag);

// Flips mini mode, reloads with resizing and invalidates the whole window.
int ryng_ToggleMiniMode(RyngHandle* handle);

// Removes a skin folder with all its content (only names the Select Skin dialog may delete).
int ryng_DeleteSkin(RyngHandle* handle, const std::wstring& skinName);

// Sets the window region from the skin's outline (WINDING polygon in window coordinates), or
// removes the region when the outline is empty. The region then belongs to the system.
int ryng_ApplySkinShape(RyngHandle* handle, HWND window);

// Frees every bitmap and loads the current skin's pictures (sizes included). *loaded is false
// when the background is missing or undecodable; nothing else is attempted then. Fails for a
// version-0 skin.
int ryng_LoadExternalBitmaps(RyngHandle* handle, bool* loaded);

// Frees every bitmap of the skin (skin change and shutdown).
void ryng_FreeSkin(RyngHandle* handle);

// The background's size, which is the window's size.
int ryng_GetMainBitmapSize(RyngHandle* handle, int* width, int* height);

// Sets every enabled fader's knob x from its value and the slider picture's width.
int ryng_CalcAndSetAllFaderLocations(RyngHandle* handle);

// Paints every layer of the skin through one back buffer into dc (WM_PAINT after BeginPaint, or
// WM_PRINTCLIENT). The buffer has the window's client size, or the background's size while there
// is no window. Nothing is drawn when no background is loaded or the buffer cannot be made.
void ryng_PaintWindow(RyngHandle* handle, HDC dc);

// Decodes the last spectrum payload into the ten band levels and the no-audio flag.
int ryng_GetSpectrum(RyngHandle* handle, float* levels, int* noAudio);

// The spectrum display's state: kDisplayTuned while the engine reports a tuned track playing,
// else kDisplayNoAudio when the payload says no audio, else kDisplayBars.
int ryng_GetDisplayState(RyngHandle* handle, int noAudio);

// Invalidates (without erasing) the spectrum area and the no-audio and tuned picture areas.
int ryng_RefreshSpectrum(RyngHandle* handle);

// The 40 ms spectrum tick: refreshes the display only when a level or the state differs from
// what was drawn last.
int ryng_UpdateSpectrum(RyngHandle* handle);

// The open-dialog bit (and dialogWindows slot) of the Select Skin dialog.
constexpr int kDialogBitSkins = 2;

// Opens the modeless Select Skin dialog "SKINS_DIALOG" from handle->instance over the control
// window, after rebuilding the catalogue; does nothing while it is open.
int ryng_OpenSkinsDialog(RyngHandle* handle);

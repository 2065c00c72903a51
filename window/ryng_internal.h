// The control window's internal steps, shared by the files of window/. Win32, window thread only.
// Every step returns 0 on success and 1 on failure unless it says otherwise.
#pragma once

#include <windows.h>

#include "common/settings_store.h"
#include "window/ryng_handle.h"

constexpr float kRyngVersion = 10.008f;
constexpr float kRyngOemVersion = 6.51f;

// Timer ids and periods.
enum : int {
  kTimerSnap = 1,
  kTimerToTopOnStartup = 2,
  kTimerRecordingLimit = 3,
  kTimerSpectrum = 4,
  kTimerSettings = 5,
  kTimerVendorTask = 6,
  kTimerRemix = 7,
  kTimerRemixMeters = 8,
  kTimerRemixSongCheck = 9,
};

inline HWND ryng_Window(const RyngHandle* handle) { return static_cast<HWND>(handle->window); }

// Trace: formats into handle->traceText and writes it with the logger's wide information slot,
// only while tracing is on.
void ryng_Trace(RyngHandle* handle, const wchar_t* format, ...);
// Reports an error through the logger's wide error slot (shown and written whatever the trace flag).
void ryng_Error(RyngHandle* handle, const wchar_t* text);

// Folders (common/folders.h) of the handle.
int ryng_InitTopFolders(RyngHandle* handle);
int ryng_GetPath(RyngHandle* handle, int request, wchar_t* path);
int ryng_CreateWorkFolders(RyngHandle* handle);
void ryng_TraceTopFolders(RyngHandle* handle);
// Creates the output object, deletes the last trace file, reads the trace switch file.
int ryng_InitTrace(RyngHandle* handle);

// The window.
int ryng_CreateMainWindow(RyngHandle* handle, HWND owner);
// Unregisters the window's class (a component can be unloaded: its window procedure must not
// stay registered) and destroys the class's icons. Call after the window is destroyed.
void ryng_UnregisterMainWindowClass(RyngHandle* handle);
int ryng_BringUpMainWindowFirstTime(RyngHandle* handle, int hide);
LRESULT CALLBACK ryng_WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Copies the engine's levels, switches, listening environment, mode and power into the skin's
// display state. *changed tells whether anything differed from what was shown.
int ryng_ReadStateFromEngine(RyngHandle* handle, bool* changed);
int ryng_UpdateFromRegistryAllSettings(RyngHandle* handle);
int ryng_ForceWindowToTop(RyngHandle* handle);

// Timers (window/ryng_timers.cpp).
int ryng_InitAllTimers(RyngHandle* handle);
int ryng_KillAllTimers(RyngHandle* handle);
int ryng_ProcessTimer(RyngHandle* handle, int id);

// Placement (window/ryng_placement.cpp): the saved session under LASTUSED_RYNG, the start-up
// raise, minimising and restoring.
int ryng_ReadLastSessionInfo(RyngHandle* handle);
int ryng_WriteLastSessionInfo(RyngHandle* handle);
// The registry scope of this product, version and vendor (common/settings_store.h).
RegistryScope ryng_RegistryScope(const RyngHandle* handle);
int ryng_ProcessWindowsToTopOnStartupTimer(RyngHandle* handle);
// Minimise (SC_MINIMIZE, the Minimise element, the host minimised): hidden when the tray icon is
// in use, otherwise minimised without its outline; saved either way. The attach side is left as
// it is: callers that end the attachment reset it themselves.
int ryng_MinimiseMainWindow(RyngHandle* handle);
// Restore (SC_RESTORE, the tray icon, the host restored): detached, shaped, shown normally, on
// top and in the foreground, saved.
int ryng_RestoreMainWindow(RyngHandle* handle);

// Snapping to the host's main window (window/ryng_snap.cpp).
// One step of the 50 ms snap timer: first attach, snap and follow, host-minimise mirroring.
int ryng_ProcessSnapTimer(RyngHandle* handle);
// Ends the attachment (the user takes the window by its title bar or frame).
void ryng_ResetAttach(RyngHandle* handle);

// The notification-area icon (window/ryng_tray.cpp), only when i_tray_icon_used was 1.
constexpr UINT kTrayCallbackMessage = WM_USER + 1;
int ryng_AddTrayIcon(RyngHandle* handle);
int ryng_RemoveTrayIcon(RyngHandle* handle);
// The icon's callback message: lParam is the mouse message. A left click restores the window, a
// right click opens the menu "Show Ryn..." / "Exit" at the cursor.
void ryng_OnTrayMessage(RyngHandle* handle, WPARAM wParam, LPARAM lParam);

// The close dialog "CLOSE_DIALOG" (window/close_dialog.cpp), modeless; OK records
// manually_closed = 1 and hides the window.
int ryng_ShowCloseDialog(RyngHandle* handle);

// The message dialog "MSG_MODELESS_DIALOG". A new text while it is open goes above the shown
// text. twoButtons: OK and Cancel instead of a single OK. url: opened by OK (may be null).
int ryng_ShowMessageDialog(RyngHandle* handle, const wchar_t* text, int twoButtons, const wchar_t* url);
// The error display of the output object.
void ryng_ShowErrorMessage(RyngHandle* handle, const wchar_t* text);
// Closes every open modeless dialog recorded in the open-dialog masks (main window excluded).
void ryng_CloseAllDialogs(RyngHandle* handle);

// Pointer interaction (window/ryng_interaction.cpp). Points are window coordinates of the
// background bitmap.
// The element under a point (SkinElement id, kElementNone for none).
int ryng_HitTest(RyngHandle* handle, int x, int y);
// WM_NCHITTEST: HTCAPTION over the title bar and the frame (which ends the attachment to the
// host), HTCLIENT elsewhere; the hover follows the cursor. Minimised: default processing.
LRESULT ryng_NcHitTest(RyngHandle* handle, WPARAM wParam, LPARAM lParam);
// Mouse moves and the mouse leaving the window: leave tracking, hover and the fader drag.
void ryng_MouseMove(RyngHandle* handle, int x, int y);
void ryng_MouseLeave(RyngHandle* handle, int x, int y);
// A left click: starts a fader drag or runs the element's action.
int ryng_LeftButtonDown(RyngHandle* handle, int x, int y);
// The buttons' commands, element 200..209.
int ryng_CommandSelected(RyngHandle* handle, int element);
// Setters of the display state and the engine. Power: powerOff 1 bypasses all processing.
// Headphones: 1 headphones, 0 speakers. Mode: kModeMusic1, kModeMusic2 or kModeSpeech.
int ryng_SetPower(RyngHandle* handle, int powerOff);
int ryng_SetHeadphones(RyngHandle* handle, int headphones);
int ryng_SetMode(RyngHandle* handle, int mode);
// Rebuilds every enabled fader's pixel-to-value table from the skin (after each skin load).
int ryng_InitDynamicQnts(RyngHandle* handle);
// Invalidates (without erasing) the area an element is drawn in; for a fader its knob and number
// display.
void ryng_InvalidateElement(RyngHandle* handle, int element);

// Tooltips of the buttons (window/ryng_tooltips.cpp), rebuilt after each skin load.
int ryng_CreateTooltips(RyngHandle* handle);

// Menus (window/ryng_menus.cpp). windowPoint: a right click's point; null opens the menu below
// its button. Both run the chosen command before they return.
int ryng_BringUpMainMenu(RyngHandle* handle, const POINT* windowPoint);
int ryng_BringUpHelpMenu(RyngHandle* handle, const POINT* windowPoint);
// The presets menu below the Presets button; its items and commands come from the presets code.
int ryng_BringUpPresetsMenu(RyngHandle* handle);
// A command id of the main or help menu.
int ryng_MenuCommand(RyngHandle* handle, int id);
// The presets code fills the presets menu and runs its commands (window/ryng_presets.cpp).
int ryng_AppendPresetsMenu(RyngHandle* handle, HMENU menu);
int ryng_PresetsCommand(RyngHandle* handle, int id);

// The About dialog "HELP_ABOUT_DIALOG" (window/about_dialog.cpp), modeless, one instance.
int ryng_OpenAboutDialog(RyngHandle* handle);

// The manual and the web (window/ryng_help.cpp).
// Shows "Ryn Manual.chm" through HTML Help; does nothing when hhctrl.ocx cannot be loaded.
int ryng_OpenManual(RyngHandle* handle);
// Opens a URL with the browser's open command of HKEY_CLASSES_ROOT, else through ShellExecute.
int ryng_BringUpWebsite(RyngHandle* handle, const wchar_t* url);
// Opens one of the web locations by its key ("logo", "ryn_tuned", ... of kRyngWebsiteKeys).
int ryng_BringUpWebsiteLocation(RyngHandle* handle, const wchar_t* key);

// Presets (window/ryng_presets.cpp): the store of the handle and the three preset operations on
// the control window. A null handle returns 0 and does nothing.
// Opens the store over the factory and user preset folders, for every host but vendor 0 and
// remix-only products (which keep no presets); closing it clears handle->presetStore.
int ryng_OpenPresetStore(RyngHandle* handle);
int ryng_ClosePresetStore(RyngHandle* handle);
// Applies a present slot's preset to the faders, switches, listening environment and mode, pushes
// them to the engine and writes currentPresetNum; the registry poll (timer 5) is held off
// meanwhile. The knobs move and the window is redrawn even when the load fails part way, since
// what was applied stays applied. A successful load tells song tracking.
int ryng_LoadPreset(RyngHandle* handle, int slot);
// Saves the window's settings as a new user preset in the first free user slot.
int ryng_SavePreset(RyngHandle* handle, const wchar_t* name);
int ryng_DeletePreset(RyngHandle* handle, int slot);
// *slot := currentPresetNum, 2 (3.fac) when absent.
int ryng_PresetGetCurrentPrelstIndex(RyngHandle* handle, int* slot);

// The commands of the presets menu.
enum : int {
  kCommandSelectPreset = 20300,
  kCommandSavePreset = 20301,
  kCommandSongAssociations = 20302,
  kCommandExportPresets = 20303,
  kCommandImportPresets = 20304,
};

// The preset dialogs (window/preset_dialogs.cpp): modeless, owned by the control window, one
// instance each (opening an open one does nothing), none for vendor 0.
int ryng_OpenSelectPresetDialog(RyngHandle* handle);
int ryng_OpenSavePresetDialog(RyngHandle* handle);
int ryng_OpenExportPresetsDialog(RyngHandle* handle);
int ryng_OpenImportPresetsDialog(RyngHandle* handle);

// Songs (window/ryng_songs.cpp): the song preset database of the handle, opened at start-up from
// the SongPreset folder and closed at shutdown, and the registry poll of timer 5 that follows the
// current song (tuned-track check, song associations).
int ryng_OpenSongPresetDatabase(RyngHandle* handle);
int ryng_CloseSongPresetDatabase(RyngHandle* handle);
int ryng_UpdateFromRegistryCurrentSong(RyngHandle* handle);
// The Song Associations dialog "SONG_ASSOCIATIONS_DIALOG" (window/song_associations_dialog.cpp):
// modeless, owned by the control window, one instance (opening an open one does nothing), none
// for vendor 0. Opening backs the database up; fails, showing nothing, when the backup fails.
int ryng_OpenSongAssociationsDialog(RyngHandle* handle);

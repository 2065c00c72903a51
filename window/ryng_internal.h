// The control window's internal steps, shared by the files of window/. Win32, window thread only.
// Every step returns 0 on success and 1 on failure unless it says otherwise. A step takes the
// parts of the record (window/ryng_handle.h) it works on; the view is the one that traces.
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

inline HWND ryng_Window(const SkinView& view) { return static_cast<HWND>(view.window); }

// Trace: formats a line and writes it with the view's logger's wide information slot, only while
// tracing is on.
void ryng_Trace(const SkinView& view, const wchar_t* format, ...);
// Reports an error through the view's logger's wide error slot (shown and written whatever the
// trace flag).
void ryng_Error(const SkinView& view, const wchar_t* text);

// Folders (common/folders.h) of the product: found from the module's folder, instance.
int ryng_InitTopFolders(RyngProduct& product, HINSTANCE instance);
// A requested path; the selected skin names the skin-specific ones.
int ryng_GetPath(const RyngProduct& product, const SkinSelection& skin, int request, wchar_t* path);
int ryng_CreateWorkFolders(const RyngProduct& product, const SkinSelection& skin);
void ryng_TraceTopFolders(const SkinView& view, const TopFolders& folders);
// Creates the output object, deletes the last trace file, reads the trace switch file.
int ryng_InitTrace(RyngHandle* handle);

// The window.
int ryng_CreateMainWindow(RyngHandle* handle, HWND owner);
// Unregisters the window's class (a component can be unloaded: its window procedure must not
// stay registered) and destroys the class's icons. Call after the window is destroyed.
void ryng_UnregisterMainWindowClass(const SkinView& view, const RyngChrome& chrome);
int ryng_BringUpMainWindowFirstTime(const SkinView& view, RyngSession& session, int hide);
LRESULT CALLBACK ryng_WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Copies the engine's levels, switches, listening environment, mode and power into the skin's
// display state. *changed tells whether anything differed from what was shown.
int ryng_ReadStateFromEngine(SkinView& view, RynpHandle* engine, bool* changed);
// The registry poll: what other writers stored reaches the engine, then the display.
int ryng_UpdateFromRegistryAllSettings(SkinView& view, RynpHandle* rynp);
int ryng_ForceWindowToTop(const SkinView& view);

// Timers (window/ryng_timers.cpp).
// Starts the timers this product and host want (the snap timer only while snapping is offered).
int ryng_InitAllTimers(const SkinView& view, const RyngProduct& product, const RyngSession& session,
                       RyngTimers& timers);
int ryng_KillAllTimers(const SkinView& view, RyngTimers& timers);
int ryng_ProcessTimer(RyngHandle* handle, int id);

// Placement (window/ryng_placement.cpp): the saved session under LASTUSED_RYNG, the start-up
// raise, minimising and restoring.
// Reading traces through the view; writing reads the placement of the view's window.
int ryng_ReadLastSessionInfo(const SkinView& view, const RyngProduct& product, RyngSession& session);
int ryng_WriteLastSessionInfo(const SkinView& view, const RyngProduct& product, RyngSession& session);
// Where a saved window rectangle (screen pixels) may go: inside the work area of a monitor it is
// used as it is; lying outside every monitor it is moved into the nearest monitor's work area;
// reaching out of the work area it is not used (false: the window starts at its default place).
bool ryng_PlaceOnMonitor(RECT* rect);
// Moves a rectangle (keeping its size) as little as needed to lie inside the work area of its
// nearest monitor; one larger than the work area keeps its top-left corner there.
bool ryng_FitIntoWorkArea(RECT* rect);
// The registry scope of this product, version and vendor (common/settings_store.h).
RegistryScope ryng_RegistryScope(const RyngProduct& product);
// The window's LASTUSED_RYNG values. A text read: *exists and, when it exists, the text (value
// holds kRegBufferUnits units), traced when tracing is on; fails when the value cannot be read.
int ryng_ReadRegistrySessionStringValue(const SkinView& view, const RyngProduct& product, const wchar_t* name,
                                        int* exists, wchar_t* value);
// An integer read on the text read: *exists is 0 when the value is missing or not a number.
int ryng_ReadRegistrySessionLongValue(const SkinView& view, const RyngProduct& product, const wchar_t* name,
                                      int* exists, long* value);
int ryng_ProcessWindowsToTopOnStartupTimer(const SkinView& view);
// Minimise (SC_MINIMIZE, the Minimise element, the host minimised): hidden when the tray icon is
// in use, otherwise minimised without its outline; saved either way. The attach side is left as
// it is: callers that end the attachment reset it themselves.
int ryng_MinimiseMainWindow(const SkinView& view, const RyngChrome& chrome, const RyngProduct& product,
                            RyngSession& session);
// Hides the window and saves its placement (ryngHideMainWindow).
int ryng_HideMainWindow(const SkinView& view, const RyngProduct& product, RyngSession& session);
// Restore (SC_RESTORE, the tray icon, the host restored): detached, shaped, shown normally, on
// top and in the foreground, saved.
int ryng_RestoreMainWindow(const SkinView& view, RyngChrome& chrome, const RyngProduct& product,
                           RyngSession& session);

// Snapping to the host's main window (window/ryng_snap.cpp).
// One step of the 50 ms snap timer: first attach, snap and follow, host-minimise mirroring.
int ryng_ProcessSnapTimer(RyngHandle* handle);
// Ends the attachment (the user takes the window by its title bar or frame).
void ryng_ResetAttach(RyngChrome& chrome);

// The notification-area icon (window/ryng_tray.cpp), only when i_tray_icon_used was 1.
constexpr UINT kTrayCallbackMessage = WM_USER + 1;
int ryng_AddTrayIcon(const SkinView& view, RyngChrome& chrome);
int ryng_RemoveTrayIcon(const SkinView& view, RyngChrome& chrome);
// The icon's callback message: lParam is the mouse message. A left click restores the window, a
// right click opens the menu "Show Ryn..." / "Exit" at the cursor.
void ryng_OnTrayMessage(SkinView& view, RyngChrome& chrome, const RyngProduct& product, RyngSession& session,
                        WPARAM wParam, LPARAM lParam);

// The close dialog "CLOSE_DIALOG" (window/close_dialog.cpp), modeless; OK records
// manually_closed = 1 and hides the window.
int ryng_ShowCloseDialog(RyngHandle* handle);

// The message dialog "MSG_MODELESS_DIALOG". A new text while it is open goes above the shown
// text. twoButtons: OK and Cancel instead of a single OK. url: opened by OK (may be null).
int ryng_ShowMessageDialog(RyngHandle* handle, const wchar_t* text, int twoButtons, const wchar_t* url);
// The error display of the output object, whose owner is the record.
void ryng_ShowErrorMessage(void* owner, const wchar_t* text);
// Closes every open modeless dialog recorded in the open-dialog masks (main window excluded).
void ryng_CloseAllDialogs(SkinView& view);
// From start-up to shutdown every dialog made from the component's resources opens centred on the
// control window (on its monitor's work area while the window is hidden or minimised) and inside
// the work area (window/dialog_placement.cpp).
int ryng_StartPlacingDialogs(const SkinView& view);
void ryng_StopPlacingDialogs();

// Pointer interaction (window/ryng_interaction.cpp). The mouse's points are window pixels (client
// coordinates); the hit test and the element areas are skin pixels, the window shows every skin
// pixel dpi / 96 times as large (skins/skin_scale.h).
// The element under a point in skin pixels (SkinElement id, kElementNone for none).
int ryng_HitTest(const SkinView& view, int x, int y);
// WM_NCHITTEST: HTCAPTION over the title bar and the frame (which ends the attachment to the
// host), HTCLIENT elsewhere; the hover follows the cursor. Minimised: default processing.
LRESULT ryng_NcHitTest(SkinView& view, RyngChrome& chrome, WPARAM wParam, LPARAM lParam);
// Mouse moves and the mouse leaving the window: leave tracking, hover and the fader drag.
void ryng_MouseMove(SkinView& view, RyngChrome& chrome, RynpHandle* rynp, int windowX, int windowY);
void ryng_MouseLeave(SkinView& view, RyngChrome& chrome, RynpHandle* rynp, int windowX, int windowY);
// A left click: starts a fader drag or runs the element's action.
int ryng_LeftButtonDown(RyngHandle* handle, int windowX, int windowY);
// The buttons' commands, element 200..209.
int ryng_CommandSelected(RyngHandle* handle, int element);
// Setters of the display state and the engine. Power: powerOff 1 bypasses all processing.
// Headphones: 1 headphones, 0 speakers. Mode: kModeMusic1, kModeMusic2 or kModeSpeech.
int ryng_SetPower(SkinView& view, RynpHandle* rynp, int powerOff);
int ryng_SetHeadphones(SkinView& view, RynpHandle* rynp, int headphones);
int ryng_SetMode(SkinView& view, RynpHandle* rynp, int mode);
// Invalidates (without erasing) every picture that shows the value an element stands for: for a
// fader its knob and number display; for a button its rectangle, its hover picture and its state
// picture, together with the buttons that show the same value (Headphones with Speakers, the
// three modes).
void ryng_InvalidateElement(const SkinView& view, int element);

// Menus (window/ryng_menus.cpp). windowPoint: a right click's point; null opens the menu below
// its button. Both run the chosen command before they return.
int ryng_BringUpMainMenu(RyngHandle* handle, const POINT* windowPoint);
int ryng_BringUpHelpMenu(RyngHandle* handle, const POINT* windowPoint);
// The presets menu below the Presets button; its items and commands come from the presets code.
int ryng_BringUpPresetsMenu(RyngHandle* handle);
// A command id of the main or help menu.
int ryng_MenuCommand(RyngHandle* handle, int id);
// The presets code fills the presets menu and runs its commands (window/ryng_presets.cpp).
int ryng_AppendPresetsMenu(const SkinView& view, const RyngProduct& product, HMENU menu);
int ryng_PresetsCommand(RyngHandle* handle, int id);

// The About dialog "HELP_ABOUT_DIALOG" (window/about_dialog.cpp), modeless, one instance.
int ryng_OpenAboutDialog(RyngHandle* handle);

// The manual and the web (window/ryng_help.cpp).
// Shows "Ryn Manual.chm" through HTML Help; does nothing when hhctrl.ocx cannot be loaded.
int ryng_OpenManual(RyngLinks& links, const RyngProduct& product, const SkinSelection& skin);
// Opens a URL with the browser's open command of HKEY_CLASSES_ROOT, else through ShellExecute.
int ryng_BringUpWebsite(const SkinView& view, const RyngChrome& chrome, const wchar_t* url);
// Opens one of the web locations by its key ("logo", "ryn_tuned", ... of kRyngWebsiteKeys).
int ryng_BringUpWebsiteLocation(const SkinView& view, const RyngChrome& chrome, const RyngLinks& links,
                                const wchar_t* key);

// Presets (window/ryng_presets.cpp): the preset store and the preset operations on the control
// window. The operations on the record return 0 and do nothing for a null record.
// Opens the store over the factory and user preset folders, for every host but vendor 0 and
// remix-only products (which keep no presets); closing it clears processing.presetStore.
int ryng_OpenPresetStore(const SkinView& view, const RyngProduct& product, RyngProcessing& processing);
int ryng_ClosePresetStore(RyngProcessing& processing);
// Applies a present slot's preset to the faders, switches, listening environment and mode, pushes
// them to the engine and writes currentPresetNum; the registry poll (timer 5) is held off
// meanwhile. A preset file that is not whole or holds a value out of its range is reported
// ("<path>: <reason>") and changes nothing. A successful load moves the knobs, redraws the window
// and tells song tracking.
int ryng_LoadPreset(RyngHandle* handle, int slot);
// Saves the window's settings as a new user preset in the first free user slot. Save and delete
// refresh an open Select Preset list.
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
// Fills the open Select Preset list again from the store (after a save, a delete or an import),
// keeping the selected preset selected while it is listed. Nothing when the dialog is not open.
void ryng_RefreshSelectPresetList(const SkinView& view, const RyngProduct& product, PresetStore* store);

// Songs (window/ryng_songs.cpp): the song preset database, opened at start-up from
// the SongPreset folder and closed at shutdown, and the registry poll of timer 5 that follows the
// current song (tuned-track check, song associations).
// A database that cannot be opened (reported by the open) leaves songs.songPresetDb null:
// the window runs without song associations and the call still succeeds; it fails only when the
// folder's path cannot be built.
int ryng_OpenSongPresetDatabase(const SkinView& view, const RyngProduct& product, SongTracking& songs);
int ryng_CloseSongPresetDatabase(SongTracking& songs);
int ryng_UpdateFromRegistryCurrentSong(RyngHandle* handle);
// The Song Associations dialog "SONG_ASSOCIATIONS_DIALOG" (window/song_associations_dialog.cpp):
// modeless, owned by the control window, one instance (opening an open one does nothing), none
// for vendor 0. Opening first opens a database that is not open yet, then backs it up; fails,
// showing nothing, when either fails (both report why).
int ryng_OpenSongAssociationsDialog(RyngHandle* handle);

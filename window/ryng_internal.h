// The control window's internal steps, shared by the files of window/. Win32, window thread only.
// Every step returns 0 on success and 1 on failure unless it says otherwise.
#pragma once

#include <windows.h>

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
int ryng_BringUpMainWindowFirstTime(RyngHandle* handle, int hide);
LRESULT CALLBACK ryng_WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Copies the engine's levels, switches, listening environment, mode and power into the skin's
// display state. *changed tells whether anything differed from what was shown.
int ryng_ReadStateFromEngine(RyngHandle* handle, bool* changed);

// Timers and the saved session.
int ryng_InitAllTimers(RyngHandle* handle);
int ryng_KillAllTimers(RyngHandle* handle);
int ryng_ProcessTimer(RyngHandle* handle, int id);
int ryng_ReadLastSessionInfo(RyngHandle* handle);
int ryng_WriteLastSessionInfo(RyngHandle* handle);
int ryng_UpdateFromRegistryAllSettings(RyngHandle* handle);
int ryng_ProcessWindowsToTopOnStartupTimer(RyngHandle* handle);
int ryng_ForceWindowToTop(RyngHandle* handle);

// The message dialog "MSG_MODELESS_DIALOG". A new text while it is open goes above the shown
// text. twoButtons: OK and Cancel instead of a single OK. url: opened by OK (may be null).
int ryng_ShowMessageDialog(RyngHandle* handle, const wchar_t* text, int twoButtons, const wchar_t* url);
// The error display of the output object.
void ryng_ShowErrorMessage(RyngHandle* handle, const wchar_t* text);
// Closes every open modeless dialog recorded in the open-dialog masks (main window excluded).
void ryng_CloseAllDialogs(RyngHandle* handle);

// Steps whose behaviour comes with the window interaction, presets, songs and online work; they
// succeed and do nothing yet (window/ryng_pending.cpp).
int ryng_InitDynamicQnts(RyngHandle* handle);
int ryng_OpenPresetStore(RyngHandle* handle);
int ryng_ClosePresetStore(RyngHandle* handle);
int ryng_CreateTooltips(RyngHandle* handle);
int ryng_OpenSongPresetDatabase(RyngHandle* handle);
int ryng_CloseSongPresetDatabase(RyngHandle* handle);
int ryng_AddTrayIcon(RyngHandle* handle);
int ryng_RemoveTrayIcon(RyngHandle* handle);
int ryng_ProcessSnapTimer(RyngHandle* handle);
int ryng_UpdateFromRegistryCurrentSong(RyngHandle* handle);
int ryng_BringUpWebsite(RyngHandle* handle, const wchar_t* url);

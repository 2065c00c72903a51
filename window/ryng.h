// The control window's entry points: start-up, host window, hiding, shutdown. Main thread only.
// All return 0 on success and 1 on failure; a null handle is a no-op that returns 0.
#pragma once

#include <windows.h>

#include "window/ryng_handle.h"

// Start-up parameters, in call order.
struct RyngStartParameters {
  int i_vendor_code;
  const wchar_t* wcp_website_top;
  const wchar_t* wcp_host_name;
  int i_tray_icon_used;
  int i_allow_close;
  int i_allow_snapping;
  int i_hide;
  int i_display_close_dialog;
  int i_remix_capabilities;
  long l_host_buffer_delay_msecs;
  int i_oem_build;
};

// Builds a RyngHandle with its processing handle; fills *slot only when every step succeeded.
int ryngInit(RyngHandle** slot, HWND hostParent, HINSTANCE instance, const RyngStartParameters& parameters);
// ryngInit, and on failure the message box "Unable to initialize Ryn.\nPlease re-install Ryn".
int ryngStartUp(RyngHandle** slot, HWND hostParent, HINSTANCE instance, const RyngStartParameters& parameters);
// Records the host's main window.
int ryngSetParentWindow(RyngHandle* handle, HWND hostWindow);
// Hides the window and saves its placement.
int ryngHideMainWindow(RyngHandle* handle);
// Tears everything down and nulls the slot.
int ryngQuit(RyngHandle** slot);
// The control window's processing handle (null when there is none). Fails only for a null slot.
// Called by the block handler on the playback thread: reads the slot, touches no window.
int ryngGetRynpHandle(RyngHandle* window, RynpHandle** slot);

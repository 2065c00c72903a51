// The control window's state record. It owns the processing handle and the message-output object.
//
// This header is portable (window handles are opaque pointers) so the processing engine and its
// tests can reach the processing handle through it.
#pragma once

#include <cstdint>

class CSlout;
struct RynpHandle;

struct RyngHandle {
  RynpHandle* rynp;  // owned; null until ryng_InitRynp succeeded
  CSlout* logger;    // owned
  int32_t traceOn;
  int32_t vendorCode;
  int32_t getRynpHandleTraced;  // "Entered" of ryngGetRynpHandle is traced once per window
  void* window;                 // the control window (HWND), null while there is none
  void* hostWindow;             // the player's main window (HWND)
};

// The start-up parameters foobar2000 passes to the control window, for tests that start one:
// vendor 18, no tray icon, closing and snapping allowed, shown, no remix, a 2 s buffer delay.
// The close dialog is shown unless a test passes 0.
#pragma once

#include "window/ryng.h"

namespace windowtest {

inline RyngStartParameters foobarParameters(int displayCloseDialog = 1) {
  return RyngStartParameters{18, L"https://www.ryn-audio.example", L"foobar2000", 0, 1, 1, 0, displayCloseDialog, 1,
                             2000, 0};
}

}  // namespace windowtest

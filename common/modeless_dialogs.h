// The record of a window's open modeless dialogs, in portable types (HWNDs as opaque pointers);
// the Win32 bookkeeping that fills it is common/modeless_dialogs_win32.h. Window thread only.
#pragma once

#include <array>
#include <cstdint>

constexpr int kModelessDialogSlots = 32;  // one per bit of an open-dialog mask

// Bit i of a mask is set while dialogWindows[i] is open.
struct ModelessDialogs {
  std::array<uint32_t, 2> openDialogMasks;
  std::array<void*, kModelessDialogSlots> dialogWindows;  // HWNDs
};

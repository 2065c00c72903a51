// Bounded message pumping for tests that drive windows of their own thread.
#pragma once

#include <windows.h>

namespace windowtest {

// Dispatches the thread's messages for a while (bounded; never waits for a message).
inline void pump(DWORD milliseconds) {
  const DWORD end = GetTickCount() + milliseconds;
  do {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    Sleep(5);
  } while (GetTickCount() < end);
}

}  // namespace windowtest

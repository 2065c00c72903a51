// Changes one value of the Ryn component's processing state during playback the way another
// program does (Win32, main thread): the value is written into the registry, then the control
// window's settings poll (its 100 ms timer) is run at once, so the component's next block has it.
// Used by --set-at, which changes a setting at an exact frame of the stream.
#pragma once

#include <string>

// Writes LASTUSED_RYNP\name = value and runs the control window's settings poll. Returns false
// when the value cannot be written or there is no control window.
bool applyRynSetting(const std::wstring& name, const std::wstring& value);

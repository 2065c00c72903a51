// Which entry names of a cabinet may be written below a folder: the rule the preset import and the
// archiver share. Portable and self-contained (the archiver compiles this file on its own).
#pragma once

#include <string>

// True when the name is a relative path of folder names and a file name, separated by '\' or '/':
// not empty, no part empty, no ".." anywhere, no colon (drive letters, alternate streams), no
// control or wildcard characters, and no part that is a device name (CON, PRN, AUX, NUL, COM1 to
// COM9, LPT1 to LPT9, CONIN$, CONOUT$; with or without an extension, trailing dots and blanks
// ignored as the system ignores them). Such a name cannot leave the folder it is written below.
bool cabinetEntryNameIsSafe(const std::wstring& name);
// The part after the last '\' or '/' (the whole name when there is none).
std::wstring cabinetEntryBaseName(const std::wstring& name);

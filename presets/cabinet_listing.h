// The entry names of a cabinet file, read from its header and file table (the data is not read).
// Portable; main thread.
#pragma once

#include <string>
#include <vector>

// *names := the name of every file entry, in the cabinet's order, as stored: UTF-8 when the entry
// says so, else text in the ANSI code page. Fails when the file cannot be opened, is not a cabinet
// ("MSCF") or its file table reaches past the end of the file.
int cabinetReadEntryNames(const wchar_t* path, std::vector<std::wstring>* names);

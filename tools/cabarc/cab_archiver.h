// The stand-in archiver's two jobs on standard cabinet files, through the system's cabinet.dll
// (FCI to create, FDI to extract), and the text conversions their callbacks share.
//
// The cabinet library hands file names to its callbacks as narrow text; this program passes every
// path through it as UTF-8 (or as a short token standing for the archive) and converts back to
// UTF-16 only when a file is opened, so paths of any length and alphabet work.
#pragma once

#include <string>
#include <vector>

// Token that the callbacks resolve to the archive's wide path.
inline constexpr const char* kArchiveToken = "@archive";

std::string cabUtf8(const std::wstring& text);
std::wstring cabWide(const char* utf8);

// Writes a new cabinet (MSZIP) holding the given files, each under its plain file name.
// Returns 0 on success; prints the reason and returns 1 on failure.
int cabCreate(const std::wstring& archive, const std::vector<std::wstring>& files);
// Extracts every entry into folder (which must exist) at its relative path, creating the folders
// the path names and overwriting existing files. Entries whose names are not safe relative paths
// (presets/cabinet_entry_name.h: "..", a drive or stream colon, absolute, a device name) are skipped.
// Returns 0 on success; 1 when the archive cannot be read or a file cannot be written.
int cabExtract(const std::wstring& archive, const std::wstring& folder);

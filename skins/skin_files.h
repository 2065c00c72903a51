// The few file-system services the skin catalogue needs beyond common/platform.h: listing the
// folders inside a folder, a file's time and removing a folder tree. skin_files_win32.cpp uses
// the system's API, skin_files_native.cpp POSIX calls. Paths use the backslash on both builds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Names of every folder entry inside folder (".", ".." and other dot names included, in the
// order the system lists them). Returns 0, or 1 when the folder cannot be listed.
int skinFilesListFolders(const std::wstring& folder, std::vector<std::wstring>* names);

// The later of the file's creation time and last-write time, in system ticks that only compare
// with each other (the native build knows the last-write time alone). Returns 0, or 1 when the
// time cannot be read.
int skinFilesTime(const std::wstring& path, uint64_t* time);

// Removes a folder with all its content. Returns 0, or 1 when something could not be removed.
int skinFilesRemoveTree(const std::wstring& folder);

// The settings store: one registry key per setting, the setting's text in the key's default value,
// numbers as decimal text; and the folder store (Default.txt files) for installation values.
//
// Every function returns 0 on success and 1 on failure. No state is kept: callable from any
// thread, and allocation-free, so the audio path may read settings on every block.
#pragma once

#include <cstdint>

#include "common/platform.h"

// Size of every registry read buffer: 512 UTF-16 units, terminator included, so a stored text
// of more than 511 characters fails the read.
constexpr uint32_t kRegBufferBytes = 1024;
constexpr uint32_t kRegBufferUnits = kRegBufferBytes / 2;

// Section names.
inline constexpr const wchar_t* kSectionProcessing = L"LASTUSED_RYNP";
inline constexpr const wchar_t* kSectionWindow = L"LASTUSED_RYNG";
inline constexpr const wchar_t* kSectionCurrentSong = L"CURRENT_SONG";
inline constexpr const wchar_t* kSectionRecording = L"recording";

// Writes text as the default value of the key at path under root selector (1..4), creating the
// key and its parents.
int regWriteValue(int root, const wchar_t* path, const wchar_t* text);
// Reads the default value of the key at path. A key that cannot be opened, or that has no default
// value, is no failure: *exists = 0. A value that does not fit into bufferBytes (with its
// terminator) fails (1) rather than being cut, as does any failing query or close. On success
// with *exists = 1 the buffer holds the terminated text.
int regReadValue(int root, const wchar_t* path, int* exists, wchar_t* buffer, uint32_t bufferBytes);
// *isNumber := the text is not empty and consists of decimal digits, with an optional leading "-".
int regIsNumber(const wchar_t* text, int* isNumber);
// Converts a text that passed regIsNumber as a decimal integer ("-" gives 0), clamped to 32 bits.
long regNumberValue(const wchar_t* text);

// Folder store: reads the first line of folder\Default.txt (at most 1024 units into buffer).
// A missing file is no failure: *exists = 0.
int regReadKey(const wchar_t* folder, int* exists, wchar_t* buffer);
// Writes text into base\name\Default.txt, creating the folders.
int regWriteKey(const wchar_t* base, const wchar_t* name, const wchar_t* text);

// Where a product's per-user settings live: SOFTWARE\<product>\<major>\<vendor>.
struct RegistryScope {
  const wchar_t* product;
  int majorVersion;
  int vendorCode;
};

// Builds SOFTWARE\product\major\vendor\section\name (section null: SOFTWARE\product\major\vendor\name)
// into out (kPathUnits units).
int regBuildUserPath(const RegistryScope& scope, const wchar_t* section, const wchar_t* name, wchar_t* out);

// HKEY_CURRENT_USER accessors under a scope. section may be null for unsectioned values.
// Integer read: *value := the stored number, or defaultValue when the key is missing or the text
// is not a number (a text too long to read is none either).
int regReadUserInt(const RegistryScope& scope, const wchar_t* section, const wchar_t* name, long defaultValue,
                   long* value);
// Integer read reporting presence: *exists = 0 (and *value untouched) when missing or no number.
int regReadUserIntExists(const RegistryScope& scope, const wchar_t* section, const wchar_t* name, int* exists,
                         long* value);
// Text read: *exists and, when it exists, the text (buffer of kRegBufferUnits units). Fails like
// regReadValue; *tooLong (if given) tells whether it failed because the text does not fit.
int regReadUserString(const RegistryScope& scope, const wchar_t* section, const wchar_t* name, int* exists,
                      wchar_t* buffer, bool* tooLong = nullptr);
// Writes with "%d" (the processing state), "%ld" (the window's last-used values), or as text.
int regWriteUserInt(const RegistryScope& scope, const wchar_t* section, const wchar_t* name, int value);
int regWriteUserLong(const RegistryScope& scope, const wchar_t* section, const wchar_t* name, long value);
int regWriteUserString(const RegistryScope& scope, const wchar_t* section, const wchar_t* name, const wchar_t* text);

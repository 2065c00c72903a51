// UTF-8 and UTF-16 conversions for the cabinet callbacks.
#include <windows.h>

#include <string>

#include "tools/cabarc/cab_archiver.h"

// Converts in two passes: the first measures with the terminator included, the second fills a
// string one unit shorter. "ab" measures 3 and gives length 2; a failed measurement gives an empty
// string.
std::string cabUtf8(const std::wstring& text) {
  int bytes = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::string out(bytes > 0 ? bytes - 1 : 0, '\0');
  if (bytes > 1) WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, out.data(), bytes, nullptr, nullptr);
  return out;
}

std::wstring cabWide(const char* utf8) {
  int units = MultiByteToWideChar(CP_UTF8, 0, utf8, -1, nullptr, 0);
  std::wstring out(units > 0 ? units - 1 : 0, L'\0');
  if (units > 1) MultiByteToWideChar(CP_UTF8, 0, utf8, -1, out.data(), units);
  return out;
}

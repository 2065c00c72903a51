/*
 * Turns a message text into one finished line and hands it to a virtual write slot. A message slot
 * takes the lock, moves the line number on, builds the text in a buffer shared by all calls, and
 * returns whatever the write slot returns. Errors and warnings go through the two private
 * formatters, which take no lock and rely on their caller holding it. A null text is formatted as
 * an empty one.
 */
#include "common/slout.h"

#include <cstdio>
#include <cwchar>

int CSlout::writeNarrowLine(int, const char*) { return 0; }
int CSlout::writeWideLine(int, const wchar_t*) { return 0; }

int CSlout::formatNarrow(int level, const char* prefix, const char* text) {
  advanceLine(level);
  // "%.0s" prints no characters of the prefix but still consumes its argument, so both formats fit
  // the same argument list: level 2 with "x" gives "   x".
  std::snprintf(narrow_, sizeof narrow_, level == 1 ? "%s%s" : "   %.0s%s", prefix, text ? text : "");
  return writeNarrowLine(lineNumber_, narrow_);
}

int CSlout::formatWide(int level, const wchar_t* prefix, const wchar_t* text) {
  advanceLine(level);
  // The size counts wide characters, not bytes.
  std::swprintf(wide_, 1024, level == 1 ? L"%ls%ls" : L"   %.0ls%ls", prefix, text ? text : L"");
  return writeWideLine(lineNumber_, wide_);
}

int CSlout::infoNarrow(int level, const char* text) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  // Information lines are never indented.
  advanceLine(level);
  std::snprintf(narrow_, sizeof narrow_, "%s", text ? text : "");
  return writeNarrowLine(lineNumber_, narrow_);
}

int CSlout::errorNarrow(int level, const char* text) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return formatNarrow(level, "Error: ", text);
}

int CSlout::warningNarrow(int level, const char* text) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return formatNarrow(level, "Warning: ", text);
}

int CSlout::infoWide(int level, const wchar_t* text) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  advanceLine(level);
  std::swprintf(wide_, 1024, L"%ls", text ? text : L"");
  return writeWideLine(lineNumber_, wide_);
}

int CSlout::errorWide(int level, const wchar_t* text) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return formatWide(level, L"Error: ", text);
}

int CSlout::warningWide(int level, const wchar_t* text) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return formatWide(level, L"Warning: ", text);
}

// The safe entry names of a cabinet (see cabinet_entry_name.h).
#include "presets/cabinet_entry_name.h"

#include <cwctype>

namespace {

bool isSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

bool isForbiddenCharacter(wchar_t c) {
  return c < 0x20 || c == L':' || c == L'*' || c == L'?' || c == L'"' || c == L'<' || c == L'>' || c == L'|';
}

// A part whose name before its first dot, trailing dots and blanks dropped, names a device.
bool isDeviceName(const std::wstring& part) {
  // Without a dot find gives npos and the whole part is taken. "con .txt" gives "con ", loses its
  // blank and becomes "CON", so it is refused.
  std::wstring stem = part.substr(0, part.find(L'.'));
  while (!stem.empty() && (stem.back() == L' ' || stem.back() == L'.')) stem.pop_back();
  for (wchar_t& c : stem) c = static_cast<wchar_t>(std::towupper(c));
  if (stem == L"CON" || stem == L"PRN" || stem == L"AUX" || stem == L"NUL" || stem == L"CONIN$" ||
      stem == L"CONOUT$")
    return true;
  // The exact length keeps longer names apart: "COM1" is a device, "COM0" and "COM10" are not.
  return stem.size() == 4 && (stem.compare(0, 3, L"COM") == 0 || stem.compare(0, 3, L"LPT") == 0) &&
         stem[3] >= L'1' && stem[3] <= L'9';
}

}  // namespace

bool cabinetEntryNameIsSafe(const std::wstring& name) {
  // The test runs over the whole name, so a harmless-looking "a..b" is refused as well.
  if (name.empty() || name.find(L"..") != std::wstring::npos) return false;
  size_t start = 0;
  while (true) {
    size_t end = start;
    while (end < name.size() && !isSeparator(name[end])) {
      if (isForbiddenCharacter(name[end])) return false;
      ++end;
    }
    const std::wstring part = name.substr(start, end - start);
    // An empty part comes from a leading, doubled or trailing separator, as in "\a", "a//b" or
    // "a/".
    if (part.empty() || isDeviceName(part)) return false;
    if (end == name.size()) return true;
    start = end + 1;
  }
}

std::wstring cabinetEntryBaseName(const std::wstring& name) {
  // A name that ends in a separator gives an empty base name.
  const size_t cut = name.find_last_of(L"\\/");
  return cut == std::wstring::npos ? name : name.substr(cut + 1);
}

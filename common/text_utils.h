// Text utilities used everywhere: UTF-16 text on Windows (wchar_t), with the same code natively.
// All functions work on caller-owned buffers and allocate nothing, except SortedStringList.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// Fixed buffer sizes of the product: paths and registry texts, host names and titles.
constexpr size_t kPathUnits = 1024;
constexpr size_t kTitleUnits = 512;

// Converts UTF-8 to wide text into out (outUnits units, terminator included). Invalid sequences
// become U+FFFD, as the system conversion does. Returns 0, or 1 when the text does not fit.
int textUtf8ToWide(const char* in, wchar_t* out, size_t outUnits);
// Converts wide text to UTF-8. Returns 0, or 1 when it does not fit into outBytes.
int textWideToUtf8(const wchar_t* in, char* out, size_t outBytes);
// Converts between the ANSI code page (Windows: the system's; native: Latin-1) and wide text.
// Characters the code page lacks become '?'. Return 0, or 1 when the text does not fit.
int textAnsiToWide(const char* in, wchar_t* out, size_t outUnits);
int textWideToAnsi(const wchar_t* in, char* out, size_t outBytes);

// Copies src into dst (dstUnits units); returns 1 (and copies nothing) when it does not fit.
int textCopy(wchar_t* dst, size_t dstUnits, const wchar_t* src);

// Finds the first occurrence of c; returns its index or -1.
long textFindChar(const wchar_t* text, wchar_t c);
// Cut, in place: every trailing CR and LF; one trailing backslash.
void textCutTrailingLineEnds(wchar_t* text);
void textCutTrailingBackslash(wchar_t* text);

bool textStartsWith(const wchar_t* text, const wchar_t* prefix, bool ignoreCase);
bool textEndsWith(const wchar_t* text, const wchar_t* suffix, bool ignoreCase);
// Compares without case (ASCII and Latin letters); <0, 0, >0 like wcscmp.
int textCompareNoCase(const wchar_t* a, const wchar_t* b);

// A list of strings that can be kept sorted and searched, with or without case.
class SortedStringList {
 public:
  explicit SortedStringList(bool ignoreCase) : ignoreCase_(ignoreCase) {}
  void add(const std::wstring& s) { items_.push_back(s); }
  void sort();
  // Index of an item equal to s (by the list's case rule) in a sorted list, or -1.
  long find(const std::wstring& s) const;
  size_t size() const { return items_.size(); }
  const std::wstring& operator[](size_t i) const { return items_[i]; }

 private:
  bool less(const std::wstring& a, const std::wstring& b) const;
  bool ignoreCase_;
  std::vector<std::wstring> items_;
};

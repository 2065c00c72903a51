// Text utilities: UTF-8 conversion, trimming, prefix and suffix tests, a sorted string list.
#include "common/text_utils.h"

#include <algorithm>
#include <cstdint>
#include <cwchar>
#include <cwctype>

namespace {

// Appends one code point as wide units (a surrogate pair where wchar_t is 16 bits).
bool putCodePoint(uint32_t cp, wchar_t* out, size_t outUnits, size_t* used) {
  if (sizeof(wchar_t) == 2 && cp >= 0x10000) {
    // The comparison keeps one unit free for the terminator: with 4 units and 1 used a pair still
    // fits, with 2 used it does not.
    if (*used + 2 >= outUnits) return false;
    cp -= 0x10000;
    // U+1F3B5 less 0x10000 is 0xF3B5; its upper bits 0x3C give 0xD83C and its lower ten bits 0x3B5
    // give 0xDFB5.
    out[(*used)++] = static_cast<wchar_t>(0xD800 + (cp >> 10));
    out[(*used)++] = static_cast<wchar_t>(0xDC00 + (cp & 0x3FF));
    return true;
  }
  if (*used + 1 >= outUnits) return false;
  out[(*used)++] = static_cast<wchar_t>(cp);
  return true;
}

// The result for letters outside ASCII depends on the C locale in force.
wint_t fold(wchar_t c) { return std::towlower(static_cast<wint_t>(c)); }

}  // namespace

int textUtf8ToWide(const char* in, wchar_t* out, size_t outUnits) {
  if (!in || !out || outUnits == 0) return 1;
  const auto* p = reinterpret_cast<const unsigned char*>(in);
  size_t used = 0;
  while (*p) {
    // The lead byte decides how many continuation bytes follow (extra) and supplies the top bits
    // of the code point.
    uint32_t cp;
    int extra;
    if (*p < 0x80) {
      cp = *p;
      extra = 0;
    } else if ((*p & 0xE0) == 0xC0) {
      cp = *p & 0x1F;
      extra = 1;
    } else if ((*p & 0xF0) == 0xE0) {
      cp = *p & 0x0F;
      extra = 2;
    } else if ((*p & 0xF8) == 0xF0) {
      cp = *p & 0x07;
      extra = 3;
    } else {
      cp = 0xFFFD;
      // A stray continuation byte or an impossible lead byte is replaced alone; -1 skips the
      // continuation step.
      extra = -1;
    }
    ++p;
    if (extra > 0) {
      int i = 0;
      // Stops at the first byte that is no continuation, the terminator included, so a cut
      // sequence never runs past the end and that byte is decoded afresh in the next round.
      for (; i < extra && (*p & 0xC0) == 0x80; ++i, ++p) cp = (cp << 6) | (*p & 0x3F);
      static const uint32_t kMin[] = {0, 0x80, 0x800, 0x10000};
      // Also rejects overlong forms, values above U+10FFFF and encoded surrogates. For example C0
      // AF decodes to 0x2F, below the 0x80 that a two-byte form must reach.
      if (i < extra || cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
    }
    if (!putCodePoint(cp, out, outUnits, &used)) {
      // On overflow the caller gets an empty text, not a cut one.
      out[0] = 0;
      return 1;
    }
  }
  out[used] = 0;
  return 0;
}

int textWideToUtf8(const wchar_t* in, char* out, size_t outBytes) {
  if (!in || !out || outBytes == 0) return 1;
  size_t used = 0;
  for (const wchar_t* w = in; *w; ++w) {
    uint32_t cp = static_cast<uint32_t>(*w);
    // Reading w[1] is within the text because *w is not the terminator; a terminator there fails
    // the range test.
    if (sizeof(wchar_t) == 2 && cp >= 0xD800 && cp <= 0xDBFF && w[1] >= 0xDC00 && w[1] <= 0xDFFF) {
      // Reverses the split of putCodePoint: D83C DFB5 gives 0x10000 + 0xF000 + 0x3B5 = 0x1F3B5.
      cp = 0x10000 + ((cp - 0xD800) << 10) + (static_cast<uint32_t>(w[1]) - 0xDC00);
      ++w;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      // A surrogate without its partner has no UTF-8 form.
      cp = 0xFFFD;
    }
    char bytes[4];
    int n;
    if (cp < 0x80) {
      bytes[0] = static_cast<char>(cp);
      n = 1;
    } else if (cp < 0x800) {
      // U+00E9 becomes C3 A9: 0xE9 >> 6 is 3, and the low six bits are 0x29.
      bytes[0] = static_cast<char>(0xC0 | (cp >> 6));
      bytes[1] = static_cast<char>(0x80 | (cp & 0x3F));
      n = 2;
    } else if (cp < 0x10000) {
      bytes[0] = static_cast<char>(0xE0 | (cp >> 12));
      bytes[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      bytes[2] = static_cast<char>(0x80 | (cp & 0x3F));
      n = 3;
    } else {
      bytes[0] = static_cast<char>(0xF0 | (cp >> 18));
      bytes[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      bytes[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      bytes[3] = static_cast<char>(0x80 | (cp & 0x3F));
      n = 4;
    }
    // Checks the whole sequence plus the terminator before writing any of it.
    if (used + n + 1 > outBytes) {
      out[0] = 0;
      return 1;
    }
    for (int i = 0; i < n; ++i) out[used++] = bytes[i];
  }
  out[used] = 0;
  return 0;
}

int textCopy(wchar_t* dst, size_t dstUnits, const wchar_t* src) {
  size_t n = std::wcslen(src);
  // n leaves out the terminator, which needs a unit too and is copied along below.
  if (n + 1 > dstUnits) return 1;
  std::wmemcpy(dst, src, n + 1);
  return 0;
}

long textFindChar(const wchar_t* text, wchar_t c) {
  const wchar_t* p = std::wcschr(text, c);
  return p ? static_cast<long>(p - text) : -1;
}

void textCutTrailingLineEnds(wchar_t* text) {
  size_t n = std::wcslen(text);
  while (n > 0 && (text[n - 1] == L'\r' || text[n - 1] == L'\n')) text[--n] = 0;
}

void textCutTrailingBackslash(wchar_t* text) {
  size_t n = std::wcslen(text);
  if (n > 0 && text[n - 1] == L'\\') text[n - 1] = 0;
}

bool textStartsWith(const wchar_t* text, const wchar_t* prefix, bool ignoreCase) {
  // An empty prefix matches any text.
  for (; *prefix; ++prefix, ++text) {
    if (!*text) return false;
    if (ignoreCase ? fold(*text) != fold(*prefix) : *text != *prefix) return false;
  }
  return true;
}

bool textEndsWith(const wchar_t* text, const wchar_t* suffix, bool ignoreCase) {
  size_t n = std::wcslen(text), m = std::wcslen(suffix);
  // The length test must come first: n - m is unsigned and would wrap for a suffix longer than the
  // text.
  return m <= n && textStartsWith(text + (n - m), suffix, ignoreCase);
}

int textCompareNoCase(const wchar_t* a, const wchar_t* b) {
  for (;; ++a, ++b) {
    wint_t ca = fold(*a), cb = fold(*b);
    // A text that ends first compares as smaller, since its terminator folds to 0; equal texts
    // leave the loop at their common terminator.
    if (ca != cb || ca == 0) return ca < cb ? -1 : (ca > cb ? 1 : 0);
  }
}

bool SortedStringList::less(const std::wstring& a, const std::wstring& b) const {
  return ignoreCase_ ? textCompareNoCase(a.c_str(), b.c_str()) < 0 : a < b;
}

void SortedStringList::sort() {
  // std::sort keeps no order among equal items, so entries that differ only in case may end up
  // either way round.
  std::sort(items_.begin(), items_.end(), [this](const std::wstring& a, const std::wstring& b) { return less(a, b); });
}

long SortedStringList::find(const std::wstring& s) const {
  // The binary search needs the order that sort() made with the same less(); after an add the list
  // must be sorted again.
  auto it = std::lower_bound(items_.begin(), items_.end(), s,
                             [this](const std::wstring& a, const std::wstring& b) { return less(a, b); });
  // lower_bound gives the first item not less than s; it equals s only if s is not less than it
  // either.
  if (it == items_.end() || less(s, *it)) return -1;
  return static_cast<long>(it - items_.begin());
}

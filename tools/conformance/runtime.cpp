// The freestanding runtime of the conformance host (see runtime.h). The compiler itself may emit
// calls to memset and memcpy, and references _fltused and _purecall, so they are defined here.
#include "runtime.h"

extern "C" {
int _fltused = 0;
// The Line built by fail() is a temporary that dies at the end of its statement, so the message is
// written before ExitProcess ends the process.
int __cdecl _purecall() {
  fail() << "a pure virtual function was called";
  ExitProcess(3);
  return 0;
}
void* __cdecl memset(void* target, int value, size_t bytes) {
  unsigned char* p = static_cast<unsigned char*>(target);
  for (size_t i = 0; i < bytes; ++i) p[i] = static_cast<unsigned char>(value);
  return target;
}
void* __cdecl memcpy(void* target, const void* source, size_t bytes) {
  unsigned char* p = static_cast<unsigned char*>(target);
  const unsigned char* q = static_cast<const unsigned char*>(source);
  for (size_t i = 0; i < bytes; ++i) p[i] = q[i];
  return target;
}
}

// A request for zero bytes becomes one byte, so operator new still has a block of its own to
// return. The failure report needs no heap, because Line keeps its text in a member array.
void* allocate(size_t bytes) {
  void* block = HeapAlloc(GetProcessHeap(), 0x8 /* zero the memory */, bytes ? bytes : 1);
  if (!block) {
    fail() << "out of memory";
    ExitProcess(3);
  }
  return block;
}
void release_memory(void* block) {
  if (block) HeapFree(GetProcessHeap(), 0, block);
}
void* operator new(size_t bytes) { return allocate(bytes); }
void operator delete(void* block) noexcept { release_memory(block); }
void operator delete(void* block, size_t) noexcept { release_memory(block); }

size_t text_length(const char* text) {
  size_t n = 0;
  while (text && text[n]) ++n;
  return n;
}
bool text_equal(const char* a, const char* b) {
  // A null pointer equals only another null pointer, not an empty string.
  if (!a || !b) return a == b;
  while (*a && *a == *b) ++a, ++b;
  return *a == *b;
}
static char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
// The first text ends at a_length or at its terminator, whichever comes first, and b must end at
// the same place: "AB" with length 1 matches "a" but not "ab".
bool text_equal_nocase(const char* a, size_t a_length, const char* b) {
  size_t i = 0;
  for (; i < a_length && a[i]; ++i)
    if (!b[i] || lower(a[i]) != lower(b[i])) return false;
  return b[i] == 0;
}
bool valid_utf8(const char* text, size_t length) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
  for (size_t i = 0; i < length;) {
    const unsigned c = p[i];
    // The top bits of the lead byte give the number of continuation bytes: 0xC3 >> 5 is 6, so one
    // follows. A stray continuation byte such as 0x80 fits no case and gives -1.
    const int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
    // The last continuation byte must lie inside the text: at i = 0 with length 2, extra = 1
    // passes and extra = 2 fails.
    if (extra < 0 || i + extra >= length + (extra == 0)) return false;
    for (int k = 1; k <= extra; ++k)
      if ((p[i + k] >> 6) != 2) return false;
    i += extra + 1;
  }
  return true;
}
void to_utf8(const wchar_t* text, char* out, int bytes) {
  // The length -1 makes the call convert up to and including the terminator. On failure the result
  // becomes an empty string; bytes must be at least 1.
  const int n = WideCharToMultiByte(65001, 0, text, -1, out, bytes, nullptr, nullptr);
  if (n <= 0) out[0] = 0;
  out[bytes - 1] = 0;
}
// NaN differs from itself, and infinity minus infinity is NaN, so both tests hold only for finite
// values.
bool finite(double value) { return value == value && value - value == 0.0; }

static int g_failures = 0;
int failure_count() { return __atomic_load_n(&g_failures, __ATOMIC_SEQ_CST); }

Line::Line(const char* prefix) {
  // The first letter of the prefix decides: "FAIL: " counts at construction, before the line is
  // written, and "note: " does not.
  if (prefix[0] == 'F') atomic_add(&g_failures, 1);
  *this << prefix;
}
Line::~Line() {
  put('\n');
  DWORD written = 0;
  WriteFile(GetStdHandle(static_cast<DWORD>(-11)), buffer_, static_cast<DWORD>(length_), &written, nullptr);
}
void Line::put(char c) {
  if (length_ < static_cast<int>(sizeof buffer_)) buffer_[length_++] = c;
}
Line& Line::operator<<(const char* text) {
  if (!text) text = "(null)";
  while (*text) put(*text++);
  return *this;
}
Line& Line::operator<<(unsigned long long value) {
  if (value <= 0xFFFFFFFFu) return *this << static_cast<unsigned>(value);
  *this << "0x";
  for (int shift = 60; shift >= 0; shift -= 4) put("0123456789ABCDEF"[(value >> shift) & 15]);
  return *this;
}
Line& Line::operator<<(unsigned value) {
  char digits[24];
  int n = 0;
  // Testing after the first digit lets zero print as "0"; the digits arrive in reverse and are put
  // out backwards.
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value);
  while (n) put(digits[--n]);
  return *this;
}
Line& Line::operator<<(int value) {
  if (value < 0) {
    put('-');
    // Adding 1 before negating avoids overflow for the lowest int: -2147483648 becomes 2147483647,
    // then 2147483648 as unsigned.
    return *this << (static_cast<unsigned>(-(value + 1)) + 1);
  }
  return *this << static_cast<unsigned>(value);
}
Line& Line::operator<<(double value) {
  if (!finite(value)) return *this << "(not finite)";
  if (value < 0) {
    put('-');
    value = -value;
  }
  // This bound keeps the conversion to int below in range.
  if (value >= 2e9) return *this << "(huge)";
  // Through int: a conversion to unsigned would need a helper of the C runtime on x86.
  const int whole = static_cast<int>(value);
  *this << whole;
  put('.');
  int fraction = static_cast<int>((value - whole) * 1e6);
  if (fraction > 999999) fraction = 999999;
  // Six digits are put out with leading zeros kept: 1.0625 gives the fraction 62500 and prints as
  // 1.062500.
  for (int scale = 100000; scale; scale /= 10) {
    put(static_cast<char>('0' + fraction / scale));
    fraction %= scale;
  }
  return *this;
}
Line& Line::operator<<(const GUID& value) {
  static const char hex[] = "0123456789ABCDEF";
  auto put_hex = [this](unsigned long v, int digits) {
    for (int i = digits - 1; i >= 0; --i) put(hex[(v >> (4 * i)) & 15]);
  };
  put('{');
  put_hex(value.Data1, 8);
  put('-');
  put_hex(value.Data2, 4);
  put('-');
  put_hex(value.Data3, 4);
  put('-');
  for (int i = 0; i < 8; ++i) {
    if (i == 2) put('-');
    put_hex(value.Data4[i], 2);
  }
  put('}');
  return *this;
}

Line note() { return Line("note: "); }
Line fail() { return Line("FAIL: "); }
// Deleting the Line is what writes it; for a condition that held, line_ is null and nothing
// happens.
Expectation::~Expectation() { delete line_; }

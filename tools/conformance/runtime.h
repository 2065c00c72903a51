// The little a freestanding Windows program needs: the system functions the conformance host
// calls, memory, atomics, text output and a check log. No C or C++ runtime is linked.
#pragma once

#include "natural_sdk.h"

#define SYSAPI extern "C" __declspec(dllimport)
typedef unsigned long DWORD;
typedef unsigned long(__stdcall* ThreadStart)(void*);
struct SystemMessage {
  HWND window;
  unsigned message;
  size_t wparam;
  ptrdiff_t lparam;
  DWORD time;
  long x, y;
  DWORD extra[2];
};

SYSAPI HANDLE __stdcall GetStdHandle(DWORD which);
SYSAPI int __stdcall WriteFile(HANDLE file, const void* data, DWORD bytes, DWORD* written, void* overlapped);
SYSAPI void __stdcall ExitProcess(unsigned code);
SYSAPI const wchar_t* __stdcall GetCommandLineW();
SYSAPI HINSTANCE __stdcall LoadLibraryW(const wchar_t* path);
SYSAPI void* __stdcall GetProcAddress(HINSTANCE module, const char* name);
SYSAPI HANDLE __stdcall GetProcessHeap();
SYSAPI void* __stdcall HeapAlloc(HANDLE heap, DWORD flags, size_t bytes);
SYSAPI int __stdcall HeapFree(HANDLE heap, DWORD flags, void* block);
SYSAPI HANDLE __stdcall CreateThread(void* security, size_t stack, ThreadStart start, void* argument, DWORD flags,
                                     DWORD* id);
SYSAPI DWORD __stdcall GetCurrentThreadId();
SYSAPI int __stdcall CloseHandle(HANDLE handle);
SYSAPI HANDLE __stdcall CreateEventW(void* security, int manual_reset, int initial, const wchar_t* name);
SYSAPI void* __stdcall SetUnhandledExceptionFilter(long(__stdcall* filter)(void* pointers));
SYSAPI int __stdcall WideCharToMultiByte(unsigned code_page, DWORD flags, const wchar_t* text, int length, char* out,
                                         int out_bytes, const char* default_char, int* used_default);
SYSAPI DWORD __stdcall GetTickCount();
SYSAPI DWORD __stdcall MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, int wait_all, DWORD ms,
                                                 DWORD wake_mask);
SYSAPI int __stdcall PeekMessageW(SystemMessage* message, HWND window, unsigned first, unsigned last, unsigned remove);
SYSAPI int __stdcall TranslateMessage(const SystemMessage* message);
SYSAPI ptrdiff_t __stdcall DispatchMessageW(const SystemMessage* message);
SYSAPI HWND __stdcall CreateWindowExW(DWORD ex_style, const wchar_t* class_name, const wchar_t* title, DWORD style,
                                      int x, int y, int width, int height, HWND parent, void* menu,
                                      HINSTANCE instance, void* parameter);

// ---- Memory and text ----
extern "C" void* __cdecl memset(void* target, int value, size_t bytes);
extern "C" void* __cdecl memcpy(void* target, const void* source, size_t bytes);
void* allocate(size_t bytes);  // zeroed; ends the process when the heap is exhausted
void release_memory(void* block);
size_t text_length(const char* text);
bool text_equal(const char* a, const char* b);
bool text_equal_nocase(const char* a, size_t a_length, const char* b);
bool valid_utf8(const char* text, size_t length);
// Converts UTF-16 to UTF-8 into out (bytes), always terminated.
void to_utf8(const wchar_t* text, char* out, int bytes);

inline int atomic_add(int* value, int delta) { return __atomic_add_fetch(value, delta, __ATOMIC_SEQ_CST); }

// ---- Output ----
// One line of the log, written when the object dies. A Line made by fail() also counts a failure.
class Line {
 public:
  explicit Line(const char* prefix);
  ~Line();
  Line& operator<<(const char* text);
  Line& operator<<(unsigned value);
  Line& operator<<(unsigned long long value);  // beyond 32 bits in hexadecimal (no 64-bit division on x86)
  Line& operator<<(int value);
  Line& operator<<(bool value) { return *this << (value ? "true" : "false"); }
  Line& operator<<(double value);
  Line& operator<<(const GUID& value);

 private:
  void put(char c);
  char buffer_[1024];
  int length_ = 0;
};

Line note();
Line fail();
int failure_count();
// expect(condition) << "what was expected": logs a failure only when condition is false.
class Expectation {
 public:
  explicit Expectation(bool ok) : line_(ok ? nullptr : new Line("FAIL: ")) {}
  ~Expectation();
  template <class T>
  Expectation& operator<<(const T& value) {
    if (line_) *line_ << value;
    return *this;
  }

 private:
  Line* line_;
};
inline Expectation expect(bool ok) { return Expectation(ok); }

bool finite(double value);

// The few Windows types the interface names. The native (Linux) build of the shared objects,
// used by benchmarks and tests, declares stand-ins of the same shape.
#pragma once

#ifdef _WIN32
#include <windows.h>
#else
#include <cstdint>
#include <cstring>

struct GUID {
  uint32_t Data1;
  uint16_t Data2;
  uint16_t Data3;
  uint8_t Data4[8];
};
inline bool operator==(const GUID& a, const GUID& b) { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }
using HWND = struct HWND__*;
using HANDLE = void*;
using HINSTANCE = struct HINSTANCE__*;
#endif

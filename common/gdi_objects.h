// The number of GDI objects (bitmaps, regions, brushes, fonts, DCs...) the calling process holds,
// for checks that a start-up, a skin change or a shutdown gives back what it took.
//
// Windows reports the figure through GetGuiResources. Wine 8 answers 0 there, so the figure is
// then counted from Wine's handle table: every index from the first GDI handle (0x20) to 0xFFFF
// that GetObjectType recognises. Wine accepts a handle whose high word is 0 for any generation
// of its slot, so each live object is found exactly once.
#pragma once

#include <windows.h>

inline int gdiObjectCount() {
  const DWORD reported = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
  if (reported != 0) return static_cast<int>(reported);
  int count = 0;
  for (UINT_PTR index = 0x20; index <= 0xFFFF; ++index)
    if (GetObjectType(reinterpret_cast<HGDIOBJ>(index)) != 0) ++count;
  return count;
}

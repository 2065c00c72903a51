// Owners of the GDI objects the skin code creates: each frees its object when it goes out of
// scope, so no exit path leaks a DC, bitmap or selection.
#pragma once

#include <windows.h>

// A memory DC made by CreateCompatibleDC; DeleteDC on destruction.
class ScopedMemoryDc {
 public:
  explicit ScopedMemoryDc(HDC reference) : dc_(CreateCompatibleDC(reference)) {}
  ~ScopedMemoryDc() {
    if (dc_) DeleteDC(dc_);
  }
  ScopedMemoryDc(const ScopedMemoryDc&) = delete;
  ScopedMemoryDc& operator=(const ScopedMemoryDc&) = delete;
  HDC get() const { return dc_; }

 private:
  HDC dc_;
};

// Any GDI object (bitmap, region, brush); DeleteObject on destruction unless released.
template <typename Handle>
class ScopedGdiObject {
 public:
  explicit ScopedGdiObject(Handle object) : object_(object) {}
  ~ScopedGdiObject() {
    if (object_) DeleteObject(object_);
  }
  ScopedGdiObject(const ScopedGdiObject&) = delete;
  ScopedGdiObject& operator=(const ScopedGdiObject&) = delete;
  Handle get() const { return object_; }
  // Gives up ownership (a region handed to SetWindowRgn belongs to the system).
  Handle release() {
    Handle object = object_;
    object_ = nullptr;
    return object;
  }

 private:
  Handle object_;
};

// Selects an object into a DC and puts the previous one back on destruction.
class ScopedSelectObject {
 public:
  ScopedSelectObject(HDC dc, HGDIOBJ object) : dc_(dc), previous_(SelectObject(dc, object)) {}
  ~ScopedSelectObject() {
    if (previous_) SelectObject(dc_, previous_);
  }
  ScopedSelectObject(const ScopedSelectObject&) = delete;
  ScopedSelectObject& operator=(const ScopedSelectObject&) = delete;

 private:
  HDC dc_;
  HGDIOBJ previous_;
};

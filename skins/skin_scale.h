// The skin at the screen's DPI: a skin is drawn in pixels of its bitmaps ("skin pixels") and the
// window shows it scaled by dpi / 96, so 144 DPI shows every skin pixel as 1.5 window pixels and
// 192 DPI as 2. These are the mappings between the two kinds of coordinates and the filter that
// turns the painted skin into window pixels. Portable and pure; used on the window thread.
#pragma once

#include <cstdint>

constexpr int kSkinBaseDpi = 96;

// A rectangle with exclusive right and bottom edges.
struct SkinArea {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
};

// Whether the DPI is a whole multiple of 96: such scales repeat every skin pixel (nearest
// neighbour); others blend neighbouring pixels (a bilinear filter).
bool skinScaleIsWhole(int dpi);

// A length of skin pixels in window pixels, rounded to the nearest (the window's size).
int skinScaleLength(int length, int dpi);

// The skin pixel under a window pixel (the one its centre lies in), and the first window pixel
// that shows a skin pixel; each undoes the other for the skin pixel's first window pixel.
int skinFromWindow(int coordinate, int dpi);
int skinToWindow(int coordinate, int dpi);

// The window pixels that show any of the skin pixels of area, widened by one window pixel on each
// side where the filter blends (what changes there changes the blend next to it).
SkinArea skinAreaToWindow(const SkinArea& area, int dpi);

// 32-bit pixels (0x00RRGGBB or BGRX in memory; each byte is filtered alone), rows of stride pixels.
struct SkinPixels {
  uint32_t* pixels = nullptr;
  int width = 0;
  int height = 0;
  int stride = 0;
};

// Fills the part `area` (window pixels, clipped to the target) of target with the source scaled
// by dpi / 96: at whole scales every target pixel copies the source pixel it lies on; at other
// scales it blends the four source pixels around its centre (edges clamped). target is the source
// scaled with skinScaleLength in both directions.
void skinScalePixels(const SkinPixels& source, const SkinPixels& target, const SkinArea& area, int dpi);

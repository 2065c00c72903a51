// Skin and window coordinates at a DPI, and the scaling filter of the painted skin.
#include "skins/skin_scale.h"

#include <algorithm>
#include <vector>

namespace {

// floor(a / b) for b > 0.
int floorDiv(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// Where a target column (or row) samples the source, in 1/256 source pixels: its centre mapped
// back, minus half a pixel, kept inside the source.
struct Sample {
  int first;     // source pixel to the left (above)
  int second;    // source pixel to the right (below), the first at the edge
  int fraction;  // 0..255: the second pixel's weight
};

Sample sampleAt(int target, int sourceLength, int dpi) {
  const int position = (2 * target + 1) * kSkinBaseDpi * 256 / (2 * dpi) - 128;
  const int clamped = std::clamp(position, 0, (sourceLength - 1) * 256);
  const int first = clamped >> 8;
  return {first, std::min(first + 1, sourceLength - 1), clamped & 255};
}

uint32_t blendChannel(uint32_t a, uint32_t b, uint32_t c, uint32_t d, int fx, int fy, int shift) {
  const uint32_t ca = (a >> shift) & 255, cb = (b >> shift) & 255, cc = (c >> shift) & 255, cd = (d >> shift) & 255;
  const uint32_t top = ca * (256 - fx) + cb * fx;
  const uint32_t bottom = cc * (256 - fx) + cd * fx;
  return ((top * (256 - fy) + bottom * fy + 32768) >> 16) << shift;
}

uint32_t pixelAt(const SkinPixels& image, int x, int y) {
  return image.pixels[static_cast<size_t>(y) * image.stride + x];
}

}  // namespace

bool skinScaleIsWhole(int dpi) { return dpi % kSkinBaseDpi == 0; }

int skinScaleLength(int length, int dpi) { return (length * dpi + kSkinBaseDpi / 2) / kSkinBaseDpi; }

// The first window pixel whose centre lies in the skin pixel: ceil(coordinate * dpi / 96 - 1/2).
int skinToWindow(int coordinate, int dpi) {
  return -floorDiv(kSkinBaseDpi - 2 * coordinate * dpi, 2 * kSkinBaseDpi);
}

// The skin pixel under the window pixel's centre: floor((coordinate + 1/2) * 96 / dpi).
int skinFromWindow(int coordinate, int dpi) { return floorDiv((2 * coordinate + 1) * kSkinBaseDpi, 2 * dpi); }

SkinArea skinAreaToWindow(const SkinArea& area, int dpi) {
  const int margin = skinScaleIsWhole(dpi) ? 0 : 1;
  // Every window pixel that overlaps a skin pixel of the area: edges rounded outwards.
  return {floorDiv(area.left * dpi, kSkinBaseDpi) - margin, floorDiv(area.top * dpi, kSkinBaseDpi) - margin,
          -floorDiv(-area.right * dpi, kSkinBaseDpi) + margin, -floorDiv(-area.bottom * dpi, kSkinBaseDpi) + margin};
}

void skinScalePixels(const SkinPixels& source, const SkinPixels& target, const SkinArea& area, int dpi) {
  if (source.width <= 0 || source.height <= 0) return;
  const int left = std::max(area.left, 0), top = std::max(area.top, 0);
  const int right = std::min(area.right, target.width), bottom = std::min(area.bottom, target.height);
  if (left >= right || top >= bottom) return;

  if (skinScaleIsWhole(dpi)) {
    for (int y = top; y < bottom; ++y) {
      const int sourceY = std::min(skinFromWindow(y, dpi), source.height - 1);
      for (int x = left; x < right; ++x)
        target.pixels[static_cast<size_t>(y) * target.stride + x] =
            pixelAt(source, std::min(skinFromWindow(x, dpi), source.width - 1), sourceY);
    }
    return;
  }

  std::vector<Sample> columns(static_cast<size_t>(right - left));
  for (int x = left; x < right; ++x) columns[static_cast<size_t>(x - left)] = sampleAt(x, source.width, dpi);
  for (int y = top; y < bottom; ++y) {
    const Sample row = sampleAt(y, source.height, dpi);
    uint32_t* out = target.pixels + static_cast<size_t>(y) * target.stride;
    for (int x = left; x < right; ++x) {
      const Sample& column = columns[static_cast<size_t>(x - left)];
      const uint32_t a = pixelAt(source, column.first, row.first), b = pixelAt(source, column.second, row.first);
      const uint32_t c = pixelAt(source, column.first, row.second), d = pixelAt(source, column.second, row.second);
      uint32_t blended = 0;
      for (int shift : {0, 8, 16, 24}) blended |= blendChannel(a, b, c, d, column.fraction, row.fraction, shift);
      out[x] = blended;
    }
  }
}

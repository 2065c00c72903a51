// The skin at 96, 120, 144, 192 and 240 DPI: coordinates both ways, the window area a change of
// skin pixels reaches, and the scaling filter (repeated pixels at whole scales, blended at others).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <vector>

#include "skins/skin_scale.h"

namespace {

constexpr int kDpis[] = {96, 120, 144, 192, 240};

struct Image {
  int width, height;
  std::vector<uint32_t> pixels;
  Image(int w, int h, uint32_t fill) : width(w), height(h), pixels(static_cast<size_t>(w) * h, fill) {}
  SkinPixels view() { return {pixels.data(), width, height, width}; }
  uint32_t& at(int x, int y) { return pixels[static_cast<size_t>(y) * width + x]; }
};

Image scaled(Image& source, int dpi) {
  Image target(skinScaleLength(source.width, dpi), skinScaleLength(source.height, dpi), 0xDEADBEEF);
  skinScalePixels(source.view(), target.view(), {0, 0, target.width, target.height}, dpi);
  return target;
}

TEST(SkinScale, LengthsAndCoordinatesBothWays) {
  EXPECT_EQ(skinScaleLength(640, 96), 640);
  EXPECT_EQ(skinScaleLength(640, 144), 960);
  EXPECT_EQ(skinScaleLength(318, 192), 636);
  EXPECT_EQ(skinScaleLength(201, 144), 302);  // 301.5 rounds up
  EXPECT_EQ(skinToWindow(-3, 144), -5);       // also left of the window
  EXPECT_EQ(skinFromWindow(-1, 144), -1);
  for (int dpi : kDpis) {
    // Each skin pixel's first window pixel maps back to it, and the window pixels between two skin
    // pixels' first ones all map to the left one.
    for (int p = 0; p < 400; ++p) {
      ASSERT_EQ(skinFromWindow(skinToWindow(p, dpi), dpi), p) << dpi << " dpi, skin " << p;
      for (int x = skinToWindow(p, dpi); x < skinToWindow(p + 1, dpi); ++x)
        ASSERT_EQ(skinFromWindow(x, dpi), p) << dpi << " dpi, window " << x;
    }
  }
}

TEST(SkinScale, WholeScalesRepeatEveryPixel) {
  Image source(5, 3, 0);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) source.at(x, y) = static_cast<uint32_t>(0x010203 * (y * 5 + x + 1));
  Image target = scaled(source, 192);
  ASSERT_EQ(target.width, 10);
  for (int y = 0; y < target.height; ++y)
    for (int x = 0; x < target.width; ++x) ASSERT_EQ(target.at(x, y), source.at(x / 2, y / 2)) << x << ", " << y;
}

TEST(SkinScale, OtherScalesBlendNeighboursAndKeepFlatAreasFlat) {
  // Black next to white at 1.5 times: the middle pixel's centre lies halfway between them.
  Image edge(2, 1, 0);
  edge.at(1, 0) = 0xFFFFFF;
  Image blended = scaled(edge, 144);
  ASSERT_EQ(blended.width, 3);
  EXPECT_EQ(blended.at(0, 0), 0x000000u);
  EXPECT_EQ(blended.at(1, 0), 0x808080u);
  EXPECT_EQ(blended.at(2, 0), 0xFFFFFFu);

  // Each byte is filtered alone: one colour stays exactly that colour.
  Image flat(7, 4, 0x00C81E64);
  for (int dpi : kDpis) {
    Image target = scaled(flat, dpi);
    for (uint32_t p : target.pixels) ASSERT_EQ(p, 0x00C81E64u) << dpi;
  }
}

// What the invalidation relies on: a skin pixel that changes changes no window pixel outside the
// window area of that skin pixel.
TEST(SkinScale, AChangedSkinPixelChangesOnlyWindowPixelsOfItsArea) {
  std::mt19937 random(15);
  std::printf("seed 15\n");
  Image source(7, 5, 0);
  for (uint32_t& p : source.pixels) p = random() & 0xFFFFFF;
  for (int dpi : kDpis) {
    const Image before = scaled(source, dpi);
    for (int y = 0; y < source.height; ++y)
      for (int x = 0; x < source.width; ++x) {
        Image changed = source;
        changed.at(x, y) ^= 0xFFFFFF;
        const Image after = scaled(changed, dpi);
        const SkinArea area = skinAreaToWindow({x, y, x + 1, y + 1}, dpi);
        for (int ty = 0; ty < before.height; ++ty)
          for (int tx = 0; tx < before.width; ++tx) {
            const bool inside = tx >= area.left && tx < area.right && ty >= area.top && ty < area.bottom;
            if (inside) continue;
            ASSERT_EQ(before.pixels[static_cast<size_t>(ty) * before.width + tx],
                      after.pixels[static_cast<size_t>(ty) * after.width + tx])
                << dpi << " dpi: skin " << x << "," << y << " reached window " << tx << "," << ty;
          }
      }
  }
}

TEST(SkinScale, AnAreaIsScaledAsPartOfTheWholeAndNothingElseIsWritten) {
  Image source(9, 6, 0);
  for (size_t i = 0; i < source.pixels.size(); ++i) source.pixels[i] = static_cast<uint32_t>(i * 0x0A0B0C);
  for (int dpi : kDpis) {
    const Image whole = scaled(source, dpi);
    Image part(whole.width, whole.height, 0xDEADBEEF);
    const SkinArea area = {2, 1, whole.width - 3, whole.height + 5};  // clipped at the bottom
    skinScalePixels(source.view(), part.view(), area, dpi);
    for (int y = 0; y < whole.height; ++y)
      for (int x = 0; x < whole.width; ++x) {
        const bool inside = x >= area.left && x < area.right && y >= area.top;
        ASSERT_EQ(part.at(x, y), inside ? whole.pixels[static_cast<size_t>(y) * whole.width + x] : 0xDEADBEEF)
            << dpi << " dpi at " << x << ", " << y;
      }
  }
}

}  // namespace

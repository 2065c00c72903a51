// Painting checked on pixels: the default skin in its start-up state, the digits, the section-off
// and state overlays, the spectrum display, hover pictures with power off, and that painting
// leaves no GDI object behind.
#include <windows.h>

#include <filesystem>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "common/gdi_objects.h"
#include "skins/skin_window.h"
#include "skins/tests/skin_win32_support.h"

namespace {

using skintest::Canvas;
using skintest::pixelsDifferentFrom;

class SkinPaintTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A failed ASSERT in SetUp makes gtest skip the test body, so no test paints with a skin that
    // did not load.
    ASSERT_EQ(fixture_.initSkin(), 0);
    ASSERT_EQ(skin().version, 12);
  }

  RyngSkinState& skin() { return fixture_.skin(); }
  const SkinDefinition& definition() { return fixture_.skin().definition; }
  const SkinBitmap& bitmap(int id) { return fixture_.skin().bitmaps[id]; }

  // Storing the value does not move the knob. The location call works out knobX from it, so it has
  // to run before the next paint for digit and knob to agree.
  void setFaderValue(int effect, float value) {
    skin().faders[effect].value = value;
    ryng_CalcAndSetAllFaderLocations(fixture_.handle());
  }

  void paint() { ryng_PaintWindow(fixture_.handle(), canvas_.dc()); }

  // Differences between the canvas and the background in a width x height area at a position.
  int backgroundDifferences(const SkinPoint& at, int width, int height) {
    const SkinBitmap& background = bitmap(kBmpBackground);
    // The pixels come row by row, so the point (x, y) is at y * width + x. Both pictures are read
    // at the same coordinates, and the area must lie inside the background. A result of 0 means
    // that nothing was drawn over it.
    std::vector<uint32_t> pixels = skintest::picturePixels(background);
    int different = 0;
    for (int y = at.y; y < at.y + height; ++y)
      for (int x = at.x; x < at.x + width; ++x)
        different += canvas_.pixel(x, y) != pixels[static_cast<size_t>(y) * background.width + x];
    return different;
  }

  // Differences between the canvas at a position and a picture.
  int differences(const SkinPoint& at, const SkinBitmap& picture) { return pixelsDifferentFrom(canvas_, at.x, at.y, picture); }
  // Spectrum bar positions are plain coordinates, while the other positions are SkinPoint values
  // with one more field in front; the two overloads let tests pass either.
  int differences(const SkinXY& at, const SkinBitmap& picture) { return pixelsDifferentFrom(canvas_, at.x, at.y, picture); }

  skintest::SkinHandleFixture fixture_;
  // The canvas has the size of the default skin's background, so canvas and background coordinates
  // are the same.
  Canvas canvas_{640, 318};
};

// The start-up levels of the five effects (0..127) in screen order, and the digits they show.
TEST_F(SkinPaintTest, StartUpLevelsShowTheirDigitsAndKnobsSitOnTheirTracks) {
  // Each level is divided by 127 and cut down to a tenth: 51 gives 0.402 and digit 4, 26 gives
  // 0.205 and digit 2, 68 gives 0.535 and digit 5.
  const int levels[kSkinFaderCount] = {51, 51, 26, 51, 68};
  const int digits[kSkinFaderCount] = {4, 4, 2, 4, 5};
  for (int i = 0; i < kSkinFaderCount; ++i) skin().faders[i].value = static_cast<float>(levels[i]) / 127.0f;
  ryng_CalcAndSetAllFaderLocations(fixture_.handle());
  paint();
  // The picture is saved before the checks, so it is there to look at even when one of them fails.
  canvas_.save(std::filesystem::path(RYN_RENDER_OUTPUT_DIR) / "rendered_default_foobar2000.bmp");

  const SkinBitmap& slider = bitmap(kBmpSlider);
  for (int i = 0; i < kSkinFaderCount; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(differences(definition().numbers[i], bitmap(skinDigitBitmap(digits[i]))), 0);
    const SkinFader& fader = definition().faders[i];
    const int knobX = skin().faders[i].knobX;
    // The knob is centred on knobX, so half its width is taken off for the left edge. Being
    // greater than xMin - 1 is the same as being at least xMin in whole pixels.
    EXPECT_GT(knobX - slider.width / 2, fader.xMin - 1);
    EXPECT_LT(knobX + slider.width / 2, fader.xMax + 1);
    // No pixel may differ, which also proves that nothing painted later covers the knob.
    EXPECT_EQ(pixelsDifferentFrom(canvas_, knobX - slider.width / 2, fader.y - slider.height / 2, slider), 0);
  }
}

TEST_F(SkinPaintTest, DigitFollowsTheFaderValue) {
  // Digits change exactly at a tenth and are never rounded up: 0.0999 still shows 0, 0.9999 still
  // shows 9, and 10 needs the full 1.0.
  const struct {
    float value;
    int digit;
  } cases[] = {{0.0f, 0}, {0.0999f, 0}, {0.1f, 1}, {0.45f, 4}, {0.95f, 9}, {0.9999f, 9}, {1.0f, 10}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    setFaderValue(kSkinSurround, c.value);
    paint();
    EXPECT_EQ(differences(definition().numbers[kSkinSurround], bitmap(skinDigitBitmap(c.digit))), 0);
  }
}

TEST_F(SkinPaintTest, ValueTenUsesTenPictureOrNothingWhenBothAreMissing) {
  const std::filesystem::path folder = fixture_.skinPath("default_foobar2000");
  // Renaming keeps the picture but takes away its usual name, so after the reload the slot can be
  // filled only through the second name.
  std::filesystem::rename(folder / "number_10.bmp", folder / "ten.bmp");
  ASSERT_EQ(ryng_LoadSelectedSkin(fixture_.handle(), 0), 0);
  ASSERT_NE(bitmap(kBmpNumber10).handle, nullptr) << "\"ten\" stands in for \"number_10\"";
  setFaderValue(kSkinFidelity, 1.0f);
  paint();
  EXPECT_EQ(differences(definition().numbers[kSkinFidelity], bitmap(kBmpNumber10)), 0);

  // The size must be taken now. After the next load the slot is empty, and the area to inspect
  // could no longer be measured.
  const int width = bitmap(kBmpNumber10).width;
  const int height = bitmap(kBmpNumber10).height;
  std::filesystem::remove(folder / "ten.bmp");
  ASSERT_EQ(ryng_LoadSelectedSkin(fixture_.handle(), 0), 0);
  EXPECT_EQ(bitmap(kBmpNumber10).handle, nullptr);
  setFaderValue(kSkinFidelity, 1.0f);
  paint();
  EXPECT_EQ(backgroundDifferences(definition().numbers[kSkinFidelity], width, height), 0) << "nothing is drawn";
}

TEST_F(SkinPaintTest, DigitsWithoutTheirOwnPictureComeFromTheNumbersStrip) {
  const std::filesystem::path folder = fixture_.skinPath("default_foobar2000");
  std::filesystem::remove(folder / "number_3.bmp");
  // Ten digits of 9 pixels each, digit d in the colour 0x10 * (d + 1).
  skintest::writePixelsBitmap(folder / "numbers.bmp", 90, 12, [](int x, int) { return 0x100000u * (x / 9 + 1); });
  ASSERT_EQ(ryng_LoadSelectedSkin(fixture_.handle(), 0), 0);
  // 0.35 is cut down to 3, the digit whose own picture was removed.
  setFaderValue(kSkinAmbience, 0.35f);
  paint();
  const SkinPoint& at = definition().numbers[kSkinAmbience];
  EXPECT_EQ(canvas_.pixel(at.x, at.y), 0x400000u);
  // Offsets 8 and 11 are the last column and row of a digit 9 wide and 12 high, so with the first
  // pixel both corners of the cut-out are checked.
  EXPECT_EQ(canvas_.pixel(at.x + 8, at.y + 11), 0x400000u);
  EXPECT_NE(canvas_.pixel(at.x + 9, at.y), 0x400000u) << "one digit wide";
}

TEST_F(SkinPaintTest, SectionOffOverlayShowsOnlyForEffectsSwitchedOff) {
  const SkinBitmap& ambienceOff = bitmap(skinSectionOffBitmap(kSkinAmbience));
  paint();
  // Painting first with the effect on shows that the place is bare, so the overlay found later can
  // come only from the flag.
  EXPECT_EQ(backgroundDifferences(definition().sectionOff[kSkinAmbience], ambienceOff.width, ambienceOff.height), 0);
  skin().faders[kSkinAmbience].sectionOff = 1;
  paint();
  EXPECT_EQ(differences(definition().sectionOff[kSkinAmbience], bitmap(skinSectionOffBitmap(kSkinAmbience))), 0);
  // The ambience picture's size also serves as the area for the other effect; switching one effect
  // off must leave its neighbour's place as plain background.
  EXPECT_EQ(backgroundDifferences(definition().sectionOff[kSkinFidelity], ambienceOff.width, ambienceOff.height), 0);
}

TEST_F(SkinPaintTest, StateLayerFollowsPowerHeadphonesAndMode) {
  // All three states are set together, so the test also shows that none of their pictures covers
  // another.
  skin().powerOff = 1;
  skin().headphones = 1;
  skin().mode = 3;
  paint();
  EXPECT_EQ(differences(definition().allOff, bitmap(kBmpAllOff)), 0);
  EXPECT_EQ(differences(definition().headphoneOn, bitmap(kBmpHeadphoneOn)), 0);
  EXPECT_EQ(differences(definition().speechOn, bitmap(kBmpSpeechOn)), 0);
  // The same canvas is painted again with only the mode changed: 3 showed the speech picture and 2
  // must now show the second music picture.
  skin().mode = 2;
  paint();
  EXPECT_EQ(differences(definition().music2On, bitmap(kBmpMusic2On)), 0);
}

TEST_F(SkinPaintTest, SpectrumBandThreeAtHalfDrawsLevelTenOfBarFour) {
  // Band 3 is the fourth five-bit field of the first word: shift 20 - 5 * 3.
  skin().spectrumFirst = 10u << 5;
  skin().spectrumSecond = 0;
  paint();
  // Both indices count from 0, so [3][9] is bar 4 at level 10. Code 10 of 20 steps is the 0.5
  // expected in lastDrawnLevels.
  const SkinBitmap& barFourLevelTen = skin().spectrum[3][9];
  ASSERT_NE(barFourLevelTen.handle, nullptr);
  EXPECT_EQ(differences(definition().spectrumBars[3], barFourLevelTen), 0);
  // Bars 2 and 4 are the direct neighbours, where a wrong shift would show first; 0 and 9 are the
  // two ends of the display.
  for (int bar : {0, 2, 4, 9}) {
    const SkinXY& at = definition().spectrumBars[bar];
    // The coordinates are wrapped in a SkinPoint because the background check accepts only that
    // type.
    EXPECT_EQ(backgroundDifferences({1, at.x, at.y}, barFourLevelTen.width, barFourLevelTen.height), 0)
        << "silent band " << bar << " draws no bar";
  }
  // The paint stores what it drew. The spectrum tick later compares the payload with these values
  // to decide whether a refresh is needed.
  EXPECT_FLOAT_EQ(skin().lastDrawnLevels[3], 0.5f);
  EXPECT_EQ(skin().lastDrawnDisplayState, kDisplayBars);
}

TEST_F(SkinPaintTest, NoAudioReplacesTheBars) {
  skin().spectrumFirst = 20u << 5;
  // Five fields of five bits fill bits 0 to 24 of a word, so bit 25 lies just above the bands. It
  // selects the no-audio picture even though band 3 is at its full level of 20.
  skin().spectrumSecond = 1u << 25;
  paint();
  EXPECT_EQ(differences(definition().noAudio, bitmap(kBmpNoAudio)), 0);
  EXPECT_EQ(skin().lastDrawnDisplayState, kDisplayNoAudio);
}

TEST_F(SkinPaintTest, PowerOffHidesEffectHoverButNotPowerHover) {
  skin().powerOff = 1;
  // The element stays hovered while the power is off, so the missing picture results from the
  // power state and not from the pointer's place.
  skin().hoveredElement = skinEffectButtonElement(kSkinDynamicBoost);
  paint();
  const SkinPoint& effectHover = definition().hoverEffectButtons[kSkinDynamicBoost];
  const SkinBitmap& hoverOn = bitmap(kBmpHoverSectionOn);
  EXPECT_EQ(backgroundDifferences(effectHover, hoverOn.width, hoverOn.height), 0);

  skin().hoveredElement = kElementPower;
  paint();
  EXPECT_EQ(differences(definition().hoverPower, bitmap(kBmpHoverPowerOff)), 0);

  // With power back on, the same element must show its picture, which proves that the earlier
  // blank was not caused by a wrong position.
  skin().powerOff = 0;
  skin().hoveredElement = skinEffectButtonElement(kSkinDynamicBoost);
  paint();
  EXPECT_EQ(differences(effectHover, bitmap(kBmpHoverSectionOn)), 0);
}

TEST_F(SkinPaintTest, HoveredFaderShowsTheHoverKnob) {
  setFaderValue(kSkinRizezIrad, 0.5f);
  skin().hoveredElement = kElementFaderRizezIrad;
  paint();
  const SkinBitmap& slider = bitmap(kBmpSlider);
  // The hover knob is placed by the normal slider's size, so it must cover the same spot as the
  // knob it replaces.
  const int left = skin().faders[kSkinRizezIrad].knobX - slider.width / 2;
  const int top = definition().faders[kSkinRizezIrad].y - slider.height / 2;
  EXPECT_EQ(pixelsDifferentFrom(canvas_, left, top, bitmap(kBmpHoverSlider)), 0);
}

// The 40 ms tick invalidates the spectrum display only when the payload differs from what the
// last paint drew.
TEST_F(SkinPaintTest, SpectrumTickRefreshesOnlyAfterAChange) {
  // The window has to be visible, because Windows collects no update area for a hidden one and the
  // second half of the test would then see nothing.
  HWND window = CreateWindowExW(0, L"STATIC", L"spectrum", WS_POPUP | WS_VISIBLE, 0, 0, 640, 318, nullptr, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
  ASSERT_NE(window, nullptr);
  fixture_.handle()->window = window;
  // Reads the area waiting to be painted and then marks the whole window as valid, so every call
  // reports only what was invalidated since the one before.
  auto updateArea = [window]() {
    RECT area = {};
    GetUpdateRect(window, &area, FALSE);
    ValidateRect(window, nullptr);
    return area;
  };
  skin().spectrumFirst = 10u << 5;
  paint();
  // The result is dropped on purpose: this clears the area left from creating the window, which
  // would otherwise look like a refresh by the tick.
  updateArea();

  ryng_UpdateSpectrum(fixture_.handle());
  RECT unchanged = updateArea();
  EXPECT_TRUE(IsRectEmpty(&unchanged)) << "nothing changed since the last paint";

  // One step of a single band, from 10 to 11, is enough to make the payload differ from the last
  // paint.
  skin().spectrumFirst = 11u << 5;
  ryng_UpdateSpectrum(fixture_.handle());
  RECT changed = updateArea();
  const SkinRect& area = definition().spectrumArea;
  EXPECT_LE(changed.left, area.x1);
  EXPECT_LE(changed.top, area.y1);
  // x2 and y2 are the last pixels inside the display, while a RECT ends one past its last pixel,
  // hence the + 1. The update area may be larger than the display but not smaller.
  EXPECT_GE(changed.right, area.x2 + 1);
  EXPECT_GE(changed.bottom, area.y2 + 1);

  fixture_.handle()->window = nullptr;
  DestroyWindow(window);
}

// Every bitmap handle is deleted by ryng_FreeSkin; where the system counts GDI objects (Wine
// reports 0 for GR_GDIOBJECTS) the count also returns to its start after load, paint and free,
// which covers the painter's DCs and back buffer.
TEST(SkinPaintResources, LoadPaintAndFreeLeaveNoGdiObject) {
  const DWORD countBefore = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
  std::vector<HGDIOBJ> loaded;
  {
    // The inner block ends the life of fixture and canvas before the final count, so their own GDI
    // objects are gone by then too.
    skintest::SkinHandleFixture fixture;
    ASSERT_EQ(fixture.initSkin(), 0);
    Canvas canvas(640, 318);
    fixture.skin().hoveredElement = kElementPower;
    fixture.skin().spectrumFirst = 0x7FFFFFFu;
    for (int i = 0; i < 3; ++i) ryng_PaintWindow(fixture.handle(), canvas.dc());
    for (const SkinBitmap& slot : fixture.skin().bitmaps)
      if (slot.handle) loaded.push_back(slot.handle);
    for (const auto& bar : fixture.skin().spectrum)
      for (const SkinBitmap& slot : bar)
        if (slot.handle) loaded.push_back(slot.handle);
    ASSERT_GT(loaded.size(), 60u);
    // Proves that the handles are live bitmaps before the free. Without it, the type 0 expected
    // afterwards could also come from handles that were never valid.
    for (HGDIOBJ object : loaded) ASSERT_EQ(GetObjectType(object), static_cast<DWORD>(OBJ_BITMAP));
    ryng_FreeSkin(fixture.handle());
    for (const SkinBitmap& slot : fixture.skin().bitmaps) EXPECT_EQ(slot.handle, nullptr);
  }
  // GetObjectType returns 0 for a handle that no longer exists. The list was copied out beforehand
  // because the slots themselves are null after the free.
  for (HGDIOBJ object : loaded) EXPECT_EQ(GetObjectType(object), 0u) << "bitmap " << object << " still alive";
  // A count of 0 means the system does not count these objects, so the comparison is made only
  // where it can say something.
  if (countBefore != 0) {
    EXPECT_EQ(GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS), countBefore);
  }
}

// A picture file is loaded once, however many slots name it (the default skin has only the first
// bar's spectrum pictures), and painting keeps its buffers from paint to paint: only a DPI or size
// change makes them again.
TEST(SkinPaintResources, PicturesAreSharedAndPaintsReuseTheirBuffers) {
  skintest::SkinHandleFixture fixture;
  // Twice 640 x 318, which leaves room for the skin at 192 DPI, double the normal 96.
  Canvas canvas(1280, 636);
  // Taken after the canvas is made, so the canvas's own objects are part of the base and do not
  // appear in the differences below.
  const int beforeLoad = gdiObjectCount();
  ASSERT_EQ(fixture.initSkin(), 0);
  const RyngSkinState& skin = fixture.skin();
  // Slots that share a picture hold the same handle, and a set keeps it once, so its size is the
  // number of bitmaps really created.
  std::set<void*> distinct;
  for (const SkinBitmap& slot : skin.bitmaps)
    if (slot.handle) distinct.insert(slot.handle);
  for (int level = 0; level < kSkinSpectrumLevels; ++level) {
    const SkinBitmap& first = skin.spectrum[0][level];
    ASSERT_NE(first.handle, nullptr) << "level " << level + 1;
    // The first bar holds the picture itself and the others only borrow it. The flag marks the
    // borrowed handles, so that one bitmap need not be deleted ten times.
    EXPECT_FALSE(first.shared);
    distinct.insert(first.handle);
    for (int bar = 1; bar < kSkinSpectrumBarCount; ++bar) {
      EXPECT_EQ(skin.spectrum[bar][level].handle, first.handle) << "bar " << bar + 1 << " level " << level + 1;
      EXPECT_TRUE(skin.spectrum[bar][level].shared);
    }
  }
  EXPECT_EQ(gdiObjectCount() - beforeLoad, static_cast<int>(distinct.size())) << "one bitmap per picture file";

  ryng_PaintWindow(fixture.handle(), canvas.dc());
  // The first paint may create buffers that stay for later paints, so the base for comparison is
  // taken after it and not before.
  const int afterFirstPaint = gdiObjectCount();
  for (int i = 0; i < 10; ++i) ryng_PaintWindow(fixture.handle(), canvas.dc());
  EXPECT_EQ(gdiObjectCount(), afterFirstPaint) << "ten more paints";
  for (int round = 0; round < 3; ++round) {
    // Each change of DPI makes the buffers again at another size. The round ends at 96, and an old
    // buffer left undeleted would raise the count with every round.
    for (int dpi : {144, 192, 96}) {
      fixture.skin().dpi = dpi;
      ryng_PaintWindow(fixture.handle(), canvas.dc());
    }
    EXPECT_EQ(gdiObjectCount(), afterFirstPaint) << "after DPI round " << round + 1;
  }
  ryng_FreeSkin(fixture.handle());
  // Back to the count before loading, so the free also covers the buffers kept between paints and
  // not just the pictures.
  EXPECT_EQ(gdiObjectCount(), beforeLoad);
}

}  // namespace

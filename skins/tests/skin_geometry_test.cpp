// Knob placement, the digit for a value and the spectrum picture levels.
#include <gtest/gtest.h>

#include "skins/skin_geometry.h"
#include "spectrum/spectrum_analyser.h"

namespace {

TEST(SkinGeometry, KnobRangeIsTheTrackLessHalfAKnobAndValuesRoundOntoIt) {
  const SkinFader fader{1, 100, 300, 50};
  const int sliderWidth = 21;  // halves to 10
  EXPECT_EQ(skinKnobRange(fader, sliderWidth).left, 110);
  EXPECT_EQ(skinKnobRange(fader, sliderWidth).right, 290);
  // The range is 180 pixels wide: 0.0028 gives 0.504 and rounds up to the next pixel, while 0.0027
  // gives 0.486 and stays at 110. Values outside 0 to 1 are held at the ends.
  const struct {
    float value;
    int knobX;
  } cases[] = {{-0.5f, 110}, {0.0f, 110}, {0.5f, 200}, {0.0028f, 111}, {0.0027f, 110}, {1.0f, 290}, {2.0f, 290}};
  for (const auto& c : cases) EXPECT_EQ(skinKnobXForValue(fader, sliderWidth, c.value), c.knobX) << c.value;
}

TEST(SkinGeometry, DigitSteppingAtEachTenth) {
  EXPECT_EQ(skinDigitForValue(0.0f), 0);
  // 127 is prime, so no level from 1 to 126 lands exactly on a tenth, and float rounding in the
  // division cannot move the digit. Level 51 gives about 4.02 and shows 4.
  for (int level = 0; level <= 127; ++level) {
    const float value = static_cast<float>(level) / 127.0f;
    const int expected = level == 127 ? 10 : static_cast<int>(static_cast<double>(level) / 127.0 * 10.0);
    EXPECT_EQ(skinDigitForValue(value), expected) << "level " << level;
  }
  EXPECT_EQ(skinDigitForValue(0.1f), 1);
  EXPECT_EQ(skinDigitForValue(0.0999999f), 0);
  EXPECT_EQ(skinDigitForValue(0.9999999f), 9);
}

// Every five-bit code of the payload decodes to the picture level of the same number, so 0 and
// everything above 20 draw nothing.
TEST(SkinGeometry, EveryPayloadCodeGivesItsOwnPictureLevel) {
  for (uint32_t code = 0; code < 32; ++code) {
    float bands[10];
    int silent = 0;
    // The first word keeps band 0 in bits 20 to 24 and the second keeps band 9 in bits 0 to 4, so
    // one code checks both ends of the payload.
    spectrumUnpackBands(code << 20, code, bands, &silent);
    EXPECT_EQ(skinSpectrumPictureLevel(bands[0]), static_cast<int>(code));
    EXPECT_EQ(skinSpectrumPictureLevel(bands[9]), static_cast<int>(code));
  }
}

TEST(SkinGeometry, VersionEightShowsFiveBarsFromPairsOfBands) {
  const float bands[10] = {0.1f, 0.3f, 0.5f, 0.5f, 0.0f, 1.0f, 0.05f, 0.15f, 0.9f, 0.7f};
  float bars[10] = {};
  ASSERT_EQ(skinSpectrumBars(8, bands, bars), 5);
  // Each bar is the mean of two neighbours: 0.1 and 0.3 give 0.2, 0.0 and 1.0 give 0.5.
  const float expected[5] = {0.2f, 0.5f, 0.5f, 0.1f, 0.8f};
  for (int i = 0; i < 5; ++i) EXPECT_FLOAT_EQ(bars[i], expected[i]);
  ASSERT_EQ(skinSpectrumBars(9, bands, bars), 10);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(bars[i], bands[i]);
}

}  // namespace

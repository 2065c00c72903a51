// Knob, digit and spectrum-bar geometry of a skin.
#include "skins/skin_geometry.h"

SkinKnobRange skinKnobRange(const SkinFader& fader, int sliderWidth) {
  // Half a knob stays clear of each end: a track from 10 to 110 with a 15-pixel slider gives 17 to
  // 103.
  return {fader.xMin + sliderWidth / 2, fader.xMax - sliderWidth / 2};
}

int skinKnobXForValue(const SkinFader& fader, int sliderWidth, float value) {
  SkinKnobRange range = skinKnobRange(fader, sliderWidth);
  if (value <= 0.0f) return range.left;
  if (value >= 1.0f) return range.right;
  // Adding 0.5 before truncating rounds a non-negative position to the nearest pixel: 0.25 on a
  // range of 17 to 103 is 38.5 + 0.5, so 39.
  return static_cast<int>(value * static_cast<float>(range.right - range.left) + static_cast<float>(range.left) + 0.5f);
}

int skinDigitForValue(float value) {
  static constexpr float kUpperBounds[10] = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f, 1.0f};
  // The test is strict, so a value equal to a bound takes the next digit: 0.3f shows 3.
  for (int digit = 0; digit < 10; ++digit)
    if (value < kUpperBounds[digit]) return digit;
  return 10;
}

int skinSpectrumPictureLevel(float level) {
  return static_cast<int>(level * static_cast<float>(kSkinSpectrumLevels));
}

int skinSpectrumBars(int version, const float* bands, float* bars) {
  if (version <= 8) {
    for (int bar = 0; bar < 5; ++bar) bars[bar] = (bands[2 * bar] + bands[2 * bar + 1]) * 0.5f;
    return 5;
  }
  for (int bar = 0; bar < kSkinSpectrumBarCount; ++bar) bars[bar] = bands[bar];
  return kSkinSpectrumBarCount;
}

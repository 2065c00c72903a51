// Where painting puts the moving parts of a skin: the knob of a fader for its value, the digit
// shown for a value, and the picture level and bar layout of the spectrum display. Portable;
// pure functions of the definition and the picture sizes.
#pragma once

#include "skins/skin_definition.h"

// The knob centre's range on a fader track: from xMin + w/2 to xMax - w/2, w the slider picture's
// width (integer halving).
struct SkinKnobRange {
  int left = 0;
  int right = 0;
};
SkinKnobRange skinKnobRange(const SkinFader& fader, int sliderWidth);

// The knob centre for a value: left for value <= 0, right for value >= 1, otherwise
// trunc(value * (right - left) + left + 0.5).
int skinKnobXForValue(const SkinFader& fader, int sliderWidth, float value);

// The digit shown beside a fader: 0 below 0.1, 1 below 0.2, ... 9 below 1.0, else 10.
int skinDigitForValue(float value);

// Number of spectrum pictures per bar; picture level l runs 1..kSkinSpectrumLevels.
constexpr int kSkinSpectrumLevels = 20;

// The picture level for a bar level: trunc(level * 20). Levels outside 1..20 draw no picture.
int skinSpectrumPictureLevel(float level);

// The bars of the spectrum display from the ten band levels: versions 7 and 8 show five bars,
// bar k the mean of bands 2k and 2k+1; later versions show ten, bar k band k. Returns the bar
// count; bars receives that many levels.
int skinSpectrumBars(int version, const float* bands, float* bars);

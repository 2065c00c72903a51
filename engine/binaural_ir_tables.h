// The impulse responses of the headphone binaural stage: two sets (designed for 44100 Hz and
// 48000 Hz input, i.e. for filter rates of 22050 Hz and 24000 Hz), six responses each.
//
// The table source is generated at build time by tools/hrir/hrir_gen.cpp from a model of a head;
// see there for the model and the reference rows it pins. Each response holds kBinauralIrTaps
// modelled taps followed by zeros up to kBinauralMaxTaps, so any tap count the state accepts reads
// inside the table.
#pragma once

#include "engine/binaural_syn.h"

constexpr int kBinauralIrTaps = 96;
constexpr int kBinauralIrSetCount = 2;  // index 0: the 44100 Hz set, 1: the 48000 Hz set

enum BinauralResponse : int {
  kFrontSame,      // channel 0 into the left output, channel 1 into the right
  kFrontOpposite,  // channel 1 into the left, channel 0 into the right
  kBackSame,       // channel 4 into the left, channel 5 into the right
  kBackOpposite,   // channel 5 into the left, channel 4 into the right
  kSideSame,       // channel 6 into the left, channel 7 into the right
  kSideOpposite,   // channel 7 into the left, channel 6 into the right
  kBinauralResponseCount,
};

extern const float kBinauralIrSets[kBinauralIrSetCount][kBinauralResponseCount][kBinauralMaxTaps];

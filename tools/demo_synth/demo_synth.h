// The demo piece: an original, music-like stereo track synthesised from scratch (drums from noise
// and pitched sweeps, a bass line, detuned pads playing a chord progression, a lead with
// vibrato), so the enhancer has something musical to process. Native build-host tool code.
#pragma once

#include <cstdint>

#include "tools/wavstat/wav_stats.h"

constexpr double kDemoPeakDb = -3.0;  // the rendered piece is scaled to this peak
constexpr double kDemoMaxSeconds = 120.0;
constexpr int kDemoMinRateHz = 8000;
constexpr int kDemoMaxRateHz = 192000;

struct DemoSettings {
  double seconds = 25.0;  // 0 < seconds <= kDemoMaxSeconds
  int rateHz = 44100;     // kDemoMinRateHz..kDemoMaxRateHz
  uint64_t seed = 1;      // drives the noise, humanisation and a few fills
};

// Renders the piece: stereo, round(seconds * rateHz) frames, peak kDemoPeakDb, faded in and out.
// The same settings give the same samples on the same build. Settings outside the ranges above
// give empty audio (0 channels).
WavAudio synthesiseDemo(const DemoSettings& settings);

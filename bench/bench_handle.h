// The benchmarks' processing handle and signal: a handle with the default processing state written
// explicitly (every effect on, headphones as asked, Music 2) and ten seconds of music-like sound.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/parameter_mapping_internal.h"
#include "engine/pipeline.h"
#include "engine/processing_state.h"
#include "engine/rynp_handle.h"

// A processing handle with the default processing state written explicitly.
class BenchHandle {
 public:
  BenchHandle(int channels, int rateHz, int headphones = 0) {
    if (rynpInit(&handle_, L"RynBench", 18, 0, 2000, 0, nullptr) != 0) return;
    const struct {
      int id, level;
    } levels[] = {{kFaderFidelity, 51}, {kFaderSurround, 26}, {kFaderAmbience, 51}, {kFaderDynamicBoost, 51},
                  {kFaderBass, 68}};
    for (const auto& f : levels) rynpSetFaderLevel(handle_, f.id, f.level);
    for (int id = kButtonFidelity; id <= kButtonBass; ++id) rynpSetButtonValue(handle_, id, 1);
    rynpSetButtonValue(handle_, kButtonHeadphones, headphones);
    rynpSetButtonValue(handle_, kButtonMode, kModeMusic2);
    rynpSetButtonValue(handle_, kButtonPower, 0);
    rynpSetRynTunedTrackPlaying(handle_, 0);
    if (rynpBeginProcess(handle_, 32, channels, rateHz) != 0) rynpDestroy(&handle_);
  }
  ~BenchHandle() { rynpDestroy(&handle_); }
  BenchHandle(const BenchHandle&) = delete;
  BenchHandle& operator=(const BenchHandle&) = delete;

  RynpHandle* get() const { return handle_; }

 private:
  RynpHandle* handle_ = nullptr;
};

// Ten seconds of music-like sound on every channel: a bass, a chord tone, a high tone, noise.
inline std::vector<float> musicSignal(int frames, int channels, double rateHz) {
  std::vector<float> out(static_cast<size_t>(frames) * channels);
  uint32_t noise = 1;
  for (int i = 0; i < frames; ++i) {
    const double t = i / rateHz;
    for (int c = 0; c < channels; ++c) {
      noise = noise * 1664525u + 1013904223u;
      const double white = (static_cast<double>(noise >> 8) / 16777216.0 - 0.5) * 0.1;
      out[static_cast<size_t>(i) * channels + c] = static_cast<float>(
          0.25 * std::sin(6.283185307 * (55.0 + 27.5 * c) * t) + 0.12 * std::sin(6.283185307 * 1320.0 * t + c) +
          0.06 * std::sin(6.283185307 * 5150.0 * t) + white);
    }
  }
  return out;
}

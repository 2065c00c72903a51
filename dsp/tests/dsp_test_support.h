// Helpers shared by the DSP tests: an engine handle owned by the test, word access by number,
// and signal generators.
#pragma once

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "common/platform_testing.h"
#include "dsp/com_dsp.h"

// A DSP handle with ply0 selected; destroyed with the object.
class Ply0Engine {
 public:
  Ply0Engine(float sampleRate, int stereo) {
    EXPECT_EQ(comCreateDspHandle(nullptr, 1, &handle_), 0);
    EXPECT_EQ(comSelectFunction(handle_, "ply0", sampleRate, stereo, 32), 0);
  }
  ~Ply0Engine() { comDestroyDspHandle(&handle_); }
  Ply0Engine(const Ply0Engine&) = delete;
  Ply0Engine& operator=(const Ply0Engine&) = delete;

  ComDspHandle* handle() const { return handle_; }
  ComSftwrEngine* engine() const { return handle_->engine; }
  void setInt(int word, int value) { ASSERT_EQ(comSetIntValue(handle_, word, value), 0); }
  void setFloat(int word, float value) { ASSERT_EQ(comSetRealValue(handle_, word, value), 0); }
  uint32_t word(int word) const {
    uint32_t value = 0;
    EXPECT_EQ(comGetValue(handle_, word, &value), 0);
    return value;
  }
  float floatWord(int number) const { return std::bit_cast<float>(word(number)); }
  // Switches every stage but the limiter off and sets the boost gain to 1.
  void limiterOnly() {
    for (int w : {37, 38, 39, 40}) setInt(w, 0);
    setFloat(1044, 1.0f);
  }
  int process(std::vector<float>& samples, int stereo, int decimation = 1) {
    int frames = static_cast<int>(samples.size()) / (stereo ? 2 : 1);
    return comProcessWaveBuffer(handle_, samples.data(), nullptr, frames, stereo, stereo, decimation, kComFormatFloat);
  }

 private:
  ComDspHandle* handle_ = nullptr;
};

// A music-like test signal: three sines and some noise, peak below 0.5.
inline std::vector<float> musicSignal(int frames, int channels, float sampleRate, uint32_t seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<float> noise(-0.05f, 0.05f);
  std::vector<float> out(static_cast<size_t>(frames) * channels);
  for (int i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c) {
      double t = i / static_cast<double>(sampleRate);
      double v = 0.2 * std::sin(2 * 3.14159265358979323846 * 220.0 * t + c) + 0.1 * std::sin(2 * 3.14159265358979323846 * 1870.0 * t) +
                 0.05 * std::sin(2 * 3.14159265358979323846 * 7300.0 * t + 2 * c);
      out[static_cast<size_t>(i) * channels + c] = static_cast<float>(v) + noise(random);
    }
  return out;
}

// The engine's data words for ply0 that tests set (see dsp/dsp_words.h for the full map).
enum TestWord : int {
  kWBypass = 36,
  kWFidelityOn = 37,
  kWAmbienceOn = 38,
  kWSurroundOn = 39,
  kWBassOn = 40,
  kWDrive = 20,
  kWLexDry = 266,
  kWLexWet = 267,
  kWLexSize = 276,
  kWLexDecay = 277,
  kWWidth = 532,
  kWWidDelayA = 535,
  kWWidDelayB = 536,
  kWBoost = 1044,
  kWLookahead = 1049,
};

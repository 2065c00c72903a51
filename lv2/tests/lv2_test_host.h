// A minimal LV2 host for the tests and the benchmark: loads the built bundle's module with dlopen, as a host does,
// connects every port (control values live in this object) and runs the plug-in on interleaved
// test audio through planar buffers made once, so run() is the only code that runs in between.
// The reference for its output is the processing core driven directly (ReferenceCore).
#pragma once

#include <lv2/core/lv2.h>

#include <string>
#include <vector>

#include "engine/rynp_handle.h"
#include "lv2/ryn_lv2_ports.h"

class Lv2TestPlugin {
 public:
  // Instantiates the plug-in of that URI at the rate; maxFrames bounds one run. ok() says whether
  // loading and instantiation worked (error() says why not). Activates it.
  Lv2TestPlugin(const char* uri, double rateHz, int maxFrames = 32768);
  ~Lv2TestPlugin();
  Lv2TestPlugin(const Lv2TestPlugin&) = delete;
  Lv2TestPlugin& operator=(const Lv2TestPlugin&) = delete;

  bool ok() const { return instance_ != nullptr; }
  const std::string& error() const { return error_; }
  int channels() const { return variant_->channels; }

  // The host-side value of a control input, by symbol (an unknown symbol aborts: a caller's mistake).
  float& control(const char* symbol);
  float latency() const { return latency_; }
  float band(int b) const { return bands_[b]; }

  // One run() of frames frames (at most maxFrames): interleaved input in, interleaved output out
  // (both frames x channels values). With inPlace the input and output ports share one buffer.
  void run(const float* in, float* out, int frames, bool inPlace = false);
  // The same in parts, so a benchmark can time run() alone: fill the input ports, run, and read
  // the output ports (the separate layout).
  void load(const float* in, int frames);
  void runLoaded(int frames);
  void unload(float* out, int frames) const;
  void deactivateAndActivate();
  // Connects the audio ports to the planar buffers (the separate or the shared layout).
  void connectAudio(bool inPlace);

 private:
  std::string error_;
  void* library_ = nullptr;
  const LV2_Descriptor* descriptor_ = nullptr;
  const Lv2Variant* variant_ = nullptr;
  LV2_Handle instance_ = nullptr;
  int maxFrames_ = 0;
  bool inPlace_ = false;
  float controls_[kLv2ControlPortCount] = {};
  float latency_ = -1.0f;
  float bands_[kSpectrumBands] = {};
  std::vector<std::vector<float>> inputs_, outputs_;
};

// The processing core driven as the component's block handler drives it: the stream in blocks
// of blockFrames (4096, the stand-in player's default) in place.
class ReferenceCore {
 public:
  ReferenceCore(int channels, int rateHz);
  ~ReferenceCore();
  ReferenceCore(const ReferenceCore&) = delete;
  ReferenceCore& operator=(const ReferenceCore&) = delete;

  bool ok() const { return core_ != nullptr; }
  SettingsSnapshot& settings() { return core_->settings; }
  // False when a block failed.
  bool process(float* interleaved, int frames, int blockFrames = 4096);
  int latencyFrames() const { return rynpLatencyFrames(core_); }

 private:
  int channels_;
  RynpHandle* core_ = nullptr;
};

// Runs a whole interleaved stream through the plug-in in runs of the given lengths (cycled until
// the stream ends) and returns the output.
std::vector<float> runInPieces(Lv2TestPlugin& plugin, const std::vector<float>& in, const std::vector<int>& runs,
                               bool inPlace = false);

// The variant of the table with that URI (aborts when there is none).
const Lv2Variant& variantOf(const char* uri);

// A reproducible test signal that never holds an exact 0.0 in any channel: tones, a little noise
// and an offset per channel (a silent channel group would skip its engine, see the pipeline).
std::vector<float> soundingSignal(int frames, int channels, unsigned seed);

// Index of the first value whose bits differ, or -1 when both are bit for bit the same.
long firstDifference(const std::vector<float>& a, const std::vector<float>& b);

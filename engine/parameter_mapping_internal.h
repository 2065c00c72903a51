// The value maps owned by the processing handle, for the parameter mapping and its tests.
//
// RynpFixedQnts is built once by rynp_InitAllQnts and lives until rynp_FreeAllQnts. It also holds
// the rate-dependent sets, allocated with it: kRynpRateSets slots, one of them current (published
// through RynpHandle::rateQnts). rynp_RebuildRateQnts (playback thread) fills a slot that is not
// current and that no reader holds, then publishes it, so a format change allocates nothing and
// waits for nobody. Readers on any thread go through RynpRateQntsReader.
#pragma once

#include <atomic>
#include <cstdint>

#include "dsp/qnt.h"
#include "engine/parameter_mapping.h"

constexpr int kRynpRateSets = 3;

struct RynpRateQnts {
  float processingRateHz;          // the rate the set was built for
  Qnt fidelityHpG;                 // Butterworth high-pass 500 .. 10000 Hz
  Qnt fidelityHpA1;
  Qnt fidelityHpA2;
  Qnt reverbDampingFrequency;      // kHz, 1 .. 20, geometric
  Qnt reverbBandwidthFrequency;    // kHz, 1 .. 20, geometric
  Qnt reverbDampingPole;           // one-pole poles of the two frequency tables
  Qnt reverbBandwidthPole;
  Qnt boostReleaseTime;            // ms, 0.1 .. 100, geometric
  Qnt boostReleaseCoefficient;     // per-sample release factor of each time
  Qnt surroundDelay;               // samples, 0.5 ms + 1 .. 25 ms
  Qnt surroundHpG;                 // Butterworth high-pass 100 .. 2000 Hz
  Qnt surroundHpA1;
  Qnt surroundHpA2;
  Qnt bassFilters;                 // peaking filters at 90 Hz, bandwidth 2.5, 0 .. 15 dB
};

struct RynpFixedQnts {
  Qnt levelFraction;   // level -> slider fraction 0.0 .. 1.0
  Qnt fractionLevel;   // slider fraction -> level 0 .. 127
  Qnt fidelityDrive;   // aural0 drive 0.0 .. 3.39292
  Qnt ambienceDecay;   // lex0 decay base 0.095 .. 0.95, geometric
  Qnt boostGain;       // max0 boost gain, linear, 0 .. 30 dB
  Qnt surroundWidth;   // wid0 width 0.0 .. 0.7
  Qnt ambienceSize;    // lex0 room size and decay exponent 0.5 .. 1.5
  // The rate sets, and per slot the readers between rynp_AcquireRateQnts and
  // rynp_ReleaseRateQnts. Three slots: the current one, one a reader on another thread may still
  // hold, and one to fill.
  RynpRateQnts rateSets[kRynpRateSets];
  std::atomic<int32_t> rateReaders[kRynpRateSets] = {};
};

// Holds the handle's current rate set for the reader's scope; set() is null when there is none.
class RynpRateQntsReader {
 public:
  explicit RynpRateQntsReader(RynpHandle* handle) : handle_(handle), set_(rynp_AcquireRateQnts(handle)) {}
  ~RynpRateQntsReader() { rynp_ReleaseRateQnts(handle_, set_); }
  RynpRateQntsReader(const RynpRateQntsReader&) = delete;
  RynpRateQntsReader& operator=(const RynpRateQntsReader&) = delete;

  const RynpRateQnts* set() const { return set_; }

 private:
  RynpHandle* handle_;
  const RynpRateQnts* set_;
};

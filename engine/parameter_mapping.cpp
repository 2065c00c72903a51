// Parameter mapping: builds the value maps of the processing handle and turns the processing
// state (levels, switches, mode, override) into data words of the five engines.
//
// The mapping operations run on the thread that creates the handle (before any block) and then on
// the playback thread only (format changes, and the first block after the processing state
// changed); they take no lock, allocate nothing and only read the state the pipeline took from the
// settings snapshot and write words. Map building allocates and runs at start-up and at format changes.
#include "engine/parameter_mapping.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <memory>
#include <new>

#include "dsp/com_dsp.h"
#include "dsp/dsp_words.h"
#include "engine/parameter_mapping_internal.h"
#include "engine/processing_state.h"
#include "engine/rynp_handle.h"

namespace {

constexpr float kTwoPi = 6.28318530717959f;

// Entries of the fixed and rate-dependent tables that the engines always get.
constexpr int kAmbienceSizeIndex = 64;         // room size 1.003937
constexpr int kFidelityHighPassIndex = 53;     // 1745.5 Hz
constexpr int kReverbBandwidthIndex = 89;      // 8161 Hz
constexpr int kReverbDampingIndex = 81;        // 6758 Hz
constexpr int kBoostReleaseIndex = 85;         // 10.18 ms
constexpr int kSurroundHighPassIndex = 0;      // 100 Hz
constexpr int kSurroundDelayIndex = 23;        // 218 samples at 44100 Hz
constexpr float kSurroundDelayRatio = 0.793651f;  // first side delay relative to the second
constexpr float kBoostTarget = 0.32f;
constexpr float kLookaheadSeconds = 0.00075f;

// Level at and above which the stored ambience level lets the reverb run.
constexpr int kAmbienceMinimumLevel = 13;
// The override value that switches every effect off (1 switches off only the boost).
constexpr int kOverrideAllEffectsOff = 2;

// Engines in the order they are written: the pairs (main, rear, side), then the centre (with the
// pairs the full-range engines), then the LFE (with them all engines).
enum EngineCount : int {
  kPairEngines = 3,
  kFullRangeEngines = 4,
  kAllEngines = 5,
};

struct Engines {
  ComDspHandle* list[kAllEngines];
};

Engines enginesOf(const RynpHandle* handle) {
  return Engines{{handle->dspMain, handle->dspRear, handle->dspSide, handle->dspCenter, handle->dspLfe}};
}

int writeReal(const RynpHandle* handle, int engineCount, int word, float value) {
  const Engines engines = enginesOf(handle);
  for (int e = 0; e < engineCount; ++e)
    if (comSetRealValue(engines.list[e], word, value) != 0) return 1;
  return 0;
}

int writeInt(const RynpHandle* handle, int engineCount, int word, int value) {
  const Engines engines = enginesOf(handle);
  for (int e = 0; e < engineCount; ++e)
    if (comSetIntValue(engines.list[e], word, value) != 0) return 1;
  return 0;
}

// One switch word with its own value per engine (main, rear, side, centre, LFE).
int writeSwitch(const RynpHandle* handle, int word, const int (&values)[kAllEngines]) {
  const Engines engines = enginesOf(handle);
  for (int e = 0; e < kAllEngines; ++e)
    if (comSetLongValue(engines.list[e], word, values[e]) != 0) return 1;
  return 0;
}

// The readings below are of the state the pipeline took from the settings snapshot in one piece
// (RynpHandle::appliedSettings), so one application never mixes two changes.

// A stored fader level; fails for a failing read and for a level outside 0..127.
int readLevel(RynpHandle* handle, int faderId, int* level) {
  if (rynp_AppliedFaderLevel(handle, faderId, level) != 0) return 1;
  return (*level < 0 || *level > kQntLastIndex) ? 1 : 0;
}

int readButton(RynpHandle* handle, int buttonId, int* value) {
  return rynp_AppliedButtonValue(handle, buttonId, value);
}

int readOverride(RynpHandle* handle, int* value) {
  *value = handle->appliedSettings.processingOverride();
  return 0;
}

// Power as the engines take it: while the power fade is under way (or at rest on) they run as
// with power on, so the fade mixes the chain's real output; once it rests off they are skipped.
int readEnginePower(RynpHandle* handle, int* allBypassed) {
  if (readButton(handle, kButtonPower, allBypassed) != 0) return 1;
  if (!handle->powerFade.restingOff()) *allBypassed = 0;
  return 0;
}

// The fixed maps, or null when the handle has none (then the operation fails).
const RynpFixedQnts* fixedOf(const RynpHandle* handle) { return handle != nullptr ? handle->fixedQnts : nullptr; }

// The switches behind the enable words (the ambience switch and the boost read their own).
struct SwitchState {
  int allBypassed;
  int fidelityOn;
  int surroundOn;
  int bassOn;
  int headphones;
  int processingOverride;
};

int readSwitchState(RynpHandle* handle, SwitchState* s) {
  if (readEnginePower(handle, &s->allBypassed) != 0 || readButton(handle, kButtonFidelity, &s->fidelityOn) != 0 ||
      readButton(handle, kButtonSurround, &s->surroundOn) != 0 || readButton(handle, kButtonBass, &s->bassOn) != 0 ||
      readButton(handle, kButtonHeadphones, &s->headphones) != 0 ||
      readOverride(handle, &s->processingOverride) != 0) {
    return 1;
  }
  return 0;
}

// Word 38: the reverb runs when Ambience is on, its stored level (before mode scaling) reaches
// 13 and the override leaves the effects on.
int applyAmbienceSwitch(RynpHandle* handle) {
  int level = 0;
  int on = 0;
  int processingOverride = 0;
  if (readLevel(handle, kFaderAmbience, &level) != 0 || readButton(handle, kButtonAmbience, &on) != 0 ||
      readOverride(handle, &processingOverride) != 0) {
    return 1;
  }
  const int run = (on != 0 && level >= kAmbienceMinimumLevel && processingOverride != kOverrideAllEffectsOff) ? 1 : 0;
  const int values[kAllEngines] = {run, run, run, run, 0};
  return writeSwitch(handle, kPlyAmbienceOn, values);
}

// Fills the rate-dependent maps for processingRateHz; 1 on failure.
int fillRateQnts(RynpRateQnts* set, CSlout* logger, float processingRateHz) {
  set->processingRateHz = processingRateHz;
  const float fs = processingRateHz;
  const float period = 1.0f / fs;

  if (qntBuildButterworthHighPass(&set->fidelityHpG, &set->fidelityHpA1, &set->fidelityHpA2, logger, 500.0f,
                                  10000.0f, period) != 0 ||
      qntBuildFloatCurve(&set->reverbDampingFrequency, logger, 1.0f, 20.0f, kQntCurveGeometric) != 0 ||
      qntBuildFloatCurve(&set->reverbBandwidthFrequency, logger, 1.0f, 20.0f, kQntCurveGeometric) != 0) {
    return 1;
  }
  float dampingPoles[kQntEntries];
  float bandwidthPoles[kQntEntries];
  for (int i = 0; i < kQntEntries; ++i) {
    dampingPoles[i] = onePolePole(1000.0f * set->reverbDampingFrequency.floats[i] * kTwoPi * period);
    bandwidthPoles[i] = onePolePole(1000.0f * set->reverbBandwidthFrequency.floats[i] * kTwoPi * period);
  }
  if (qntBuildFloatValues(&set->reverbDampingPole, logger, dampingPoles) != 0 ||
      qntBuildFloatValues(&set->reverbBandwidthPole, logger, bandwidthPoles) != 0 ||
      qntBuildFloatCurve(&set->boostReleaseTime, logger, 0.1f, 100.0f, kQntCurveGeometric) != 0) {
    return 1;
  }
  float releaseCoefficients[kQntEntries];
  for (int i = 0; i < kQntEntries; ++i) {
    const float releaseSamples = set->boostReleaseTime.floats[i] * 0.001f * fs;
    releaseCoefficients[i] = static_cast<float>(std::exp(static_cast<double>(-1.0f / releaseSamples)));
  }
  const int32_t shortestDelay = 1 + static_cast<int32_t>(0.0005f * fs);
  const int32_t longestDelay = static_cast<int32_t>(0.025f * fs);
  if (qntBuildFloatValues(&set->boostReleaseCoefficient, logger, releaseCoefficients) != 0 ||
      qntBuildIntLinear(&set->surroundDelay, logger, shortestDelay, longestDelay) != 0 ||
      qntBuildButterworthHighPass(&set->surroundHpG, &set->surroundHpA1, &set->surroundHpA2, logger, 100.0f, 2000.0f,
                                  period) != 0 ||
      qntBuildPeakingTable(&set->bassFilters, logger, fs, 90.0f, 2.5f, 15.0f) != 0) {
    return 1;
  }
  return 0;
}

RynpFixedQnts* buildFixedQnts(CSlout* logger) {
  std::unique_ptr<RynpFixedQnts> set(new (std::nothrow) RynpFixedQnts{});
  if (!set) return nullptr;
  if (qntBuildFloatCurve(&set->levelFraction, logger, 0.0f, 1.0f, kQntCurveLinear) != 0 ||
      qntBuildLinearToInt(&set->fractionLevel, logger, 0.0f, 1.0f, 0, kQntLastIndex) != 0 ||
      qntBuildFloatCurve(&set->fidelityDrive, logger, 0.0f, 3.39292f, kQntCurveLinear) != 0 ||
      qntBuildFloatCurve(&set->ambienceDecay, logger, 0.095f, 0.95f, kQntCurveGeometric) != 0 ||
      qntBuildFloatCurve(&set->boostGain, logger, 0.0f, 30.0f, kQntCurveBoostDecibels) != 0 ||
      qntBuildFloatCurve(&set->surroundWidth, logger, 0.0f, 0.7f, kQntCurveLinear) != 0 ||
      qntBuildFloatCurve(&set->ambienceSize, logger, 0.5f, 1.5f, kQntCurveLinear) != 0) {
    return nullptr;
  }
  return set.release();
}


// The words that depend only on the processing rate and fixed table entries.
struct FixedAndRateValues {
  float fidelityHpG, fidelityHpA1, fidelityHpA2;
  float reverbBandwidthPole, reverbDampingPole;
  float boostRelease;
  float surroundHpG, surroundHpA1, surroundHpA2;
  int32_t surroundDelay;
};

int lookupFixedAndRateValues(RynpHandle* handle, FixedAndRateValues* v) {
  RynpRateQntsReader reader(handle);
  const RynpRateQnts* set = reader.set();
  if (set == nullptr) return 1;
  if (qntLookupFloat(&set->fidelityHpG, kFidelityHighPassIndex, &v->fidelityHpG) != 0 ||
      qntLookupFloat(&set->fidelityHpA1, kFidelityHighPassIndex, &v->fidelityHpA1) != 0 ||
      qntLookupFloat(&set->fidelityHpA2, kFidelityHighPassIndex, &v->fidelityHpA2) != 0 ||
      qntLookupFloat(&set->reverbBandwidthPole, kReverbBandwidthIndex, &v->reverbBandwidthPole) != 0 ||
      qntLookupFloat(&set->reverbDampingPole, kReverbDampingIndex, &v->reverbDampingPole) != 0 ||
      qntLookupFloat(&set->boostReleaseCoefficient, kBoostReleaseIndex, &v->boostRelease) != 0 ||
      qntLookupFloat(&set->surroundHpG, kSurroundHighPassIndex, &v->surroundHpG) != 0 ||
      qntLookupFloat(&set->surroundHpA1, kSurroundHighPassIndex, &v->surroundHpA1) != 0 ||
      qntLookupFloat(&set->surroundHpA2, kSurroundHighPassIndex, &v->surroundHpA2) != 0 ||
      qntLookupInt(&set->surroundDelay, kSurroundDelayIndex, &v->surroundDelay) != 0) {
    return 1;
  }
  return 0;
}

// Reverb size: the room size word, then a re-derivation of the delay lengths without clearing.
int applyReverbSize(RynpHandle* handle, float size) {
  if (writeReal(handle, kFullRangeEngines, kPlySlotLex + kLexSize, size) != 0) return 1;
  const Engines engines = enginesOf(handle);
  for (int e = 0; e < kFullRangeEngines; ++e) {
    if (engines.list[e] == nullptr) return 1;
    if (comSftwrInit(engines.list[e]->engine, handle->processingRate, kComInitDeriveDelays) != 0) return 1;
  }
  return 0;
}

// Steps that only applyAllParameters performs: the high-passes, the reverb size, bandwidth and
// damping, the boost release and target, and the surround delays.
int applyFixedAndRateValues(RynpHandle* handle) {
  const RynpFixedQnts* fixed = fixedOf(handle);
  if (fixed == nullptr) return 1;
  FixedAndRateValues v{};
  float size = 0.0f;
  if (lookupFixedAndRateValues(handle, &v) != 0 || qntLookupFloat(&fixed->ambienceSize, kAmbienceSizeIndex, &size) != 0)
    return 1;
  const int32_t shorterDelay = static_cast<int32_t>(static_cast<float>(v.surroundDelay) * kSurroundDelayRatio);
  if (writeReal(handle, kFullRangeEngines, kPlySlotAural + kAuralHpG, v.fidelityHpG) != 0 ||
      writeReal(handle, kFullRangeEngines, kPlySlotAural + kAuralHpA1, v.fidelityHpA1) != 0 ||
      writeReal(handle, kFullRangeEngines, kPlySlotAural + kAuralHpA2, v.fidelityHpA2) != 0 ||
      applyReverbSize(handle, size) != 0 ||
      writeReal(handle, kFullRangeEngines, kPlySlotLex + kLexBwPole, v.reverbBandwidthPole) != 0 ||
      writeReal(handle, kFullRangeEngines, kPlySlotLex + kLexBwGain, 1.0f - v.reverbBandwidthPole) != 0 ||
      writeReal(handle, kFullRangeEngines, kPlySlotLex + kLexDampPole, v.reverbDampingPole) != 0 ||
      writeReal(handle, kFullRangeEngines, kPlySlotLex + kLexDampGain, 1.0f - v.reverbDampingPole) != 0 ||
      writeReal(handle, kAllEngines, kPlySlotMax + kMaxRelease, v.boostRelease) != 0 ||
      writeReal(handle, kAllEngines, kPlySlotMax + kMaxTarget, kBoostTarget) != 0 ||
      writeReal(handle, kPairEngines, kPlySlotWid + kWidHpG, v.surroundHpG) != 0 ||
      writeReal(handle, kPairEngines, kPlySlotWid + kWidHpA1, v.surroundHpA1) != 0 ||
      writeReal(handle, kPairEngines, kPlySlotWid + kWidHpA2, v.surroundHpA2) != 0 ||
      writeInt(handle, kPairEngines, kPlySlotWid + kWidDelayA, shorterDelay) != 0 ||
      writeInt(handle, kPairEngines, kPlySlotWid + kWidDelayB, v.surroundDelay) != 0) {
    return 1;
  }
  return 0;
}

}  // namespace

int rynp_InitAllQnts(RynpHandle* handle) {
  if (handle == nullptr) return 1;
  rynp_FreeAllQnts(handle);
  RynpFixedQnts* fixed = buildFixedQnts(handle->logger);
  if (fixed == nullptr) return 1;
  // Every slot is built once here, so that filling it again at a format change allocates nothing.
  for (RynpRateQnts& set : fixed->rateSets) {
    if (fillRateQnts(&set, handle->logger, handle->processingRate) != 0) {
      delete fixed;
      return 1;
    }
  }
  handle->fixedQnts = fixed;
  handle->rateQnts.store(&fixed->rateSets[0], std::memory_order_seq_cst);
  return 0;
}

// NOTE: a reader counts itself in a slot, then checks that the slot is still the current one, all
// sequentially consistent. A slot this side sees uncounted and not current can therefore only be
// taken by a reader that then finds it current, which it becomes only once it is filled.
int rynp_RebuildRateQnts(RynpHandle* handle) {
  if (handle == nullptr || handle->fixedQnts == nullptr) return 1;
  RynpFixedQnts* fixed = handle->fixedQnts;
  const RynpRateQnts* current = handle->rateQnts.load(std::memory_order_seq_cst);
  for (int slot = 0; slot < kRynpRateSets; ++slot) {
    RynpRateQnts* set = &fixed->rateSets[slot];
    if (set == current || fixed->rateReaders[slot].load(std::memory_order_seq_cst) != 0) continue;
    if (fillRateQnts(set, handle->logger, handle->processingRate) != 0) return 1;
    handle->rateQnts.store(set, std::memory_order_seq_cst);
    return 0;
  }
  return 1;
}

void rynp_FreeAllQnts(RynpHandle* handle) {
  if (handle == nullptr) return;
  handle->rateQnts.store(nullptr, std::memory_order_seq_cst);
  delete handle->fixedQnts;
  handle->fixedQnts = nullptr;
}

const RynpRateQnts* rynp_AcquireRateQnts(RynpHandle* handle) {
  if (handle == nullptr || handle->fixedQnts == nullptr) return nullptr;
  RynpFixedQnts* fixed = handle->fixedQnts;
  for (;;) {
    RynpRateQnts* set = handle->rateQnts.load(std::memory_order_seq_cst);
    if (set == nullptr) return nullptr;
    std::atomic<int32_t>& readers = fixed->rateReaders[set - fixed->rateSets];
    readers.fetch_add(1, std::memory_order_seq_cst);
    if (handle->rateQnts.load(std::memory_order_seq_cst) == set) return set;
    readers.fetch_sub(1, std::memory_order_seq_cst);  // replaced meanwhile: take the new one
  }
}

void rynp_ReleaseRateQnts(RynpHandle* handle, const RynpRateQnts* set) {
  if (handle == nullptr || handle->fixedQnts == nullptr || set == nullptr) return;
  handle->fixedQnts->rateReaders[set - handle->fixedQnts->rateSets].fetch_sub(1, std::memory_order_seq_cst);
}

int rynp_ApplyFidelityLevel(RynpHandle* handle) {
  const RynpFixedQnts* fixed = fixedOf(handle);
  if (fixed == nullptr) return 1;
  int level = 0;
  int mode = 0;
  if (readLevel(handle, kFaderFidelity, &level) != 0 || readButton(handle, kButtonMode, &mode) != 0) return 1;
  if (mode == kModeSpeech) level = std::min(static_cast<int>(static_cast<float>(level) * 1.6f), kQntLastIndex);
  float drive = 0.0f;
  if (qntLookupFloat(&fixed->fidelityDrive, level, &drive) != 0) return 1;
  return writeReal(handle, kFullRangeEngines, kPlySlotAural + kAuralDrive, drive);
}

int rynp_ApplySurroundLevel(RynpHandle* handle) {
  const RynpFixedQnts* fixed = fixedOf(handle);
  if (fixed == nullptr) return 1;
  int level = 0;
  if (readLevel(handle, kFaderSurround, &level) != 0) return 1;
  float width = 0.0f;
  if (qntLookupFloat(&fixed->surroundWidth, level, &width) != 0) return 1;
  return writeReal(handle, kPairEngines, kPlySlotWid + kWidWidth, width);
}

int rynp_ApplyAmbienceLevel(RynpHandle* handle) {
  const RynpFixedQnts* fixed = fixedOf(handle);
  if (fixed == nullptr) return 1;
  int level = 0;
  int mode = 0;
  if (readLevel(handle, kFaderAmbience, &level) != 0 || readButton(handle, kButtonMode, &mode) != 0) return 1;
  if (mode != kModeMusic1) level = static_cast<int>(static_cast<float>(level) * 0.34f);
  float size = 0.0f;
  float decayBase = 0.0f;
  if (qntLookupFloat(&fixed->ambienceSize, kAmbienceSizeIndex, &size) != 0 ||
      qntLookupFloat(&fixed->ambienceDecay, level, &decayBase) != 0) {
    return 1;
  }
  const float decay = powSingle(decayBase, size);
  const float diffusion = std::clamp(decay + 0.15f, 0.25f, 0.5f);
  // Up to level 40 the mix moves from dry towards wet; the wet gain is 0 at level 12 and
  // negative below it (the switch keeps the reverb off there for stored levels below 13).
  float dry = 0.897f;
  float wet = 0.273f;
  if (level <= 40) {
    dry = static_cast<float>(40 - level) / 28.0f * 0.103f + 0.897f;
    wet = static_cast<float>(level - 12) / 28.0f * 0.273f;
  }
  if (writeReal(handle, kFullRangeEngines, kPlySlotLex + kLexDry, dry) != 0 ||
      writeReal(handle, kFullRangeEngines, kPlySlotLex + kLexWet, wet) != 0 ||
      writeReal(handle, kFullRangeEngines, kPlySlotLex + kLexDecay, decay) != 0 ||
      writeReal(handle, kFullRangeEngines, kPlySlotLex + kLexDecayDiff2, diffusion) != 0) {
    return 1;
  }
  return applyAmbienceSwitch(handle);
}

int rynp_ApplyBoostLevel(RynpHandle* handle) {
  const RynpFixedQnts* fixed = fixedOf(handle);
  if (fixed == nullptr) return 1;
  int level = 0;
  int mode = 0;
  int boostOn = 0;
  int allBypassed = 0;
  int processingOverride = 0;
  if (readLevel(handle, kFaderDynamicBoost, &level) != 0 || readButton(handle, kButtonMode, &mode) != 0 ||
      readButton(handle, kButtonDynamicBoost, &boostOn) != 0 || readEnginePower(handle, &allBypassed) != 0 ||
      readOverride(handle, &processingOverride) != 0) {
    return 1;
  }
  if (mode == kModeMusic2 || mode == kModeSpeech) level = static_cast<int>(static_cast<float>(level) * 1.8f);
  level = std::min(level, kQntLastIndex);
  // NOTE: this product has no remix feature; its presence stands for it being active, which is
  // when the boost must stay at 0 dB.
  if (boostOn == 0 || allBypassed != 0 || processingOverride == 1 || processingOverride == kOverrideAllEffectsOff ||
      handle->remixPresent != 0) {
    level = 0;
  }
  float gain = 0.0f;
  if (qntLookupFloat(&fixed->boostGain, static_cast<int>(static_cast<float>(level) * 0.7f), &gain) != 0) return 1;
  const int lookahead = rynp_LookaheadFrames(handle);
  if (writeReal(handle, kAllEngines, kPlySlotMax + kMaxBoost, gain) != 0 ||
      writeInt(handle, kAllEngines, kPlySlotMax + kMaxLookahead, lookahead) != 0) {
    return 1;
  }
  return 0;
}

int rynp_ApplyBassLevel(RynpHandle* handle) {
  if (handle == nullptr) return 1;
  int level = 0;
  int mode = 0;
  if (readLevel(handle, kFaderBass, &level) != 0 || readButton(handle, kButtonMode, &mode) != 0) return 1;
  if (mode == kModeSpeech) level = static_cast<int>(static_cast<float>(level) * 0.25f);
  FilterDesign filter{};
  {
    RynpRateQntsReader reader(handle);
    if (reader.set() == nullptr || qntLookupFilter(&reader.set()->bassFilters, level, &filter) != 0) return 1;
  }
  // The LFE engine carries the filter in streams with an LFE channel; otherwise the main
  // engine simply gets the same words twice.
  ComDspHandle* second = handle->channelCount > 2 ? handle->dspLfe : handle->dspMain;
  for (ComDspHandle* engine : {handle->dspMain, second}) {
    if (comSetRealValue(engine, kPlyBassB0, filter.b0) != 0 || comSetRealValue(engine, kPlyBassB1, filter.b1) != 0 ||
        comSetRealValue(engine, kPlyBassB2, filter.b2) != 0 || comSetRealValue(engine, kPlyBassA2, filter.a2) != 0) {
      return 1;
    }
  }
  return 0;
}

int rynp_ApplySwitches(RynpHandle* handle) {
  if (handle == nullptr) return 1;
  SwitchState s{};
  if (readSwitchState(handle, &s) != 0) return 1;
  const int effectsAllowed = s.processingOverride != kOverrideAllEffectsOff ? 1 : 0;
  const int multichannel = handle->channelCount > 2 ? 1 : 0;
  const int bypassMain = s.allBypassed != 0 ? 1 : 0;
  const int bypassOthers = (s.allBypassed != 0 || multichannel == 0) ? 1 : 0;
  const int fidelity = (s.fidelityOn != 0 && effectsAllowed) ? 1 : 0;
  const int surround = (s.surroundOn != 0 && effectsAllowed) ? 1 : 0;
  const int bass = (s.bassOn != 0 && effectsAllowed) ? 1 : 0;

  const int bypassWords[kAllEngines] = {bypassMain, bypassOthers, bypassOthers, bypassOthers, bypassOthers};
  const int fidelityWords[kAllEngines] = {fidelity, fidelity, fidelity, fidelity, 0};
  const int surroundWords[kAllEngines] = {surround, surround, surround, 0, 0};
  const int bassWords[kAllEngines] = {bass, 0, 0, 0, multichannel != 0 ? bass : 0};
  if (writeSwitch(handle, kPlyBypass, bypassWords) != 0 || writeSwitch(handle, kPlyFidelityOn, fidelityWords) != 0 ||
      applyAmbienceSwitch(handle) != 0 || writeSwitch(handle, kPlySurroundOn, surroundWords) != 0 ||
      writeSwitch(handle, kPlyBassOn, bassWords) != 0 || rynp_ApplyBoostLevel(handle) != 0) {
    return 1;
  }
  handle->headphoneOn = (s.headphones != 0 && effectsAllowed) ? 1 : 0;
  return 0;
}

int rynp_ApplyModeChange(RynpHandle* handle) {
  if (rynp_ApplyFidelityLevel(handle) != 0 || rynp_ApplyAmbienceLevel(handle) != 0 ||
      rynp_ApplyBoostLevel(handle) != 0 || rynp_ApplyBassLevel(handle) != 0) {
    return 1;
  }
  return 0;
}

int rynp_ApplyStateParameters(RynpHandle* handle) {
  if (handle == nullptr) return 1;
  // The levels first, then the switches (which depend on them and recompute the boost), then the
  // mode-dependent levels once more.
  if (rynp_ApplyFidelityLevel(handle) != 0 || rynp_ApplySurroundLevel(handle) != 0 ||
      rynp_ApplyAmbienceLevel(handle) != 0 || rynp_ApplyBassLevel(handle) != 0 || rynp_ApplySwitches(handle) != 0 ||
      rynp_ApplyModeChange(handle) != 0) {
    return 1;
  }
  return 0;
}

int applyAllParameters(RynpHandle* handle) {
  if (rynp_ApplyStateParameters(handle) != 0 || applyFixedAndRateValues(handle) != 0) return 1;
  return 0;
}

int rynp_LookaheadFrames(const RynpHandle* handle) {
  return static_cast<int>(kLookaheadSeconds * handle->processingRate);
}

int rynp_LevelToFraction(RynpHandle* handle, int level, float* fraction) {
  const RynpFixedQnts* fixed = fixedOf(handle);
  if (fixed == nullptr) return 1;
  return qntLookupFloat(&fixed->levelFraction, level, fraction);
}

int rynp_FractionToLevel(RynpHandle* handle, float fraction, int* level) {
  const RynpFixedQnts* fixed = fixedOf(handle);
  if (fixed == nullptr || level == nullptr) return 1;
  int32_t mapped = 0;
  if (qntMapToInt(&fixed->fractionLevel, fraction, &mapped) != 0) return 1;
  *level = mapped;
  return 0;
}

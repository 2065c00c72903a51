// The per-block sample pipeline. Runs on the playback thread; allocates nothing, takes no lock
// and makes no system call.
#include "engine/pipeline.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "dsp/com_dsp.h"
#include "engine/binaural_syn.h"
#include "engine/parameter_mapping.h"
#include "engine/power_crossfade.h"
#include "engine/processing_state.h"
#include "engine/rynp_handle.h"
#include "spectrum/spectrum_analyser.h"

namespace {

// Trace lines of the pipeline are written only until the first block after start-up completed.
#define RYNP_BLOCK_TRACE(handle, text)                             \
  do {                                                             \
    if ((handle)->traceEnabled && !(handle)->firstBlockDone) rynp_TracePlayback((handle), text); \
  } while (0)

// Records the longest block length seen (milliseconds); the main thread stores it.
void updateBufferLengthInfo(RynpHandle* handle, int n) {
  const int blockMs = static_cast<int>(handle->inputPeriod * static_cast<float>(n) * 1000.0f);
  if (blockMs > handle->longestBlockMs.load(std::memory_order_relaxed))
    handle->longestBlockMs.store(blockMs, std::memory_order_relaxed);
}

// Brings the engines up to the settings snapshot when it changed since they were last set up.
// While a writer is publishing a change the engines keep their words; the next block tries again.
int applyPendingSettings(RynpHandle* handle) {
  if (handle->settings.generation() == handle->appliedGeneration) return 0;
  uint32_t generation = 0;
  if (!rynp_TakeSettings(handle, &generation)) return 0;
  if (rynp_ApplyStateParameters(handle) != 0) return 1;
  handle->appliedGeneration = generation;
  return 0;
}

// Work-area runs of a split block of n frames: front pair, centre, LFE, back pair, side pair.
struct GroupRuns {
  float* front;
  float* centre;
  float* lfe;
  float* back;
  float* side;
};

GroupRuns groupRuns(float* base, int n) {
  return {base, base + 2 * n, base + 3 * n, base + 4 * n, base + 6 * n};
}

struct SoundFlags {
  bool centre = false, lfe = false, back = false, side = false;
};

// Whether any value is not exactly 0.0 (a NaN counts as sound too): a branch-free pass that
// vectorises.
bool anySound(const float* values, int count) {
  int sound = 0;
  for (int i = 0; i < count; ++i) sound |= !(values[i] == 0.0f);
  return sound != 0;
}

// A channel pair moves as one 8-byte copy.
inline void copyPair(float* to, const float* from) { std::memcpy(to, from, 2 * sizeof(float)); }

template <int kChannels>
void copyIntoGroups(const float* block, int n, const GroupRuns& runs) {
  for (int i = 0; i < n; ++i) {
    const float* frame = block + static_cast<size_t>(i) * kChannels;
    copyPair(runs.front + 2 * i, frame);
    runs.centre[i] = frame[2];
    runs.lfe[i] = frame[3];
    copyPair(runs.back + 2 * i, frame + 4);
    if constexpr (kChannels == 8) copyPair(runs.side + 2 * i, frame + 6);
  }
}

// Copies the frames into the groups' runs, then looks for sound in each run.
SoundFlags splitIntoGroups(const float* block, int n, int channels, const GroupRuns& runs) {
  if (channels == 8)
    copyIntoGroups<8>(block, n, runs);
  else
    copyIntoGroups<6>(block, n, runs);
  SoundFlags flags;
  flags.centre = anySound(runs.centre, n);
  flags.lfe = anySound(runs.lfe, n);
  flags.back = anySound(runs.back, 2 * n);
  flags.side = channels == 8 && anySound(runs.side, 2 * n);
  return flags;
}

template <int kChannels>
void copyFromGroups(float* block, int n, const GroupRuns& runs) {
  for (int i = 0; i < n; ++i) {
    float* frame = block + static_cast<size_t>(i) * kChannels;
    copyPair(frame, runs.front + 2 * i);
    frame[2] = runs.centre[i];
    frame[3] = runs.lfe[i];
    copyPair(frame + 4, runs.back + 2 * i);
    if constexpr (kChannels == 8) copyPair(frame + 6, runs.side + 2 * i);
  }
}

void mergeGroups(float* block, int n, int channels, const GroupRuns& runs) {
  if (channels == 8)
    copyFromGroups<8>(block, n, runs);
  else
    copyFromGroups<6>(block, n, runs);
}

int runEngine(RynpHandle* handle, ComDspHandle* engine, float* samples, int n, int stereo) {
  return comProcessWaveBuffer(engine, samples, nullptr, n, stereo, stereo, static_cast<int>(handle->decimation),
                              kComFormatFloat);
}

// Below this level (2^-24, under half a step of 24-bit audio) what a group's engine still gives
// out after its input fell silent counts as silence.
constexpr float kRingingFloor = 5.96046448e-8f;

bool ringsOn(const float* values, int count) {
  bool rings = false;
  for (int i = 0; i < count; ++i) rings |= !(std::fabs(values[i]) < kRingingFloor);
  return rings;
}

// A channel group's engine runs while the group sounds and, once it is silent, until its output
// of a whole block falls below the floor: the sound it still holds comes out in full, then
// silence in gives silence out with the engine skipped.
int runGroup(RynpHandle* handle, ComDspHandle* engine, float* run, int n, int stereo, bool sounding, bool& ringing) {
  if (!sounding && !ringing) return 0;
  if (runEngine(handle, engine, run, n, stereo) != 0) return 1;
  ringing = sounding || ringsOn(run, stereo != 0 ? 2 * n : n);
  return 0;
}

int runEngines(RynpHandle* handle, float* buffer, int n, const SoundFlags& flags, bool grouped) {
  const int channels = handle->channelCount;
  if (channels == 1 || channels == 2) {
    RYNP_BLOCK_TRACE(handle, L"rynpModifyRealtypeSamples(): Calling comProcessWaveBuffer() : Case 1 or 2");
    const int twoChannel = channels == 1 ? 0 : 1;
    return runEngine(handle, handle->dspMain, buffer, n, twoChannel);
  }
  if (!grouped) return 0;
  RYNP_BLOCK_TRACE(handle, channels == 6 ? L"rynpModifyRealtypeSamples(): Calling comProcessWaveBuffer() : Case 6"
                                         : L"rynpModifyRealtypeSamples(): Calling comProcessWaveBuffer() : Case 8");
  const GroupRuns runs = groupRuns(buffer, n);
  bool* ringing = handle->groupRinging;
  if (runEngine(handle, handle->dspMain, runs.front, n, 1) != 0) return 1;
  if (runGroup(handle, handle->dspCenter, runs.centre, n, 0, flags.centre, ringing[0]) != 0) return 1;
  if (runGroup(handle, handle->dspLfe, runs.lfe, n, 0, flags.lfe, ringing[1]) != 0) return 1;
  if (runGroup(handle, handle->dspRear, runs.back, n, 1, flags.back, ringing[2]) != 0) return 1;
  if (channels == 8 && runGroup(handle, handle->dspSide, runs.side, n, 1, flags.side, ringing[3]) != 0) return 1;
  return 0;
}

}  // namespace

namespace {

using Float4 = float __attribute__((vector_size(16)));
using Mask4 = int32_t __attribute__((vector_size(16)));
using Float8 = float __attribute__((vector_size(32)));
using Mask8 = int32_t __attribute__((vector_size(32)));

// Whether some value is beyond +-100.0 or NaN (NaN <= 100 is false): a branch-free pass over
// four vectors per round, inlined into a build for every processor (four lanes) and one for AVX
// (eight). The magnitude is the value with its sign bit cleared, as fabs gives it.
template <typename Floats, typename Mask>
[[gnu::always_inline]] inline bool anyIllegalWith(const float* values, int count) {
  constexpr int kLanes = sizeof(Floats) / sizeof(float);
  constexpr int kRound = 4 * kLanes;
  const Floats largest = Floats{} + 100.0f;
  Mask legal = Mask{} - 1;
  int i = 0;
  for (; i + kRound <= count; i += kRound) {
    for (int k = 0; k < 4; ++k) {
      Floats v;
      std::memcpy(&v, values + i + k * kLanes, sizeof v);
      const Floats magnitude = reinterpret_cast<Floats>(reinterpret_cast<Mask>(v) & 0x7fffffff);
      legal &= magnitude <= largest;
    }
  }
  int illegal = 0;
  for (; i < count; ++i) illegal |= !(std::fabs(values[i]) <= 100.0f);
  for (int k = 0; k < kLanes; ++k) illegal |= legal[k] == 0;
  return illegal != 0;
}

bool anyIllegalSse(const float* values, int count) { return anyIllegalWith<Float4, Mask4>(values, count); }

__attribute__((target("avx"))) bool anyIllegalAvx(const float* values, int count) {
  return anyIllegalWith<Float8, Mask8>(values, count);
}

bool anyIllegal(const float* values, int count) {
  return __builtin_cpu_supports("avx") ? anyIllegalAvx(values, count) : anyIllegalSse(values, count);
}

}  // namespace

void realSampleForceLegalValues_ArrayOnly(float* values, int count) {
  // Nearly every block is legal throughout: a pass without branches tells, and only a block with
  // an illegal value is walked value by value.
  if (!anyIllegal(values, count)) return;
  float previous = 0.0f;
  for (int i = 0; i < count; ++i) {
    const float v = values[i];
    // Written so that a NaN fails the test and is replaced as well: a NaN reaching the
    // recursive filters would turn every later output of the stream into NaN.
    if (!(v >= -100.0f && v <= 100.0f)) values[i] = previous;
    previous = values[i];
  }
}

int rynp_SpectrumPostBands(RynpHandle* handle) {
  float levels[kSpectrumBands];
  if (spectrumGetBands(handle->spectrum, levels, kSpectrumBands) != 0) return 1;
  uint32_t first = 0, second = 0;
  spectrumPackBands(levels, &first, &second);
  handle->spectrumPacked.store(kRynpSpectrumPublished | (uint64_t{second} << 32) | first, std::memory_order_relaxed);
  return 0;
}

bool rynp_ChainBypassed(const RynpHandle* handle) {
  const SettingsValues& applied = handle->appliedSettings;
  return applied.get(kStatePowerBypassed) != 0 || applied.get(kStateTunedTrackPlaying) != 0;
}

int rynpModifyRealtypeSamples(RynpHandle* handle, float* samples, int n, int splitFlag) {
  if (!handle) return 0;
  RYNP_BLOCK_TRACE(handle, L"rynpModifyRealtypeSamples(): Entered");
  if (!handle->initialised) return 1;

  RYNP_BLOCK_TRACE(handle, L"rynpModifyRealtypeSamples(): Calling rynp_UpdateBufferLengthInfo()");
  updateBufferLengthInfo(handle, n);
  if (n > kRynpMaxFrames || handle->unsupportedFormat) return 0;
  if (n <= 0) return 0;
  if (applyPendingSettings(handle) != 0) return 1;

  // Song starts need no buffer clearing in this product.
  RYNP_BLOCK_TRACE(handle, L"rynpModifyRealtypeSamples(): Calling rynp_ClearBuffersIfSongStart()");

  RYNP_BLOCK_TRACE(handle, L"rynpModifyRealtypeSamples(): Calling rynpGetButtonValue()");
  RYNP_BLOCK_TRACE(handle, L"rynpModifyRealtypeSamples(): Calling rynpGetRynPrintedTrackPlaying()");
  const bool bypass = rynp_ChainBypassed(handle);
  // At rest the chain runs (on) or the block passes untouched (off); while the switch fades, the
  // chain runs on the samples and a dry copy of the input is crossfaded with its output.
  PowerCrossfade& fade = handle->powerFade;
  const bool fading = bypass ? !fade.restingOff() : !fade.restingOn();
  const bool runChain = !bypass || fading;

  const int channels = handle->channelCount;
  const size_t count = static_cast<size_t>(n) * channels;
  if (fading) std::memcpy(handle->dryInput, samples, count * sizeof(float));
  const int rate = static_cast<int>(handle->inputRate);
  if (handle->headphoneOn == 1 && runChain && handle->inputRate <= 48000.0f) {
    if (channels == 2) {
      if (binauralSynProcessStereo(handle->binaural, samples, rate, n) != 0) return 1;
    } else if (channels == 6 || channels == 8) {
      if (binauralSynProcessMulti(handle->binaural, channels, rate, samples, n) != 0) return 1;
    }
  }

  // The remix delay line does not exist in this product: nothing to feed.
  RYNP_BLOCK_TRACE(handle, L"rynpModifyRealtypeSamples(): Calling slipBuffferProcessNextBuffer()");

  const bool multichannel = channels == 6 || channels == 8;
  const bool split = multichannel && splitFlag == 1;
  float* buffer = split ? handle->groupWorkArea : samples;
  // Sound flags are found while splitting; a block handed in already grouped runs the front
  // pair only.
  SoundFlags flags;
  if (split) flags = splitIntoGroups(samples, n, channels, groupRuns(buffer, n));

  if (runChain) {
    RYNP_BLOCK_TRACE(handle, L"rynpModifyRealtypeSamples(): Calling realSampleForceLegalValues_ArrayOnly()");
    realSampleForceLegalValues_ArrayOnly(buffer, n * channels);
    if (runEngines(handle, buffer, n, flags, multichannel) != 0) return 1;
  }

  if (handle->spectrum) {
    RYNP_BLOCK_TRACE(handle, L"rynpModifyRealtypeSamples(): Calling spectrumProcess()");
    if (spectrumProcess(handle->spectrum, buffer, n, channels == 1 ? 1 : 2, handle->inputRate, runChain ? 1 : 0) != 0)
      return 1;
    handle->framesSinceSpectrumPost += n;
    if (handle->framesSinceSpectrumPost > handle->spectrumPostFrames) {
      RYNP_BLOCK_TRACE(handle, L"rynpModifyRealtypeSamples(): Calling rynp_SpectrumSaveToFile()");
      rynp_SpectrumPostBands(handle);
      handle->framesSinceSpectrumPost = 0;
    }
  }

  if (split) mergeGroups(samples, n, channels, groupRuns(buffer, n));
  if (fading) {
    // Engines resumed after rest off first give out what they held from before it: the input
    // stays until that is out, then the ramp starts.
    int held = 0;
    if (!bypass && fade.restingOff()) {
      held = std::min(n, handle->powerFadeHoldFrames);
      handle->powerFadeHoldFrames -= held;
    }
    const size_t heldCount = static_cast<size_t>(held) * channels;
    fade.mix(handle->dryInput, samples, held, false);
    fade.mix(handle->dryInput + heldCount, samples + heldCount, n - held, !bypass);
    // Come to rest off, the engines take the power switch's words at the next block.
    if (fade.restingOff()) handle->settings.touch();
  }
  // Whatever the engines held is stale again once a block ends at rest off.
  if (bypass && fade.restingOff()) handle->powerFadeHoldFrames = rynpLatencyFrames(handle);

  // Recording is not part of this product: the processed block goes nowhere else.
  RYNP_BLOCK_TRACE(handle, L"rynpModifyRealtypeSamples(): Success");
  handle->firstBlockDone = 1;
  return 0;
}

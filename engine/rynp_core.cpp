// The processing handle's portable core: creation with the processing state at its defaults, the
// stream format set-up, the block entry that splits long blocks, and teardown. Touches no registry,
// window or file, so any host (the component, a plug-in host, tests) builds on it.
// Creation and teardown run on the main thread; the format set-up and blocks on the playback thread.
#include <algorithm>
#include <cstdarg>
#include <cwchar>
#include <iterator>
#include <new>

#include "common/slout.h"
#include "dsp/com_dsp.h"
#include "engine/binaural_syn.h"
#include "engine/parameter_mapping.h"
#include "engine/pipeline.h"
#include "engine/processing_state.h"
#include "engine/rynp_handle.h"
#include "spectrum/spectrum_analyser.h"

namespace {

constexpr int kBinauralTaps = 96;
constexpr float kSpectrumIntervalSeconds = 0.04f;
// Band levels are published once more than this many frames have passed, or once per display
// tick of the control window (40 ms) when that is rarer.
constexpr int kSpectrumPostMinimumFrames = 1024;

// Selects "ply0" on the engines the channel count uses, at the processing rate. Returns the first
// failing engine's status.
int loadPly0(RynpHandle* handle) {
  const float rate = handle->processingRate;
  if (handle->channelCount == 1) return comSelectFunction(handle->dspMain, "ply0", rate, 0, 32);
  if (handle->channelCount != 2 && handle->channelCount != 6 && handle->channelCount != 8) return 0;
  struct {
    ComDspHandle* engine;
    int stereo;
  } const order[] = {{handle->dspMain, 1}, {handle->dspRear, 1}, {handle->dspSide, 1},
                     {handle->dspCenter, 0}, {handle->dspLfe, 0}};
  for (const auto& e : order)
    if (const int status = comSelectFunction(e.engine, "ply0", rate, e.stereo, 32); status != 0) return status;
  return 0;
}

// The power fade for the current format, at rest in the switches' current state (before the
// engine words, which follow it). With no delay the fade allocates nothing, so this runs on the
// playback thread at a format change too.
int restPowerFade(RynpHandle* handle) {
  const int rate = static_cast<int>(handle->inputRate);
  if (!handle->powerFade.prepare(handle->channelCount, 0)) return 1;
  handle->powerFade.reset(0, powerCrossfadeFrames(rate), !rynp_ChainBypassed(handle));
  handle->powerFadeHoldFrames = rynpLatencyFrames(handle);
  return 0;
}

// The power fade at rest and every engine word, from the processing state, recording which
// generation of it they reflect. While a writer is publishing a change they are set up from the
// state taken before, and the next block takes the change.
int setUpFromSnapshot(RynpHandle* handle) {
  uint32_t generation = handle->appliedGeneration;
  rynp_TakeSettings(handle, &generation);
  if (restPowerFade(handle) != 0 || applyAllParameters(handle) != 0) return 1;
  handle->appliedGeneration = generation;
  return 0;
}

int spectrumPostFramesAt(float inputRate) {
  return std::max(kSpectrumPostMinimumFrames, static_cast<int>(inputRate * kSpectrumIntervalSeconds));
}

}  // namespace

void rynp_FreeHandle(RynpHandle* handle) {
  rynp_FreeAllQnts(handle);
  comDestroyDspHandle(&handle->dspMain);
  comDestroyDspHandle(&handle->dspRear);
  comDestroyDspHandle(&handle->dspSide);
  comDestroyDspHandle(&handle->dspCenter);
  comDestroyDspHandle(&handle->dspLfe);
  spectrumDestroy(&handle->spectrum);
  BinauralSynDelete(&handle->binaural);
  delete handle;
}

void rynp_Trace(RynpHandle* handle, const wchar_t* format, ...) {
  if (!handle || !handle->traceEnabled || !handle->logger) return;
  rynpWritePlaybackTrace(handle);
  wchar_t line[1024];
  va_list args;
  va_start(args, format);
  std::vswprintf(line, 1024, format, args);
  va_end(args);
  handle->logger->infoWide(1, line);
}

void rynp_TracePlayback(RynpHandle* handle, const wchar_t* format, ...) {
  if (!handle || !handle->traceEnabled || !handle->logger) return;
  va_list args;
  va_start(args, format);
  handle->playbackTrace.push(format, args);
  va_end(args);
}

void rynpWritePlaybackTrace(RynpHandle* handle) {
  if (handle && handle->logger) handle->playbackTrace.writeTo(handle->logger);
}

int rynpCreateCore(RynpHandle** slot, const RynpCoreOptions& options) {
  if (!slot) return 1;
  auto* handle = new (std::nothrow) RynpHandle{};
  if (!handle) return 1;
  handle->traceEnabled = options.traceEnabled;
  handle->logger = options.logger;
  handle->remixPresent = options.remixPresent;
  handle->hostBufferDelayMs = options.spectrumDelayMs;
  handle->majorVersion = kRynpMajorVersion;
  if (options.remixPresent) {
    handle->settings.set(kStateSurroundBypassed, stateValueDefault(kStateSurroundBypassed, true));
    handle->settings.set(kStateBoostBypassed, stateValueDefault(kStateBoostBypassed, true));
  }

  handle->inputRate = 44100.0f;
  handle->inputPeriod = 1.0f / 44100.0f;
  handle->processingRate = 44100.0f;
  handle->processingPeriod = 1.0f / 44100.0f;
  handle->decimation = 1;
  handle->bitsPerSample = 16;
  handle->channelCount = 2;
  handle->unsupportedFormat = 0;
  handle->spectrumPostFrames = spectrumPostFramesAt(handle->inputRate);

  rynp_Trace(handle, L"rynpInit: Calling rynp_InitAllQnts()");
  if (rynp_InitAllQnts(handle) != 0) {
    rynp_FreeHandle(handle);
    return 1;
  }

  rynp_Trace(handle, L"rynpInit: Calling rynp_CommunicateInit()");
  ComDspHandle** engines[] = {&handle->dspMain, &handle->dspRear, &handle->dspSide, &handle->dspCenter,
                              &handle->dspLfe};
  for (ComDspHandle** engine : engines) {
    if (comCreateDspHandle(options.logger, 1, engine) != 0) {
      rynp_FreeHandle(handle);
      return 1;
    }
  }
  if (const int status = loadPly0(handle); status != 0) {
    rynp_FreeHandle(handle);
    return status == kComOutOfMemory ? kRynpOutOfMemory : 1;
  }
  if (setUpFromSnapshot(handle) != 0) {
    rynp_FreeHandle(handle);
    return 1;
  }

  rynp_Trace(handle, L"rynpInit: Calling BinauralSynNew()");
  if (BinauralSynNew(&handle->binaural, kBinauralTaps) != 0) {
    rynp_FreeHandle(handle);
    return 1;
  }
  handle->headphoneOn = 0;

  // Recording is not part of this product: its set-up has nothing to do.
  rynp_Trace(handle, L"rynpInit: Calling rynp_RecordInit()");

  rynp_Trace(handle, L"rynpInit: Initializing Spectrum()");
  if (!options.remixPresent) {
    if (spectrumCreate(kSpectrumBands, static_cast<float>(options.spectrumDelayMs) * 0.001f,
                       kSpectrumIntervalSeconds, options.logger, handle, &handle->spectrum) != 0) {
      rynp_FreeHandle(handle);
      return 1;
    }
    handle->framesSinceSpectrumPost = 0;
    rynp_SpectrumPostBands(handle);
  }

  handle->initialised = 1;
  *slot = handle;
  return 0;
}

int rynpBeginProcess(RynpHandle* handle, int bitsPerSample, int channels, int sampleRate) {
  if (!handle) return 0;
  if (!handle->initialised) return 1;
  rynp_TracePlayback(handle, L"rynpBeginProcess: Entered: bps = %d, nch = %d, samp_rate = %d", bitsPerSample,
                     channels, sampleRate);

  const float rate = static_cast<float>(sampleRate);
  handle->inputRate = rate;
  handle->inputPeriod = 1.0f / rate;
  handle->processingRate = rate;
  handle->processingPeriod = 1.0f / rate;
  handle->decimation = 1;
  handle->bitsPerSample = static_cast<uint32_t>(bitsPerSample);
  handle->channelCount = channels;
  handle->spectrumPostFrames = spectrumPostFramesAt(rate);
  if (sampleRate > 48000) {
    if (sampleRate < 192000) {
      handle->decimation = 2;
      handle->processingRate = rate * 0.5f;
    } else {
      handle->decimation = 4;
      handle->processingRate = rate * 0.25f;
    }
    handle->processingPeriod = 1.0f / handle->processingRate;
  }

  if (sampleRate > 192000 || sampleRate < 16000 || channels > kRynpMaxChannels || channels < 1 ||
      bitsPerSample < 8 || bitsPerSample > 32) {
    handle->unsupportedFormat = 1;
    return 0;
  }
  handle->unsupportedFormat = 0;

  if (rynp_RebuildRateQnts(handle) != 0) return 1;
  // The remix delay line does not exist in this product, so there is nothing to reset.
  if (loadPly0(handle) != 0) return 1;
  std::fill(std::begin(handle->groupRinging), std::end(handle->groupRinging), false);
  if (setUpFromSnapshot(handle) != 0) return 1;
  rynp_TracePlayback(handle, L"rynpBeginProcess: Successful Finish");
  return 0;
}

int rynpProcessBlock(RynpHandle* handle, float* samples, int frames) {
  if (!handle) return 0;
  const int channels = handle->channelCount;
  int status = 0;
  int done = 0;
  do {
    const int piece = std::min(frames - done, kRynpMaxFrames);
    if (rynpModifyRealtypeSamples(handle, samples + static_cast<size_t>(done) * channels, piece, 1) != 0) status = 1;
    done += piece;
  } while (done < frames);
  return status;
}

int rynpDestroy(RynpHandle** slot) {
  if (!slot || !*slot) return 0;
  RynpHandle* handle = *slot;
  if (!handle->initialised) return 1;
  rynp_FreeHandle(handle);
  *slot = nullptr;
  return 0;
}

int rynpLatencyFrames(const RynpHandle* handle) {
  if (!handle || handle->unsupportedFormat) return 0;
  return rynp_LookaheadFrames(handle) * static_cast<int>(handle->decimation);
}

int rynpGetSpectrumBands(RynpHandle* handle, float* levels, int count) {
  if (!handle || !handle->spectrum) return 1;
  return spectrumGetBands(handle->spectrum, levels, count);
}

bool rynpTakeSpectrumPost(RynpHandle* handle, uint32_t* first, uint32_t* second) {
  if (!handle) return false;
  const uint64_t packed = handle->spectrumPacked.load(std::memory_order_relaxed);
  if ((packed & kRynpSpectrumPublished) == 0) return false;
  *first = static_cast<uint32_t>(packed);
  *second = static_cast<uint32_t>((packed & ~kRynpSpectrumPublished) >> 32);
  return true;
}

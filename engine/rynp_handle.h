// The processing engine's state record and its lifecycle: creation (rynpInit), the hand-over to
// the block handler (ryngGetRynpHandle), the per-stream format set-up (rynpBeginProcess) and the
// teardown (rynpDestroy).
//
// Threads: rynpInit and rynpDestroy run on the main thread; rynpBeginProcess and the pipeline on
// the playback thread; the processing-state setters on the main thread. No lock protects the
// record: engine words are atomic (dsp/com_dsp.h) and the rate-dependent value maps are published
// through an atomic pointer (engine/parameter_mapping.h).
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "common/text_utils.h"

class CSlout;
struct ComDspHandle;
struct BinauralSyn;
struct SpectrumAnalyser;
struct RynpFixedQnts;
struct RynpRateQnts;
struct RyngHandle;

constexpr int kRynpMaxFrames = 16384;
constexpr int kRynpMaxChannels = 8;
constexpr int kRynpMajorVersion = 10;
constexpr int kRynpRegisteredMessages = 6;

struct RynpHandle {
  wchar_t productName[kTitleUnits];
  int32_t initialised;
  CSlout* logger;  // not owned
  int32_t traceEnabled;
  int32_t firstBlockDone;
  int32_t vendorCode;
  int32_t remixPresent;
  int32_t majorVersion;
  int32_t hostBufferDelayMs;
  float groupWorkArea[kRynpMaxFrames * kRynpMaxChannels];
  RynpFixedQnts* fixedQnts;                // built once by rynp_InitAllQnts
  std::atomic<RynpRateQnts*> rateQnts;     // replaced at every format change
  SpectrumAnalyser* spectrum;              // null when remix is present
  int32_t framesSinceSpectrumPost;
  float inputRate;
  float inputPeriod;
  // Written by the playback thread at a format change, read by the main thread's mappings.
  std::atomic<float> processingRate;
  float processingPeriod;
  uint32_t decimation;
  uint32_t bitsPerSample;
  int32_t unsupportedFormat;
  std::atomic<int32_t> channelCount;  // as processingRate
  ComDspHandle* dspMain;
  ComDspHandle* dspRear;
  ComDspHandle* dspSide;
  ComDspHandle* dspCenter;
  ComDspHandle* dspLfe;
  BinauralSyn* binaural;
  std::atomic<int32_t> headphoneOn;  // written by the mappings on either thread, read per block
  std::atomic<int32_t> processingOverride;
  int32_t firstRunFlag;
  uint32_t registeredMessages[kRynpRegisteredMessages];  // spectrum data first
  // Serialises the engines' set-up between the threads: a format change (playback thread) and a
  // re-application of parameters (main thread) each select, initialise or write the engines and
  // read the stream format, and must not interleave. Never taken while a block is processed.
  std::recursive_mutex engineSetupLock;
};

// Builds and initialises a handle; fills *slot only on success.
int rynpInit(RynpHandle** slot, const wchar_t* productName, int vendorCode, int remixPresent, int hostBufferDelayMs,
             int traceEnabled, CSlout* logger);
// The control window's processing handle (null when there is none). Fails only for a null slot.
int ryngGetRynpHandle(RyngHandle* window, RynpHandle** slot);
int rynpBeginProcess(RynpHandle* handle, int bitsPerSample, int channels, int sampleRate);
int rynpDestroy(RynpHandle** slot);
int rynpGetFirstRunFlag(RynpHandle* handle, int32_t* flag);

// Writes a trace line through the logger when trace is enabled. Formats into per-call storage, so
// the main thread and the playback thread may trace at the same time.
void rynp_Trace(RynpHandle* handle, const wchar_t* format, ...);

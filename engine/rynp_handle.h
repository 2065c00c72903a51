// The processing engine's state record and its lifecycle: creation (rynpCreateCore for any host,
// rynpInit for the component), the per-stream format set-up (rynpBeginProcess), the block entry
// (rynpProcessBlock) and the teardown (rynpDestroy).
//
// Threads: creation and rynpDestroy run on the main thread; rynpBeginProcess and the pipeline on
// the playback thread; the processing-state setters on the main thread. No lock protects the
// record and the playback thread never waits: the processing state is read from the settings
// snapshot, every engine word is written by the playback thread only (after creation), and the
// rate-dependent value maps are filled into preallocated slots and published through an atomic
// pointer (engine/parameter_mapping.h).
#pragma once

#include <atomic>
#include <cstdint>

#include "common/text_utils.h"
#include "common/trace_line_queue.h"
#include "engine/power_crossfade.h"
#include "engine/settings_snapshot.h"

class CSlout;
struct ComDspHandle;
struct BinauralSyn;
struct SpectrumAnalyser;
struct RynpFixedQnts;
struct RynpRateQnts;

constexpr int kRynpMaxFrames = 16384;
constexpr int kRynpMaxChannels = 8;
constexpr int kRynpMajorVersion = 10;
constexpr int kRynpRegisteredMessages = 6;
// What rynpCreateCore and rynpInit return when an engine's large memory could not be had (1 is
// any other failure), for the host to tell the user.
constexpr int kRynpOutOfMemory = 2;
// Marks RynpHandle::spectrumPacked as holding a publication (the packed levels never use the bit).
constexpr uint64_t kRynpSpectrumPublished = uint64_t{1} << 63;

struct RynpHandle {
  wchar_t productName[kTitleUnits];
  int32_t initialised;
  CSlout* logger;  // not owned
  int32_t traceEnabled;
  // Trace lines of the playback thread, written out through the logger by the main thread.
  TraceLineQueue playbackTrace;
  int32_t firstBlockDone;
  int32_t vendorCode;
  int32_t remixPresent;
  int32_t majorVersion;
  int32_t hostBufferDelayMs;
  float groupWorkArea[kRynpMaxFrames * kRynpMaxChannels];
  // The power switch and the tuned-track bypass fade over 10 ms: while they do, the block's input
  // is kept here and crossfaded with the chain's output. Set up at creation and at each format
  // change, at rest in the state the switches are in; playback thread only after creation.
  float dryInput[kRynpMaxFrames * kRynpMaxChannels];
  PowerCrossfade powerFade;
  int32_t powerFadeHoldFrames;  // input frames a fade on from rest off still waits (the latency)
  RynpFixedQnts* fixedQnts;                // built once by rynp_InitAllQnts
  std::atomic<RynpRateQnts*> rateQnts;     // the current slot of fixedQnts, replaced at every format change
  SpectrumAnalyser* spectrum;              // null when remix is present
  int32_t framesSinceSpectrumPost;
  int32_t spectrumPostFrames;              // frames between two band publications at the input rate
  // The latest band levels packed as two message parameters (first in the low half), published
  // by the playback thread for the control window's display timer to take.
  std::atomic<uint64_t> spectrumPacked;
  float inputRate;
  float inputPeriod;
  // Written by the playback thread at a format change; atomic, as other threads may read them.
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
  // Per channel group of 5.1 and 7.1 (centre, LFE, back, side): the group's engine still gives
  // out sound it holds (the limiter's look-ahead, the widener's delays, the reverberation), so it
  // keeps running while the group's input is silent. Playback thread only; cleared at a format
  // change, when the engines start empty.
  bool groupRinging[4];
  BinauralSyn* binaural;
  std::atomic<int32_t> headphoneOn;  // written by the mappings, read per block
  int32_t firstRunFlag;
  uint32_t registeredMessages[kRynpRegisteredMessages];  // spectrum data first
  // The processing state the engine reads; the copy of it the engines were last set up from, whole
  // from one change, and its generation (playback thread only after creation).
  SettingsSnapshot settings;
  SettingsValues appliedSettings;
  uint32_t appliedGeneration;
  // The longest block seen since start-up (milliseconds), recorded by the playback thread; the
  // main thread stores it in the registry when it grew (storedLongestBlockMs, main thread only).
  std::atomic<int32_t> longestBlockMs;
  int32_t storedLongestBlockMs;
};

// What a host that keeps the processing state itself gives the engine.
struct RynpCoreOptions {
  int remixPresent = 0;
  int spectrumDelayMs = 0;  // how late the band levels follow the audio (the host's buffer delay)
  int traceEnabled = 0;
  CSlout* logger = nullptr;
};

// Builds a handle with its engines, value maps, headphone stage and analyser, the processing state
// at its defaults, set up for 44100 Hz stereo. Every engine gets its large memory here, at the one
// size ply0 needs; a handle that cannot have it is not built. Touches no registry, window or
// file. Fills *slot only on success. Returns 0, kRynpOutOfMemory or 1. Main thread.
int rynpCreateCore(RynpHandle** slot, const RynpCoreOptions& options);
// The component's handle: rynpCreateCore, then the processing state loaded from the registry, the
// first-run flag and the start-up records. Fills *slot only on success. Returns 0,
// kRynpOutOfMemory or 1; it shows nothing itself.
int rynpInit(RynpHandle** slot, const wchar_t* productName, int vendorCode, int remixPresent, int hostBufferDelayMs,
             int traceEnabled, CSlout* logger);
// Sets the engines up for a stream format. Playback thread; allocates nothing (the rate maps are
// filled into a slot made at creation, and ply0 is selected again at the size of the large memory
// the engines keep), so it cannot run out of memory, and never waits for another thread; its
// trace lines are queued (rynp_TracePlayback). An unsupported format only marks blocks to pass
// through untouched. Returns 0, or 1 on failure; it shows nothing itself, the host tells the user
// from its main thread.
int rynpBeginProcess(RynpHandle* handle, int bitsPerSample, int channels, int sampleRate);
// Processes frames interleaved frames of the current format in place, in consecutive pieces of at
// most kRynpMaxFrames, so any length is processed as if the host had sent those pieces.
// Playback thread; no allocation, lock or system call. Returns 0, or 1 when a piece failed.
int rynpProcessBlock(RynpHandle* handle, float* samples, int frames);
int rynpDestroy(RynpHandle** slot);
int rynpGetFirstRunFlag(RynpHandle* handle, int32_t* flag);

// The limiter's look-ahead in input frames at the current format (33 at 44100 Hz).
int rynpLatencyFrames(const RynpHandle* handle);
// The analyser's current band levels (count of them, at most kSpectrumBands); fails without one.
int rynpGetSpectrumBands(RynpHandle* handle, float* levels, int count);
// Takes the packed band levels last published by the pipeline; false when none was published yet.
bool rynpTakeSpectrumPost(RynpHandle* handle, uint32_t* first, uint32_t* second);

// Frees a handle and everything it owns (for the constructors' failure paths and rynpDestroy).
void rynp_FreeHandle(RynpHandle* handle);

// Main thread: writes a trace line through the logger when trace is enabled, after the lines the
// playback thread queued. Formats into per-call storage.
void rynp_Trace(RynpHandle* handle, const wchar_t* format, ...);
// Playback thread: queues a trace line for the main thread to write (no allocation, lock, file or
// system call); a line that finds the queue full is counted and the count written instead.
void rynp_TracePlayback(RynpHandle* handle, const wchar_t* format, ...);
// Main thread: writes out the trace lines the playback thread queued (the control window's timer
// calls it; rynp_Trace does too).
void rynpWritePlaybackTrace(RynpHandle* handle);

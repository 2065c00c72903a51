// Component-wide state of foo_ryn, shared by every DSP instance and the services.
//
// The control-window slot is written on the main thread (on_init, on_quit) and read by the
// playback thread on every block; the last block format is written by the playback thread and
// reset by the main thread. Both are atomic so neither thread sees a torn value.
//
// The control-window handle owns the processing handle the block works on, so on_quit must not
// free it while a block uses it. A block counts itself in blocksInFlight before it reads the slot
// and out when it is done with the handle; takeWindow empties the slot, then waits until no block
// is counted. Both sides are sequentially consistent, so a block either sees the empty slot or is
// counted before takeWindow looks at the count. The block pays two atomic increments: no lock, no
// allocation.
#pragma once

#include <windows.h>

#include <atomic>

#include "window/ryng_handle.h"

// {ECB380C3-BAAF-4688-B5F7-E05DDC998C84}
constexpr GUID kRynDspGuid = {0xecb380c3, 0xbaaf, 0x4688, {0xb5, 0xf7, 0xe0, 0x5d, 0xdc, 0x99, 0x8c, 0x84}};
constexpr char kRynDspName[] = "Ryn for foobar2000";
constexpr wchar_t kRynErrorCaption[] = L"Ryn for foobar2000 Error";
constexpr int kRynVendorCode = 18;
constexpr int kRynMajorVersion = 10;

struct BlockFormat {
  int channels;
  int bitsPerSample;
  int sampleRate;
};

// Failures of the block handler, each shown once per session by the main thread.
enum BlockFailure : int {
  kFailureBeginProcess,
  kFailureModifySamples,
  kBlockFailureCount,
};

struct ComponentState {
  std::atomic<RyngHandle*> window{nullptr};
  // Failures the playback thread recorded, and those the main thread has shown (bit per failure).
  std::atomic<uint32_t> recordedFailures{0};
  std::atomic<uint32_t> shownFailures{0};
  // A message-only window of the main thread that shows recorded failures.
  std::atomic<HWND> failureWindow{nullptr};
  std::atomic<int> lastChannels{-1};
  std::atomic<int> lastBitsPerSample{-1};
  std::atomic<int> lastSampleRate{-1};
  std::atomic<int> blocksInFlight{0};

  void resetLastFormat() {
    lastChannels = -1;
    lastBitsPerSample = -1;
    lastSampleRate = -1;
  }

  // Main thread: empties the slot and returns what it held once no block can still use it.
  RyngHandle* takeWindow();
  // Playback thread: records a failure; the first record of each posts one message to the
  // failure window (the only system call, once per failure and session).
  void recordFailure(BlockFailure failure);
};

ComponentState& componentState();

// The block handler of the DSP (also used directly by the tests): processes n frames of
// interleaved samples in place, any n. Returns true to keep the chunk, which it always does.
bool rynProcessChunk(float* samples, int frames, int channels, int sampleRate);

// Playback thread: the audio the processing handle holds back (the limiter's look-ahead), in
// seconds at the last block's rate; 0 without a handle or before the first block.
double rynLatencySeconds();

// Main thread: the failure window that shows what the block handler recorded (created by on_init
// before the control window, destroyed by on_quit), and the showing itself.
void rynCreateFailureWindow(HINSTANCE instance);
void rynDestroyFailureWindow(HINSTANCE instance);
void rynShowRecordedFailures();

// Starts the settings program from the Apps folder, hidden; nothing waits for it.
void rynStartSettingsProgram();

// Shows the control window when the DSP is in the core chain, hides it otherwise.
void rynSynchroniseVisibility();

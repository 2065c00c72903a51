// The software DSP engine: a small signal processor with a 16384-word data memory addressed by
// word number, a separately allocated large memory for delay lines, and one processing function
// selected by name from a fixed function table (init routine + per-block process routine).
//
// Threads: comSelectFunction, comSftwrInit and comProcessWaveBuffer run on the playback thread,
// never concurrently for one handle. The typed setters may run on the main thread at any time;
// each data word is a std::atomic<uint32_t> accessed with relaxed ordering, so every store and
// load of a word is whole. The process routines allocate nothing and take no lock.
//
// Every operation returns 0 on success and 1 on failure; an absent object gives 1. A large memory
// that cannot be had gives kComOutOfMemory, for the caller to tell apart. Nothing here shows a
// message: the callers run on the playback thread, and their host shows failures elsewhere.
#pragma once

#include <atomic>
#include <cstdint>

class CSlout;

constexpr int kComDataWords = 16384;
constexpr int kComOutOfMemory = 2;
constexpr int kComCoefficientWords = 4096;
constexpr int kComFunctionCount = 144;

// Initialisation flag bits passed to the init routines.
enum : int {
  kComInitLayoutMemory = 1,    // the large memory was (re)allocated: lay it out and clear it
  kComInitDefaults = 2,        // write default parameters and clear filter states
  kComInitDeriveDelays = 4,    // recompute derived delay lengths without clearing memory
  kComInitClearState = 8,      // clear filter states and delay memory, parameters unchanged
};

// Sample formats of comProcessWaveBuffer and the process routines.
enum : int {
  kComFormatFloat = 1,
  kComFormatInt16 = 2,
};

using ComWord = std::atomic<uint32_t>;

using ComInitRoutine = int (*)(ComWord* data, float* large, int32_t largeWords, ComWord* coefficients, int flags,
                               float sampleRate);
using ComProcessRoutine = int (*)(float* samples, int frames, ComWord* data, float* large, ComWord* coefficients,
                                  int format);

struct ComSftwrEngine {
  ComWord coefficients[kComCoefficientWords];
  ComWord data[kComDataWords];
  int32_t requiredLargeWords;
  int32_t allocatedLargeWords;
  float* large;  // owned
  int32_t functionIndex;
  int16_t wordLength;
  ComInitRoutine initTable[kComFunctionCount];
  ComProcessRoutine processTable[kComFunctionCount];
};

struct ComDspHandle {
  CSlout* logger;  // not owned
  char textBuffer[256];
  int softwareDspOn;
  ComSftwrEngine* engine;  // owned
};

// Handle lifecycle.
// Creates a zeroed handle; with softwareDspOn set also the engine with its routines installed.
// Fills *slot only on success.
int comCreateDspHandle(CSlout* logger, int softwareDspOn, ComDspHandle** slot);
int comDestroyDspHandle(ComDspHandle** slot);  // frees the large memory, the engine, the handle; nulls the slot

// Engine operations.
// Creates a zeroed engine (no function selected, no large memory, empty tables) into *slot.
int comSftwrCreate(ComSftwrEngine** slot);
// Fills the init and process tables for the indices that have routines: 127 aural0, 129 max0,
// 131 lex0, 134/135 ply0, 139 wid0. Every other name is refused at selection.
int comSftwrInstallFunctions(ComSftwrEngine* engine);
// Whether the processor runs the routines built for AVX; the install then puts those in the
// tables (the same bits as the others, fewer instructions).
bool comAvxRoutinesAvailable();
// Stores the word length, then looks the name up (exact comparison) and selects its index (base
// + 1 for word length 32) and large-memory size. An unknown name, or one whose routines are not
// installed, fails and leaves the selection unchanged.
int comSftwrSetFunctionIndex(ComSftwrEngine* engine, const char* name, int wordLength);
// Brings the large memory to the selected function's size; an unchanged size keeps the block.
// On failure returns kComOutOfMemory and leaves no large memory.
int comSftwrAllocDspMem(ComSftwrEngine* engine);
// Flags bit 0 (kComInitLayoutMemory) allocates first (kComOutOfMemory when that fails); then runs
// the selected init routine.
int comSftwrInit(ComSftwrEngine* engine, float sampleRate, int flags);
// Runs the selected process routine in place. Fails when no routine is selected or the large
// memory the function needs is missing (initialise with kComInitLayoutMemory first).
int comSftwrProcess(ComSftwrEngine* engine, float* samples, int frames, int format);
// Stores 32 bits unchanged at a data word (0..16383).
int comSftwrSetValue(ComSftwrEngine* engine, int word, uint32_t value);

// Typed setters (fail for an absent handle, software DSP off, or a word outside 0..16383).
int comSetIntValue(ComDspHandle* handle, int word, int value);
int comSetLongValue(ComDspHandle* handle, int word, long value);
int comSetRealValue(ComDspHandle* handle, int word, float value);
// Reads one data word's 32 bits (for tests and diagnostics).
int comGetValue(ComDspHandle* handle, int word, uint32_t* value);

// Writes the stereo flag to word 4, selects the named function, then initialises with flags 3.
int comSelectFunction(ComDspHandle* handle, const char* name, float sampleRate, int stereo, int wordLength);

// Runs one channel group's block through the selected function, in place, with decimation 1, 2 or 4
// (compaction before, sample-and-hold expansion after; the frames after the last full group of
// decimation frames repeat the last processed frame). A block shorter than the decimation factor
// yields no processed frame: its frames receive the last frame processed in an earlier block
// (silence after an initialisation). Only kComFormatFloat is built; kComFormatInt16 returns 1 and
// scratch is not used.
int comProcessWaveBuffer(ComDspHandle* handle, float* samples, int16_t* scratch, int frames, int stereoIn,
                         int stereoOut, int decimation, int format);

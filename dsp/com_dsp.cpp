// The software DSP engine: handle and engine lifecycle, the function table, large-memory
// allocation, word setters, and comProcessWaveBuffer with its decimation.
//
// Creation, selection, initialisation and destruction allocate; they run on the playback thread
// between blocks (or at start-up), so a failure is only returned, never shown here. comSftwrProcess and
// comProcessWaveBuffer allocate nothing and take no lock. The setters may run on any thread.
#include "dsp/com_dsp.h"

#include <cstring>
#include <new>

#include "common/slout.h"
#include "dsp/dsp_words.h"

namespace {

struct FunctionEntry {
  const char* name;
  int16_t baseIndex;      // word length 32 selects baseIndex + 1
  int32_t largeWords;     // large memory the function needs
};

constexpr int32_t kDelayWords = 262144;
constexpr int32_t kEffectWords = 65536;

constexpr FunctionEntry kFunctionTable[] = {
    {"dly1", 0, kDelayWords},      {"dly2", 2, kDelayWords},      {"dly3", 4, kDelayWords},
    {"dly4", 6, kDelayWords},      {"dly5", 8, kDelayWords},      {"dly6", 10, kDelayWords},
    {"dly7", 12, kDelayWords},     {"dly8", 14, kDelayWords},     {"flang1", 16, kEffectWords},
    {"flang2", 18, kEffectWords},  {"chor1", 20, kEffectWords},   {"chor2", 22, kEffectWords},
    {"chor3", 24, kEffectWords},   {"chor4", 26, kEffectWords},   {"pitch1", 28, kEffectWords},
    {"pitch2", 30, kEffectWords},  {"peq1", 32, 0},               {"peq2", 34, 0},
    {"peq3", 36, 0},               {"peq4", 38, 0},               {"peq5", 40, 0},
    {"peq6", 42, 0},               {"peq7", 44, 0},               {"peq8", 46, 0},
    {"trm1", 48, kEffectWords},    {"trm2", 50, kEffectWords},    {"pan1", 52, kEffectWords},
    {"pan2", 54, kEffectWords},
    {"R1s44r20", 56, kEffectWords}, {"R1s44r25", 58, kEffectWords}, {"R1s44r30", 60, kEffectWords},
    {"R1s44r35", 62, kEffectWords}, {"R1s44r40", 64, kEffectWords}, {"R1s44r45", 66, kEffectWords},
    {"R1s44r50", 68, kEffectWords}, {"R1s44r55", 70, kEffectWords}, {"R1s44r60", 72, kEffectWords},
    {"R1s44r65", 74, kEffectWords}, {"R1s44r70", 76, kEffectWords}, {"R1s44r75", 78, kEffectWords},
    {"R1s44r80", 80, kEffectWords}, {"R1s44r85", 82, kEffectWords}, {"R1s44r90", 84, kEffectWords},
    {"R1s44r95", 86, kEffectWords}, {"R1s44r00", 88, kEffectWords},
    {"R1s48r20", 90, kEffectWords}, {"R1s48r25", 92, kEffectWords}, {"R1s48r30", 94, kEffectWords},
    {"R1s48r35", 96, kEffectWords}, {"R1s48r40", 98, kEffectWords}, {"R1s48r45", 100, kEffectWords},
    {"R1s48r50", 102, kEffectWords}, {"R1s48r55", 104, kEffectWords}, {"R1s48r60", 106, kEffectWords},
    {"R1s48r65", 108, kEffectWords}, {"R1s48r70", 110, kEffectWords}, {"R1s48r75", 112, kEffectWords},
    {"R1s48r80", 114, kEffectWords}, {"R1s48r85", 116, kEffectWords}, {"R1s48r90", 118, kEffectWords},
    {"R1s48r95", 120, kEffectWords}, {"R1s48r00", 122, kEffectWords},
    {"cmp8", 124, kEffectWords},   {"aural0", 126, 0},            {"max0", 128, 0},
    {"lex0", 130, kPlyLexLargeWords}, {"apt0", 132, kEffectWords}, {"ply0", 134, kPlyLargeWords},
    {"cmp0", 136, 0},              {"wid0", 138, kPlyWidLargeWords}, {"proto10", 140, 164544},
};

const FunctionEntry* findFunction(const char* name) {
  for (const FunctionEntry& entry : kFunctionTable)
    if (std::strcmp(entry.name, name) == 0) return &entry;
  return nullptr;
}

// Marks the handle's software DSP active; the engine must exist.
int com_SetSoftDspStatus(ComDspHandle* handle) {
  if (handle->engine == nullptr) return 1;
  handle->softwareDspOn = 1;
  return 0;
}

bool validWord(int word) { return word >= 0 && word < kComDataWords; }

int setHandleWord(ComDspHandle* handle, int word, uint32_t value) {
  if (handle == nullptr || handle->softwareDspOn == 0 || !validWord(word)) return 1;
  return comSftwrSetValue(handle->engine, word, value);
}

// Moves frame k * decimation to frame k, for k = 1 .. processed - 1 (kValues values per frame).
template <int kValues>
[[gnu::always_inline]] inline void compactFrames(float* samples, int processed, int decimation) {
  for (int k = 1; k < processed; ++k)
    for (int c = 0; c < kValues; ++c) samples[k * kValues + c] = samples[k * decimation * kValues + c];
}

// Repeats processed frame k over frames k * decimation .. k * decimation + decimation - 1, from
// the last frame down, so no frame is overwritten before it is read.
template <int kValues>
[[gnu::always_inline]] inline void expandFrames(float* samples, int processed, int decimation) {
  for (int k = processed - 1; k >= 0; --k) {
    float frame[kValues];
    for (int c = 0; c < kValues; ++c) frame[c] = samples[k * kValues + c];
    float* out = samples + static_cast<size_t>(k) * decimation * kValues;
    for (int j = 0; j < decimation; ++j)
      for (int c = 0; c < kValues; ++c) out[j * kValues + c] = frame[c];
  }
}

// Runs copy(decimation) with the decimations the rates use (2 and 4) as constants, so that the
// copies unroll; any other factor as given.
template <typename Copy>
[[gnu::always_inline]] inline void withDecimationFixed(int decimation, Copy copy) {
  if (decimation == 2)
    copy(2);
  else if (decimation == 4)
    copy(4);
  else
    copy(decimation);
}

}  // namespace

int comSftwrCreate(ComSftwrEngine** slot) {
  if (slot == nullptr) return 1;
  // Value-initialisation zeroes the coefficient area, the data memory, the sizes and the tables.
  auto* engine = new (std::nothrow) ComSftwrEngine{};
  if (engine == nullptr) return 1;
  *slot = engine;
  return 0;
}

namespace {

// The routines installed on each function index: the modules on their own and the chain.
// NOTE: the engine computes in floating point for both word lengths, so the 16-bit variant of
// ply0 (134) runs the same routines as the floating-point one (135).
struct InstalledRoutines {
  int index;
  ComInitRoutine init;
  ComProcessRoutine process;
};
using RoutineSet = InstalledRoutines[6];

constexpr RoutineSet kEveryProcessor = {{127, aural0Init, aural0Process}, {129, max0Init, max0Process},
                                        {131, lex0Init, lex0Process},     {134, ply0Init, ply0Process},
                                        {135, ply0Init, ply0Process},     {139, wid0Init, wid0Process}};
// The same routines built for AVX: the same bits with fewer instructions.
constexpr RoutineSet kAvx = {{127, aural0InitAvx, aural0ProcessAvx}, {129, max0InitAvx, max0ProcessAvx},
                             {131, lex0InitAvx, lex0ProcessAvx},     {134, ply0InitAvx, ply0ProcessAvx},
                             {135, ply0InitAvx, ply0ProcessAvx},     {139, wid0InitAvx, wid0ProcessAvx}};

const RoutineSet& routinesForThisProcessor() {
  if (comAvxRoutinesAvailable()) return kAvx;
  return kEveryProcessor;
}

}  // namespace

int comSftwrInstallFunctions(ComSftwrEngine* engine) {
  if (engine == nullptr) return 1;
  for (const InstalledRoutines& r : routinesForThisProcessor()) {
    engine->initTable[r.index] = r.init;
    engine->processTable[r.index] = r.process;
  }
  return 0;
}

bool comAvxRoutinesAvailable() {
  // Checks the processor and that the system saves the AVX registers.
  return __builtin_cpu_supports("avx");
}

int comCreateDspHandle(CSlout* logger, int softwareDspOn, ComDspHandle** slot) {
  if (slot == nullptr) return 1;
  auto* handle = new (std::nothrow) ComDspHandle{};
  if (handle == nullptr) return 1;
  handle->logger = logger;
  if (softwareDspOn != 0) {
    if (comSftwrCreate(&handle->engine) != 0 || comSftwrInstallFunctions(handle->engine) != 0 ||
        com_SetSoftDspStatus(handle) != 0) {
      if (logger != nullptr) logger->errorNarrow(1, "Call to com_SetSoftDspStatus() failed");
      delete handle->engine;
      delete handle;
      return 1;
    }
  }
  *slot = handle;
  return 0;
}

int comDestroyDspHandle(ComDspHandle** slot) {
  if (slot == nullptr || *slot == nullptr) return 1;
  ComDspHandle* handle = *slot;
  if (handle->engine != nullptr) {
    delete[] handle->engine->large;
    delete handle->engine;
  }
  delete handle;
  *slot = nullptr;
  return 0;
}

int comSftwrSetFunctionIndex(ComSftwrEngine* engine, const char* name, int wordLength) {
  if (engine == nullptr || name == nullptr) return 1;
  engine->wordLength = static_cast<int16_t>(wordLength);
  const FunctionEntry* entry = findFunction(name);
  int index = entry == nullptr ? -1 : entry->baseIndex + (wordLength == 32 ? 1 : 0);
  // A name whose routines are not part of this system is refused here, before anything runs.
  if (entry == nullptr || engine->initTable[index] == nullptr || engine->processTable[index] == nullptr) {
    return 1;
  }
  engine->requiredLargeWords = entry->largeWords;
  engine->functionIndex = index;
  return 0;
}

int comSftwrAllocDspMem(ComSftwrEngine* engine) {
  if (engine == nullptr) return 1;
  int32_t required = engine->requiredLargeWords;
  if (engine->large != nullptr && engine->allocatedLargeWords == required) return 0;
  // The content is not kept in meaning: the init routine lays the new memory out again.
  delete[] engine->large;
  engine->large = nullptr;
  engine->allocatedLargeWords = 0;
  if (required == 0) return 0;
  if (required < 0) return kComOutOfMemory;
  engine->large = new (std::nothrow) float[required];
  if (engine->large == nullptr) return kComOutOfMemory;
  engine->allocatedLargeWords = required;
  return 0;
}

int comSftwrInit(ComSftwrEngine* engine, float sampleRate, int flags) {
  if (engine == nullptr) return 1;
  if ((flags & kComInitLayoutMemory) != 0) {
    if (const int status = comSftwrAllocDspMem(engine); status != 0) return status;
  }
  ComInitRoutine init = engine->initTable[engine->functionIndex];
  if (init == nullptr ||
      init(engine->data, engine->large, engine->allocatedLargeWords, engine->coefficients, flags, sampleRate) != 0)
    return 1;
  if ((flags & (kComInitLayoutMemory | kComInitDefaults | kComInitClearState)) != 0)
    clearWords(engine->data, kEngineHeldFrame, 2);
  return 0;
}

int comSftwrProcess(ComSftwrEngine* engine, float* samples, int frames, int format) {
  if (engine == nullptr) return 1;
  ComProcessRoutine process = engine->processTable[engine->functionIndex];
  if (process == nullptr || engine->allocatedLargeWords < engine->requiredLargeWords) return 1;
  return process(samples, frames, engine->data, engine->large, engine->coefficients, format);
}

int comSftwrSetValue(ComSftwrEngine* engine, int word, uint32_t value) {
  if (engine == nullptr || !validWord(word)) return 1;
  engine->data[word].store(value, std::memory_order_relaxed);
  return 0;
}

int comSetIntValue(ComDspHandle* handle, int word, int value) {
  return setHandleWord(handle, word, static_cast<uint32_t>(value));
}

int comSetLongValue(ComDspHandle* handle, int word, long value) {
  return setHandleWord(handle, word, static_cast<uint32_t>(value));
}

int comSetRealValue(ComDspHandle* handle, int word, float value) {
  return setHandleWord(handle, word, std::bit_cast<uint32_t>(value));
}

int comGetValue(ComDspHandle* handle, int word, uint32_t* value) {
  if (handle == nullptr || handle->engine == nullptr || !validWord(word) || value == nullptr) return 1;
  *value = handle->engine->data[word].load(std::memory_order_relaxed);
  return 0;
}

int comSelectFunction(ComDspHandle* handle, const char* name, float sampleRate, int stereo, int wordLength) {
  if (handle == nullptr) return 1;
  if (comSetIntValue(handle, kWordStereo, stereo) != 0) return 1;
  if (comSftwrSetFunctionIndex(handle->engine, name, wordLength) != 0) return 1;
  return comSftwrInit(handle->engine, sampleRate, kComInitLayoutMemory | kComInitDefaults);
}

int comProcessWaveBuffer(ComDspHandle* handle, float* samples, int16_t* scratch, int frames, int stereoIn,
                         int stereoOut, int decimation, int format) {
  if (handle == nullptr || handle->softwareDspOn == 0 || handle->engine == nullptr) return 1;
  if (format != kComFormatFloat || samples == nullptr || frames < 0 || decimation < 1) return 1;
  ComSftwrEngine* engine = handle->engine;
  if (decimation == 1) return comSftwrProcess(engine, samples, frames, format);

  // Compaction: processed frame k is input frame k * decimation (no filtering).
  const int outValues = stereoOut != 0 ? 2 : 1;
  const int processed = frames / decimation;
  withDecimationFixed(decimation, [&](int factor) {
    if (stereoIn != 0)
      compactFrames<2>(samples, processed, factor);
    else
      compactFrames<1>(samples, processed, factor);
  });

  float held[2];
  if (processed > 0) {
    if (comSftwrProcess(engine, samples, processed, format) != 0) return 1;
    for (int c = 0; c < outValues; ++c) {
      held[c] = samples[(processed - 1) * outValues + c];
      storeFloat(engine->data, kEngineHeldFrame + c, held[c]);
    }
  } else {
    for (int c = 0; c < outValues; ++c) held[c] = loadFloat(engine->data, kEngineHeldFrame + c);
  }

  // Sample-and-hold expansion from the last processed frame down, so no frame is overwritten
  // before it is copied; the unprocessed tail repeats the last processed (or held) frame.
  for (int frame = processed * decimation; frame < frames; ++frame)
    for (int c = 0; c < outValues; ++c) samples[frame * outValues + c] = held[c];
  withDecimationFixed(decimation, [&](int factor) {
    if (outValues == 2)
      expandFrames<2>(samples, processed, factor);
    else
      expandFrames<1>(samples, processed, factor);
  });
  return 0;
}

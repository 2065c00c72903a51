// The ten-band spectrum analyser. Creation and the setters run wherever the processing handle is
// set up; spectrumProcess and spectrumGetBands run on the playback thread and allocate nothing.
#include "spectrum/spectrum_analyser.h"

#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <utility>

#include "common/slout.h"

namespace {

struct BandDesign {
  float a1, a2;   // resonator feedback
  float factor;   // f of gain = overall gain x f / (channel mode x divisor)
  float divisor;  // D
};

// Centres at a 44100 Hz analysis rate: 54, 96, 170, 303, 538, 957, 1704, 3041, 5477, 10284 Hz.
// The coefficients do not follow the rate, so at 48000 Hz every centre lies 8.8 % higher.
constexpr BandDesign kBandDesigns[kSpectrumBands] = {
    {1.99527085f, -0.995334864f, 0.6f, 424.565765f},  {1.99151731f, -0.991719484f, 0.6f, 239.196533f},
    {1.98468351f, -0.985320687f, 1.0f, 134.929642f},  {1.97204101f, -0.974044442f, 1.0f, 76.3108749f},
    {1.94803059f, -0.95430094f, 1.3f, 43.3434219f},   {1.90065503f, -0.920121849f, 1.3f, 24.7995129f},
    {1.80252254f, -0.862077236f, 1.3f, 14.3669443f},  {1.58911872f, -0.766410589f, 1.3f, 8.49079037f},
    {1.1149497f, -0.615305245f, 1.5f, 5.16974115f},   {0.131199792f, -0.387442589f, 1.5f, 3.2644527f},
};

constexpr float kGainPerSetting = 4.5f;
constexpr float kMaxGainSetting = 10.0f;
constexpr float kMaxLatencySeconds = 5.0f;
constexpr float kMaxInputRateHz = 192000.0f;
constexpr float kFullRateLimitHz = 48000.0f;
// Smoothing time constant setting, per second (the power follows with a 0.1 s time constant).
constexpr float kSmoothingRatePerSecond = 10.0f;
// Keeps a tiny floor in every resonator.
constexpr float kResonatorOffset = 0.00001f;
constexpr int kRingValues = kSpectrumRingFrames * kSpectrumBands;
constexpr int kLastRingPosition = kRingValues - kSpectrumBands;
constexpr float kPackSteps = 20.0f;
constexpr float kUnpackStep = 0.05f;
constexpr uint32_t kSilenceFlag = 1u << 25;

// NOTE: libm implementations differ in the last float place, so exp is evaluated in double and
// rounded to float once; both builds then agree.
float expSingle(float x) { return static_cast<float>(std::exp(static_cast<double>(x))); }

// The bit-pattern square root: halve the exponent of the float's pattern. Below the smallest
// normal float the pattern minus 2^23 is negative; the arithmetic shift keeps the result a tiny
// positive number.
float fastSquareRoot(float x) {
  int32_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  bits = ((bits - (1 << 23)) >> 1) + (1 << 29);
  float root;
  std::memcpy(&root, &bits, sizeof root);
  return root;
}

using Float4 = float __attribute__((vector_size(16)));
using Float8 = float __attribute__((vector_size(32)));

// Sets every lane of a band vector to the value at x (AVX takes it from memory in one instruction).
[[gnu::always_inline]] inline void broadcast(const float* x, Float4& lanes) { lanes = Float4{*x, *x, *x, *x}; }
__attribute__((target("avx"))) inline void broadcast(const float* x, Float8& lanes) {
  lanes = reinterpret_cast<Float8>(_mm256_broadcast_ss(x));
}

// A group of bands side by side in the lanes of one vector (the lanes past the tenth band carry
// zero coefficients).
template <typename Vector>
struct BandGroup {
  Vector a1, a2, gain, y1, y2, power, weighted;
};

// The group's resonators and smoothing over a chunk of resonator inputs. Each lane follows
// exactly the scalar sequence of its band. Two frames per round, the newer output taking the
// place of the older one, so that no register is copied.
template <typename Vector>
[[gnu::always_inline]] inline void runBandGroup(BandGroup<Vector>& group, const float* inputs, int count,
                                                const Vector& offset, const Vector& decay,
                                                const Vector& smoothingGain) {
  const Vector a1 = group.a1, a2 = group.a2, gain = group.gain;
  Vector y1 = group.y1, y2 = group.y2, power = group.power, weighted = group.weighted;
  // One frame: its output, from the last output and the older one, takes the older one's place.
  const auto resonate = [&](const float* input, const Vector& last, Vector& older) __attribute__((always_inline)) {
    Vector x;
    broadcast(input, x);
    older = a1 * last + x + a2 * older + offset;
    weighted = older * gain;
    power = weighted * weighted * smoothingGain + power * decay;
  };
  int k = 0;
  for (; k + 1 < count; k += 2) {
    resonate(&inputs[k], y1, y2);
    resonate(&inputs[k + 1], y2, y1);
  }
  if (k < count) {
    resonate(&inputs[k], y1, y2);
    std::swap(y1, y2);
  }
  group.y1 = y1;
  group.y2 = y2;
  group.power = power;
  group.weighted = weighted;
}

constexpr int kInputChunk = 256;

// Runs the resonators and the smoothing over the analysed frames, the bands in groups of the
// build's vector width, then stores the state, the last weighted output and the level back into
// the band records. Per chunk of analysed frames the resonators' inputs come first, then each
// group runs through the chunk (the bands are independent). Inlined into a build for every
// processor (three groups of four lanes) and one for AVX (two of eight).
template <typename Vector>
[[gnu::always_inline]] inline void analyseFramesWith(SpectrumAnalyser* a, const float* samples, int frames,
                                                     bool notBypassed) {
  constexpr int kLanes = sizeof(Vector) / sizeof(float);
  constexpr int kGroups = (kSpectrumBands + kLanes - 1) / kLanes;
  BandGroup<Vector> groups[kGroups] = {};
  for (int b = 0; b < kSpectrumBands; ++b) {
    const SpectrumBand& band = a->bands[b];
    BandGroup<Vector>& group = groups[b / kLanes];
    group.a1[b % kLanes] = band.a1;
    group.a2[b % kLanes] = band.a2;
    group.gain[b % kLanes] = band.gain;
    group.y1[b % kLanes] = band.y1;
    group.y2[b % kLanes] = band.y2;
    group.power[b % kLanes] = band.power;
  }
  Vector offset, decay, smoothingGain;
  broadcast(&kResonatorOffset, offset);
  broadcast(&a->smoothingDecay, decay);
  broadcast(&a->smoothingGain, smoothingGain);
  const bool stereo = a->channelMode == 2;
  const int stride = a->stride;
  float previous = a->previousInput;
  float beforePrevious = a->inputBeforePrevious;

  // The analysed frames' channel sums behind the two before them, and the resonator inputs.
  float sums[kInputChunk + 2];
  float inputs[kInputChunk];
  for (int i = 0; i < frames;) {
    const int count = std::min(kInputChunk, (frames - i + stride - 1) / stride);
    sums[0] = beforePrevious;
    sums[1] = previous;
    if (stereo)
      for (int k = 0; k < count; ++k) sums[k + 2] = samples[2 * (i + stride * k)] + samples[2 * (i + stride * k) + 1];
    else
      for (int k = 0; k < count; ++k) sums[k + 2] = samples[i + stride * k];
    for (int k = 0; k < count; ++k) inputs[k] = notBypassed ? sums[k + 2] - sums[k] : 0.0f;
    beforePrevious = sums[count];
    previous = sums[count + 1];
    for (BandGroup<Vector>& group : groups) runBandGroup(group, inputs, count, offset, decay, smoothingGain);
    i += stride * count;
  }

  a->previousInput = previous;
  a->inputBeforePrevious = beforePrevious;
  const bool analysedAny = frames > 0;
  for (int b = 0; b < kSpectrumBands; ++b) {
    SpectrumBand& band = a->bands[b];
    const BandGroup<Vector>& group = groups[b / kLanes];
    band.y1 = group.y1[b % kLanes];
    band.y2 = group.y2[b % kLanes];
    band.power = group.power[b % kLanes];
    // The level depends only on the power, so it is taken once, from the last analysed frame.
    if (analysedAny) {
      band.scratch = group.weighted[b % kLanes];
      band.level = band.power > 1.0f ? 1.0f : fastSquareRoot(band.power);
    }
  }
}

void analyseFramesSse(SpectrumAnalyser* a, const float* samples, int frames, bool notBypassed) {
  analyseFramesWith<Float4>(a, samples, frames, notBypassed);
}

// The same loop on AVX's eight lanes: no fused multiply-add, the same bits.
__attribute__((target("avx"))) void analyseFramesAvx(SpectrumAnalyser* a, const float* samples, int frames,
                                                    bool notBypassed) {
  analyseFramesWith<Float8>(a, samples, frames, notBypassed);
}

void analyseFrames(SpectrumAnalyser* a, const float* samples, int frames, bool notBypassed) {
  if (a->avxLoop != 0) return analyseFramesAvx(a, samples, frames, notBypassed);
  analyseFramesSse(a, samples, frames, notBypassed);
}

// Writes the current levels as the next ring frame and reads the frame latencyFrames older.
void storeFrame(SpectrumAnalyser* a) {
  for (int b = 0; b < kSpectrumBands; ++b) a->ring[a->ringPosition + b] = a->bands[b].level;
  int read = a->ringPosition - a->latencyFrames * kSpectrumBands;
  if (read < 0) read += kRingValues;
  if (read < 0) read = 0;
  std::memcpy(a->output, &a->ring[read], sizeof a->output);
  a->ringPosition += kSpectrumBands;
  if (a->ringPosition > kLastRingPosition) a->ringPosition = 0;
}

int32_t latencyInFrames(float latency, float interval) {
  return static_cast<int32_t>(latency / interval + 0.5f);
}

}  // namespace

bool spectrumAvxLoopAvailable() {
  // Checks the processor and that the system saves the AVX registers.
  return __builtin_cpu_supports("avx");
}

int spectrumCreate(int bandCount, float latencySeconds, float intervalSeconds, CSlout* logger, void* owner,
                   SpectrumAnalyser** slot) {
  if (bandCount <= 0 || !(intervalSeconds > 0.0f)) return 1;
  SpectrumAnalyser* a = new (std::nothrow) SpectrumAnalyser();
  if (!a) return 1;
  a->logger = logger;
  a->owner = owner;
  a->bandCount = bandCount;
  a->avxLoop = spectrumAvxLoopAvailable() ? 1 : 0;
  a->interval = intervalSeconds;
  a->ringPosition = 0;
  if (spectrumSetLatency(a, latencySeconds) != 0) {
    delete a;
    return 1;
  }
  a->inputRate = 44100.0f;
  a->channelMode = 2;
  if (spectrumSetGain(a, 1.0f) != 0) {
    delete a;
    return 1;
  }
  *slot = a;
  return 0;
}

void spectrumDestroy(SpectrumAnalyser** slot) {
  if (!slot) return;
  delete *slot;
  *slot = nullptr;
}

int spectrumSetLatency(SpectrumAnalyser* a, float seconds) {
  if (!a) return 0;
  if (!(seconds >= 0.0f && seconds <= kMaxLatencySeconds)) return 1;
  a->latency = seconds;
  a->latencyFrames = latencyInFrames(seconds, a->interval);
  return 0;
}

int spectrumSetGain(SpectrumAnalyser* a, float setting) {
  if (!a) return 0;
  if (!(setting >= 0.0f && setting <= kMaxGainSetting)) return 1;
  a->overallGain = setting * kGainPerSetting;
  return spectrumReset(a);
}

int spectrumReset(SpectrumAnalyser* a) {
  if (!a) return 0;
  if (a->bandCount != kSpectrumBands) {
    std::snprintf(a->messageBuffer, sizeof a->messageBuffer, "Illegal number of bands (%d) in spectrumReset",
                  static_cast<int>(a->bandCount));
    if (a->logger) a->logger->errorNarrow(1, a->messageBuffer);
    return 1;
  }
  if (!(a->inputRate > 0.0f) || a->inputRate > kMaxInputRateHz) return 1;

  a->stride = a->inputRate <= kFullRateLimitHz ? 1 : a->inputRate < kMaxInputRateHz ? 2 : 4;
  a->analysisRate = a->inputRate / static_cast<float>(a->stride);
  a->analysisPeriod = 1.0f / a->analysisRate;
  a->timeAccumulator = a->interval;  // the first processed block yields a frame at once
  a->latencyFrames = latencyInFrames(a->latency, a->interval);
  a->smoothingDecay = expSingle(-kSmoothingRatePerSecond / a->analysisRate);
  a->smoothingGain = 1.0f - a->smoothingDecay;

  a->previousInput = 0.0f;
  a->inputBeforePrevious = 0.0f;
  std::memset(a->output, 0, sizeof a->output);
  std::memset(a->ring, 0, sizeof a->ring);
  const float channels = static_cast<float>(a->channelMode);
  for (int b = 0; b < kSpectrumBands; ++b) {
    const BandDesign& design = kBandDesigns[b];
    a->bands[b] = SpectrumBand{};
    a->bands[b].a1 = design.a1;
    a->bands[b].a2 = design.a2;
    a->bands[b].gain = a->overallGain * design.factor / (channels * design.divisor);
  }
  return 0;
}

int spectrumProcess(SpectrumAnalyser* a, const float* samples, int frames, int channelMode, float inputRate,
                    int notBypassed) {
  if (!a) return 0;
  if (channelMode != 1 && channelMode != 2) return 1;
  if (inputRate != a->inputRate || channelMode != a->channelMode) {
    a->inputRate = inputRate;
    a->channelMode = channelMode;
    if (spectrumReset(a) != 0) return 1;
  }
  if (frames < 0) frames = 0;
  analyseFrames(a, samples, frames, notBypassed != 0);

  a->timeAccumulator += a->analysisPeriod * static_cast<float>(frames) / static_cast<float>(a->stride);
  if (a->timeAccumulator < a->interval) return 0;
  a->timeAccumulator -= a->interval;  // once, however long the block
  storeFrame(a);
  return 0;
}

int spectrumGetBands(SpectrumAnalyser* a, float* values, int count) {
  if (!a) return 0;
  if (count != a->bandCount || count != kSpectrumBands) return 1;
  std::memcpy(values, a->output, sizeof a->output);
  return 0;
}

void spectrumPackBands(const float* values, uint32_t* first, uint32_t* second) {
  uint32_t words[2] = {0, 0};
  bool allZero = true;
  for (int i = 0; i < kSpectrumBands; ++i) {
    uint32_t step = static_cast<uint32_t>(static_cast<int32_t>(values[i] * kPackSteps + 0.5f));
    words[i / 5] += step << (20 - 5 * (i % 5));
    allZero = allZero && values[i] == 0.0f;
  }
  if (allZero) words[1] |= kSilenceFlag;
  *first = words[0];
  *second = words[1];
}

void spectrumUnpackBands(uint32_t first, uint32_t second, float* values, int* silent) {
  const uint32_t words[2] = {first, second};
  for (int i = 0; i < kSpectrumBands; ++i)
    values[i] = static_cast<float>((words[i / 5] >> (20 - 5 * (i % 5))) & 0x1Fu) * kUnpackStep;
  *silent = (second & kSilenceFlag) != 0 ? 1 : 0;
}

// The ten-band spectrum analyser of the processed audio: ten two-pole resonators, squared and
// smoothed, a bit-pattern square root, and a ring of frames so the display can lag the analysis
// by the playback latency. Runs on the playback thread; allocates nothing after creation. The
// window gets the levels only as a posted message packed by spectrumPackBands.
#pragma once

#include <cstdint>

class CSlout;

constexpr int kSpectrumBands = 10;
constexpr int kSpectrumRingFrames = 7501;

struct SpectrumBand {
  float a1, a2, gain;  // resonator feedback and output gain, fixed per reset
  float y1, y2;        // resonator state: the last two outputs
  float scratch;       // the last weighted resonator output (y * gain)
  float level;         // 0..1, the band's current output
  float power;         // smoothed square of the weighted output
};

// Invariants after a successful reset: bandCount is 10; stride is 1, 2 or 4 and analysisRate is
// inputRate / stride; ringPosition is a multiple of 10 in 0..75000 and names the next frame.
struct SpectrumAnalyser {
  CSlout* logger;  // receives the reset error text; may be null
  char messageBuffer[256];
  void* owner;  // the processing handle; not used by the analyser itself
  SpectrumBand bands[kSpectrumBands];
  int32_t bandCount;    // must be 10
  int32_t channelMode;  // 1 mono, 2 stereo pairs (summed)
  float inputRate;      // Hz of the samples handed in
  float analysisRate;   // Hz: the input rate, halved above 48000 Hz, quartered at 192000 Hz
  float analysisPeriod;  // seconds, 1 / analysisRate
  int32_t stride;        // every stride-th frame is analysed: 1, 2 or 4
  float overallGain;     // 4.5 x the gain setting
  float latency;         // seconds, 0..5
  int32_t latencyFrames;  // latency in intervals, rounded
  float interval;         // seconds between stored frames (0.04)
  float timeAccumulator;  // seconds of audio not yet turned into a frame
  float output[kSpectrumBands];  // the delayed levels the window gets, each 0..1
  float ring[kSpectrumRingFrames * kSpectrumBands];
  int32_t ringPosition;
  float previousInput, inputBeforePrevious;
  float smoothingDecay, smoothingGain;  // k = exp(-10 / analysisRate) and 1 - k
  int32_t avxLoop;  // 1 = the band loop runs in AVX instructions (same bits), chosen at creation
};

// Whether the processor runs the band loop in AVX instructions (creation chooses them).
bool spectrumAvxLoopAvailable();

// Allocates a zeroed analyser with bandCount bands, the latency and the frame interval in
// seconds, input rate 44100 Hz, channel mode 2 and gain setting 1 (which resets it), and fills
// *slot. Returns 0, or 1 (slot untouched) when out of memory, bandCount is not positive, the
// interval is not positive, the latency is out of range or the reset fails (band count not 10).
int spectrumCreate(int bandCount, float latencySeconds, float intervalSeconds, CSlout* logger, void* owner,
                   SpectrumAnalyser** slot);
// Frees the analyser and clears *slot; a null slot or analyser does nothing.
void spectrumDestroy(SpectrumAnalyser** slot);
// Sets the display delay, 0..5 s; fails (1) outside that range and changes nothing.
int spectrumSetLatency(SpectrumAnalyser* analyser, float seconds);
// Sets the gain setting, 0..10 (overall gain = 4.5 x setting), then resets. Fails (1) outside the
// range (nothing changed) or when the reset fails.
int spectrumSetGain(SpectrumAnalyser* analyser, float setting);
// Recomputes the rate-dependent values from the stored input rate and clears all signal state,
// the output and the ring. Fails (1) for a band count other than 10 (reported to the logger) or an
// input rate that is not positive or above 192000 Hz.
int spectrumReset(SpectrumAnalyser* analyser);
// Analyses one block: `frames` frames of stereo pairs (channelMode 2) or mono samples (1) at
// inputRate Hz; notBypassed 0 feeds silence so the levels decay. A new rate or channel mode
// resets first. Stores at most one frame into the ring per call. Fails (1) for another channel
// mode or when the reset fails.
int spectrumProcess(SpectrumAnalyser* analyser, const float* samples, int frames, int channelMode, float inputRate,
                    int notBypassed);
// Copies the delayed levels into values. Fails (1) unless count equals the band count.
int spectrumGetBands(SpectrumAnalyser* analyser, float* values, int count);
// Packs ten levels (0..1) at five bits each into the two message parameters; the silence flag
// (bit 25 of second) is set when all ten levels are exactly 0.
void spectrumPackBands(const float* values, uint32_t* first, uint32_t* second);
// Unpacks the two message parameters into ten levels (multiples of 0.05) and the silence flag.
void spectrumUnpackBands(uint32_t first, uint32_t second, float* values, int* silent);

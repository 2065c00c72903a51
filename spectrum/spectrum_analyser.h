// The ten-band spectrum analyser of the processed audio: ten two-pole resonators, squared and
// smoothed, a bit-pattern square root, and a ring of frames so the display can lag the analysis
// by the playback latency. Runs on the playback thread; allocates nothing after creation.
#pragma once

#include <cstdint>

class CSlout;

constexpr int kSpectrumBands = 10;
constexpr int kSpectrumRingFrames = 7501;

struct SpectrumBand {
  float a1, a2, gain;
  float y1, y2;
  float scratch;
  float level;  // 0..1
  float power;  // smoothed
};

struct SpectrumAnalyser {
  CSlout* logger;
  char messageBuffer[256];
  void* owner;
  SpectrumBand bands[kSpectrumBands];
  int32_t bandCount;
  int32_t channelMode;  // 1 mono, 2 stereo pairs (summed)
  float inputRate;
  float analysisRate;
  float analysisPeriod;
  int32_t stride;
  float overallGain;
  float latency;  // seconds, 0..5
  int32_t latencyFrames;
  float interval;  // seconds between stored frames
  float timeAccumulator;
  float output[kSpectrumBands];
  float ring[kSpectrumRingFrames * kSpectrumBands];
  int32_t ringPosition;
  float previousInput, inputBeforePrevious;
  float smoothingDecay, smoothingGain;
};

int spectrumCreate(int bandCount, float latencySeconds, float intervalSeconds, CSlout* logger, void* owner,
                   SpectrumAnalyser** slot);
void spectrumDestroy(SpectrumAnalyser** slot);
int spectrumSetLatency(SpectrumAnalyser* analyser, float seconds);
int spectrumSetGain(SpectrumAnalyser* analyser, float setting);
int spectrumReset(SpectrumAnalyser* analyser);
int spectrumProcess(SpectrumAnalyser* analyser, const float* samples, int frames, int channelMode, float inputRate,
                    int notBypassed);
int spectrumGetBands(SpectrumAnalyser* analyser, float* values, int count);
void spectrumPackBands(const float* values, uint32_t* first, uint32_t* second);
void spectrumUnpackBands(uint32_t first, uint32_t second, float* values, int* silent);

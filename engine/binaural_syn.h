// The headphone binaural stage: each input channel is a loudspeaker at its own direction; its
// sound is filtered with a same-side and an opposite-side impulse response and summed into the two
// headphone channels, at half the input rate (every second frame computed, each output held once).
//
// Runs on the playback thread; allocates nothing while processing.
#pragma once

#include <cstdint>

constexpr int kBinauralMaxTaps = 512;

struct BinauralSyn {
  int32_t tapCount;     // impulse response length used (96)
  int32_t position;     // history index of the newest input; moves backwards
  int32_t holdLength;   // 1
  int32_t holdCounter;  // 0 when the next frame is computed
  int32_t rate;         // Hz the state was set up for; 44100 after creation
  int32_t highRateSet;  // 1 = the 48 kHz impulse response set
  float lastLeft;
  float lastRight;
  // Past inputs of channels 0 (front left), 1 (front right), 4, 5 (back), 6, 7 (side).
  float histories[6][kBinauralMaxTaps];
};

// Allocates a zero-filled state for tapCount taps (at most 512). Returns 0, or 1 on failure.
int BinauralSynNew(BinauralSyn** slot, int tapCount);
void BinauralSynDelete(BinauralSyn** slot);
// Two-channel interleaved block in place. Rates of 31999 Hz or less or above 48000 Hz: untouched.
int binauralSynProcessStereo(BinauralSyn* state, float* samples, int rate, int frames);
// Six- or eight-channel interleaved block in place, folded into channels 0 and 1. Fails (1) for
// another channel count.
int binauralSynProcessMulti(BinauralSyn* state, int channels, int rate, float* samples, int frames);

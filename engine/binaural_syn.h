// The headphone binaural stage: each input channel is a loudspeaker at its own direction; its
// sound is filtered with a same-side and an opposite-side impulse response and summed into the two
// headphone channels, at half the input rate (every second frame computed, each output held once).
//
// Runs on the playback thread; allocates nothing while processing.
#pragma once

#include <cstdint>

constexpr int kBinauralMaxTaps = 512;
constexpr int kBinauralHistoryCount = 6;
// The block kernel computes up to this many frames per pass, in groups of kBinauralLanes.
constexpr int kBinauralChunkFrames = 256;
constexpr int kBinauralLanes = 8;

// Scratch of the block kernel, not state: for each history the tapCount - 1 older inputs, oldest
// first, then the inputs of the frames computed in this pass, then lane padding; and the outputs.
struct BinauralWork {
  float inputs[kBinauralHistoryCount][kBinauralMaxTaps - 1 + kBinauralChunkFrames + kBinauralLanes];
  float left[kBinauralChunkFrames + kBinauralLanes];
  float right[kBinauralChunkFrames + kBinauralLanes];
};

// Invariant: the next computed frame stores its inputs at histories[h][position]; the input of k
// computed frames before it (1 <= k < tapCount) is at histories[h][(position + k) % tapCount].
struct BinauralSyn {
  int32_t tapCount;     // impulse response length used (96), 1..512
  int32_t position;     // history index for the next input, 0..tapCount - 1; moves backwards
  int32_t holdLength;   // frames each computed output is held for: 1
  int32_t holdCounter;  // 0 when the next frame is computed, else frames since the computed one
  int32_t rate;         // Hz the state was set up for; 44100 after creation
  int32_t highRateSet;  // 1 = the 48 kHz impulse response set
  int32_t avxKernel;    // 1 = the filter runs in AVX lanes (same bits), chosen at creation
  float lastLeft;       // channel 0 output of the last computed frame
  float lastRight;      // channel 1 output of the last computed frame
  // Past inputs of channels 0 (front left), 1 (front right), 4, 5 (back), 6, 7 (side).
  float histories[kBinauralHistoryCount][kBinauralMaxTaps];
  BinauralWork work;
};

// Allocates a zero-filled state for tapCount taps (1 to 512) set up for 44100 Hz and fills *slot.
// Returns 0, or 1 (slot untouched) when out of memory or the tap count is out of range.
int BinauralSynNew(BinauralSyn** slot, int tapCount);
// Whether the processor runs the filter in AVX lanes (creation chooses them then).
bool binauralAvxKernelAvailable();
// Frees the state and clears *slot; a null slot or state does nothing.
void BinauralSynDelete(BinauralSyn** slot);
// Two-channel interleaved block in place. Returns 0. Blocks at rates of 31999 Hz or less or above
// 48000 Hz are left untouched and do not change the state; another accepted rate than the stored
// one first resets the state.
int binauralSynProcessStereo(BinauralSyn* state, float* samples, int rate, int frames);
// Six- or eight-channel interleaved block in place, folded into channels 0 and 1 (centre and LFE
// at half level, unfiltered); the other channels are silenced. Returns 0, or 1 for another channel
// count (block untouched). Rates as for the stereo operation.
int binauralSynProcessMulti(BinauralSyn* state, int channels, int rate, float* samples, int frames);

// The per-block sample pipeline: power and tuned-track bypass, the headphone stage, channel groups
// of 5.1 and 7.1 blocks, the value guard, the effect engines, the spectrum analyser and its post to
// the control window.
//
// Runs on the playback thread. Allocates nothing: the channel-group work area is part of the
// handle, which is why blocks longer than 16384 frames pass through unprocessed here
// (rynpProcessBlock splits them into pieces first).
#pragma once

struct RynpHandle;

// Processes n interleaved frames of the handle's channel count in place. splitFlag 1: six- and
// eight-channel blocks are interleaved and are split into groups and merged back; 0: they are in
// the grouped layout already. Returns 0, or 1 on failure (the block keeps what was done so far).
int rynpModifyRealtypeSamples(RynpHandle* handle, float* samples, int n, int splitFlag);

// Whether the chain is bypassed in the state the engines were set up from: power off, or a tuned
// track playing.
bool rynp_ChainBypassed(const RynpHandle* handle);

// Replaces every value beyond +-100.0, and every NaN, by the value before it (0.0 at the start).
void realSampleForceLegalValues_ArrayOnly(float* values, int count);

// Publishes the analyser's current band levels, packed, for the control window's display timer
// (rynpTakeSpectrumPost): a store into the handle, no window look-up and no message.
int rynp_SpectrumPostBands(RynpHandle* handle);

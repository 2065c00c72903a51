// Parameter mapping: value maps (dsp/qnt.h) from user levels to DSP values, built at start-up and
// partly rebuilt per processing rate, and the operations that read the processing state and write
// the DSP words of the five engines.
//
// Threads: the mapping operations run at creation and then on the playback thread only (format
// changes, and the next block after the settings snapshot changed), so engine words have one
// writer. The rate-dependent maps are replaced only on the playback thread; every reader goes
// through rynp_AcquireRateQnts / rynp_ReleaseRateQnts so a set is never refilled while read.
#pragma once

struct RynpHandle;
struct RynpRateQnts;

// Builds every value map (the rate-dependent ones for the handle's processing rate).
int rynp_InitAllQnts(RynpHandle* handle);
// Rebuilds the rate-dependent maps for the handle's current processing rate into a free slot and
// publishes them; allocates nothing and never waits. Fails (1) when every other slot is held by a
// reader.
int rynp_RebuildRateQnts(RynpHandle* handle);
// Releases every map. Main thread, with no block in progress and no reader holding a rate set.
void rynp_FreeAllQnts(RynpHandle* handle);

// Registers a reader of the rate-dependent maps and returns the current set (null when none was
// built); the set stays unchanged until the matching rynp_ReleaseRateQnts, which is given the set.
// Every acquire, also one returning null, must be paired with exactly one release. Lock-free and
// allocation-free.
const RynpRateQnts* rynp_AcquireRateQnts(RynpHandle* handle);
void rynp_ReleaseRateQnts(RynpHandle* handle, const RynpRateQnts* set);

// Writes every parameter word of every engine.
int applyAllParameters(RynpHandle* handle);
// Writes every word that depends on the processing state (levels, switches, mode, override); the
// words that depend only on the rate stay.
int rynp_ApplyStateParameters(RynpHandle* handle);

// Single mappings. Each reads the processing state the pipeline last took from the settings
// snapshot (rynp_TakeSettings), looks its values up and writes them into the engines; a missing
// map or the first failing write ends it with 1.
int rynp_ApplyFidelityLevel(RynpHandle* handle);
int rynp_ApplySurroundLevel(RynpHandle* handle);
int rynp_ApplyAmbienceLevel(RynpHandle* handle);
int rynp_ApplyBoostLevel(RynpHandle* handle);
int rynp_ApplyBassLevel(RynpHandle* handle);
int rynp_ApplySwitches(RynpHandle* handle);
int rynp_ApplyModeChange(RynpHandle* handle);

// The limiter's look-ahead in frames at the processing rate.
int rynp_LookaheadFrames(const RynpHandle* handle);

// The two slider maps: level 0..127 -> fraction, fraction 0.0..1.0 -> level.
int rynp_LevelToFraction(RynpHandle* handle, int level, float* fraction);
int rynp_FractionToLevel(RynpHandle* handle, float fraction, int* level);

// The processing state the user controls: five effect levels, the effect switches, power, the
// listening environment and the processing mode, plus the tuned-track flag and the override.
// Getters read the handle's settings snapshot (engine/settings_snapshot.h) and may run on any
// thread, the playback thread included. The component's setters (processing_store.cpp) write the
// store of record, the registry section LASTUSED_RYNP, and the snapshot at once; the engines take
// the new values at the start of the next block. A caller that changes several values together
// makes them one change (RynpStateChange), so no block runs with some of them only.
//
// All return 0 on success, 1 on failure; a null handle returns 0 and does nothing.
#pragma once

#include <cstdint>

#include "engine/settings_snapshot.h"

struct RynpHandle;

// Fader ids.
enum : int {
  kFaderFidelity = 1,
  kFaderSurround = 2,
  kFaderAmbience = 4,
  kFaderDynamicBoost = 5,
  kFaderBass = 6,
  kFaderConstant = 7,
};

// Button ids.
enum : int {
  kButtonPower = 12,
  kButtonFidelity = 20,
  kButtonAmbience = 21,
  kButtonSurround = 22,
  kButtonDynamicBoost = 23,
  kButtonBass = 24,
  kButtonHeadphones = 25,
  kButtonMode = 26,
  kButtonConstantOff = 27,
  kButtonConstantOn = 28,
  kButtonRemixBypass = 100,
};

// Processing modes.
enum : int {
  kModeMusic1 = 1,
  kModeMusic2 = 2,
  kModeSpeech = 3,
};

int rynpGetFaderLevel(RynpHandle* handle, int id, int* level);
int rynpSetFaderLevel(RynpHandle* handle, int id, int level);
int rynpGetFaderValue(RynpHandle* handle, int id, float* fraction);
int rynpSetFaderValue(RynpHandle* handle, int id, float fraction);
int rynpGetButtonValue(RynpHandle* handle, int id, int* value);
int rynpSetButtonValue(RynpHandle* handle, int id, int value);
int rynpGetRynTunedTrackPlaying(RynpHandle* handle, int* flag);
int rynpSetRynTunedTrackPlaying(RynpHandle* handle, int flag);
int rynpSetProcessingOverride(RynpHandle* handle, int value);
int rynpGetProcessingOverride(RynpHandle* handle, int* value);
int rynpGetPlaybackStopped(RynpHandle* handle, int* flag);

// Makes the processing-state writes this thread makes during its lifetime one change: a block on
// the playback thread runs with all of them or none. Writes of other threads wait until it ends;
// the registry writes of the setters happen at once, as without it. A null handle does nothing.
class RynpStateChange {
 public:
  explicit RynpStateChange(RynpHandle* handle);
  ~RynpStateChange();
  RynpStateChange(const RynpStateChange&) = delete;
  RynpStateChange& operator=(const RynpStateChange&) = delete;

 private:
  RynpHandle* handle_;
};

// The playback thread's side: copies the settings snapshot into the state the engines are set up
// from (RynpHandle::appliedSettings) and gives the generation it belongs to. While a writer is
// publishing a change it keeps the copy it had and returns false: a later block takes the change.
// Never waits; no allocation or system call.
bool rynp_TakeSettings(RynpHandle* handle, uint32_t* generation);
// The state the engines are set up from, read as rynpGetFaderLevel and rynpGetButtonValue read
// the snapshot. Playback thread (and creation).
int rynp_AppliedFaderLevel(const RynpHandle* handle, int id, int* level);
int rynp_AppliedButtonValue(const RynpHandle* handle, int id, int* value);

// The snapshot value behind a fader id; fails for an id that stores nothing.
int rynpFaderStateValue(int id, StateValue* value);
// The snapshot value behind a button id and the stored form of a reported value (effect switches
// store "bypassed"); fails for the constant buttons and unknown ids.
int rynpButtonStoredValue(int id, int reported, StateValue* value, int32_t* stored);

// Reads every processing-state value from the registry into the snapshot as one change (missing
// values read as their defaults); *changed tells whether any value changed. A value that cannot be read keeps
// its snapshot value and makes the call return 1. Main thread.
int rynp_LoadStateFromRegistry(RynpHandle* handle, bool* changed);
// The registry poll: stores the longest block the playback thread recorded when it grew, then
// loads the state as rynp_LoadStateFromRegistry. Main thread.
int rynp_SynchroniseWithRegistry(RynpHandle* handle, bool* changed);

// Reads and writes one LASTUSED_RYNP integer under the handle's product, version and vendor.
int rynp_ReadStateInt(RynpHandle* handle, const wchar_t* name, long defaultValue, long* value);
int rynp_WriteStateInt(RynpHandle* handle, const wchar_t* name, int value);

// The processing state the user controls: five effect levels, the effect switches, power, the
// listening environment and the processing mode, plus the tuned-track flag and the override.
// The store of record is the registry section LASTUSED_RYNP; getters read it on every call,
// setters write it and at once re-apply the affected engine parameters.
//
// Setters run on the main thread; the pipeline's getters on the playback thread.
// All return 0 on success, 1 on failure; a null handle returns 0 and does nothing.
#pragma once

#include <cstdint>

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
int rynpGetRynPrintedTrackPlaying(RynpHandle* handle, int* flag);
int rynpSetRynTunedTrackPlaying(RynpHandle* handle, int flag);
int rynpSetProcessingOverride(RynpHandle* handle, int value);
int rynpGetProcessingOverride(RynpHandle* handle, int* value);
int rynpGetPlaybackStopped(RynpHandle* handle, int* flag);

// Reads and writes one LASTUSED_RYNP integer under the handle's product, version and vendor.
int rynp_ReadStateInt(RynpHandle* handle, const wchar_t* name, long defaultValue, long* value);
int rynp_WriteStateInt(RynpHandle* handle, const wchar_t* name, int value);

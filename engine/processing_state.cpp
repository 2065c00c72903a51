// The processing state under LASTUSED_RYNP: getters read the registry on every call, setters
// write it and re-apply the affected engine parameters at once.
#include "engine/processing_state.h"

#include "common/settings_store.h"
#include "engine/parameter_mapping.h"
#include "engine/rynp_handle.h"

namespace {

struct FaderSetting {
  int id;
  const wchar_t* name;
  int defaultLevel;
  int (*reapply)(RynpHandle*);
};

const FaderSetting kFaders[] = {
    {kFaderFidelity, L"valFidelity", 51, rynp_ApplyFidelityLevel},
    {kFaderSurround, L"valSurround", 26, rynp_ApplySurroundLevel},
    {kFaderAmbience, L"valAmbience", 51, rynp_ApplyAmbienceLevel},
    {kFaderDynamicBoost, L"valDynamicBoost", 51, rynp_ApplyBoostLevel},
    {kFaderBass, L"valBassBoost", 68, rynp_ApplyBassLevel},
};

// Stored switches. Effect switches (20 to 25) store "bypassed", so their reported value is the
// inverse of the stored one.
struct ButtonSetting {
  int id;
  const wchar_t* name;  // null: a constant, not stored
  int defaultStored;
  bool inverted;
  int (*reapply)(RynpHandle*);
  int constant;
};

const ButtonSetting kButtons[] = {
    {kButtonPower, L"byAll", 0, false, rynp_ApplySwitches, 0},
    {kButtonFidelity, L"byFidelity", 0, true, rynp_ApplySwitches, 0},
    {kButtonAmbience, L"byAmbience", 0, true, rynp_ApplySwitches, 0},
    {kButtonSurround, L"bySurround", 0, true, rynp_ApplySwitches, 0},
    {kButtonDynamicBoost, L"byDynamicBoost", 0, true, rynp_ApplySwitches, 0},
    {kButtonBass, L"byBassBoost", 0, true, rynp_ApplySwitches, 0},
    {kButtonHeadphones, L"byHeadphone", 1, true, rynp_ApplySwitches, 0},
    {kButtonMode, L"modeMusicMode", 2, false, rynp_ApplyModeChange, 0},
    {kButtonConstantOff, nullptr, 0, false, nullptr, 0},
    {kButtonConstantOn, nullptr, 0, false, nullptr, 1},
    {kButtonRemixBypass, L"remixBypassAll", 0, false, rynp_ApplySwitches, 0},
};

const FaderSetting* findFader(int id) {
  for (const auto& f : kFaders)
    if (f.id == id) return &f;
  return nullptr;
}

const ButtonSetting* findButton(int id) {
  for (const auto& b : kButtons)
    if (b.id == id) return &b;
  return nullptr;
}

// With remix present, the surround and boost switches start bypassed.
int defaultStoredButton(const RynpHandle* handle, const ButtonSetting& b) {
  if (handle->remixPresent && (b.id == kButtonSurround || b.id == kButtonDynamicBoost)) return 1;
  return b.defaultStored;
}

RegistryScope scopeOf(const RynpHandle* handle) {
  return RegistryScope{handle->productName, handle->majorVersion, handle->vendorCode};
}

}  // namespace

int rynp_ReadStateInt(RynpHandle* handle, const wchar_t* name, long defaultValue, long* value) {
  return regReadUserInt(scopeOf(handle), kSectionProcessing, name, defaultValue, value);
}

int rynp_WriteStateInt(RynpHandle* handle, const wchar_t* name, int value) {
  return regWriteUserInt(scopeOf(handle), kSectionProcessing, name, value);
}

int rynpGetFaderLevel(RynpHandle* handle, int id, int* level) {
  if (!handle) return 0;
  if (!level) return 1;
  if (id == kFaderConstant) {
    *level = 5;
    return 0;
  }
  const FaderSetting* fader = findFader(id);
  if (!fader) {
    *level = 0;
    return 0;
  }
  long stored = 0;
  if (rynp_ReadStateInt(handle, fader->name, fader->defaultLevel, &stored) != 0) return 1;
  // A stored level outside 0..127 (written by hand or by another program) reads as the nearest
  // level: taken as it stands it would fail every mapping of it, and with them the start-up and
  // every block. The stored text stays until the level is next set.
  *level = static_cast<int>(stored < 0 ? 0 : stored > 127 ? 127 : stored);
  return 0;
}

int rynpSetFaderLevel(RynpHandle* handle, int id, int level) {
  if (!handle) return 0;
  if (!handle->initialised || level < 0 || level > 127) return 1;
  const FaderSetting* fader = findFader(id);
  if (!fader) return 0;
  if (rynp_WriteStateInt(handle, fader->name, level) != 0) return 1;
  std::lock_guard<std::recursive_mutex> setup(handle->engineSetupLock);
  return fader->reapply(handle);
}

int rynpGetFaderValue(RynpHandle* handle, int id, float* fraction) {
  if (!handle) return 0;
  if (!fraction) return 1;
  *fraction = 0.0f;
  int level = 0;
  if (rynpGetFaderLevel(handle, id, &level) != 0) return 1;
  return rynp_LevelToFraction(handle, level, fraction);
}

int rynpSetFaderValue(RynpHandle* handle, int id, float fraction) {
  if (!handle) return 0;
  if (!(fraction >= 0.0f && fraction <= 1.0f)) return 1;
  int level = 0;
  if (rynp_FractionToLevel(handle, fraction, &level) != 0) return 1;
  return rynpSetFaderLevel(handle, id, level);
}

int rynpGetButtonValue(RynpHandle* handle, int id, int* value) {
  if (!handle) return 0;
  const ButtonSetting* button = findButton(id);
  if (!button || !value) return 1;
  if (!button->name) {
    *value = button->constant;
    return 0;
  }
  long stored = 0;
  if (rynp_ReadStateInt(handle, button->name, defaultStoredButton(handle, *button), &stored) != 0) return 1;
  *value = button->inverted ? (stored == 0 ? 1 : 0) : static_cast<int>(stored);
  return 0;
}

int rynpSetButtonValue(RynpHandle* handle, int id, int value) {
  if (!handle) return 0;
  if (!handle->initialised) return 1;
  const ButtonSetting* button = findButton(id);
  if (!button || !button->name) return 0;
  const int stored = button->inverted ? (value == 0 ? 1 : 0) : value;
  if (rynp_WriteStateInt(handle, button->name, stored) != 0) return 1;
  std::lock_guard<std::recursive_mutex> setup(handle->engineSetupLock);
  return button->reapply(handle);
}

int rynpGetRynPrintedTrackPlaying(RynpHandle* handle, int* flag) {
  if (!handle) return 0;
  if (!flag) return 1;
  long stored = 0;
  if (rynp_ReadStateInt(handle, L"rynTunedTrackPlaying", 0, &stored) != 0) return 1;
  *flag = static_cast<int>(stored);
  return 0;
}

int rynpSetRynTunedTrackPlaying(RynpHandle* handle, int flag) {
  if (!handle) return 0;
  rynp_Trace(handle, L"rynpSetRynTunedTrackPlaying: Entered");
  if (!handle->initialised) return 1;
  rynp_Trace(handle, L"rynpSetRynTunedTrackPlaying: i_ryn_tuned_track_playing = %d", flag);
  return rynp_WriteStateInt(handle, L"rynTunedTrackPlaying", flag);
}

int rynpSetProcessingOverride(RynpHandle* handle, int value) {
  if (!handle) return 0;
  rynp_Trace(handle, L"rynpSetProcessingOverride: Entered");
  if (value == handle->processingOverride) return 0;
  handle->processingOverride = value;
  std::lock_guard<std::recursive_mutex> setup(handle->engineSetupLock);
  if (rynp_ApplySwitches(handle) != 0) return 1;
  rynp_Trace(handle, L"rynpSetProcessingOverride: Done");
  return 0;
}

int rynpGetProcessingOverride(RynpHandle* handle, int* value) {
  if (!handle) return 0;
  if (!value) return 1;
  *value = handle->processingOverride;
  return 0;
}

int rynpGetPlaybackStopped(RynpHandle* handle, int* flag) {
  if (!handle) return 0;
  if (!flag) return 1;
  *flag = 0;
  return 0;
}

// The processing state's getters and the in-memory override: every value comes from the handle's
// settings snapshot, so they may run on any thread, allocate nothing and make no system call.
// Besides them: the same readings of the copy the engines were set up from, and the changes of
// several values.
#include "engine/processing_state.h"

#include "engine/parameter_mapping.h"
#include "engine/rynp_handle.h"

namespace {

struct FaderSetting {
  int id;
  StateValue value;
};

// kFaderConstant has no row because nothing is stored for it: rynpGetFaderLevel answers it before
// the lookup, and rynpSetFaderLevel finds no value to write and returns 0.
const FaderSetting kFaders[] = {
    {kFaderFidelity, kStateFidelityLevel}, {kFaderSurround, kStateSurroundLevel},
    {kFaderAmbience, kStateAmbienceLevel}, {kFaderDynamicBoost, kStateBoostLevel},
    {kFaderBass, kStateBassLevel},
};

// Effect switches (20 to 25) store "bypassed", so their reported value is the inverse of the
// stored one. The two constant buttons store nothing.
struct ButtonSetting {
  int id;
  StateValue value;  // kStateValueCount for a constant
  bool inverted;
  // Read only when value is kStateValueCount.
  int constant;
};

// Power is not inverted, so it reports 1 while processing is bypassed, whereas an effect switch
// reports 1 while its effect is on.
const ButtonSetting kButtons[] = {
    {kButtonPower, kStatePowerBypassed, false, 0},
    {kButtonFidelity, kStateFidelityBypassed, true, 0},
    {kButtonAmbience, kStateAmbienceBypassed, true, 0},
    {kButtonSurround, kStateSurroundBypassed, true, 0},
    {kButtonDynamicBoost, kStateBoostBypassed, true, 0},
    {kButtonBass, kStateBassBypassed, true, 0},
    {kButtonHeadphones, kStateSpeakers, true, 0},
    {kButtonMode, kStateMode, false, 0},
    {kButtonConstantOff, kStateValueCount, false, 0},
    {kButtonConstantOn, kStateValueCount, false, 1},
    {kButtonRemixBypass, kStateRemixBypassAll, false, 0},
};

const ButtonSetting* findButton(int id) {
  for (const auto& b : kButtons)
    if (b.id == id) return &b;
  return nullptr;
}

// A fader's level in a set of stored values (the snapshot, or a copy of it).
template <class Values>
int faderLevelIn(const Values& values, int id, int* level) {
  if (!level) return 1;
  if (id == kFaderConstant) {
    *level = 5;
    return 0;
  }
  StateValue value;
  *level = rynpFaderStateValue(id, &value) == 0 ? values.get(value) : 0;
  return 0;
}

// A button's reported value in a set of stored values.
template <class Values>
int buttonValueIn(const Values& values, int id, int* value) {
  const ButtonSetting* button = findButton(id);
  if (!button || !value) return 1;
  if (button->value == kStateValueCount) {
    *value = button->constant;
    return 0;
  }
  const int32_t stored = values.get(button->value);
  *value = button->inverted ? (stored == 0 ? 1 : 0) : stored;
  return 0;
}

}  // namespace

// On failure *value is left unset, so callers must test the result before using it.
int rynpFaderStateValue(int id, StateValue* value) {
  for (const auto& f : kFaders)
    if (f.id == id) {
      *value = f.value;
      return 0;
    }
  return 1;
}

// For kButtonBass a reported 1 is stored as 0, and a reported 0 as 1. Buttons that are not
// inverted pass the number through unchanged, and storeValue then refuses one outside its range.
int rynpButtonStoredValue(int id, int reported, StateValue* value, int32_t* stored) {
  const ButtonSetting* button = findButton(id);
  // kStateValueCount is one past the last real value, so it must not reach storeValue, which
  // indexes kStateValues with it.
  if (!button || button->value == kStateValueCount) return 1;
  *value = button->value;
  *stored = button->inverted ? (reported == 0 ? 1 : 0) : reported;
  return 0;
}

int rynpGetFaderLevel(RynpHandle* handle, int id, int* level) {
  if (!handle) return 0;
  return faderLevelIn(handle->settings, id, level);
}

int rynpGetFaderValue(RynpHandle* handle, int id, float* fraction) {
  if (!handle) return 0;
  if (!fraction) return 1;
  *fraction = 0.0f;
  int level = 0;
  // The output is already 0.0 here, so a failed level read leaves a defined fraction behind.
  if (rynpGetFaderLevel(handle, id, &level) != 0) return 1;
  return rynp_LevelToFraction(handle, level, fraction);
}

int rynpGetButtonValue(RynpHandle* handle, int id, int* value) {
  if (!handle) return 0;
  return buttonValueIn(handle->settings, id, value);
}

int rynpGetRynTunedTrackPlaying(RynpHandle* handle, int* flag) {
  if (!handle) return 0;
  if (!flag) return 1;
  *flag = handle->settings.get(kStateTunedTrackPlaying);
  return 0;
}

int rynpSetProcessingOverride(RynpHandle* handle, int value) {
  if (!handle) return 0;
  rynp_Trace(handle, L"rynpSetProcessingOverride: Entered");
  // A false result still counts as success; only the closing trace line is skipped.
  if (!handle->settings.setProcessingOverride(value)) return 0;
  rynp_Trace(handle, L"rynpSetProcessingOverride: Done");
  return 0;
}

int rynpGetProcessingOverride(RynpHandle* handle, int* value) {
  if (!handle) return 0;
  if (!value) return 1;
  *value = handle->settings.processingOverride();
  return 0;
}

// Reports 0 for every handle that is not null; no playback state is consulted.
int rynpGetPlaybackStopped(RynpHandle* handle, int* flag) {
  if (!handle) return 0;
  if (!flag) return 1;
  *flag = 0;
  return 0;
}

RynpStateChange::RynpStateChange(RynpHandle* handle) : handle_(handle) {
  if (handle_) handle_->settings.beginChange();
}

RynpStateChange::~RynpStateChange() {
  if (handle_) handle_->settings.endChange();
}

bool rynp_TakeSettings(RynpHandle* handle, uint32_t* generation) {
  SettingsValues values;
  if (!handle->settings.read(&values, generation)) return false;
  handle->appliedSettings = values;
  return true;
}

int rynp_AppliedFaderLevel(const RynpHandle* handle, int id, int* level) {
  return faderLevelIn(handle->appliedSettings, id, level);
}

int rynp_AppliedButtonValue(const RynpHandle* handle, int id, int* value) {
  return buttonValueIn(handle->appliedSettings, id, value);
}

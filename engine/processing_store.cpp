// The component's store of record for the processing state: the registry section LASTUSED_RYNP.
// Setters write the registry and update the settings snapshot at once; the engines take the new
// values at the next block. rynp_SynchroniseWithRegistry brings in what other writers changed, as
// one change, and stores the values the playback thread recorded. Main thread.
#include <cstdint>

#include "common/settings_store.h"
#include "engine/parameter_mapping.h"
#include "engine/processing_state.h"
#include "engine/rynp_handle.h"

namespace {

RegistryScope scopeOf(const RynpHandle* handle) {
  return RegistryScope{handle->productName, handle->majorVersion, handle->vendorCode};
}

// Writes a stored value to the registry, then to the snapshot. A value outside its range is
// refused and stores nothing.
int storeValue(RynpHandle* handle, StateValue value, int32_t stored) {
  if (stored != stateValueClamped(value, stored)) return 1;
  if (rynp_WriteStateInt(handle, kStateValues[value].registryName, stored) != 0) return 1;
  handle->settings.set(value, stored);
  return 0;
}

}  // namespace

int rynp_ReadStateInt(RynpHandle* handle, const wchar_t* name, long defaultValue, long* value) {
  return regReadUserInt(scopeOf(handle), kSectionProcessing, name, defaultValue, value);
}

int rynp_WriteStateInt(RynpHandle* handle, const wchar_t* name, int value) {
  return regWriteUserInt(scopeOf(handle), kSectionProcessing, name, value);
}

int rynp_LoadStateFromRegistry(RynpHandle* handle, bool* changed) {
  if (changed) *changed = false;
  if (!handle) return 0;
  int status = 0;
  bool read[kStateValueCount] = {};
  long stored[kStateValueCount] = {};
  for (int v = 0; v < kStateValueCount; ++v) {
    // A value that cannot be read keeps what the snapshot holds; the others are still read.
    const int32_t fallback = stateValueDefault(static_cast<StateValue>(v), handle->remixPresent != 0);
    read[v] = rynp_ReadStateInt(handle, kStateValues[v].registryName, fallback, &stored[v]) == 0;
    if (!read[v]) status = 1;
  }
  // What was read reaches the engines as one change, after every read.
  RynpStateChange change(handle);
  for (int v = 0; v < kStateValueCount; ++v) {
    if (!read[v]) continue;
    // A stored number outside its range (written by hand or by another program) counts as its
    // nearest bound; the stored text stays until the value is next set.
    const long bounded = stored[v] < INT32_MIN ? INT32_MIN : stored[v] > INT32_MAX ? INT32_MAX : stored[v];
    if (handle->settings.set(static_cast<StateValue>(v), static_cast<int32_t>(bounded)) && changed) *changed = true;
  }
  return status;
}

int rynp_SynchroniseWithRegistry(RynpHandle* handle, bool* changed) {
  if (changed) *changed = false;
  if (!handle) return 0;
  const int32_t longest = handle->longestBlockMs.load(std::memory_order_relaxed);
  if (longest > handle->storedLongestBlockMs &&
      rynp_WriteStateInt(handle, L"longest_buffer_msecs", longest) == 0) {
    handle->storedLongestBlockMs = longest;
  }
  return rynp_LoadStateFromRegistry(handle, changed);
}

int rynpSetFaderLevel(RynpHandle* handle, int id, int level) {
  if (!handle) return 0;
  if (!handle->initialised || level < 0 || level > 127) return 1;
  StateValue value;
  if (rynpFaderStateValue(id, &value) != 0) return 0;
  return storeValue(handle, value, level);
}

int rynpSetFaderValue(RynpHandle* handle, int id, float fraction) {
  if (!handle) return 0;
  if (!(fraction >= 0.0f && fraction <= 1.0f)) return 1;
  int level = 0;
  if (rynp_FractionToLevel(handle, fraction, &level) != 0) return 1;
  return rynpSetFaderLevel(handle, id, level);
}

int rynpSetButtonValue(RynpHandle* handle, int id, int reported) {
  if (!handle) return 0;
  if (!handle->initialised) return 1;
  StateValue value;
  int32_t stored = 0;
  if (rynpButtonStoredValue(id, reported, &value, &stored) != 0) return 0;
  return storeValue(handle, value, stored);
}

int rynpSetRynTunedTrackPlaying(RynpHandle* handle, int flag) {
  if (!handle) return 0;
  rynp_Trace(handle, L"rynpSetRynTunedTrackPlaying: Entered");
  if (!handle->initialised) return 1;
  rynp_Trace(handle, L"rynpSetRynTunedTrackPlaying: i_ryn_tuned_track_playing = %d", flag);
  return storeValue(handle, kStateTunedTrackPlaying, flag);
}

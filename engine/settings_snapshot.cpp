// The processing state's in-memory snapshot (see settings_snapshot.h). Lock-free and
// allocation-free: every value is one atomic word.
#include "engine/settings_snapshot.h"

#include <algorithm>

// Keeps each stored value inside its range and signals real changes to the engine. The table is
// indexed by StateValue, so its rows must stay in enum order. Both setters swap the new value in
// first and advance the generation only if the old one differed, so repeated writes cost the
// pipeline no re-application.
const StateValueDescriptor kStateValues[kStateValueCount] = {
    {L"valFidelity", 51, 0, 127},
    {L"valSurround", 26, 0, 127},
    {L"valAmbience", 51, 0, 127},
    {L"valDynamicBoost", 51, 0, 127},
    {L"valBassBoost", 68, 0, 127},
    {L"byAll", 0, 0, 1},
    {L"byFidelity", 0, 0, 1},
    {L"byAmbience", 0, 0, 1},
    {L"bySurround", 0, 0, 1},
    {L"byDynamicBoost", 0, 0, 1},
    {L"byBassBoost", 0, 0, 1},
    {L"byHeadphone", 1, 0, 1},
    {L"modeMusicMode", 2, 1, 3},
    {L"remixBypassAll", 0, 0, 1},
    {L"rynTunedTrackPlaying", 0, 0, 1},
};

int32_t stateValueDefault(StateValue value, bool remixPresent) {
  if (remixPresent && (value == kStateSurroundBypassed || value == kStateBoostBypassed)) return 1;
  return kStateValues[value].defaultValue;
}

int32_t stateValueClamped(StateValue value, int32_t raw) {
  return std::clamp(raw, kStateValues[value].minimum, kStateValues[value].maximum);
}

SettingsSnapshot::SettingsSnapshot(bool remixPresent) {
  for (int v = 0; v < kStateValueCount; ++v)
    values_[v].store(stateValueDefault(static_cast<StateValue>(v), remixPresent), std::memory_order_relaxed);
}

bool SettingsSnapshot::set(StateValue value, int32_t raw) {
  const int32_t clamped = stateValueClamped(value, raw);
  // Compares after clamping: writing 200 to a level already at 127 stores 127 again, returns false
  // and leaves the generation alone.
  if (values_[value].exchange(clamped, std::memory_order_relaxed) == clamped) return false;
  touch();
  return true;
}

bool SettingsSnapshot::setProcessingOverride(int32_t value) {
  // Stored as given: unlike set(), no range is applied here.
  if (override_.exchange(value, std::memory_order_relaxed) == value) return false;
  touch();
  return true;
}

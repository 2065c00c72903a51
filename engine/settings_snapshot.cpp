// The processing state's in-memory snapshot (see settings_snapshot.h). Allocation-free; readers
// are lock-free (every value is one atomic word), writers take turns through the writer word.
#include "engine/settings_snapshot.h"

#include <algorithm>

// A writer word that needs a hidden lock would make a plug-in host's audio thread take one.
static_assert(std::atomic<std::thread::id>::is_always_lock_free);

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
  beginChange();
  const bool changed = store(values_[value], stateValueClamped(value, raw));
  endChange();
  return changed;
}

bool SettingsSnapshot::setProcessingOverride(int32_t value) {
  beginChange();
  const bool changed = store(override_, value);
  endChange();
  return changed;
}

void SettingsSnapshot::beginChange() {
  const std::thread::id self = std::this_thread::get_id();
  // Only this thread ever stores its own id, so a relaxed look tells whether the change is ours.
  if (writer_.load(std::memory_order_relaxed) != self) {
    std::thread::id none;
    while (!writer_.compare_exchange_weak(none, self, std::memory_order_acquire, std::memory_order_relaxed)) {
      none = std::thread::id();
      std::this_thread::yield();
    }
  }
  ++changeDepth_;
}

void SettingsSnapshot::endChange() {
  if (--changeDepth_ > 0) return;
  if (publishing_) {
    generation_.fetch_add(1, std::memory_order_release);
    publishing_ = false;
  }
  writer_.store(std::thread::id(), std::memory_order_release);
}

bool SettingsSnapshot::store(std::atomic<int32_t>& slot, int32_t value) {
  // Writers take turns, so the value cannot change between this look and the store.
  if (slot.load(std::memory_order_relaxed) == value) return false;
  if (!publishing_) {
    generation_.fetch_add(1, std::memory_order_relaxed);
    // A reader that sees a value stored after this fence sees the odd generation after it.
    std::atomic_thread_fence(std::memory_order_release);
    publishing_ = true;
  }
  slot.store(value, std::memory_order_relaxed);
  return true;
}

bool SettingsSnapshot::read(SettingsValues* values, uint32_t* generation) const {
  const uint32_t before = generation_.load(std::memory_order_acquire);
  if (before % 2 != 0) return false;
  for (int v = 0; v < kStateValueCount; ++v) values->stored[v] = values_[v].load(std::memory_order_relaxed);
  values->overrideValue = override_.load(std::memory_order_relaxed);
  // Orders the copy before the second look: a value of a change that began meanwhile shows as a
  // different generation.
  std::atomic_thread_fence(std::memory_order_acquire);
  if (generation_.load(std::memory_order_relaxed) != before) return false;
  *generation = before;
  return true;
}

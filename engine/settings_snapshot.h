// The processing state as the engine reads it: one in-memory snapshot per processing handle, the
// one seam between the engine and where settings live.
//
// Who fills the snapshot depends on the host: the component loads it from the registry (the
// store of record) at start-up, its setters update it at once and the control window's registry
// poll brings in what other writers changed; a plug-in host writes its control ports into it at
// the start of every run; native tests write it directly. The engine only reads it.
//
// Threads: any thread may write and read; every access is one atomic word, so the playback thread
// never waits. A write that changes a value advances the generation; the pipeline re-applies the
// engine parameters at the start of the next block that sees a new generation.
#pragma once

#include <atomic>
#include <cstdint>

// The stored values of the processing state, named after their registry keys under LASTUSED_RYNP.
// The effect switches and the headphone switch store "bypassed" (1 = off), as the registry does.
enum StateValue : int {
  kStateFidelityLevel,     // valFidelity 0..127
  kStateSurroundLevel,     // valSurround 0..127
  kStateAmbienceLevel,     // valAmbience 0..127
  kStateBoostLevel,        // valDynamicBoost 0..127
  kStateBassLevel,         // valBassBoost 0..127
  kStatePowerBypassed,     // byAll: 1 bypasses the whole chain
  kStateFidelityBypassed,  // byFidelity
  kStateAmbienceBypassed,  // byAmbience
  kStateSurroundBypassed,  // bySurround
  kStateBoostBypassed,     // byDynamicBoost
  kStateBassBypassed,      // byBassBoost
  kStateSpeakers,          // byHeadphone: 1 = speakers, 0 = headphones
  kStateMode,              // modeMusicMode: 1 Music 1, 2 Music 2, 3 Speech
  kStateRemixBypassAll,    // remixBypassAll
  kStateTunedTrackPlaying, // rynTunedTrackPlaying: 1 bypasses the chain for a tuned track
  kStateValueCount,
};

struct StateValueDescriptor {
  const wchar_t* registryName;  // key name under LASTUSED_RYNP
  int32_t defaultValue;
  int32_t minimum;
  int32_t maximum;
};

// Every stored value once: its key, its default (with no remix feature present) and its range.
extern const StateValueDescriptor kStateValues[kStateValueCount];

// The default of a value for a handle with or without the remix feature present (with it, the
// surround and boost switches start bypassed).
int32_t stateValueDefault(StateValue value, bool remixPresent);

// Brings a value into its range; a value outside the range counts as its nearest bound.
int32_t stateValueClamped(StateValue value, int32_t raw);

class SettingsSnapshot {
 public:
  // Starts with every value at its default.
  explicit SettingsSnapshot(bool remixPresent = false);
  SettingsSnapshot(const SettingsSnapshot&) = delete;
  SettingsSnapshot& operator=(const SettingsSnapshot&) = delete;

  int32_t get(StateValue value) const { return values_[value].load(std::memory_order_relaxed); }
  // Stores the value brought into its range; returns true when the stored value changed, and then
  // advances the generation (release), so a reader that sees the new generation sees the value.
  bool set(StateValue value, int32_t raw);
  // The processing override (0 none, 1 boost off, 2 all effects off): kept in memory only.
  int32_t processingOverride() const { return override_.load(std::memory_order_relaxed); }
  bool setProcessingOverride(int32_t value);

  // Advances on every change; the pipeline compares it with the generation it last applied.
  uint32_t generation() const { return generation_.load(std::memory_order_acquire); }
  // Marks the state changed without changing a value (the stream format or maps changed).
  void touch() { generation_.fetch_add(1, std::memory_order_release); }

 private:
  std::atomic<int32_t> values_[kStateValueCount];
  std::atomic<int32_t> override_{0};
  std::atomic<uint32_t> generation_{1};
};

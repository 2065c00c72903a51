// The processing state as the engine reads it: one in-memory snapshot per processing handle, the
// one seam between the engine and where settings live.
//
// Who fills the snapshot depends on the host: the component loads it from the registry (the
// store of record) at start-up, its setters update it at once and the control window's registry
// poll brings in what other writers changed; a plug-in host writes its control ports into it at
// the start of every run; native tests write it directly. The engine only reads it.
//
// Changes: every write belongs to a change. A write on its own is a change of one value; between
// beginChange and endChange every write of the thread is one change of several values (a preset,
// one registry poll). The generation is even at rest and odd while a change that stores a new
// value is open; closing it makes it even again, advanced. A reader copies the values and keeps
// the copy only when the generation was even and the same before and after (read), so it sees
// a change whole or not at all, and the next read after the change ends sees it.
//
// Threads: writers exclude each other through the writer word: a thread that finds another
// thread's change open yields until it ends (main threads only; a plug-in host's audio thread is
// its handle's only writer and never finds one open). Readers and get() never wait: every access
// is one atomic word. The playback thread of the component reads, and only touches.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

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

// The processing state copied out of the snapshot in one piece: what the engines are set up from.
struct SettingsValues {
  int32_t stored[kStateValueCount];
  int32_t overrideValue;

  int32_t get(StateValue value) const { return stored[value]; }
  int32_t processingOverride() const { return overrideValue; }
};

class SettingsSnapshot {
 public:
  // Starts with every value at its default.
  explicit SettingsSnapshot(bool remixPresent = false);
  SettingsSnapshot(const SettingsSnapshot&) = delete;
  SettingsSnapshot& operator=(const SettingsSnapshot&) = delete;

  int32_t get(StateValue value) const { return values_[value].load(std::memory_order_relaxed); }
  // Stores the value brought into its range, as part of this thread's open change or as a change
  // of its own; returns true when the stored value changed.
  bool set(StateValue value, int32_t raw);
  // The processing override (0 none, 1 boost off, 2 all effects off): kept in memory only.
  int32_t processingOverride() const { return override_.load(std::memory_order_relaxed); }
  bool setProcessingOverride(int32_t value);

  // Opens and closes a change of several values on this thread. Changes nest: the outermost end
  // publishes. Waits while another thread's change is open.
  void beginChange();
  void endChange();

  // Copies every value; true, with the generation the copy belongs to, when no change was open
  // and none ended during the copy. Never waits.
  bool read(SettingsValues* values, uint32_t* generation) const;

  // Advances on every change; the pipeline compares it with the generation it last applied.
  uint32_t generation() const { return generation_.load(std::memory_order_acquire); }
  // Marks the state changed without changing a value (the stream format or maps changed). Keeps
  // the generation's parity, so it needs no change of its own and never waits.
  void touch() { generation_.fetch_add(2, std::memory_order_release); }

 private:
  // Stores a value inside the open change; the first new value makes the generation odd.
  bool store(std::atomic<int32_t>& slot, int32_t value);

  std::atomic<int32_t> values_[kStateValueCount];
  std::atomic<int32_t> override_{0};
  std::atomic<uint32_t> generation_{2};
  // The thread whose change is open (none when there is none), how deep its changes nest and
  // whether the change stored a new value yet; the last two are the writer's own.
  std::atomic<std::thread::id> writer_{};
  int changeDepth_ = 0;
  bool publishing_ = false;
};

// Song change tracking: the control window's 100 ms registry poll notices a new song under
// CURRENT_SONG, tells the processing engine whether the song file is a tuned track, and applies
// the song's associated preset or puts back the preset that was current before an association.
//
// Portable: what the control window provides comes in through SongTrackingHost. Main thread,
// inside the timer job. Every function returns 0 on success and 1 on failure.
#pragma once

#include <cstdint>
#include <functional>

#include "common/settings_store.h"
#include "common/text_utils.h"

class CSlout;
struct RynpHandle;
struct SongPresetDb;

// disableSongPresets: the stored switch of song associations, a LASTUSED_RYNG value.
inline constexpr const wchar_t* kDisableSongPresetsName = L"disableSongPresets";

// The control window's song state (a part of RyngHandle).
struct SongTracking {
  wchar_t currentSong[kTitleUnits] = L"";  // the song name last seen
  SongPresetDb* songPresetDb = nullptr;    // opened at start-up, closed at shutdown by the window
  int32_t savedPreset = -1;                // slot current when an association was last applied; -1 none
  int32_t savedPresetRestored = 0;         // 1 once the saved preset has been put back
  int32_t presetLoadedSinceAssociation = 0;  // set by every preset load, cleared by an association
  int32_t songAssociationsDisabled = 0;      // mirror of disableSongPresets
};

// What song tracking borrows from the control window.
struct SongTrackingHost {
  RegistryScope scope;     // the product's registry scope (CURRENT_SONG lives below it)
  RynpHandle* rynp;        // receives the tuned-track flag
  CSlout* logger;          // trace output; may be null
  int32_t traceOn;
  // Loads the preset in slot (0-based); 0 on success. As every preset load does, it sets
  // presetLoadedSinceAssociation of the window's SongTracking to 1.
  std::function<int(int slot)> loadPreset;
  // *slot := the current preset slot (currentPresetNum, 2 when absent); 0 on success.
  std::function<int(int* slot)> currentPresetSlot;
  // Repaints the display area after the tuned-track flag changed.
  std::function<void()> refreshSpectrum;
};

// The poll (timer 5): reads song_name; when it differs from the current song, stores it and runs
// the tagged-file tasks, then, unless song associations are disabled, the song preset tasks.
// Fails when song_name cannot be read (longer than 511 characters) or a task fails.
int ryng_UpdateFromRegistryCurrentSong(SongTracking& songs, const SongTrackingHost& host);
// Checks the file named by source_url for the tuned-track marker and sets the processing
// engine's tuned-track flag to match. A file that cannot be read counts as not tuned. Fails
// when source_url cannot be read or the flag cannot be read or set.
int ryng_DoSongChangedRynTaggedFileTasks(SongTracking& songs, const SongTrackingHost& host);
// Loads the preset associated with the current song, or puts back the saved preset once when the
// song has none; a stored number that is no preset number (outside 1..1024) counts as none and is
// traced. Fails on a database failure or a failed load (the state stays as it was).
int ryng_DoSongChangedSongPresetTasks(SongTracking& songs, const SongTrackingHost& host);

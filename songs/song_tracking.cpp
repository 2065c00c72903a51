// Song change tracking (see song_tracking.h).
#include "songs/song_tracking.h"

#include <cstdarg>
#include <cwchar>

#include "common/slout.h"
#include "engine/processing_state.h"
#include "songs/song_preset_db.h"
#include "songs/tags_check.h"

namespace {

// Turns a changed song name in the registry into two effects: the engine's tuned-track flag and
// the preset that is loaded. The poll stores the new name first, then runs the tagged-file tasks
// and after them the preset tasks, which look the song up by that stored name. A failure in the
// tagged-file tasks ends the poll before the preset tasks. The saved slot and its two flags in
// SongTracking carry over from one song to the next, so a later song without an association can
// bring the earlier preset back.
void trace(const SongTrackingHost& host, const wchar_t* format, ...) {
  if (!host.traceOn || !host.logger) return;
  wchar_t line[kPathUnits + 128];
  va_list args;
  va_start(args, format);
  std::vswprintf(line, sizeof line / sizeof line[0], format, args);
  va_end(args);
  host.logger->infoWide(1, line);
}

// Reads a CURRENT_SONG value; an absent value reads as the empty text.
int readCurrentSongValue(const SongTrackingHost& host, const wchar_t* name, wchar_t* text) {
  int exists = 0;
  if (regReadUserString(host.scope, kSectionCurrentSong, name, &exists, text) != 0) return 1;
  // Callers pass an uninitialized buffer, so an absent value has to be terminated here before it
  // is compared or traced.
  if (!exists) text[0] = 0;
  return 0;
}

}  // namespace

int ryng_UpdateFromRegistryCurrentSong(SongTracking& songs, const SongTrackingHost& host) {
  wchar_t songName[kRegBufferUnits];
  if (readCurrentSongValue(host, L"song_name", songName) != 0) return 1;
  // The comparison is exact, case included. currentSong starts empty, so an absent song_name at
  // start-up is no change.
  if (std::wcscmp(songName, songs.currentSong) == 0) return 0;
  trace(host, L"ryng_UpdateFromRegistryCurrentSong: Song has changed (%ls)", songName);
  textCopy(songs.currentSong, kTitleUnits, songName);
  if (ryng_DoSongChangedRynTaggedFileTasks(songs, host) != 0) return 1;
  // The switch covers presets alone: the tuned-track flag has already been brought up to date at
  // this point.
  if (songs.songAssociationsDisabled) return 0;
  return ryng_DoSongChangedSongPresetTasks(songs, host);
}

int ryng_DoSongChangedRynTaggedFileTasks(SongTracking&, const SongTrackingHost& host) {
  trace(host, L"ryng_DoSongChangedRynTaggedFileTasks: Entered");
  wchar_t songPath[kRegBufferUnits];
  if (readCurrentSongValue(host, L"source_url", songPath) != 0) return 1;
  trace(host, L"ryng_DoSongChangedRynTaggedFileTasks: Song Path = %ls", songPath);

  int tuned = 0, done = 0;
  if (TagsCheckRYNTag(songPath, &tuned, &done) != 0) {
    trace(host, L"ryng_DoSongChangedRynTaggedFileTasks: Call to TagsCheckRYNTag() failed");
    // The failure is not passed on. Falling back to 0 keeps the flag of the previous song from
    // staying on for a file whose tags are unknown.
    tuned = 0;
  } else if (!done) {
    trace(host, L"ryng_DoSongChangedRynTaggedFileTasks: Not able to read tags");
    tuned = 0;
  }
  trace(host, L"ryng_DoSongChangedRynTaggedFileTasks: iRYN Tuned = %d", tuned);

  int playing = tuned;
  if (rynpGetRynTunedTrackPlaying(host.rynp, &playing) != 0) return 1;
  // The engine is written to and the display repainted only on a real change: from a tuned song
  // (1) to a plain one (0) both happen, between two plain songs neither does.
  if (playing != tuned) {
    if (rynpSetRynTunedTrackPlaying(host.rynp, tuned) != 0) return 1;
    if (host.refreshSpectrum) host.refreshSpectrum();
  }
  trace(host, L"ryng_DoSongChangedRynTaggedFileTasks: Done");
  return 0;
}

int ryng_DoSongChangedSongPresetTasks(SongTracking& songs, const SongTrackingHost& host) {
  trace(host, L"ryng_DoSongChangedSongPresetTasks: Entered");
  int presetNumber = -1;
  if (songPreset_GetPreset(songs.songPresetDb, songs.currentSong, &presetNumber) != 0) return 1;
  trace(host, L"ryng_DoSongChangedSongPresetTasks: Associated preset number: %d", presetNumber);
  if (presetNumber != -1 && (presetNumber < 1 || presetNumber > kSongPresetHighestNumber)) {
    trace(host, L"ryng_DoSongChangedSongPresetTasks: %d is not a preset number: taken as no association",
          presetNumber);
    presetNumber = -1;
  }

  if (presetNumber == -1) {
    // Nothing is put back when no slot was saved, when it was put back already, or when another
    // preset was loaded after the association, since that later choice would be overwritten.
    if (songs.savedPreset == -1 || songs.savedPresetRestored || songs.presetLoadedSinceAssociation) return 0;
    trace(host, L"ryng_DoSongChangedSongPresetTasks: Calling ryng_LoadPreset()");
    if (host.loadPreset(songs.savedPreset) != 0) return 1;
    trace(host, L"ryng_DoSongChangedSongPresetTasks: ryng_LoadPreset() Done");
    songs.savedPresetRestored = 1;
    return 0;
  }
  trace(host, L"ryng_DoSongChangedSongPresetTasks: Calling ryng_PresetGetCurrentPrelstIndex()");
  int currentSlot = 0;
  // The slot has to be read before the load below, which makes another preset current.
  if (host.currentPresetSlot(&currentSlot) != 0) return 1;
  trace(host, L"ryng_DoSongChangedSongPresetTasks: ryng_PresetGetCurrentPrelstIndex() Done");
  trace(host, L"ryng_DoSongChangedSongPresetTasks: Calling ryng_LoadPreset()");
  // Stored numbers count from 1 and slots from 0, so number 8 loads slot 7.
  if (host.loadPreset(presetNumber - 1) != 0) return 1;
  trace(host, L"ryng_DoSongChangedSongPresetTasks: ryng_LoadPreset() Done");
  // Saved only once the load has succeeded, so a failed one leaves the earlier saved slot in
  // place.
  songs.savedPreset = currentSlot;
  songs.savedPresetRestored = 0;
  // Must follow loadPreset, which sets this flag to 1 itself; cleared any earlier, the
  // association's own load would block the later return to savedPreset.
  songs.presetLoadedSinceAssociation = 0;
  return 0;
}

// The control window's side of song tracking: the song preset database, opened at
// start-up (and again by the Song Associations dialog while it is not open) and closed at
// shutdown, and the registry poll of timer 5 that hands the current song
// to song tracking with what it borrows from the window. Window thread only.
#include <windows.h>

#include "skins/skin_window.h"
#include "songs/song_preset_db.h"
#include "songs/song_tracking.h"
#include "window/ryng_internal.h"

int ryng_OpenSongPresetDatabase(const SkinView& view, const RyngProduct& product, SongTracking& songs) {
  wchar_t folder[kPathUnits];
  if (ryng_GetPath(product, view.skin.selection, kPathSongPresetFolder, folder) != 0) return 1;
  // A database that cannot be opened has said so; the window runs without song associations.
  if (songPreset_Open(view.logger, folder, view.traceOn, &songs.songPresetDb) != 0)
    ryng_Trace(view, L"ryng_OpenSongPresetDatabase: Running without song associations");
  return 0;
}

int ryng_CloseSongPresetDatabase(SongTracking& songs) { return songPreset_Close(&songs.songPresetDb); }

int ryng_UpdateFromRegistryCurrentSong(RyngHandle* handle) {
  SongTrackingHost host;
  host.scope = ryng_RegistryScope(handle->product);
  host.rynp = handle->processing.rynp;
  host.logger = handle->logger;
  host.traceOn = handle->traceOn;
  host.loadPreset = [handle](int slot) { return ryng_LoadPreset(handle, slot); };
  host.currentPresetSlot = [handle](int* slot) { return ryng_PresetGetCurrentPrelstIndex(handle, slot); };
  host.refreshSpectrum = [handle] { ryng_RefreshSpectrum(handle); };
  // The stored option, as the session and the Song Associations dialog keep it.
  handle->processing.songs.songAssociationsDisabled = handle->session.disableSongPresets;
  return ryng_UpdateFromRegistryCurrentSong(handle->processing.songs, host);
}

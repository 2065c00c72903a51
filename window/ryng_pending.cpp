// Start-up, shutdown and timer steps whose work belongs to features built on top of the window
// (fader mappings, tooltips, presets, the song preset database, the tray icon, snapping, song
// tracking, web links). Each is called where ryngInit, ryngQuit or a timer needs it and succeeds
// without doing anything until its feature fills it in.
#include "window/ryng_internal.h"

int ryng_InitDynamicQnts(RyngHandle*) { return 0; }
int ryng_OpenPresetStore(RyngHandle*) { return 0; }
int ryng_ClosePresetStore(RyngHandle*) { return 0; }
int ryng_CreateTooltips(RyngHandle*) { return 0; }
int ryng_OpenSongPresetDatabase(RyngHandle*) { return 0; }
int ryng_CloseSongPresetDatabase(RyngHandle*) { return 0; }
int ryng_UpdateFromRegistryCurrentSong(RyngHandle*) { return 0; }
int ryng_BringUpWebsite(RyngHandle*, const wchar_t*) { return 0; }

// Start-up, shutdown, timer and menu steps whose work belongs to features built on top of the
// window (presets, the song preset database, song tracking). Each is called where ryngInit,
// ryngQuit, a timer or a menu needs it and succeeds without doing anything until its feature
// fills it in.
#include "window/ryng_internal.h"

int ryng_OpenPresetStore(RyngHandle*) { return 0; }
int ryng_ClosePresetStore(RyngHandle*) { return 0; }
int ryng_OpenSongPresetDatabase(RyngHandle*) { return 0; }
int ryng_CloseSongPresetDatabase(RyngHandle*) { return 0; }
int ryng_UpdateFromRegistryCurrentSong(RyngHandle*) { return 0; }
int ryng_AppendPresetsMenu(RyngHandle*, HMENU) { return 0; }
int ryng_PresetsCommand(RyngHandle*, int) { return 0; }

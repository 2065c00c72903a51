// Loads a preset of the Ryn component the way its user does (Win32, main thread): the Presets
// button of the control window, "Select..." in the presets menu, the preset's line in the Select
// Preset dialog, OK. The component's own load runs, with its own messages. Used by --load-preset,
// so that scripted runs process with a preset's settings from the first block on.
#pragma once

#include <string>

// Loads preset `number` (the "(N)" of the Select Preset list: 1..99 factory, 100..1024 user) into
// the control window of this thread. Call after the components started and before playback.
// Returns false with a one-line reason in error: no control window or Presets button, no such
// preset, or the component refused it (then the reason holds the text of its message dialog).
bool loadRynPreset(int number, std::string& error);

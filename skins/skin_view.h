// What the skin code works on: the part of the control window's state that skins/ loads, paints
// and shows dialogs and tooltips with. The control window's record (window/ryng_handle.h) is a
// SkinView with the rest of the window's state beside it; the skin tests build a SkinView alone.
// Window thread only.
//
// Portable: window, instance and tooltip handles are opaque pointers (HWND, HINSTANCE).
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "common/modeless_dialogs.h"
#include "common/text_utils.h"
#include "skins/skin_state.h"

class CSlout;

// Bits of the open-dialog masks (and slots of dialogWindows): one per modeless window of the
// component.
enum : uint32_t {
  kDialogBitMainWindow = 0,
  kDialogBitMessage = 1,
  kDialogBitSkins = 2,
  kDialogBitAbout = 4,
  kDialogBitClose = 5,
  kDialogBitSelectPreset = 10,
  kDialogBitSavePreset = 11,
  kDialogBitExportPresets = 12,
  kDialogBitImportPresets = 13,
  kDialogBitSongAssociations = 14,
};

// A fader's pixel-to-value table over its knob range: entry i is the value at knob x = left + i,
// linear from 0.0 at left to 1.0 at right. Built by ryng_InitDynamicQnts after every skin load.
struct RyngFaderMapping {
  int32_t left = 0;   // x_min + w/2 of the track, w the slider picture's width
  int32_t right = 0;  // x_max - w/2
  std::vector<float> pixelToValue;  // right - left + 1 entries; empty for a disabled fader
};

struct SkinView {
  // Where it is shown: the module holding the resources (HINSTANCE), the control window and its
  // tooltip window (HWNDs); a null window while there is none.
  void* instance;
  void* window;
  void* tooltipWindow;

  // Trace sink: information lines go to logger while traceOn, errors always (null: none).
  CSlout* logger;                      // owned by the window
  int32_t traceOn;                     // trace_on.txt existed at start-up
  wchar_t text[kPathUnits];            // string-table texts on their way to menus and dialogs

  // Display inputs beside the skin state: whether the close button is offered, the skins web
  // page that Get More... opens (null or empty for none), and whether a tuned track is playing
  // (null: never).
  int32_t allowClose;
  const wchar_t* skinsWebsite;
  bool (*tunedTrackPlaying)(const SkinView* view);

  // The window's open modeless dialogs, the Select Skin dialog's among them.
  ModelessDialogs dialogs;

  // The skin and the display state painted from it.
  RyngSkinState skin;
  std::array<RyngFaderMapping, kSkinFaderCount> faderMappings;  // SkinEffect order
};

// The control window's state record, one per component instance: created by ryngInit, freed by
// ryngQuit, the argument of the entry points and of the dispatchers that reach most of it. It is
// the skin view (skins/skin_view.h: window, instance, trace sink, open dialogs, skin state, fader
// mappings), which the skin code takes alone, with the window's other state beside it in named
// parts: the product, the chrome, the session, the timers, the message dialog's content, the
// start-up choices, the links, the registered messages and what it owns for processing. A step
// takes the parts it reads and writes (const where it only reads), not the record. The record
// owns the processing handle, the message-output object and the skin state.
//
// This header is portable (window, instance and icon handles are opaque pointers; rectangles and
// the window placement have plain types) so the processing engine and its native tests can reach
// the processing handle through it. Used on the window thread only, except the fields the block
// handler reads through ryngGetRynpHandle (processing.rynp and processing.getRynpHandleTraced,
// traceOn, logger).
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "common/folders.h"
#include "common/text_utils.h"
#include "skins/skin_view.h"
#include "songs/song_tracking.h"
struct PresetStore;
struct RynpHandle;

constexpr int kRyngTimerCount = 9;        // timer ids 1..9
constexpr int kRyngSessionValueCount = 13;  // the placement's ten values and three options

struct RyngRect {
  int32_t left, top, right, bottom;
};

struct RyngPoint {
  int32_t x, y;
};

// The saved window placement, with the fields of the system's WINDOWPLACEMENT.
struct RyngPlacement {
  uint32_t length;
  uint32_t flags;
  uint32_t showCmd;
  RyngPoint minPosition;
  RyngPoint maxPosition;
  RyngRect normalPosition;
};

// One window timer; a tick limit of 0 means unlimited.
struct RyngTimer {
  int32_t active;
  uint32_t tickCount;
  uint32_t tickLimit;
  uintptr_t timerHandle;  // as SetTimer returned it; 0 while not running
};

// The numbers RegisterWindowMessage gave for the names the window answers to.
struct RyngRegisteredMessages {
  uint32_t help;
  uint32_t logo;
  uint32_t spectrumData;
  uint32_t lastBufferTimestamp;
};

// Which product this instance is, for which host build, and where it keeps its files: fixed by
// ryngInit (the version from the product and the start-up parameters, the folders from the
// module's place), read by everything that builds a path, a registry scope or a text.
struct RyngProduct {
  wchar_t name[kTitleUnits];           // "Ryn"
  float version;                       // 10.008
  int32_t majorVersion;                // 10
  int32_t vendorCode;
  int32_t subvendorCode;
  int32_t remixCapabilities;
  int32_t oemBuild;
  int32_t processingOnly;
  TopFolders folders;
};

// The window's frame and surroundings: the host window it sits beside and the names it shows,
// the side of the host it is attached to, the tray icon, the pointer's leave tracking, and the
// screen and work area found at start-up.
struct RyngChrome {
  void* hostWindow;                    // HWND of the player's main window
  wchar_t hostName[kTitleUnits];
  wchar_t className[kTitleUnits];
  wchar_t title[kTitleUnits];
  int32_t attachSide;                  // 0 none, 1 left of the host, 2 right, 3 below
  int32_t firstAttachDone;
  int32_t trayIconUsed;
  int32_t trayIconAdded;
  int32_t mouseTracking;               // a TME_LEAVE request is pending
  RyngRect screenRect;                 // 0, 0, SM_CXMAXTRACK, SM_CYMAXTRACK
  RyngRect workAreaRect;               // 0, 0, SM_CXMAXIMIZED, SM_CYMAXIMIZED
};

// Where the window is and how it is shown, kept between runs under LASTUSED_RYNG with the three
// options stored beside the placement.
struct RyngSession {
  RyngRect creationRect;
  RyngPlacement placement;
  int32_t initialPositionRead;         // a saved placement was read (and, once shown, used)
  int32_t allowSnapping;               // 0 not offered, 1 on, 2 off
  int32_t disableSongPresets;          // option of the song preset feature, stored with the window's
  int32_t displayHeadphoneMsg;         // read and written back, no other effect
  // The session values in their stored order, as this program last read or wrote them (an option
  // not read: the value it started with). A value is written only when it changed here, so a
  // second player never writes back a value the first one changed.
  std::array<long, kRyngSessionValueCount> values;
  std::array<uint8_t, kRyngSessionValueCount> valueStored;  // 1: in the registry as read or written
};

// The window's nine timers, index = id - 1: started at the end of ryngInit, killed by ryngQuit.
struct RyngTimers {
  std::array<RyngTimer, kRyngTimerCount> slots;
  std::array<int32_t, kRyngTimerCount> jobTraced;  // a timer job traces its first run only
};

// What the message dialog shows, kept while it is open; cleared when it closes.
struct RyngMessageDialog {
  wchar_t text[4096];
  wchar_t url[kPathUnits];             // opened by its OK button; empty for none
  int32_t twoButtons;                  // OK and Cancel instead of a single OK
};

// The host's start-up choices that only start-up and closing read (allowClose is the skin view's,
// the tray choice the chrome's, the product's own the product's).
struct RyngStartUp {
  int32_t displayCloseDialog;
  int32_t commonControlsInitialised;
  int32_t hostBufferDelayMs;
};

// The manual and the web: the maker's web locations built at start-up from the host's website
// top, and the HTML Help module, loaded on the first manual request.
struct RyngLinks {
  wchar_t websiteTop[kTitleUnits];
  std::array<std::array<wchar_t, kPathUnits>, 8> websiteLocations;  // in kRyngWebsiteKeys order
  void* htmlHelpModule;                // HMODULE of hhctrl.ocx
};

// What the window owns to process and feed the audio: the engine, the preset store and song
// tracking with its database.
struct RyngProcessing {
  // Created in ryng_InitRynp, destroyed in ryngQuit.
  RynpHandle* rynp;
  int32_t getRynpHandleTraced;         // "Entered" of ryngGetRynpHandle is traced once

  // Opened in ryngInit (not for vendor 0 or a remix-only product), rebuilt after an import,
  // closed in ryngQuit; null while there is none.
  PresetStore* presetStore;

  // Every preset load sets songs.presetLoadedSinceAssociation.
  SongTracking songs;
};

// The trace sink (logger, a CDerivedSlout1, and traceOn) and the open dialogs are the skin view's.
struct RyngHandle : SkinView {
  // Lifecycle: set as the last step of ryngInit, cleared first in ryngQuit.
  int32_t fullyInitialised;

  RyngProduct product;
  RyngChrome chrome;
  RyngSession session;
  RyngTimers timers;
  RyngMessageDialog messageDialog;
  RyngStartUp startUp;
  RyngLinks links;
  RyngRegisteredMessages messages;
  RyngProcessing processing;
};

// The web location keys, in the order of RyngLinks::websiteLocations.
inline constexpr const wchar_t* kRyngWebsiteKeys[8] = {
    L"corporate", L"logo", L"ryn_tuned", L"skins", L"upgrade", L"download_presets", L"upload_presets",
    L"download_standalone"};

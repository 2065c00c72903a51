// The control window's skin state: the current skin's definition and bitmaps, the catalogue and
// the selection, and the display state that painting reads (fader records, hovered element,
// power, listening environment, mode, spectrum payload). Lives in the skin view as `skin`; used on
// the window thread only.
//
// Portable like skin_view.h: bitmap handles are opaque pointers (HBITMAP under Win32), owned by
// the state from ryng_LoadExternalBitmaps until the next load or ryng_FreeSkin.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "skins/skin_catalogue.h"
#include "skins/skin_definition.h"
#include "skins/skin_geometry.h"
#include "skins/skin_scale.h"

// Every bitmap of a skin but the spectrum bars, one slot each. The file names and fallbacks are
// in skin_bitmaps_win32.cpp, in this order.
enum SkinBitmapId : int {
  kBmpBackground,  // "main" (versions 5-6) or "master" (7 and above); required
  kBmpSlider,      // "slider", else "fader"
  kBmpNumbers,     // strip of the digits 0-9
  kBmpNumber0,     // "number_0" .. "number_9", then "number_10" (else "ten")
  kBmpNumber10 = kBmpNumber0 + 10,
  kBmpSectionOffFidelity,  // version 9 and above: one per effect, in SkinEffect order
  kBmpSectionOff = kBmpSectionOffFidelity + kSkinFaderCount,  // below version 9: one for all
  kBmpAllOff,
  kBmpHeadphoneOn,
  kBmpSpeechOn,
  kBmpMusic1On,
  kBmpMusic2On,
  kBmpNoAudio,
  kBmpRynTuned,
  kBmpHoverSlider,
  kBmpHoverPresets,
  kBmpHoverMenu,
  kBmpHoverSkins,
  kBmpHoverLogo,
  kBmpHoverRynTuned,
  kBmpHoverMinimize,
  kBmpHoverSmallMode,
  kBmpHoverTitlebar,  // loaded; nothing draws it
  kBmpHoverPowerOn,
  kBmpHoverPowerOff,
  kBmpHoverSectionOn,
  kBmpHoverSectionOff,
  kBmpHoverMusic1Off,
  kBmpHoverMusic1On,
  kBmpHoverMusic2Off,
  kBmpHoverMusic2On,
  kBmpHoverSpeechOff,
  kBmpHoverSpeechOn,
  kBmpHoverHeadphonesOn,
  kBmpHoverHeadphonesOff,
  kBmpHoverSpeakersOn,
  kBmpHoverSpeakersOff,
  kBmpDisplaySpectrumOn,
  kBmpDisplayExploreOn,
  kBmpHoverDisplaySpectrumOn,
  kBmpHoverDisplaySpectrumOff,
  kBmpHoverDisplayExploreOn,
  kBmpHoverDisplayExploreOff,
  kBmpCount
};

// The slot of the digit picture 0..10 and of an effect's own section-off picture.
constexpr int skinDigitBitmap(int digit) { return kBmpNumber0 + digit; }
constexpr int skinSectionOffBitmap(int effect) { return kBmpSectionOffFidelity + effect; }

// One loaded picture; handle is null when the file was absent or could not be decoded. Slots
// that name the same file share one handle, which the first of them owns.
struct SkinBitmap {
  void* handle = nullptr;  // HBITMAP
  int32_t width = 0;
  int32_t height = 0;
  bool shared = false;     // the handle belongs to another slot: freeing this slot leaves it
};

// What painting draws with, kept from paint to paint and made again when the skin's size or the
// DPI changes: a memory DC for the pictures, the back buffer (the skin at its own size, a 32-bit
// DIB section) and, at other DPIs than 96, the scaled buffer of the window's size. Handles are
// HDC, HBITMAP and HGDIOBJ (the object each DC held before).
struct SkinPaintBuffers {
  void* pictures = nullptr;
  void* buffer = nullptr;
  void* bufferBitmap = nullptr;
  void* bufferPrevious = nullptr;
  SkinPixels bufferPixels;
  void* scaled = nullptr;
  void* scaledBitmap = nullptr;
  void* scaledPrevious = nullptr;
  SkinPixels scaledPixels;
  int32_t dpi = 0;  // the DPI they were made for; 0 while there are none
};

// Element ids of the hit test (window interaction); 0 is no element.
enum SkinElement : int {
  kElementNone = 0,
  kElementFaderFidelity = 10,
  kElementFaderSurround = 11,
  kElementFaderAmbience = 12,
  kElementFaderDynamicBoost = 13,
  kElementFaderRizezIrad = 14,
  kElementEffectButtonFirst = 100,  // 100..104 in SkinEffect order
  kElementPresets = 200,
  kElementMenu = 201,
  kElementPower = 202,
  kElementHelp = 203,
  kElementHeadphones = 204,
  kElementSpeakers = 205,
  kElementSpeech = 206,
  kElementMusic1 = 207,
  kElementMusic2 = 208,
  kElementSkins = 209,
  kElementLogo = 300,
  kElementTunedIndicator = 360,
  kElementTitleBar = 400,
  kElementBorder = 401,
  kElementMinimise = 402,
  kElementClose = 404,
  kElementMiniMode = 405,
  kElementDisplaySpectrum = 410,
  kElementDisplayExplore = 411,
};

// The on/off button of an effect (SkinEffect order).
constexpr int skinEffectButtonElement(int effect) { return kElementEffectButtonFirst + effect; }

// The fader element ids in screen order (SkinEffect order F1..F5).
constexpr std::array<int, kSkinFaderCount> kSkinFaderElements = {
    kElementFaderFidelity, kElementFaderAmbience, kElementFaderSurround, kElementFaderDynamicBoost,
    kElementFaderRizezIrad};

// One fader as shown. knobX stays inside [xMin + w/2, xMax - w/2] of its track (w = slider width).
struct FaderState {
  float value = 0.0f;      // effect level as shown, 0.0..1.0
  int32_t knobX = 0;       // horizontal centre of the knob, window pixels
  int32_t sectionOff = 0;  // 1 while the effect is switched off; such a fader cannot be dragged
};

// Display states of the spectrum display.
enum SkinDisplayState : int {
  kDisplayBars = 0,
  kDisplayNoAudio = 1,
  kDisplayTuned = 2,
};

// Display selector of version-12 skins.
enum : int {
  kDisplaySelectorExplore = 0,
  kDisplaySelectorSpectrum = 1,
};

// Where the skins live and what names the default skins; filled by the window code before
// ryng_InitSkin.
struct SkinSetup {
  std::wstring skinsFolder;         // "Skins" of Program Files All Vendors
  std::wstring localSelectionFile;  // "ryn_skin.txt" of Program Data User Specific
  std::wstring hostName;            // wcp_host_name of ryngInit
  int32_t vendorCode = 0;
  int32_t subvendorCode = 0;
};

struct RyngSkinState {
  SkinSetup setup;
  // Skins whose failure to load was told to the user in this session (each is told once).
  std::vector<std::wstring> reportedProblems;
  std::vector<std::wstring> catalogue;  // sorted; a deleted entry reads kSkinRemovedEntry
  SkinSelection selection;
  int32_t version = kSkinVersionNone;  // of the current skin
  SkinDefinition definition;

  std::array<SkinBitmap, kBmpCount> bitmaps;
  SkinPaintBuffers paint;
  // The DPI of the monitor the window is on: the window shows the skin scaled by dpi / 96, and
  // window coordinates are converted to skin coordinates (skins/skin_scale.h) where they come in.
  int32_t dpi = kSkinBaseDpi;
  // spectrum[bar - 1][level - 1], bars 1..10, levels 1..20
  std::array<std::array<SkinBitmap, kSkinSpectrumLevels>, kSkinSpectrumBarCount> spectrum;

  std::array<FaderState, kSkinFaderCount> faders;  // SkinEffect order
  int32_t hoveredElement = kElementNone;
  int32_t draggedFader = kElementNone;

  int32_t powerOff = 0;    // mirror of "byAll": 1 = all processing bypassed
  int32_t headphones = 0;  // 1 = headphones, 0 = speakers
  int32_t mode = 1;        // 1 Music 1, 2 Music 2, 3 Speech
  int32_t displaySelector = kDisplaySelectorSpectrum;

  uint32_t spectrumFirst = 0;   // last spectrum payload (wParam, lParam of the message)
  uint32_t spectrumSecond = 0;
  std::array<float, kSkinSpectrumBarCount> lastDrawnLevels{};
  int32_t lastDrawnDisplayState = kDisplayBars;
};

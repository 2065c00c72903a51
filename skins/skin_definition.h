// The skin definition: where every fader, button, overlay and hover picture of a skin sits, and
// the window's outline. Read from a skin folder's "skin_definition.txt" (versions 6 to 12) or
// taken from the built-in layout of version-5 skins. Portable; runs on the window thread.
#pragma once

#include <array>
#include <cstdint>
#include <string>

// Skin versions: 0 is "not a skin"; 5 and 6 take their background from "main.bmp", 7 to 12 from
// "master.bmp".
constexpr int kSkinVersionNone = 0;
constexpr int kSkinVersionMax = 12;
constexpr int kSkinFaderCount = 5;
constexpr int kSkinSpectrumBarCount = 10;
constexpr int kSkinOutlineMaxPoints = 5000;

// A rectangle in window pixels of the background bitmap, bounds inclusive. In the file it is
// written left, top, right, bottom; it is enabled when all four are >= 0.
struct SkinRect {
  int32_t enabled = 0;
  int32_t x1 = 0;  // left
  int32_t x2 = 0;  // right
  int32_t y1 = 0;  // top
  int32_t y2 = 0;  // bottom
};

// The top-left corner at which a picture is drawn; enabled when both values are >= 0.
struct SkinPoint {
  int32_t enabled = 0;
  int32_t x = 0;
  int32_t y = 0;
};

// A horizontal fader track from xMin to xMax with the knob's vertical centre on y; enabled when
// all three are >= 0.
struct SkinFader {
  int32_t enabled = 0;
  int32_t xMin = 0;
  int32_t xMax = 0;
  int32_t y = 0;
};

// A plain coordinate pair: spectrum bar corners and outline points have no enabled flag.
struct SkinXY {
  int32_t x = 0;
  int32_t y = 0;
};

// Index of an effect in every per-effect array, in the faders' screen order.
enum SkinEffect : int {
  kSkinFidelity = 0,
  kSkinAmbience = 1,
  kSkinSurround = 2,
  kSkinDynamicBoost = 3,
  kSkinRizezIrad = 4,
};

// Every field of the file. A load overwrites the fields its version holds and disables the
// elements its version lacks; a value line that holds no number leaves its field as it was.
struct SkinDefinition {
  int32_t borderWidth = 0;  // pixels of the frame in which a click moves the window

  std::array<SkinFader, kSkinFaderCount> faders;         // F1..F5 (SkinEffect order)
  std::array<SkinPoint, kSkinFaderCount> numbers;        // value display beside each fader
  std::array<SkinPoint, kSkinFaderCount> sectionOff;     // section-off picture of each effect
  SkinPoint allOff;                                      // "all_off"
  SkinPoint headphoneOn;                                 // "headphone_on"
  SkinPoint music1On, music2On, speechOn;                // version >= 7
  SkinPoint noAudio;                                     // version >= 8
  SkinPoint rynTuned;                                    // version >= 11
  SkinPoint displaySpectrumOn, displayExploreOn;         // version 12

  std::array<SkinRect, kSkinFaderCount> effectButtons;   // elements 100..104
  SkinRect power, presets, menu;                         // 202, 200, 201
  SkinRect skins;                                        // 209, version >= 9
  SkinRect help;                                         // 203
  SkinRect headphones;                                   // 204: the one toggle up to version 9
  SkinRect speakers;                                     // 205, version >= 10
  SkinRect music1, music2, speech;                       // 207, 208, 206, version >= 7
  SkinRect logo, miniMode, titleBar, minimise, close;    // 300, 405, 400, 402, 404
  SkinRect tunedIndicator;                               // 360, version >= 11
  SkinRect displaySpectrum, displayExplore;              // 410, 411, version 12
  SkinRect spectrumArea;                                 // version >= 7
  std::array<SkinXY, kSkinSpectrumBarCount> spectrumBars;  // top-left of each bar; 5 used below version 9

  // Hover picture positions, version >= 10 (tuned indicator: version >= 11).
  std::array<SkinPoint, kSkinFaderCount> hoverEffectButtons;
  SkinPoint hoverPower, hoverPresets, hoverMenu, hoverSkins, hoverHeadphones, hoverSpeakers;
  SkinPoint hoverMusic1, hoverMusic2, hoverSpeech, hoverLogo, hoverMiniMode;
  SkinPoint hoverMinimise;
  SkinPoint hoverTunedIndicator;

  SkinRect webPanelArea;  // version 12; serves the online panel only

  int32_t outlineCount = 0;  // 0..kSkinOutlineMaxPoints; 0 leaves the window rectangular
  std::array<SkinXY, kSkinOutlineMaxPoints> outline;
};

// Joins a skins folder and a skin name into the skin's folder path ("%s\%s").
std::wstring skinFolderPath(const std::wstring& skinsFolder, const std::wstring& skinName);

// The version test of a skin folder: 7..12 when "skin_definition.txt" and "master.bmp" exist and
// the third counted line begins with "Version N"; else 6 with "skin_definition.txt" and
// "main.bmp"; else 5 with "main.bmp" alone; else kSkinVersionNone.
int skinVersionOfFolder(const std::wstring& skinFolder);

// Whether a version is a usable skin (1 to 12).
bool skinVersionIsValid(int version);

// The background picture's name (without ".bmp") of a skin version: "master" from version 7 on,
// "main" before.
const wchar_t* skinBackgroundName(int version);

// Why a skin does not load, as the user is told.
enum class SkinProblemKind {
  kNone,
  kNoDefinition,          // no "skin_definition.txt" (and no "main.bmp" that would make it version 5)
  kDefinitionUnreadable,  // the file exists but cannot be opened
  kDefinitionEndsEarly,   // the file ends while values are still required; line = its last line (0: empty)
  kBitmapMissing,         // the background picture `bitmap` ("master" or "main") is not there
  kBitmapUndecodable,     // the background picture `bitmap` is there but is no bitmap
};
struct SkinProblem {
  SkinProblemKind kind = SkinProblemKind::kNone;
  int line = 0;
  std::wstring bitmap;
};

// Sets *version by the version test and reads "skin_definition.txt" of skinFolder into
// definition. Returns 1 only when the folder holds the file but is not a skin (version 0).
// Otherwise returns 0 with *loaded telling whether the definition is complete: a missing or
// unreadable file or an end of file where a value is still required leave *loaded false (and
// the fields read so far overwritten). The window outline is optional. When the definition does
// not load, *problem (if given) says why. *borderWidthRead (if given) tells whether the border
// width's line was read, also when the file ends early after it.
int skinReadDefinition(const std::wstring& skinFolder, SkinDefinition* definition, int* version, bool* loaded,
                       SkinProblem* problem = nullptr, bool* borderWidthRead = nullptr);

// Why an existing folder fails the version test (version 0): no definition file, or the
// background picture its definition needs is missing.
SkinProblem skinDiagnoseNotASkin(const std::wstring& skinFolder);

// Fills definition with the built-in layout of version-5 skins (which have no definition file):
// every element not in that layout disabled, no outline.
void skinSetVersionFiveDefinition(SkinDefinition* definition);

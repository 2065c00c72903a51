// Loading and freeing the bitmaps of the current skin. Window thread.
#include <map>
#include <string>

#include "skins/skin_window.h"

namespace {

// One optional picture of a skin: its file name, the name tried when that file is absent, and
// the skin versions that have it.
struct BitmapFile {
  // Index into skin.bitmaps, where the loaded picture ends up.
  int slot;
  // Bare name without folder or extension; pathOf adds both when the skin is loaded.
  const wchar_t* name;
  // Null when there is no second name; the load loop turns null into an empty path, which load()
  // takes as "no fallback".
  const wchar_t* fallback;
  // Both bounds are inclusive: 9 to kAnyVersion starts at version 9, and 0 to 8 still includes
  // version 8.
  int minVersion;
  int maxVersion;
};

constexpr int kAnyVersion = kSkinVersionMax;

// Every picture but the background and the spectrum bars, in loading order.
constexpr BitmapFile kBitmapFiles[] = {
    {kBmpSlider, L"slider", L"fader", 0, kAnyVersion},
    {kBmpNumbers, L"numbers", nullptr, 0, kAnyVersion},
    {skinDigitBitmap(0), L"number_0", nullptr, 0, kAnyVersion},
    {skinDigitBitmap(1), L"number_1", nullptr, 0, kAnyVersion},
    {skinDigitBitmap(2), L"number_2", nullptr, 0, kAnyVersion},
    {skinDigitBitmap(3), L"number_3", nullptr, 0, kAnyVersion},
    {skinDigitBitmap(4), L"number_4", nullptr, 0, kAnyVersion},
    {skinDigitBitmap(5), L"number_5", nullptr, 0, kAnyVersion},
    {skinDigitBitmap(6), L"number_6", nullptr, 0, kAnyVersion},
    {skinDigitBitmap(7), L"number_7", nullptr, 0, kAnyVersion},
    {skinDigitBitmap(8), L"number_8", nullptr, 0, kAnyVersion},
    {skinDigitBitmap(9), L"number_9", nullptr, 0, kAnyVersion},
    {kBmpNumber10, L"number_10", L"ten", 0, kAnyVersion},
    {skinSectionOffBitmap(kSkinFidelity), L"section_off_fidelity", nullptr, 9, kAnyVersion},
    {skinSectionOffBitmap(kSkinAmbience), L"section_off_ambience", nullptr, 9, kAnyVersion},
    {skinSectionOffBitmap(kSkinSurround), L"section_off_surround", nullptr, 9, kAnyVersion},
    {skinSectionOffBitmap(kSkinDynamicBoost), L"section_off_boost", nullptr, 9, kAnyVersion},
    {skinSectionOffBitmap(kSkinRizezIrad), L"section_off_rizezirad", nullptr, 9, kAnyVersion},
    {kBmpSectionOff, L"section_off", nullptr, 0, 8},
    {kBmpAllOff, L"all_off", nullptr, 0, kAnyVersion},
    {kBmpHeadphoneOn, L"headphone_on", nullptr, 0, kAnyVersion},
    {kBmpSpeechOn, L"speech_on", nullptr, 0, kAnyVersion},
    {kBmpMusic1On, L"music1_on", nullptr, 0, kAnyVersion},
    {kBmpMusic2On, L"music2_on", nullptr, 0, kAnyVersion},
    {kBmpNoAudio, L"no_audio", nullptr, 0, kAnyVersion},
    {kBmpRynTuned, L"ryn_tuned", nullptr, 0, kAnyVersion},
    {kBmpHoverSlider, L"hover_slider", nullptr, 0, kAnyVersion},
    {kBmpHoverPresets, L"hover_presets", nullptr, 0, kAnyVersion},
    {kBmpHoverMenu, L"hover_menu", nullptr, 0, kAnyVersion},
    {kBmpHoverSkins, L"hover_skins", nullptr, 0, kAnyVersion},
    {kBmpHoverLogo, L"hover_logo", nullptr, 0, kAnyVersion},
    {kBmpHoverRynTuned, L"hover_ryn_tuned", nullptr, 0, kAnyVersion},
    {kBmpHoverMinimize, L"hover_minimize", nullptr, 0, kAnyVersion},
    {kBmpHoverSmallMode, L"hover_small_mode", nullptr, 0, kAnyVersion},
    {kBmpHoverTitlebar, L"hover_titlebar", nullptr, 0, kAnyVersion},
    {kBmpHoverPowerOn, L"hover_power_on", nullptr, 0, kAnyVersion},
    {kBmpHoverPowerOff, L"hover_power_off", nullptr, 0, kAnyVersion},
    {kBmpHoverSectionOn, L"hover_section_on", nullptr, 0, kAnyVersion},
    {kBmpHoverSectionOff, L"hover_section_off", nullptr, 0, kAnyVersion},
    {kBmpHoverMusic1Off, L"hover_music1_off", nullptr, 0, kAnyVersion},
    {kBmpHoverMusic1On, L"hover_music1_on", nullptr, 0, kAnyVersion},
    {kBmpHoverMusic2Off, L"hover_music2_off", nullptr, 0, kAnyVersion},
    {kBmpHoverMusic2On, L"hover_music2_on", nullptr, 0, kAnyVersion},
    {kBmpHoverSpeechOff, L"hover_speech_off", nullptr, 0, kAnyVersion},
    {kBmpHoverSpeechOn, L"hover_speech_on", nullptr, 0, kAnyVersion},
    {kBmpHoverHeadphonesOn, L"hover_headphones_on", nullptr, 0, kAnyVersion},
    {kBmpHoverHeadphonesOff, L"hover_headphones_off", nullptr, 0, kAnyVersion},
    {kBmpHoverSpeakersOn, L"hover_speakers_on", nullptr, 0, kAnyVersion},
    {kBmpHoverSpeakersOff, L"hover_speakers_off", nullptr, 0, kAnyVersion},
    {kBmpDisplaySpectrumOn, L"display_spectrum_on", nullptr, 0, kAnyVersion},
    {kBmpDisplayExploreOn, L"display_explore_on", nullptr, 0, kAnyVersion},
    {kBmpHoverDisplaySpectrumOn, L"hover_display_spectrum_on", nullptr, 0, kAnyVersion},
    {kBmpHoverDisplaySpectrumOff, L"hover_display_spectrum_off", nullptr, 0, kAnyVersion},
    {kBmpHoverDisplayExploreOn, L"hover_display_explore_on", nullptr, 0, kAnyVersion},
    {kBmpHoverDisplayExploreOff, L"hover_display_explore_off", nullptr, 0, kAnyVersion},
};

// A folder that happens to carry the picture's name counts as absent, so the fallback still gets
// its turn.
bool fileExists(const std::wstring& path) {
  DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// Loads bitmap files into slots; a file that exists but cannot be decoded leaves its slot empty.
// Slots that name a file already loaded share its picture (a skin with only the first spectrum
// bar's pictures would otherwise hold ten copies of each).
class BitmapLoader {
 public:
  // Loads path when it exists, else fallbackPath when given and existing.
  void load(const std::wstring& path, const std::wstring& fallbackPath, SkinBitmap* slot) {
    // The choice rests on existence alone: a file that is present but cannot be decoded does not
    // lead to the fallback. When neither file exists the slot is not touched, so the caller must
    // pass it in empty.
    if (fileExists(path))
      loadFile(path, slot);
    else if (!fallbackPath.empty() && fileExists(fallbackPath))
      loadFile(fallbackPath, slot);
  }

 private:
  void loadFile(const std::wstring& path, SkinBitmap* slot) {
    // Lookup is by the exact path string, so a fallback reached from several slots is decoded
    // once.
    const auto loaded = loaded_.find(path);
    if (loaded != loaded_.end()) {
      *slot = *loaded->second;
      // The map holds only owning slots, so the copy has to be marked here; otherwise freeBitmap
      // would delete the same handle once per slot. A copy of a failed load has no handle and
      // stays unshared.
      slot->shared = slot->handle != nullptr;
      return;
    }
    // Entered before decoding, so a file that fails is remembered too: later requests for it copy
    // the empty slot instead of trying again. The map keeps the slot's address, so slots must not
    // move while the loader lives.
    loaded_[path] = slot;
    HANDLE image =
        LoadImageW(nullptr, path.c_str(), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION | LR_DEFAULTSIZE | LR_LOADFROMFILE);
    if (!image) return;
    BITMAP info = {};
    GetObjectW(image, sizeof(info), &info);
    slot->handle = image;
    slot->width = info.bmWidth;
    slot->height = info.bmHeight;
  }

  std::map<std::wstring, const SkinBitmap*> loaded_;  // path -> the slot that owns its picture
};

// Only the owning slot deletes the picture. Resetting the slot afterwards makes a second call
// harmless and clears the size along with the handle.
void freeBitmap(SkinBitmap* slot) {
  if (slot->handle && !slot->shared) DeleteObject(static_cast<HBITMAP>(slot->handle));
  *slot = SkinBitmap{};
}

// Owners and sharers are released in one pass, so no slot is left with a handle whose owner has
// already deleted it.
void freeBitmaps(RyngSkinState& skin) {
  for (SkinBitmap& slot : skin.bitmaps) freeBitmap(&slot);
  for (auto& bar : skin.spectrum)
    for (SkinBitmap& slot : bar) freeBitmap(&slot);
}

}  // namespace

void ryng_FreeSkin(SkinView* handle) {
  if (!handle) return;
  freeBitmaps(handle->skin);
  ryng_FreePaintBuffers(handle);
}

int ryng_LoadExternalBitmaps(SkinView* handle, bool* loaded) {
  if (!handle) return 0;
  *loaded = false;
  freeBitmaps(handle->skin);
  RyngSkinState& skin = handle->skin;
  if (!skinVersionIsValid(skin.version)) return 1;

  const std::wstring folder = skinFolderPath(skin.setup.skinsFolder, skinCurrentName(skin.selection)) + L"\\";
  auto pathOf = [&folder](const std::wstring& name) { return folder + name + L".bmp"; };

  BitmapLoader loader;
  loader.load(pathOf(skinBackgroundName(skin.version)), L"", &skin.bitmaps[kBmpBackground]);
  if (!skin.bitmaps[kBmpBackground].handle) return 0;

  for (const BitmapFile& file : kBitmapFiles) {
    if (skin.version < file.minVersion || skin.version > file.maxVersion) continue;
    loader.load(pathOf(file.name), file.fallback ? pathOf(file.fallback) : L"", &skin.bitmaps[file.slot]);
  }

  if (skin.definition.spectrumArea.enabled) {
    for (int bar = 1; bar <= kSkinSpectrumBarCount; ++bar)
      for (int level = 1; level <= kSkinSpectrumLevels; ++level) {
        const std::wstring levelSuffix = L"_" + std::to_wstring(level);
        loader.load(pathOf(L"spectrum_" + std::to_wstring(bar) + levelSuffix), pathOf(L"spectrum_1" + levelSuffix),
                    &skin.spectrum[bar - 1][level - 1]);
      }
  }
  *loaded = true;
  return 0;
}

int ryng_GetMainBitmapSize(const SkinView* handle, int* width, int* height) {
  if (!handle) return 0;
  const SkinBitmap& background = handle->skin.bitmaps[kBmpBackground];
  if (!background.handle) return 1;
  *width = background.width;
  *height = background.height;
  return 0;
}

int ryng_GetMainWindowSize(const SkinView* handle, int* width, int* height) {
  if (!handle) return 0;
  if (ryng_GetMainBitmapSize(handle, width, height) != 0) return 1;
  *width = skinScaleLength(*width, handle->skin.dpi);
  *height = skinScaleLength(*height, handle->skin.dpi);
  return 0;
}

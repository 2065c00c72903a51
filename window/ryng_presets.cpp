// The control window's side of the preset store: opening and closing the store, the load, save
// and delete operations on the window's settings, and the items and commands of the presets menu.
// Window thread only.
#include <windows.h>

#include <cwchar>

#include "presets/preset_store.h"
#include "resources/resource.h"
#include "skins/skin_window.h"
#include "window/ryng_internal.h"

namespace {

// The window's faders and a preset's effects come in the same order.
static_assert(kPresetEffectCount == kSkinFaderCount);
static_assert(kPresetFidelity == kSkinFidelity && kPresetAmbience == kSkinAmbience &&
              kPresetSurround == kSkinSurround && kPresetDynamicBoost == kSkinDynamicBoost &&
              kPresetRizezIrad == kSkinRizezIrad);

// The settings a preset carries, as the window shows them.
PresetSettings settingsOfWindow(const SkinView& view) {
  PresetSettings settings;
  for (int i = 0; i < kPresetEffectCount; ++i) {
    settings.position[i] = view.skin.faders[i].value;
    settings.off[i] = view.skin.faders[i].sectionOff;
  }
  settings.headphones = view.skin.headphones;
  settings.mode = view.skin.mode;
  return settings;
}

void showSettings(SkinView& view, const PresetSettings& settings) {
  for (int i = 0; i < kPresetEffectCount; ++i) {
    view.skin.faders[i].value = settings.position[i];
    view.skin.faders[i].sectionOff = settings.off[i];
  }
  view.skin.headphones = settings.headphones;
  view.skin.mode = settings.mode;
}

// The Song Associations item is offered to these hosts only.
bool hostHasSongAssociations(int vendorCode) {
  switch (vendorCode) {
    case 11:
    case 15:
    case 18:
    case 19:
    case 20: return true;
    default: return false;
  }
}

// Appends an item with a string-table text, a command or (flags MF_POPUP) a submenu, unless the
// text reads "DO_NOT_DISPLAY". *appended tells whether it was. False when the text does not load,
// which cancels the menu as for the window's other menus.
bool appendItem(const SkinView& view, HMENU menu, UINT textId, UINT flags, UINT_PTR commandOrSubmenu,
                bool* appended = nullptr) {
  wchar_t text[kTitleUnits];
  if (appended) *appended = false;
  if (LoadStringW(static_cast<HINSTANCE>(view.instance), textId, text, kTitleUnits) <= 0) return false;
  if (wcscmp(text, L"DO_NOT_DISPLAY") == 0) return true;
  if (!AppendMenuW(menu, MF_STRING | flags, commandOrSubmenu, text)) return false;
  if (appended) *appended = true;
  return true;
}

}  // namespace

int ryng_OpenPresetStore(const SkinView& view, const RyngProduct& product, RyngProcessing& processing) {
  if (product.vendorCode == 0 || product.remixCapabilities == 2) return 0;
  wchar_t factoryFolder[kPathUnits], userFolder[kPathUnits];
  if (ryng_GetPath(product, view.skin.selection, kPathFactoryPresets, factoryFolder) != 0) return 1;
  if (ryng_GetPath(product, view.skin.selection, kPathUserPresets, userFolder) != 0) return 1;
  if (presetStore_Create(&processing.presetStore, view.logger, factoryFolder, userFolder, kPresetFactoryCount,
                         kPresetHighestSlot) != 0)
    return 1;
  processing.presetStore->traceOn = view.traceOn;
  return 0;
}

int ryng_ClosePresetStore(RyngProcessing& processing) {
  return presetStore_Destroy(&processing.presetStore);
}

int ryng_LoadPreset(RyngHandle* handle, int slot) {
  if (!handle) return 0;
  if (!handle->processing.presetStore) return 1;
  PresetSettings settings = settingsOfWindow(*handle);
  // The registry poll would pull the engine's state into the faders while they change.
  RyngTimer& poll = handle->timers.slots[kTimerSettings - 1];
  const int32_t pollWasActive = poll.active;
  poll.active = 0;
  const int status = presetStore_Load(handle->processing.presetStore, slot, &settings, handle->processing.rynp,
                                      ryng_RegistryScope(handle->product));
  poll.active = pollWasActive;
  // A failed load changed nothing.
  if (status != 0) return 1;
  showSettings(*handle, settings);
  ryng_CalcAndSetAllFaderLocations(handle);
  if (HWND window = ryng_Window(*handle)) InvalidateRect(window, nullptr, TRUE);
  handle->processing.songs.presetLoadedSinceAssociation = 1;
  return 0;
}

int ryng_SavePreset(RyngHandle* handle, const wchar_t* name) {
  if (!handle) return 0;
  if (!handle->processing.presetStore) return 1;
  const int status = presetStore_Save(handle->processing.presetStore, name, settingsOfWindow(*handle),
                                      ryng_RegistryScope(handle->product), nullptr);
  ryng_RefreshSelectPresetList(*handle, handle->product, handle->processing.presetStore);
  return status;
}

int ryng_DeletePreset(RyngHandle* handle, int slot) {
  if (!handle) return 0;
  if (!handle->processing.presetStore) return 1;
  const int status = presetStore_Delete(handle->processing.presetStore, slot);
  ryng_RefreshSelectPresetList(*handle, handle->product, handle->processing.presetStore);
  return status;
}

int ryng_PresetGetCurrentPrelstIndex(RyngHandle* handle, int* slot) {
  if (!handle) return 0;
  return presetStore_GetCurrentPresetNum(ryng_RegistryScope(handle->product), slot);
}

int ryng_AppendPresetsMenu(const SkinView& view, const RyngProduct& product, HMENU menu) {
  if (!appendItem(view, menu, IDS_PRESETS_SELECT, 0, kCommandSelectPreset) ||
      !appendItem(view, menu, IDS_PRESETS_SAVE, 0, kCommandSavePreset))
    return 1;
  if (hostHasSongAssociations(product.vendorCode) &&
      !appendItem(view, menu, IDS_PRESETS_SONG_ASSOCIATIONS, 0, kCommandSongAssociations))
    return 1;
  HMENU archive = CreatePopupMenu();
  if (!archive) return 1;
  bool attached = false;
  const bool built = appendItem(view, archive, IDS_PRESETS_EXPORT, 0, kCommandExportPresets) &&
                     appendItem(view, archive, IDS_PRESETS_IMPORT, 0, kCommandImportPresets) &&
                     appendItem(view, menu, IDS_PRESETS_ARCHIVE, MF_POPUP, reinterpret_cast<UINT_PTR>(archive),
                                &attached);
  // Once attached the submenu belongs to the menu, which destroys it with itself.
  if (!attached) DestroyMenu(archive);
  return built ? 0 : 1;
}

int ryng_PresetsCommand(RyngHandle* handle, int id) {
  switch (id) {
    case kCommandSelectPreset: return ryng_OpenSelectPresetDialog(handle);
    case kCommandSavePreset: return ryng_OpenSavePresetDialog(handle);
    case kCommandSongAssociations: return ryng_OpenSongAssociationsDialog(handle);
    case kCommandExportPresets: return ryng_OpenExportPresetsDialog(handle);
    case kCommandImportPresets: return ryng_OpenImportPresetsDialog(handle);
    default: return 0;
  }
}

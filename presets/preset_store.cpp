// The preset store: slots, presence, load, save, delete, the Select Preset list and archives.
#include "presets/preset_store.h"

#include <new>
#include <string>

#include "common/file_helpers.h"
#include "common/platform.h"
#include "common/slout.h"
#include "common/text_utils.h"
#include "engine/processing_state.h"
#include "presets/preset_file.h"

namespace {

// Where each effect (SkinEffect order) sits in a preset and in the processing state.
struct EffectSlots {
  int main;     // Main index: the fader's processing-parameter index - 1
  int integer;  // Integer index of its on/off switch
  int faderId;
  int buttonId;
};
constexpr EffectSlots kEffects[kSkinFaderCount] = {
    {0, 0, kFaderFidelity, kButtonFidelity},            // kSkinFidelity
    {3, 2, kFaderAmbience, kButtonAmbience},            // kSkinAmbience
    {1, 1, kFaderSurround, kButtonSurround},            // kSkinSurround
    {4, 3, kFaderDynamicBoost, kButtonDynamicBoost},    // kSkinDynamicBoost
    {5, 4, kFaderBass, kButtonBass},                    // kSkinRizezIrad
};
// The processing state is pushed switches first, in parameter order, then faders likewise.
constexpr int kPushOrder[kSkinFaderCount] = {kSkinFidelity, kSkinSurround, kSkinAmbience, kSkinDynamicBoost,
                                             kSkinRizezIrad};
constexpr int kHeadphonesInteger = 5;
constexpr int kModeInteger = 6;
constexpr int kSavedIntegerCount = 7;
constexpr float kSavedVersion = 7.0f;

bool validSlot(const PresetStore* store, int slot) {
  return store != nullptr && slot >= 0 && slot <= store->highestSlot;
}

bool holdsQuote(const wchar_t* text) { return textFindChar(text, L'"') >= 0; }

// A folder path without one trailing backslash, or empty when it does not fit a path buffer.
std::wstring withoutTrailingBackslash(const wchar_t* folder) {
  wchar_t buffer[kPathUnits];
  if (textCopy(buffer, kPathUnits, folder) != 0) return std::wstring();
  textCutTrailingBackslash(buffer);
  return buffer;
}

int applyEffect(const PresetRecord* record, int effect, PresetSettings* settings) {
  int on = 0, level = 0;
  if (presetFile_GetInteger(record, kEffects[effect].integer, &on) != 0) return 1;
  settings->off[effect] = on == 0 ? 1 : 0;
  if (presetFile_GetMain(record, kEffects[effect].main, &level) != 0) return 1;
  return presetFile_LevelToPosition(level, &settings->position[effect]);
}

}  // namespace

int presetStore_Create(PresetStore** slot, CSlout* sink, const wchar_t* factoryFolder, const wchar_t* userFolder,
                       int factoryCount, int highestSlot) {
  if (slot == nullptr || factoryFolder == nullptr || userFolder == nullptr) return 1;
  if (highestSlot < 0 || factoryCount < 0 || factoryCount > highestSlot + 1) return 1;
  auto* store = new (std::nothrow) PresetStore;
  if (store == nullptr) return 1;
  try {
    store->sink = sink;
    store->factoryFolder = factoryFolder;
    store->userFolder = userFolder;
    store->factoryCount = factoryCount;
    store->highestSlot = highestSlot;
    store->present.assign(static_cast<size_t>(highestSlot) + 1, 0);
    std::wstring path;
    for (int i = 0; i <= highestSlot; ++i) {
      presetStore_FilePath(store, i, &path);
      store->present[i] = presetFile_IsPresetFile(path.c_str(), sink) ? 1 : 0;
    }
  } catch (const std::bad_alloc&) {
    delete store;
    return 1;
  }
  *slot = store;
  return 0;
}

int presetStore_Destroy(PresetStore** slot) {
  if (slot == nullptr) return 1;
  delete *slot;
  *slot = nullptr;
  return 0;
}

int presetStore_IsPresent(const PresetStore* store, int slot, int* present) {
  if (!validSlot(store, slot)) return 1;
  *present = store->present[slot];
  return 0;
}

int presetStore_IsFactory(const PresetStore* store, int slot, int* factory) {
  if (!validSlot(store, slot)) return 1;
  *factory = slot < store->factoryCount ? 1 : 0;
  return 0;
}

int presetStore_FileName(const PresetStore* store, int slot, std::wstring* name) {
  if (!validSlot(store, slot)) return 1;
  *name = std::to_wstring(slot + 1) + (slot < store->factoryCount ? L".fac" : L".usr");
  return 0;
}

int presetStore_FilePath(const PresetStore* store, int slot, std::wstring* path) {
  std::wstring name;
  if (presetStore_FileName(store, slot, &name) != 0) return 1;
  *path = (slot < store->factoryCount ? store->factoryFolder : store->userFolder) + L"\\" + name;
  return 0;
}

int presetStore_MarkPresent(PresetStore* store, int slot) {
  if (!validSlot(store, slot)) return 1;
  store->present[slot] = 1;
  return 0;
}

int presetStore_MarkAbsent(PresetStore* store, int slot) {
  if (!validSlot(store, slot)) return 1;
  store->present[slot] = 0;
  return 0;
}

int presetStore_SlotFromOrdinal(const PresetStore* store, int n, int* slot) {
  if (store == nullptr || n < 0) return 1;
  int seen = 0;
  for (int i = 0; i <= store->highestSlot; ++i) {
    if (!store->present[i]) continue;
    if (seen == n) {
      *slot = i;
      return 0;
    }
    ++seen;
  }
  return 1;
}

int presetStore_OrdinalFromSlot(const PresetStore* store, int slot, int* n) {
  if (!validSlot(store, slot) || !store->present[slot]) return 1;
  int before = 0;
  for (int i = 0; i < slot; ++i) before += store->present[i] ? 1 : 0;
  *n = before;
  return 0;
}

int presetStore_FirstFreeUserSlot(const PresetStore* store, int* slot) {
  if (store == nullptr) return 1;
  for (int i = store->factoryCount; i <= store->highestSlot; ++i) {
    if (!store->present[i]) {
      *slot = i;
      return 0;
    }
  }
  if (store->sink) {
    store->sink->errorWide(1, L"No available preset locations.");
    store->sink->errorWide(2, L"You must delete a preset.");
  }
  *slot = store->highestSlot + 1;
  return 0;
}

int presetStore_GetCurrentPresetNum(const RegistryScope& scope, int* slot) {
  long value = kPresetDefaultSlot;
  if (regReadUserInt(scope, kSectionWindow, kCurrentPresetNumName, kPresetDefaultSlot, &value) != 0) return 1;
  *slot = static_cast<int>(value);
  return 0;
}

int presetStore_ApplyRecord(const PresetRecord* record, PresetSettings* settings) {
  float version = 0;
  if (presetFile_GetVersion(record, &version) != 0 || settings == nullptr) return 1;
  for (int effect : {kSkinFidelity, kSkinAmbience, kSkinSurround, kSkinDynamicBoost})
    if (applyEffect(record, effect, settings) != 0) return 1;
  if (version >= 3.0f && applyEffect(record, kSkinRizezIrad, settings) != 0) return 1;
  settings->headphones = 0;
  if (version >= 4.0f && presetFile_GetInteger(record, kHeadphonesInteger, &settings->headphones) != 0) return 1;
  settings->mode = kModeMusic1;
  if (version >= 7.0f && presetFile_GetInteger(record, kModeInteger, &settings->mode) != 0) return 1;
  return 0;
}

int presetStore_PushSettings(const PresetSettings& settings, RynpHandle* rynp) {
  for (int effect : kPushOrder)
    if (rynpSetButtonValue(rynp, kEffects[effect].buttonId, settings.off[effect] ? 0 : 1) != 0) return 1;
  for (int effect : kPushOrder) {
    float position = settings.position[effect];
    if (!(position >= 0.0f && position <= 1.0f)) return 1;
    if (rynpSetFaderValue(rynp, kEffects[effect].faderId, position) != 0) return 1;
  }
  if (rynpSetButtonValue(rynp, kButtonHeadphones, settings.headphones) != 0) return 1;
  return rynpSetButtonValue(rynp, kButtonMode, settings.mode);
}

int presetStore_RecordFromSettings(const PresetSettings& settings, const wchar_t* name, CSlout* sink,
                                   PresetRecord** slot) {
  PresetRecord* record = nullptr;
  if (presetFile_Create(&record, sink, 1, kSavedVersion, 0) != 0) return 1;
  int status = presetFile_SetListSizes(record, kSavedIntegerCount, 0, 0) | presetFile_SetName(record, name);
  for (int effect = 0; effect < kSkinFaderCount; ++effect) {
    status |= presetFile_SetInteger(record, kEffects[effect].integer, settings.off[effect] ? 0 : 1);
    status |= presetFile_SetMain(record, kEffects[effect].main, presetFile_PositionToLevel(settings.position[effect]));
  }
  status |= presetFile_SetInteger(record, kHeadphonesInteger, settings.headphones);
  status |= presetFile_SetInteger(record, kModeInteger, settings.mode);
  if (status != 0) {
    presetFile_Destroy(&record);
    return 1;
  }
  *slot = record;
  return 0;
}

int presetStore_Load(PresetStore* store, int slot, PresetSettings* settings, RynpHandle* rynp,
                     const RegistryScope& scope) {
  int present = 0;
  if (presetStore_IsPresent(store, slot, &present) != 0 || !present || settings == nullptr) return 1;
  std::wstring path;
  presetStore_FilePath(store, slot, &path);
  PresetRecord* record = nullptr;
  if (presetFile_Read(&record, path.c_str(), store->sink) != 0) return 1;
  int status = presetStore_ApplyRecord(record, settings);
  if (status == 0) status = presetStore_PushSettings(*settings, rynp);
  if (status == 0) status = regWriteUserLong(scope, kSectionWindow, kCurrentPresetNumName, slot);
  presetFile_Destroy(&record);
  return status;
}

int presetStore_Save(PresetStore* store, const wchar_t* name, const PresetSettings& settings,
                     const RegistryScope& scope, int* savedSlot) {
  if (store == nullptr) return 1;
  PresetRecord* record = nullptr;
  if (presetStore_RecordFromSettings(settings, name, store->sink, &record) != 0) return 1;
  int slot = 0;
  std::wstring fileName;
  int status = presetStore_FirstFreeUserSlot(store, &slot);
  if (status == 0) status = presetStore_FileName(store, slot, &fileName);
  if (status == 0) status = presetFile_Write(record, store->userFolder.c_str(), fileName.c_str());
  if (status == 0) status = presetStore_MarkPresent(store, slot);
  if (status == 0) status = regWriteUserLong(scope, kSectionWindow, kCurrentPresetNumName, slot);
  presetFile_Destroy(&record);
  if (status == 0 && savedSlot != nullptr) *savedSlot = slot;
  return status;
}

int presetStore_Delete(PresetStore* store, int slot) {
  std::wstring path;
  if (presetStore_FilePath(store, slot, &path) != 0) return 1;
  if (file_Delete(path.c_str(), store->sink) != 0) return 1;
  return presetStore_MarkAbsent(store, slot);
}

int presetStore_BuildSelectList(PresetStore* store, const RegistryScope& scope, std::vector<std::wstring>* lines,
                                int* selectedLine) {
  if (store == nullptr || lines == nullptr || selectedLine == nullptr) return 1;
  lines->clear();
  *selectedLine = -1;
  for (int slot = 0; slot <= store->highestSlot; ++slot) {
    if (!store->present[slot]) continue;
    std::wstring path;
    presetStore_FilePath(store, slot, &path);
    PresetRecord* record = nullptr;
    if (presetFile_Read(&record, path.c_str(), store->sink) != 0) return 0;
    const wchar_t* name = nullptr;
    presetFile_GetName(record, &name);
    if (name == nullptr) {
      presetFile_Destroy(&record);
      return 0;
    }
    lines->push_back(L"(" + std::to_wstring(slot + 1) + L") " + name);
    presetFile_Destroy(&record);
  }
  int current = kPresetDefaultSlot, line = 0;
  if (presetStore_GetCurrentPresetNum(scope, &current) == 0 && presetStore_OrdinalFromSlot(store, current, &line) == 0)
    *selectedLine = line;
  return 0;
}

int presetStore_Export(PresetStore* store, const wchar_t* archivePath, const wchar_t* archiverPath,
                       const wchar_t* temporaryFolder, int* count) {
  if (store == nullptr || archivePath == nullptr || archiverPath == nullptr || temporaryFolder == nullptr ||
      count == nullptr)
    return 1;
  if (!file_Exists(archiverPath)) return 1;
  // A double quote would end a quoted argument early: such paths never reach a command line.
  if (holdsQuote(archivePath) || holdsQuote(archiverPath) || holdsQuote(temporaryFolder)) return 1;
  std::wstring staging = withoutTrailingBackslash(temporaryFolder) + L"\\" + kPresetExportStagingName;

  *count = 0;
  for (int slot = store->factoryCount; slot <= store->highestSlot; ++slot) {
    if (!store->present[slot]) continue;
    std::wstring source, name;
    presetStore_FilePath(store, slot, &source);
    presetStore_FileName(store, slot, &name);
    int copied = 0;
    if (file_CopyTo(source.c_str(), (staging + L"\\" + name).c_str(), store->sink, &copied) != 0) return 1;
    ++*count;
  }
  int status = 0;
  if (*count > 0) {
    std::wstring commandLine =
        L"\"" + std::wstring(archiverPath) + L"\" N \"" + archivePath + L"\" \"" + staging + L"\\*.*\"";
    uint32_t exitCode = 0;
    if (platformRunProcess(commandLine.c_str(), &exitCode) != 0) return 1;
    status = exitCode == 0 ? 0 : 1;
  }
  if (folder_RemoveTree(staging.c_str(), store->sink) != 0) return 1;
  return status;
}

int presetStore_Import(PresetStore* store, const wchar_t* archivePath, const wchar_t* archiverPath,
                       const wchar_t* destinationFolder) {
  if (store == nullptr || archivePath == nullptr || archiverPath == nullptr || destinationFolder == nullptr) return 1;
  if (!file_Exists(archivePath) || !file_Exists(archiverPath)) return 1;
  if (holdsQuote(archivePath) || holdsQuote(archiverPath) || holdsQuote(destinationFolder)) return 1;
  std::wstring destination = withoutTrailingBackslash(destinationFolder);
  std::wstring staging = destination + L"\\" + kPresetImportStagingName;
  int created = 0;
  if (folder_CreateTree(destination.c_str(), store->sink, &created) != 0 || !created) return 1;
  // What an interrupted earlier import left behind is not part of this archive.
  if (folder_RemoveTree(staging.c_str(), store->sink) != 0) return 1;
  if (folder_Create(staging.c_str(), store->sink, &created) != 0 || !created) return 1;

  std::wstring commandLine =
      L"\"" + std::wstring(archiverPath) + L"\" -o X \"" + archivePath + L"\" *.* \"" + staging + L"\"\\";
  uint32_t exitCode = 1;
  int status = platformRunProcess(commandLine.c_str(), &exitCode) == 0 && exitCode == 0 ? 0 : 1;
  std::vector<PlatformFolderEntry> entries;
  if (status == 0 && platformListFolder(staging.c_str(), &entries) != 0) status = 1;
  for (const PlatformFolderEntry& entry : entries) {
    if (status != 0) break;
    if (entry.isFolder) continue;
    status = file_MoveReplacing((staging + L"\\" + entry.name).c_str(), (destination + L"\\" + entry.name).c_str(),
                                store->sink);
  }
  if (folder_RemoveTree(staging.c_str(), store->sink) != 0) return 1;
  return status;
}

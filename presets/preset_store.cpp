// The preset store: slots, presence, load, save, delete, the Select Preset list and archives.
#include "presets/preset_store.h"

#include <cmath>
#include <map>
#include <new>
#include <string>

#include "common/file_helpers.h"
#include "common/platform.h"
#include "common/slout.h"
#include "common/text_utils.h"
#include "engine/processing_state.h"
#include "presets/cabinet_entry_name.h"
#include "presets/cabinet_listing.h"
#include "presets/preset_file.h"

namespace {

// Where each effect (PresetEffect order) sits in a preset and in the processing state.
struct EffectSlots {
  // The two indices are not interchangeable: Ambience has its level in Main 3 but its switch in
  // Integer[2].
  int main;     // Main index: the fader's processing-parameter index - 1
  int integer;  // Integer index of its on/off switch
  int faderId;
  int buttonId;
  const wchar_t* name;  // in failure reasons
};
// Rows are looked up by effect number, so their order must match PresetEffect. Main 2 belongs to
// no effect here and stays 0 in the presets this store writes.
constexpr EffectSlots kEffects[kPresetEffectCount] = {
    {0, 0, kFaderFidelity, kButtonFidelity, L"Fidelity"},                  // kPresetFidelity
    {3, 2, kFaderAmbience, kButtonAmbience, L"Ambience"},                  // kPresetAmbience
    {1, 1, kFaderSurround, kButtonSurround, L"3D Surround"},               // kPresetSurround
    {4, 3, kFaderDynamicBoost, kButtonDynamicBoost, L"Dynamic Boost"},     // kPresetDynamicBoost
    {5, 4, kFaderBass, kButtonBass, L"RizezIrad"},                         // kPresetRizezIrad
};
// The processing state is pushed switches first, in parameter order, then faders likewise.
constexpr int kPushOrder[kPresetEffectCount] = {kPresetFidelity, kPresetSurround, kPresetAmbience,
                                                kPresetDynamicBoost, kPresetRizezIrad};
// Follows the five on/off switches, which take Integer[0] to Integer[4].
constexpr int kHeadphonesInteger = 5;
constexpr int kModeInteger = 6;
// Must be the highest integer index in use plus one; presetFile_SetInteger fails beyond it and the
// save with it.
constexpr int kSavedIntegerCount = 7;
constexpr float kSavedVersion = 7.0f;
// The versions from which a preset carries RizezIrad, the listening environment and the mode.
constexpr float kRizezIradVersion = 3.0f;
constexpr float kHeadphonesVersion = 4.0f;
constexpr float kModeVersion = 7.0f;

// highestSlot is itself a valid slot, and present holds highestSlot + 1 entries. The checks here
// also protect the array accesses of the functions that call it.
bool validSlot(const PresetStore* store, int slot) {
  return store != nullptr && slot >= 0 && slot <= store->highestSlot;
}

// Relies on textFindChar giving a negative result when the character does not occur.
bool holdsQuote(const wchar_t* text) { return textFindChar(text, L'"') >= 0; }

// A folder path without one trailing backslash, or empty when it does not fit a path buffer.
std::wstring withoutTrailingBackslash(const wchar_t* folder) {
  wchar_t buffer[kPathUnits];
  if (textCopy(buffer, kPathUnits, folder) != 0) return std::wstring();
  textCutTrailingBackslash(buffer);
  return buffer;
}

// The file stores whether an effect is on, the settings whether it is off, hence the inversion.
// The integer index is not checked here: the record must have passed presetStore_CheckRecord
// first.
void applyEffect(const PresetRecord* record, int effect, PresetSettings* settings) {
  settings->off[effect] = record->integers[kEffects[effect].integer] == 0 ? 1 : 0;
  int level = 0;
  presetFile_GetMain(record, kEffects[effect].main, &level);
  presetFile_LevelToPosition(level, &settings->position[effect]);
}

// The Integer list length a version needs.
size_t requiredIntegers(float version) {
  // Tested from the newest version down, so the first match decides. Version 6.5 needs 6 integers,
  // version 2 only the four switches that all versions have.
  if (version >= kModeVersion) return 7;
  if (version >= kHeadphonesVersion) return 6;
  if (version >= kRizezIradVersion) return 5;
  return 4;
}

// "Integer[2] (Ambience on) is 5, not 0 or 1" when the value lies outside first..last.
bool inRange(int value, int first, int last, const std::wstring& what, std::wstring* reason) {
  // Both bounds are allowed values. *reason is written only on failure, so a text already there
  // survives a passing check.
  if (value >= first && value <= last) return true;
  *reason = what + L" is " + std::to_wstring(value) + L", " +
            (last == first + 1 ? L"not " + std::to_wstring(first) + L" or " + std::to_wstring(last)
                               : L"outside " + std::to_wstring(first) + L".." + std::to_wstring(last));
  return false;
}

// The switch is checked before the level, and the level is skipped when the switch fails, so the
// reason names the first wrong value. The switch index is used unchecked, which requires the
// integer count to have been verified.
bool effectInRange(const PresetRecord* record, int effect, std::wstring* reason) {
  const EffectSlots& e = kEffects[effect];
  int level = 0;
  presetFile_GetMain(record, e.main, &level);
  return inRange(record->integers[e.integer], 0, 1,
                 L"Integer[" + std::to_wstring(e.integer) + L"] (" + e.name + L" on)", reason) &&
         inRange(level, 0, 127, L"Main " + std::to_wstring(e.main) + L" (" + e.name + L" level)", reason);
}

}  // namespace

int presetStore_Create(PresetStore** slot, CSlout* sink, const wchar_t* factoryFolder, const wchar_t* userFolder,
                       int factoryCount, int highestSlot) {
  if (slot == nullptr || factoryFolder == nullptr || userFolder == nullptr) return 1;
  // factoryCount may equal highestSlot + 1, which leaves no user slots: with a highest slot of 9,
  // ten factory presets fill the store.
  if (highestSlot < 0 || factoryCount < 0 || factoryCount > highestSlot + 1) return 1;
  auto* store = new (std::nothrow) PresetStore;
  if (store == nullptr) return 1;
  try {
    store->sink = sink;
    store->factoryFolder = factoryFolder;
    store->userFolder = userFolder;
    store->factoryCount = factoryCount;
    store->highestSlot = highestSlot;
    // The counts, folders and this array must be in place before the loop, because
    // presetStore_FilePath checks the slot and picks the folder from them.
    store->present.assign(static_cast<size_t>(highestSlot) + 1, 0);
    std::wstring path;
    for (int i = 0; i <= highestSlot; ++i) {
      presetStore_FilePath(store, i, &path);
      // Presence means only that the file starts like a preset. Its contents are judged when it is
      // loaded or listed.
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

// Slots count from 0 and file names from 1. With 20 factory presets, slot 19 is "20.fac" and slot
// 20 is "21.usr", so numbering runs on across both kinds.
int presetStore_FileName(const PresetStore* store, int slot, std::wstring* name) {
  if (!validSlot(store, slot)) return 1;
  *name = std::to_wstring(slot + 1) + (slot < store->factoryCount ? L".fac" : L".usr");
  return 0;
}

// Factory and user presets live in separate folders; the test on factoryCount must agree with the
// one that chooses the extension in presetStore_FileName.
int presetStore_FilePath(const PresetStore* store, int slot, std::wstring* path) {
  std::wstring name;
  if (presetStore_FileName(store, slot, &name) != 0) return 1;
  *path = (slot < store->factoryCount ? store->factoryFolder : store->userFolder) + L"\\" + name;
  return 0;
}

// Changes only the flag in memory. The caller makes sure that the file on disk matches.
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

// n counts present slots only, from 0. With slots 0 and 2 present and slot 1 empty, n = 1 gives
// slot 2. It fails when n or fewer slots are present.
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

// The inverse of presetStore_SlotFromOrdinal: the ordinal is the number of present slots below
// this one. An absent slot has no ordinal.
int presetStore_OrdinalFromSlot(const PresetStore* store, int slot, int* n) {
  if (!validSlot(store, slot) || !store->present[slot]) return 1;
  int before = 0;
  for (int i = 0; i < slot; ++i) before += store->present[i] ? 1 : 0;
  *n = before;
  return 0;
}

// A full store is not a failure by return value: it gives 0 and a slot one above the highest,
// which the other slot functions refuse. Callers have to check the slot or pass it on to one that
// does.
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

namespace {

// The checks of presetStore_CheckRecord, without the reader's line note.
int checkValues(const PresetRecord* record, std::wstring* reason) {
  const float version = record->version;
  if (!std::isfinite(version)) {
    *reason = L"its version is not a number";
    return 1;
  }
  const size_t needed = requiredIntegers(version);
  if (record->integers.size() < needed) {
    *reason = L"it holds " + std::to_wstring(record->integers.size()) + L" application dependent integers, " +
              L"its version needs " + std::to_wstring(needed);
    return 1;
  }
  for (int effect : {kPresetFidelity, kPresetAmbience, kPresetSurround, kPresetDynamicBoost})
    if (!effectInRange(record, effect, reason)) return 1;
  if (version >= kRizezIradVersion && !effectInRange(record, kPresetRizezIrad, reason)) return 1;
  if (version >= kHeadphonesVersion &&
      !inRange(record->integers[kHeadphonesInteger], 0, 1, L"Integer[5] (listening environment)", reason))
    return 1;
  if (version >= kModeVersion &&
      !inRange(record->integers[kModeInteger], kModeMusic1, kModeSpeech, L"Integer[6] (processing mode)", reason))
    return 1;
  return 0;
}

}  // namespace

int presetStore_CheckRecord(const PresetRecord* record, std::wstring* reason) {
  if (record == nullptr || reason == nullptr) return 1;
  if (checkValues(record, reason) == 0) return 0;
  if (!record->lineNote.empty()) *reason += L"; " + record->lineNote;
  return 1;
}

// The record is checked again here, so a bad one leaves the settings untouched. A preset below
// version 3 does not change RizezIrad, which keeps its present setting, whereas a missing
// listening environment or mode is set to 0 or kModeMusic1.
int presetStore_ApplyRecord(const PresetRecord* record, PresetSettings* settings) {
  std::wstring reason;
  if (settings == nullptr || presetStore_CheckRecord(record, &reason) != 0) return 1;
  for (int effect : {kPresetFidelity, kPresetAmbience, kPresetSurround, kPresetDynamicBoost})
    applyEffect(record, effect, settings);
  if (record->version >= kRizezIradVersion) applyEffect(record, kPresetRizezIrad, settings);
  settings->headphones = record->version >= kHeadphonesVersion ? record->integers[kHeadphonesInteger] : 0;
  settings->mode = record->version >= kModeVersion ? record->integers[kModeInteger] : kModeMusic1;
  return 0;
}

int presetStore_PushSettings(const PresetSettings& settings, RynpHandle* rynp) {
  // One change: no block runs with the preset's switches and the earlier levels.
  RynpStateChange change(rynp);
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

// The reverse of presetStore_ApplyRecord: one element, a single value set and the current version.
// On success the caller owns the record in *slot.
int presetStore_RecordFromSettings(const PresetSettings& settings, const wchar_t* name, CSlout* sink,
                                   PresetRecord** slot) {
  PresetRecord* record = nullptr;
  if (presetFile_Create(&record, sink, 1, kSavedVersion, 0) != 0) return 1;
  // The statuses are joined with | and not ||, so every call runs and one test at the end covers
  // them all. These two touch different fields, so their order does not matter.
  int status = presetFile_SetListSizes(record, kSavedIntegerCount, 0, 0) | presetFile_SetName(record, name);
  for (int effect = 0; effect < kPresetEffectCount; ++effect) {
    status |= presetFile_SetInteger(record, kEffects[effect].integer, settings.off[effect] ? 0 : 1);
    // Storing a level rounds the position to steps of 1/127: 0.3 becomes 38 and loads as about
    // 0.299.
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
  std::wstring path, reason;
  presetStore_FilePath(store, slot, &path);
  PresetRecord* record = nullptr;
  // A file that cannot be opened has been reported by the reader (and leaves no reason).
  if (presetFile_Read(&record, path.c_str(), store->sink, &reason) != 0 ||
      presetStore_CheckRecord(record, &reason) != 0) {
    // The record is null when reading failed and set when the check failed; destroying it is right
    // in both cases.
    presetFile_Destroy(&record);
    if (!reason.empty() && store->sink) store->sink->errorWide(1, (path + L": " + reason).c_str());
    return 1;
  }
  // Each step runs only if the one before it succeeded, so the current preset number is stored
  // only once the processing state has taken all values. *settings already holds the new values if
  // a later step fails.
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
  int status = 0;
  // The slots were scanned at start-up: another program may have saved into a free one since.
  for (int taken = 1; status == 0 && taken;) {
    std::wstring fileName, path;
    status = presetStore_FirstFreeUserSlot(store, &slot);
    if (status == 0) status = presetStore_FileName(store, slot, &fileName);
    if (status == 0) status = presetFile_WriteNew(record, store->userFolder.c_str(), fileName.c_str(), &taken);
    if (status != 0 || !taken) break;
    presetStore_FilePath(store, slot, &path);
    if (presetFile_IsPresetFile(path.c_str(), nullptr)) {
      presetStore_MarkPresent(store, slot);  // the other program's preset; try the next free slot
    } else {
      // A file that is no preset holds a free slot: the save replaces it.
      status = presetFile_Write(record, store->userFolder.c_str(), fileName.c_str());
      taken = 0;
    }
  }
  if (status == 0) status = presetStore_MarkPresent(store, slot);
  if (status == 0) status = regWriteUserLong(scope, kSectionWindow, kCurrentPresetNumName, slot);
  presetFile_Destroy(&record);
  if (status == 0 && savedSlot != nullptr) *savedSlot = slot;
  return status;
}

// The flag is cleared only when the deletion succeeded, so a file that could not be removed stays
// listed. Clearing it lowers the ordinals of all later presets by one.
int presetStore_Delete(PresetStore* store, int slot) {
  std::wstring path;
  if (presetStore_FilePath(store, slot, &path) != 0) return 1;
  if (file_Delete(path.c_str(), store->sink) != 0) return 1;
  return presetStore_MarkAbsent(store, slot);
}

namespace {

// The name the Select Preset list shows for a present slot's file; false, with why in *reason,
// for a file the list leaves out: one the reader rejects or that has no name.
bool listedName(const std::wstring& path, std::wstring* name, std::wstring* reason) {
  PresetRecord* record = nullptr;
  const bool read = presetFile_Read(&record, path.c_str(), nullptr, reason) == 0;
  const bool named = read && record->name.has_value();
  if (named) *name = *record->name;
  else if (read) *reason = L"it has no name";
  else if (reason->empty()) *reason = L"it cannot be opened";
  presetFile_Destroy(&record);
  return named;
}

}  // namespace

int presetStore_BuildSelectList(PresetStore* store, const RegistryScope& scope, std::vector<PresetListLine>* lines,
                                int* selectedLine) {
  if (store == nullptr || lines == nullptr || selectedLine == nullptr) return 1;
  lines->clear();
  *selectedLine = -1;
  int current = kPresetDefaultSlot;
  presetStore_GetCurrentPresetNum(scope, &current);
  for (int slot = 0; slot <= store->highestSlot; ++slot) {
    if (!store->present[slot]) continue;
    std::wstring path, name, reason;
    presetStore_FilePath(store, slot, &path);
    if (!listedName(path, &name, &reason)) {
      if (store->traceOn && store->sink) {
        const std::wstring line = L"presetStore_BuildSelectList: Leaving out " + path + L": " + reason;
        store->sink->infoWide(1, line.c_str());
      }
      continue;
    }
    if (slot == current) *selectedLine = static_cast<int>(lines->size());
    lines->push_back({slot, L"(" + std::to_wstring(slot + 1) + L") " + name});
  }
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
  // What an interrupted earlier export left there is no preset of this one.
  if (folder_RemoveTree(staging.c_str(), store->sink) != 0) return 1;

  // The presets on disk now: another program may have saved or deleted some since the scan.
  *count = 0;
  int status = 0;
  for (int slot = store->factoryCount; status == 0 && slot <= store->highestSlot; ++slot) {
    std::wstring source, name;
    presetStore_FilePath(store, slot, &source);
    presetStore_FileName(store, slot, &name);
    store->present[slot] = presetFile_IsPresetFile(source.c_str(), nullptr) ? 1 : 0;
    if (!store->present[slot]) continue;
    int copied = 0;
    status = file_CopyTo(source.c_str(), (staging + L"\\" + name).c_str(), store->sink, &copied);
    if (status == 0) ++*count;
  }
  if (status == 0 && *count > 0) {
    std::wstring commandLine =
        L"\"" + std::wstring(archiverPath) + L"\" N \"" + archivePath + L"\" \"" + staging + L"\\*.*\"";
    uint32_t exitCode = 0;
    status = platformRunProcess(commandLine.c_str(), &exitCode) == 0 && exitCode == 0 ? 0 : 1;
  }
  if (folder_RemoveTree(staging.c_str(), store->sink) != 0) return 1;
  return status;
}

namespace {

// The canonical file name of the user preset an entry's base name names ("100.usr" for
// "100.USR"), or empty when it names none.
std::wstring userPresetFileName(const PresetStore* store, const std::wstring& baseName) {
  // At most five digits are taken, which keeps the number within what stoi can convert. For
  // "123456.usr" it reads 12345, and the comparison below then refuses the name.
  size_t digits = 0;
  while (digits < baseName.size() && digits < 5 && baseName[digits] >= L'0' && baseName[digits] <= L'9') ++digits;
  if (digits == 0) return std::wstring();
  // File numbers are one above the slot. "0.usr" gives -1, which the test against factoryCount
  // turns away.
  const int slot = std::stoi(baseName.substr(0, digits)) - 1;
  std::wstring fileName;
  if (slot < store->factoryCount || presetStore_FileName(store, slot, &fileName) != 0) return std::wstring();
  // Comparing with the name built from the slot settles the rest: "007.usr" is refused because
  // slot 6 is "7.usr", and so are "100.usr.txt" and "100.fac".
  return textCompareNoCase(baseName.c_str(), fileName.c_str()) == 0 ? fileName : std::wstring();
}

// The entries that import, each under its preset's file name: the last safe entry of each name.
std::map<std::wstring, std::wstring> importedEntries(const PresetStore* store, const std::vector<std::wstring>& names) {
  std::map<std::wstring, std::wstring> byFileName;  // preset file name -> entry name
  for (const std::wstring& name : names) {
    if (!cabinetEntryNameIsSafe(name)) continue;
    const std::wstring fileName = userPresetFileName(store, cabinetEntryBaseName(name));
    // Folders inside the archive do not count: "a/100.usr" and "b/100.USR" both map to "100.usr",
    // and the later one replaces the earlier.
    if (!fileName.empty()) byFileName[fileName] = name;
  }
  return byFileName;
}

// An entry's name as a path below a folder.
std::wstring pathBelow(const std::wstring& folder, std::wstring entry) {
  // Names in the archive may use either separator; the path is built with backslashes only.
  for (wchar_t& c : entry)
    if (c == L'/') c = L'\\';
  return folder + L"\\" + entry;
}

}  // namespace

int presetStore_Import(PresetStore* store, const wchar_t* archivePath, const wchar_t* archiverPath,
                       const wchar_t* destinationFolder, PresetImportCounts* counts) {
  if (store == nullptr || archivePath == nullptr || archiverPath == nullptr || destinationFolder == nullptr ||
      counts == nullptr)
    return 1;
  *counts = PresetImportCounts{};
  if (!file_Exists(archivePath) || !file_Exists(archiverPath)) return 1;
  if (holdsQuote(archivePath) || holdsQuote(archiverPath) || holdsQuote(destinationFolder)) return 1;
  std::vector<std::wstring> entries;
  if (cabinetReadEntryNames(archivePath, &entries) != 0) return 1;
  const std::map<std::wstring, std::wstring> imports = importedEntries(store, entries);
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
  int imported = 0;
  for (const auto& [fileName, entry] : imports) {
    if (status != 0) break;
    const std::wstring extracted = pathBelow(staging, entry);
    // An entry the archiver did not write (it refused it, or it is a folder), and one the preset
    // list would not show (no CLASS1 file, or one without a name), are skipped: such a file would
    // only hide a preset of that number.
    std::wstring name, reason;
    if (!presetFile_IsPresetFile(extracted.c_str(), nullptr) || !listedName(extracted, &name, &reason)) continue;
    status = file_MoveReplacing(extracted.c_str(), (destination + L"\\" + fileName).c_str(), store->sink);
    if (status == 0) ++imported;
  }
  if (folder_RemoveTree(staging.c_str(), store->sink) != 0) return 1;
  if (status != 0) return 1;
  counts->imported = imported;
  counts->skipped = static_cast<int>(entries.size()) - imported;
  return 0;
}

// The preset store: 1024 numbered slots, 99 factory presets (1.fac .. 99.fac in the factory
// folder) and 925 user presets (100.usr .. 1024.usr in the user folder); which slots hold a valid
// preset file; and the load, save and delete operations on the settings a preset carries, written
// against the processing state and the registry so the control window only wraps them.
//
// Main (window) thread only. Every function returns 0 on success and 1 on failure.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "common/settings_store.h"
#include "skins/skin_definition.h"

class CSlout;
struct PresetRecord;
struct RynpHandle;

constexpr int kPresetFactoryCount = 99;
constexpr int kPresetHighestSlot = 1023;
constexpr int kPresetDefaultSlot = 2;  // 3.fac, the default settings
// currentPresetNum: the slot last loaded or saved, a LASTUSED_RYNG value.
inline constexpr const wchar_t* kCurrentPresetNumName = L"currentPresetNum";

struct PresetStore {
  CSlout* sink = nullptr;  // not owned
  std::wstring factoryFolder;
  std::wstring userFolder;
  int32_t factoryCount = kPresetFactoryCount;
  int32_t highestSlot = kPresetHighestSlot;
  std::vector<int32_t> present;  // highestSlot + 1 flags: the slot's file exists and is a CLASS1 file
};

// The settings a preset carries, as the control window holds them. Effects are indexed in the
// window's fader order (SkinEffect: Fidelity, Ambience, 3D Surround, Dynamic Boost, RizezIrad).
struct PresetSettings {
  std::array<float, kSkinFaderCount> position{};   // slider positions 0.0..1.0
  std::array<int32_t, kSkinFaderCount> off{};      // 1 while the effect is switched off
  int32_t headphones = 0;                          // listening environment: 1 headphones, 0 speakers
  int32_t mode = 1;                                // 1 Music - Type I, 2 Music - Type II, 3 Speech
};

// Scans every slot. Store creation fails only for missing memory or paths; a missing folder gives
// absent slots. Fills *slot only on success.
int presetStore_Create(PresetStore** slot, CSlout* sink, const wchar_t* factoryFolder, const wchar_t* userFolder,
                       int factoryCount, int highestSlot);
int presetStore_Destroy(PresetStore** slot);

// Slot queries and marks; each fails for a slot outside 0..highest slot.
int presetStore_IsPresent(const PresetStore* store, int slot, int* present);
int presetStore_IsFactory(const PresetStore* store, int slot, int* factory);
// "%d.%s" with slot + 1 and "fac" or "usr", and the folder, a backslash and that name.
int presetStore_FileName(const PresetStore* store, int slot, std::wstring* name);
int presetStore_FilePath(const PresetStore* store, int slot, std::wstring* path);
int presetStore_MarkPresent(PresetStore* store, int slot);
int presetStore_MarkAbsent(PresetStore* store, int slot);
// The slot of the (n+1)-th present slot from slot 0; fails when there are not that many.
int presetStore_SlotFromOrdinal(const PresetStore* store, int n, int* slot);
// The number of present slots before the slot; fails when the slot itself is absent.
int presetStore_OrdinalFromSlot(const PresetStore* store, int slot, int* n);
// The lowest absent slot from the factory count on. When every user slot is taken it reports
// "No available preset locations." and "You must delete a preset." and gives highest slot + 1,
// which every slot operation rejects.
int presetStore_FirstFreeUserSlot(const PresetStore* store, int* slot);

// currentPresetNum, 2 (3.fac) when absent.
int presetStore_GetCurrentPresetNum(const RegistryScope& scope, int* slot);

// Applies a preset record to the settings, in the order Fidelity, Ambience, 3D Surround, Dynamic
// Boost, RizezIrad (only from version 3.0), listening environment (from 4.0, else speakers),
// processing mode (from 7.0, else Music - Type I). Fails when the Integer list is shorter than the
// version requires or a level lies outside 0..127; what was applied before stays applied.
int presetStore_ApplyRecord(const PresetRecord* record, PresetSettings* settings);
// Pushes the settings to the processing state: the five effect switches (buttons 20, 22, 21, 23,
// 24), the five faders (1, 2, 4, 5, 6), the listening environment (25) and the mode (26).
int presetStore_PushSettings(const PresetSettings& settings, RynpHandle* rynp);
// A new record of the settings: 1 element, version 7, 7 integers, the levels rounded half up.
int presetStore_RecordFromSettings(const PresetSettings& settings, const wchar_t* name, CSlout* sink,
                                   PresetRecord** slot);

// Load: reads the present slot's file, applies it to *settings, pushes them to the processing
// state and writes currentPresetNum = slot. An absent slot or an unreadable or short file fails
// with no message of its own. The window suspends its registry poll around the call, then moves
// its knobs, redraws and tells song tracking.
int presetStore_Load(PresetStore* store, int slot, PresetSettings* settings, RynpHandle* rynp,
                     const RegistryScope& scope);
// Save: writes the settings as a new user preset into the first free user slot, marks it present
// and writes currentPresetNum. *savedSlot (may be null) receives the slot. With every user slot
// taken nothing is written.
int presetStore_Save(PresetStore* store, const wchar_t* name, const PresetSettings& settings,
                     const RegistryScope& scope, int* savedSlot);
// Delete: removes the slot's file (a missing file counts as deleted) and marks the slot absent.
// A failure reports "%s: %s". currentPresetNum is left alone.
int presetStore_Delete(PresetStore* store, int slot);

// The Select Preset list: "(%d) %s" (preset number, name) for every present slot in slot order.
// Filling stops at the first present slot whose file cannot be read or has no name, and then
// *selectedLine is -1; otherwise it is the line of currentPresetNum, or -1 when that slot is absent.
int presetStore_BuildSelectList(PresetStore* store, const RegistryScope& scope, std::vector<std::wstring>* lines,
                                int* selectedLine);

// Preset archives. Export copies every present user preset into the staging folder
// "<temporary folder>\ryn_tmp_afh8g" and, when there is at least one, has the archiver pack them
// into a new cabinet; the staging folder is removed afterwards. *count receives the number of
// presets. Fails when the archiver is missing, a copy fails, the archiver cannot be started or
// exits with a code other than 0, or the staging folder cannot be removed.
int presetStore_Export(PresetStore* store, const wchar_t* archivePath, const wchar_t* archiverPath,
                       const wchar_t* temporaryFolder, int* count);
// Import has the archiver extract the cabinet into a staging folder inside the destination and
// moves the files into the destination only when the archiver exits with 0, so a failed or
// interrupted import changes no existing preset. Fails when the archive or the archiver is
// missing, the archiver fails, or a file cannot be moved. The caller rebuilds the store afterwards.
int presetStore_Import(PresetStore* store, const wchar_t* archivePath, const wchar_t* archiverPath,
                       const wchar_t* destinationFolder);
// Folder names of the staging folders below the temporary folder and the destination.
inline constexpr const wchar_t* kPresetExportStagingName = L"ryn_tmp_afh8g";
inline constexpr const wchar_t* kPresetImportStagingName = L"ryn_import_staging";

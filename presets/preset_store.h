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
  int32_t traceOn = 0;           // trace lines (the files the Select Preset list leaves out) are written
};

// The five effects a preset carries, in the order of the control window's faders.
enum PresetEffect : int {
  kPresetFidelity = 0,
  kPresetAmbience = 1,
  kPresetSurround = 2,
  kPresetDynamicBoost = 3,
  kPresetRizezIrad = 4,
};
constexpr int kPresetEffectCount = 5;

// The settings a preset carries, as the control window holds them, indexed by PresetEffect.
struct PresetSettings {
  std::array<float, kPresetEffectCount> position{};  // slider positions 0.0..1.0
  std::array<int32_t, kPresetEffectCount> off{};     // 1 while the effect is switched off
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

// Whether a record read from a file is a preset to apply: the version a number, the Integer list
// as long as the version requires (7 from version 7.0, 6 from 4.0, 5 from 3.0, else 4), and every
// value the version makes used within its range: the effect switches 0 or 1, the levels 0..127 (RizezIrad's
// from 3.0), the listening environment 0 or 1 (from 4.0), the processing mode 1..3 (from 7.0).
// Fails with the first reason in *reason, worded to follow "<path>: ", and the reader's line note
// after it when there is one (where a shifted or cut file went wrong).
int presetStore_CheckRecord(const PresetRecord* record, std::wstring* reason);
// Applies a preset record that passes presetStore_CheckRecord to the settings, in the order
// Fidelity, Ambience, 3D Surround, Dynamic Boost, RizezIrad (only from version 3.0), listening
// environment (from 4.0, else speakers), processing mode (from 7.0, else Music - Type I). A record
// that fails the check fails here and changes nothing.
int presetStore_ApplyRecord(const PresetRecord* record, PresetSettings* settings);
// Pushes the settings to the processing state: the five effect switches (buttons 20, 22, 21, 23,
// 24), the five faders (1, 2, 4, 5, 6), the listening environment (25) and the mode (26), as one
// change of the processing state.
int presetStore_PushSettings(const PresetSettings& settings, RynpHandle* rynp);
// A new record of the settings: 1 element, version 7, 7 integers, the levels rounded half up.
int presetStore_RecordFromSettings(const PresetSettings& settings, const wchar_t* name, CSlout* sink,
                                   PresetRecord** slot);

// Load: reads the present slot's file, checks it whole (presetStore_CheckRecord), applies it to
// *settings, pushes them to the processing state and writes currentPresetNum = slot. An absent
// slot fails with no message; a file that cannot be opened reports "%s: %s" (path, error text)
// and one that fails the check "%s: %s" (path, reason); either way nothing changes. The window
// suspends its registry poll around the call, then moves its knobs, redraws and tells song
// tracking.
int presetStore_Load(PresetStore* store, int slot, PresetSettings* settings, RynpHandle* rynp,
                     const RegistryScope& scope);
// Save: writes the settings as a new user preset into the first free user slot, marks it present
// and writes currentPresetNum. *savedSlot (may be null) receives the slot. With every user slot
// taken nothing is written. The preset file is created only where no file is: a slot another
// program saved into since the scan is marked present and the next free one is taken; a file
// there that is no preset is replaced.
int presetStore_Save(PresetStore* store, const wchar_t* name, const PresetSettings& settings,
                     const RegistryScope& scope, int* savedSlot);
// Delete: removes the slot's file (a missing file counts as deleted) and marks the slot absent.
// A failure reports "%s: %s". currentPresetNum is left alone.
int presetStore_Delete(PresetStore* store, int slot);

// One line of the Select Preset list and the slot it stands for.
struct PresetListLine {
  int slot;
  std::wstring text;  // "(%d) %s": preset number, name
};
// The Select Preset list: a line for every present slot, in slot order, whose file the reader
// accepts and which has a name; a file that cannot be read (an element count of 9, say) is left
// out, traced with its reason while tracing is on, and every other preset is shown. A listed file
// that is not whole or holds a value out of range says why when it is loaded, and can be deleted.
// *selectedLine is the line of currentPresetNum, -1 when that preset is not listed.
int presetStore_BuildSelectList(PresetStore* store, const RegistryScope& scope, std::vector<PresetListLine>* lines,
                                int* selectedLine);

// Preset archives. Export copies every user preset on disk now (the slots are scanned again and
// the presence flags updated, so presets deleted or saved by another program since the last scan
// count as they are) into the staging folder "<temporary folder>\ryn_tmp_afh8g", emptied first,
// and, when there is at least one, has the archiver pack them into a new cabinet. The staging
// folder is removed afterwards, also after a failure. *count receives the number of presets, which
// is the number of files in the cabinet. Fails when the archiver is missing, a copy fails, the
// archiver cannot be started or exits with a code other than 0, or the staging folder cannot be
// removed.
int presetStore_Export(PresetStore* store, const wchar_t* archivePath, const wchar_t* archiverPath,
                       const wchar_t* temporaryFolder, int* count);
// What an import did with the cabinet's entries.
struct PresetImportCounts {
  int imported = 0;  // presets written into the destination
  int skipped = 0;   // every other entry
};
// Import reads the cabinet's entry names, has the archiver extract the cabinet into a staging
// folder inside the destination and, only when the archiver exits with 0, moves in the entries
// that import: an entry whose name is a safe relative path (presets/cabinet_entry_name.h), whose
// base name is a user preset's file name ("100.usr" .. "1024.usr", letter case ignored) and whose
// file the Select Preset list shows (a CLASS1 file the reader accepts, with a name) lands in the
// destination under that file name, whatever folder the cabinet gives it; of several entries
// with one base name the last in the cabinet counts. Everything else is skipped and nothing is
// written outside the destination, so the imported count is what the list gains or replaces. A failed or interrupted import changes no existing preset.
// Fails when the archive or the archiver is missing, the archive is no cabinet, the archiver
// fails, or a file cannot be moved. The caller rebuilds the store afterwards.
int presetStore_Import(PresetStore* store, const wchar_t* archivePath, const wchar_t* archiverPath,
                       const wchar_t* destinationFolder, PresetImportCounts* counts);
// Folder names of the staging folders below the temporary folder and the destination.
inline constexpr const wchar_t* kPresetExportStagingName = L"ryn_tmp_afh8g";
inline constexpr const wchar_t* kPresetImportStagingName = L"ryn_import_staging";

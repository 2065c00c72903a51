// The top folders of an installation and every path derived from them: where the product is
// installed (from the machine part of the registry, written by the installer), where the skins
// live, and the per-machine, per-user and documents folders of the shell. Portable: the registry
// and the shell folders are reached through common/platform.h. Main thread only.
#pragma once

#include <cstdint>

#include "common/text_utils.h"

struct TopFolders {
  wchar_t programFilesVendorSpecific[kPathUnits];  // installation folder ("top_folder")
  wchar_t programFilesAllVendors[kPathUnits];      // folder shared by every build ("top_shared_folde1")
  wchar_t programData[kPathUnits];                 // common application data
  wchar_t programDataAllUsers[kPathUnits];         // programData\Ryn\<vendor>
  wchar_t programDataUserSpecific[kPathUnits];     // local application data\Ryn\<vendor>
  wchar_t myDocuments[kPathUnits];
  wchar_t remixPresetUsers[kPathUnits];            // only with remix present
  int32_t remixFolderUsed;                         // 1 when remixPresetUsers was read
};

// Path request numbers of folders_GetPath.
enum : int {
  kPathHelpPage = 1,
  kPathBannerAnimation = 2,
  kPathBannerPicture = 3,
  kPathTraceSwitchFile = 4,
  kPathDefaultSkinChoice = 5,
  kPathUserSkinChoice = 6,
  kPathVocalsSkinDefinition = 7,
  kPathSkinDefinition = 9,
  kPathCachedPreset = 10,
  kPathCachedSection = 11,
  kPathCachedSounds = 12,
  kPathLoopwaveManual = 13,
  kPathManual = 14,
  kPathLoopwaveTmpSection = 15,
  kPathDefaultArchive = 17,
  kPathArchiver = 18,
  kPathRecordingBuffer = 19,
  kPathCompanionProgram = 20,
  kPathTmpFolder = 100,
  kPathFactoryPresets = 101,
  kPathUserPresets = 102,
  kPathSystemTemp = 104,
  kPathSongPresetFolder = 105,
  kPathAppsFolder = 106,
};

// Fills every top folder in a fixed order. productName is "Ryn". With vendor code 0 the two
// installation folders stay empty and are not checked. loadedFromFolder (may be null) is the
// folder of the component's own module: when no installer wrote top_folder (key missing or empty)
// the component runs from an unpacked package, whose read-only files (Apps, Help, Presets, Skins)
// lie beside the module, so that folder serves as both installation folders. Returns 1 when an
// installation folder is missing or is no folder, or when a shell folder cannot be obtained; then
// *failedName names it.
int folders_InitTopFolders(TopFolders* folders, const wchar_t* productName, int vendorCode, int remixCapabilities,
                           const wchar_t* loadedFromFolder, const wchar_t** failedName);

// Formats the path of a request into out (kPathUnits units). systemTemp is the system's temporary
// folder without trailing backslash; skinName is used by request 9 only; majorVersion by 10-12.
// The output is empty on failure: unknown request, empty installation folder, too long a path.
int folders_GetPath(const TopFolders& folders, int request, const wchar_t* systemTemp, const wchar_t* skinName,
                    int majorVersion, wchar_t* out);

// Creates folder and every missing parent, left to right, skipping the drive. Returns 1 when a
// component could not be created (an existing folder counts as created).
int folders_CreateTree(const wchar_t* folder);

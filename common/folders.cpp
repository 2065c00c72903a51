// Top folders and paths. See folders.h.
#include "common/folders.h"

#include <cstdarg>
#include <cwchar>

#include "common/platform.h"
#include "common/settings_store.h"

namespace {

// Reads an installation folder from HKEY_LOCAL_MACHINE: the default value of the key path (read
// into 1024 bytes; a missing key gives an empty text), one trailing backslash removed. It must
// name an existing folder.
int readInstallationFolder(const wchar_t* keyPath, wchar_t* folder) {
  // Emptied first, so an absent key leaves an empty text for the folder test below.
  folder[0] = 0;
  int exists = 0;
  wchar_t text[kRegBufferUnits];
  // A non-zero result is a failed read and ends here; an absent key is no failure at this point
  // and only shows in exists.
  if (regReadValue(kRootLocalMachine, keyPath, &exists, text, kRegBufferBytes) != 0) return 1;
  if (exists && textCopy(folder, kPathUnits, text) != 0) return 1;
  textCutTrailingBackslash(folder);
  return platformFolderExists(folder) ? 0 : 1;
}

// Formats into out, which must hold kPathUnits units whatever the caller passes. Patterns use %ls
// because standard wide formatting takes a plain %s as narrow text.
int format(wchar_t* out, const wchar_t* pattern, ...) {
  va_list args;
  va_start(args, pattern);
  int n = std::vswprintf(out, kPathUnits, pattern, args);
  va_end(args);
  // vswprintf returns a negative number instead of a shortened length when the text and its
  // terminator do not fit, so a cut path is replaced by an empty one.
  if (n < 0) {
    out[0] = 0;
    return 1;
  }
  return 0;
}

}  // namespace

int folders_InitTopFolders(TopFolders* folders, const wchar_t* productName, int vendorCode, int remixCapabilities,
                           const wchar_t* loadedFromFolder, const wchar_t** failedName) {
  *folders = TopFolders{};
  wchar_t key[kPathUnits];
  if (vendorCode != 0) {
    format(key, L"%ls\\%ls\\%d\\%ls", L"SOFTWARE", productName, vendorCode, L"top_folder");
    *failedName = L"top_folder";
    if (readInstallationFolder(key, folders->programFilesVendorSpecific) != 0) {
      // An unpacked package: nothing installed, so the module's own folder holds every read-only file.
      if (folders->programFilesVendorSpecific[0] || !loadedFromFolder || !loadedFromFolder[0]) return 1;
      if (textCopy(folders->programFilesVendorSpecific, kPathUnits, loadedFromFolder) != 0) return 1;
      textCutTrailingBackslash(folders->programFilesVendorSpecific);
      if (!platformFolderExists(folders->programFilesVendorSpecific)) return 1;
      textCopy(folders->programFilesAllVendors, kPathUnits, folders->programFilesVendorSpecific);
    } else {
      format(key, L"%ls\\%ls\\%ls\\%ls", L"SOFTWARE", productName, L"Shared", L"top_shared_folde1");
      *failedName = L"top_shared_folde1";
      if (readInstallationFolder(key, folders->programFilesAllVendors) != 0) return 1;
    }
  }
  *failedName = L"Program Data";
  if (platformGetSpecialFolder(kFolderCommonAppData, true, folders->programData, kPathUnits) != 0) return 1;
  if (format(folders->programDataAllUsers, L"%ls\\%ls\\%d", folders->programData, productName, vendorCode) != 0)
    return 1;
  wchar_t localAppData[kPathUnits];
  *failedName = L"Program Data User Specific";
  if (platformGetSpecialFolder(kFolderLocalAppData, true, localAppData, kPathUnits) != 0) return 1;
  if (format(folders->programDataUserSpecific, L"%ls\\%ls\\%d", localAppData, productName, vendorCode) != 0) return 1;
  *failedName = L"My Documents";
  if (platformGetSpecialFolder(kFolderPersonal, true, folders->myDocuments, kPathUnits) != 0) return 1;
  if (remixCapabilities != 1) {
    format(key, L"%ls\\%ls\\%ls\\%ls", L"SOFTWARE", productName, L"Shared", L"top_users_folder");
    *failedName = L"top_users_folder";
    if (readInstallationFolder(key, folders->remixPresetUsers) != 0) return 1;
    folders->remixFolderUsed = 1;
  }
  *failedName = nullptr;
  return 0;
}

// Builds text only: nothing is checked on disk or created, so a returned path may name a file that
// does not exist.
int folders_GetPath(const TopFolders& folders, int request, const wchar_t* systemTemp, const wchar_t* skinName,
                    int majorVersion, wchar_t* out) {
  out[0] = 0;
  // Both conditions apply to every request, including those that use neither folder. After
  // initialisation with vendor code 0 the installation folder is empty, so every request fails.
  if (!systemTemp || !systemTemp[0] || !folders.programFilesVendorSpecific[0]) return 1;
  const wchar_t* vendor = folders.programFilesVendorSpecific;
  const wchar_t* shared = folders.programFilesAllVendors;
  const wchar_t* user = folders.programDataUserSpecific;
  // Installed files come from vendor or shared, while most files the program writes for a user go
  // below user.
  switch (request) {
    case kPathHelpPage: return format(out, L"%ls\\Help\\index.html", vendor);
    case kPathBannerAnimation: return format(out, L"%ls\\Banners\\banner.avi", vendor);
    case kPathBannerPicture: return format(out, L"%ls\\Banners\\banner.bmp", vendor);
    case kPathTraceSwitchFile: return format(out, L"%ls\\Tmp\\%ls", user, L"trace_on.txt");
    case kPathDefaultSkinChoice: return format(out, L"%ls\\%ls\\%ls", shared, L"Skins", L"ryn_skin.txt");
    case kPathUserSkinChoice: return format(out, L"%ls\\%ls", user, L"ryn_skin.txt");
    case kPathVocalsSkinDefinition:
      return format(out, L"%ls\\%ls\\%ls\\%ls", shared, L"Vocals", L"Skin", L"vocals_skin_definition.txt");
    case kPathSkinDefinition:
      // A null skin name becomes an empty component, leaving two backslashes in a row in the path.
      return format(out, L"%ls\\%ls\\%ls\\%ls\\%ls", shared, L"Skins", L"Plugin", skinName ? skinName : L"",
                    L"skin_definition.txt");
    case kPathCachedPreset:
      // The major version is part of the name, so versions keep separate caches: version 2 gives
      // Cache\cached_preset_2.rxp.
      return format(out, L"%ls\\%ls\\%ls_%d.%ls", user, L"Cache", L"cached_preset", majorVersion, L"rxp");
    case kPathCachedSection:
      return format(out, L"%ls\\%ls\\%ls_%d.%ls", user, L"Cache", L"cached_section", majorVersion, L"rxl");
    case kPathCachedSounds:
      return format(out, L"%ls\\%ls\\%ls_%d.%ls", user, L"Cache", L"cached_sounds", majorVersion, L"rxl");
    case kPathLoopwaveManual: return format(out, L"%ls\\Help\\%ls", vendor, L"Loopwave Manual.chm");
    case kPathManual: return format(out, L"%ls\\Help\\%ls", vendor, L"Ryn Manual.chm");
    case kPathLoopwaveTmpSection: return format(out, L"%ls\\%ls\\%ls.%ls", vendor, L"Tmp", L"tmp_section", L"rxl");
    case kPathDefaultArchive: return format(out, L"%ls\\%ls", folders.myDocuments, L"archive.cab");
    case kPathArchiver: return format(out, L"%ls\\%ls\\%ls", vendor, L"Apps", L"CABARC.exe");
    case kPathRecordingBuffer: return format(out, L"%ls\\Tmp\\%ls", user, L"recording.raw");
    case kPathCompanionProgram: return format(out, L"%ls\\%ls\\%ls", vendor, L"Apps", L"zentra_sm.exe");
    case kPathTmpFolder: return format(out, L"%ls\\Tmp", user);
    case kPathFactoryPresets: return format(out, L"%ls\\Presets\\Rozavodu", vendor);
    case kPathUserPresets: return format(out, L"%ls\\Presets\\User", user);
    case kPathSystemTemp: return format(out, L"%ls", systemTemp);
    case kPathSongPresetFolder: return format(out, L"%ls\\%ls", user, L"SongPreset");
    case kPathAppsFolder: return format(out, L"%ls\\%ls", vendor, L"Apps");
    default: return 1;
  }
}

// Works on a private copy that is cut at each separator in turn. Folders created before a failure
// stay in place.
int folders_CreateTree(const wchar_t* folder) {
  wchar_t path[kPathUnits];
  if (textCopy(path, kPathUnits, folder) != 0) return 1;
  // Without this, a path ending in a backslash would have its last folder handled twice, once at
  // the separator and once at the end.
  textCutTrailingBackslash(path);
  // Every prefix ending before a backslash, after the first one (the drive), then the whole path.
  bool firstSeparator = true;
  // For C:\A\B the first backslash is passed over, the second yields C:\A, and the terminator
  // yields C:\A\B.
  for (wchar_t* p = path;; ++p) {
    if (*p != L'\\' && *p != 0) continue;
    // Remembers whether this was a separator or the end, because the terminator written below
    // hides the difference.
    const wchar_t kept = *p;
    if (kept == L'\\' && firstSeparator) {
      firstSeparator = false;
      continue;
    }
    *p = 0;
    // The existence test comes first because platformCreateFolder also returns 1 for a folder that
    // is already there.
    if (!platformFolderExists(path) && platformCreateFolder(path) != 0) return 1;
    if (kept == 0) return 0;
    *p = kept;
  }
}

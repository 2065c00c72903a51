// The skin catalogue, the default names, the selection files and skin deletion.
#include "skins/skin_catalogue.h"

#include <algorithm>
#include <cstdio>

#include "common/file_helpers.h"
#include "common/platform.h"
#include "common/text_utils.h"
#include "skins/skin_definition.h"
#include "skins/skin_files.h"

namespace {

// Each buffer adds one to this for the terminator, so fgets takes at most 511 characters and the
// rest of a longer first line is never read.
constexpr size_t kSelectionLineChars = 511;

}  // namespace

bool skinNameIsSafe(const std::wstring& name) {
  if (name.empty() || name[0] == L'.') return false;
  if (name.find_first_of(L"\\/:") != std::wstring::npos) return false;
  // The two dots are refused anywhere in the name, so "a..b" fails too.
  return name.find(L"..") == std::wstring::npos;
}

bool skinIsValid(const std::wstring& skinsFolder, const std::wstring& skinName) {
  // The name test must come first: it keeps an unsafe name from being joined into a path and
  // looked up on disk.
  return skinNameIsSafe(skinName) && skinVersionIsValid(skinVersionOfFolder(skinFolderPath(skinsFolder, skinName)));
}

int skinListCatalogue(const std::wstring& skinsFolder, std::vector<std::wstring>* names) {
  std::vector<std::wstring> folders;
  skinFilesListFolders(skinsFolder, &folders);
  names->clear();
  for (const std::wstring& folder : folders)
    if (folder[0] != L'.') names->push_back(folder);
  // A plain std::sort would not promise any order for names that compare equal, such as "Blue" and
  // "BLUE".
  std::stable_sort(names->begin(), names->end(), [](const std::wstring& a, const std::wstring& b) {
    return textCompareNoCase(a.c_str(), b.c_str()) < 0;
  });
  return names->empty() ? 1 : 0;
}

std::wstring skinDefaultHostName(const std::wstring& hostName, int vendorCode, int subvendorCode) {
  if (vendorCode == 15 && subvendorCode >= 220 && subvendorCode <= 249) return L"Yahoo";
  return hostName;
}

void skinInitDefaultNames(const std::wstring& skinsFolder, const std::wstring& hostName, SkinSelection* selection) {
  selection->defaultFull = L"default_" + hostName;
  selection->defaultSmall = selection->defaultFull + kSkinMiniSuffix;
  // Only the small name is tested; defaultFull is stored unchecked, so a fallback to it can still
  // name a skin that is not valid.
  if (!skinIsValid(skinsFolder, selection->defaultSmall)) selection->defaultSmall = selection->defaultFull;
}

// Falls back on the default names, so skinInitDefaultNames has to run first.
void skinSelectByName(const std::wstring& skinsFolder, const std::wstring& name, SkinSelection* selection) {
  std::wstring full, small;
  if (textEndsWith(name.c_str(), kSkinMiniSuffix, false)) {
    small = name;
    // "Blue_mini" has 9 characters and the suffix 5, which leaves "Blue". A bare "_mini" leaves an
    // empty name, which skinIsValid refuses below.
    full = name.substr(0, name.size() - std::char_traits<wchar_t>::length(kSkinMiniSuffix));
    selection->miniMode = true;
  } else {
    full = name;
    small = name + kSkinMiniSuffix;
    selection->miniMode = false;
  }
  // The two names fall back separately: if "Blue" is valid but "Blue_mini" is not, "Blue" stays
  // beside defaultSmall.
  selection->selectedFull = skinIsValid(skinsFolder, full) ? full : selection->defaultFull;
  selection->selectedSmall = skinIsValid(skinsFolder, small) ? small : selection->defaultSmall;
  // Must come last, because skinCurrentName reads miniMode and the names set above. For the same
  // reason name must not refer to a string inside *selection.
  selection->rejected = skinCurrentName(*selection) == name ? L"" : name;
}

const std::wstring& skinCurrentName(const SkinSelection& selection) {
  return selection.miniMode ? selection.selectedSmall : selection.selectedFull;
}

SkinSelectionSource skinChooseSelectionFile(bool globalExists, bool localExists, bool timesKnown, uint64_t globalTime,
                                            uint64_t localTime) {
  if (!globalExists && !localExists) return SkinSelectionSource::kNone;
  if (!localExists) return SkinSelectionSource::kGlobal;
  if (!globalExists) return SkinSelectionSource::kLocal;
  if (timesKnown && globalTime >= localTime) return SkinSelectionSource::kGlobal;
  return SkinSelectionSource::kLocal;
}

bool skinReadSelectionFile(const std::wstring& path, std::wstring* name) {
  FILE* file = platformOpenFile(path.c_str(), L"r");
  if (file == nullptr) return false;
  char line[kSelectionLineChars + 1];
  bool read = std::fgets(line, sizeof line, file) != nullptr;
  // Closed before the result is tested, so a failed read does not leak the file.
  std::fclose(file);
  if (!read) return false;
  wchar_t wide[kSelectionLineChars + 1];
  if (textAnsiToWide(line, wide, kSelectionLineChars + 1) != 0) return false;
  textCutTrailingLineEnds(wide);
  // *name is written only after this last test, so on failure the caller's string is unchanged.
  if (wide[0] == L'\0') return false;
  *name = wide;
  return true;
}

int skinWriteSelectionFile(const std::wstring& path, const std::wstring& skinName) {
  char ansi[kPathUnits];
  // Converted before the file is opened, since "w" truncates: a name that cannot be converted
  // leaves the earlier selection in place.
  if (textWideToAnsi(skinName.c_str(), ansi, sizeof ansi) != 0) return 1;
  FILE* file = platformOpenFile(path.c_str(), L"w");
  if (file == nullptr) return 1;
  bool written = std::fputs(ansi, file) >= 0 && std::fputc('\n', file) != EOF;
  // The close stands left of && so that it also runs after a failed write; buffered text may fail
  // to reach the disk only then.
  return file_CloseWritten(file) == 0 && written ? 0 : 1;
}

SkinSelectionSource skinReadStoredSelection(const std::wstring& globalFile, const std::wstring& localFile,
                                            const std::wstring& skinsFolder, SkinSelection* selection) {
  uint64_t globalTime = 0, localTime = 0;
  bool globalExists = platformPathExists(globalFile.c_str());
  bool localExists = platformPathExists(localFile.c_str());
  // With either file missing this value has no effect, as skinChooseSelectionFile settles those
  // cases by existence alone.
  bool timesKnown = skinFilesTime(globalFile, &globalTime) == 0 && skinFilesTime(localFile, &localTime) == 0;
  SkinSelectionSource source = skinChooseSelectionFile(globalExists, localExists, timesKnown, globalTime, localTime);
  if (source == SkinSelectionSource::kNone) return source;
  std::wstring name;
  // If the chosen file yields no name, the other is not tried, and source is still returned. The
  // result therefore does not show whether the selection changed.
  if (skinReadSelectionFile(source == SkinSelectionSource::kGlobal ? globalFile : localFile, &name))
    skinSelectByName(skinsFolder, name, selection);
  return source;
}

bool skinCanDelete(const std::wstring& entry) {
  if (!skinNameIsSafe(entry)) return false;
  bool protectedEntry = textStartsWith(entry.c_str(), L"default_", true) || entry == kSkinRemovedEntry;
  // "default_" is itself 8 characters, so that bare name may be deleted while "default_x" may not.
  // The removed marker has 12 and is always refused.
  return !(entry.size() > 8 && protectedEntry);
}

int skinDelete(const std::wstring& skinsFolder, const std::wstring& skinName) {
  // Repeats the rule here, before a path exists, because the next call removes a whole folder
  // tree.
  if (!skinCanDelete(skinName)) return 1;
  return skinFilesRemoveTree(skinFolderPath(skinsFolder, skinName));
}

// The skin catalogue and the selection: which folders of the skins folder are listed, the default
// skin names, the selection files "ryn_skin.txt" (the newer of two wins), choosing a skin by name
// with its mini-mode companion, and which skins may be deleted. Portable; runs on the window
// thread. The window code keeps a SkinSelection in its handle and loads the current skin.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr const wchar_t* kSkinSelectionFileName = L"ryn_skin.txt";
// A catalogue entry whose skin was deleted; shown as an empty line until the list is rebuilt.
constexpr const wchar_t* kSkinRemovedEntry = L"SKIN REMOVED";
// A skin's companion for mini mode is the skin's name followed by this suffix.
constexpr const wchar_t* kSkinMiniSuffix = L"_mini";

// A skin name is one plain folder name: it holds no path separator ('\' or '/'), no drive colon
// and no "..", does not begin with '.' and is not empty. Names read from a selection file or
// offered for deletion that fail this are never used as paths.
bool skinNameIsSafe(const std::wstring& name);

// A skin is valid when its name is safe and its folder passes the version test (1 to 12).
bool skinIsValid(const std::wstring& skinsFolder, const std::wstring& skinName);

// Lists the folders of skinsFolder whose names do not begin with '.', sorted without regard to
// case (names equal but for case keep the system's order). No validity test is made.
// Returns 0, or 1 when no folder is found (the catalogue is empty).
int skinListCatalogue(const std::wstring& skinsFolder, std::vector<std::wstring>* names);

// The names the window works with. The current skin is selectedSmall in mini mode, else
// selectedFull.
struct SkinSelection {
  std::wstring defaultFull;    // "default_" + host name
  std::wstring defaultSmall;   // defaultFull + "_mini", or defaultFull when that skin is not valid
  std::wstring selectedFull;   // used while mini mode is off
  std::wstring selectedSmall;  // used while mini mode is on
  bool miniMode = false;
  // The skin the last select by name asked for when it is not a valid skin and a default took its
  // place; empty otherwise. The loader tells the user why and clears it.
  std::wstring rejected;
};

// The host name that names the default skins: hostName, but "Yahoo" for vendor 15 with a
// sub-vendor from 220 to 249.
std::wstring skinDefaultHostName(const std::wstring& hostName, int vendorCode, int subvendorCode);

// Sets the default names for hostName (as given by skinDefaultHostName); the selected names are
// left alone (empty at start-up).
void skinInitDefaultNames(const std::wstring& skinsFolder, const std::wstring& hostName, SkinSelection* selection);

// Selects a skin by one name. A name ending in "_mini" (case-sensitive) selects that skin as the
// small one, its name without the suffix as the full one, and turns mini mode on; any other name
// selects itself as the full one, itself + "_mini" as the small one, and turns mini mode off.
// A selected name that is not a valid skin is replaced by the matching default name; when that
// name was the one asked for (not its companion), it is kept as rejected.
void skinSelectByName(const std::wstring& skinsFolder, const std::wstring& name, SkinSelection* selection);

// The skin to load: selectedSmall in mini mode, else selectedFull.
const std::wstring& skinCurrentName(const SkinSelection& selection);

// Which selection file to read.
enum class SkinSelectionSource { kNone, kGlobal, kLocal };

// The rule for the two selection files: neither present gives kNone; one present gives that one;
// both present give the global file when its time is later than or equal to the local file's,
// else the local one, and the local one when the times could not be read.
SkinSelectionSource skinChooseSelectionFile(bool globalExists, bool localExists, bool timesKnown, uint64_t globalTime,
                                            uint64_t localTime);

// Reads the first line of a selection file (up to 511 characters) without its trailing CR and LF
// characters. Returns false when the file cannot be opened or the line is empty.
bool skinReadSelectionFile(const std::wstring& path, std::wstring* name);

// Writes the skin name as the file's only line ("%s\n"), creating or truncating it.
// Returns 0, or 1 when the file cannot be written (callers skip that silently).
int skinWriteSelectionFile(const std::wstring& path, const std::wstring& skinName);

// The stored selection: picks the global (skinsFolder\ryn_skin.txt) or the local file by
// skinChooseSelectionFile with the files' times and, when its first line holds a name, selects
// it by name. A missing, unreadable or empty file leaves the selection as it was. Returns the
// file used (kNone when neither exists).
SkinSelectionSource skinReadStoredSelection(const std::wstring& globalFile, const std::wstring& localFile,
                                            const std::wstring& skinsFolder, SkinSelection* selection);

// The Select Skin dialog's rule for its Delete button: a catalogue entry may be deleted unless it
// is longer than 8 characters and begins with "default_" (any case) or is the removed marker;
// an unsafe name is never deletable.
bool skinCanDelete(const std::wstring& entry);

// Removes the folder of a deletable skin with all its content. Returns 0, or 1 when the name
// may not be deleted or the folder could not be removed.
int skinDelete(const std::wstring& skinsFolder, const std::wstring& skinName);

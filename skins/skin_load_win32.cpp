// Loading the selected skin with its fallback to the default skin, mini mode, the selection
// files, and everything of the window that follows the skin's geometry: its size and shape at the
// window's DPI, the fader mappings, the knobs, the tooltips and the hover. Window thread.
#include <cwchar>
#include <string>
#include <vector>

#include "common/slout.h"
#include "resources/resource.h"
#include "common/dpi_win32.h"
#include "skins/gdi_owners_win32.h"
#include "skins/skin_window.h"

namespace {

void trace(const SkinView* handle, const std::wstring& line) {
  if (handle->traceOn && handle->logger) handle->logger->infoWide(1, line.c_str());
}

bool fileExists(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool folderExists(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// A string-table text; empty when it does not load.
std::wstring tableText(const SkinView* handle, UINT id) {
  wchar_t text[kTitleUnits] = {};
  LoadStringW(static_cast<HINSTANCE>(handle->instance), id, text, kTitleUnits);
  return text;
}

// A string-table text with one %ls or %d filled in.
template <typename Value>
std::wstring tableText(const SkinView* handle, UINT id, Value value) {
  wchar_t text[kPathUnits] = {};
  std::swprintf(text, kPathUnits, tableText(handle, id).c_str(), value);
  return text;
}

// What the user reads about a problem: "it has no skin_definition.txt" and the like.
std::wstring problemText(const SkinView* handle, const SkinProblem& problem) {
  switch (problem.kind) {
    case SkinProblemKind::kNoDefinition: return tableText(handle, IDS_SKIN_NO_DEFINITION);
    case SkinProblemKind::kDefinitionUnreadable: return tableText(handle, IDS_SKIN_DEFINITION_UNREADABLE);
    case SkinProblemKind::kDefinitionEndsEarly:
      return problem.line == 0 ? tableText(handle, IDS_SKIN_DEFINITION_EMPTY)
                               : tableText(handle, IDS_SKIN_DEFINITION_ENDS_EARLY, problem.line);
    case SkinProblemKind::kBitmapMissing: return tableText(handle, IDS_SKIN_BITMAP_MISSING, problem.bitmap.c_str());
    case SkinProblemKind::kBitmapUndecodable:
      return tableText(handle, IDS_SKIN_BITMAP_UNDECODABLE, problem.bitmap.c_str());
    case SkinProblemKind::kNone: break;
  }
  return L"";
}

// A skin that did not load and why.
struct SkinFailure {
  std::wstring name;
  SkinProblem problem;
};

// Tells the user once per session, in the message dialog, that a skin did not load and why.
// Skins that are not there at all (deleted, or a stale name) fall back without a word.
void reportFailure(SkinView* handle, const SkinFailure& failure) {
  RyngSkinState& skin = handle->skin;
  if (failure.name.empty() || failure.problem.kind == SkinProblemKind::kNone || !handle->logger) return;
  for (const std::wstring& reported : skin.reportedProblems)
    if (reported == failure.name) return;
  skin.reportedProblems.push_back(failure.name);
  wchar_t text[kPathUnits] = {};
  std::swprintf(text, kPathUnits, tableText(handle, IDS_SKIN_NOT_LOADED).c_str(), failure.name.c_str(),
                problemText(handle, failure.problem).c_str());
  handle->logger->errorWide(1, text);
}

void traceNoDefinition(SkinView* handle, const SkinProblem& problem) {
  if (problem.kind == SkinProblemKind::kNoDefinition)
    trace(handle, L"ryng_ReadSkinDefinition: Skin Definition File does not exist");
}

// Why an existing folder that fails the version test holds no skin.
SkinProblem diagnoseNotASkin(SkinView* handle, const std::wstring& folder) {
  const SkinProblem problem = skinDiagnoseNotASkin(folder);
  traceNoDefinition(handle, problem);
  return problem;
}

// The skin a select by name replaced by a default, when its folder is there but holds no skin.
SkinFailure rejectedSkin(SkinView* handle) {
  const RyngSkinState& skin = handle->skin;
  const std::wstring& name = skin.selection.rejected;
  if (name.empty() || !skinNameIsSafe(name)) return {};
  const std::wstring folder = skinFolderPath(skin.setup.skinsFolder, name);
  if (!folderExists(folder)) return {};
  return {name, diagnoseNotASkin(handle, folder)};
}

// Reads "skin_definition.txt" of the current skin (versions 6 to 12) with the reader's trace.
bool readSkinDefinition(SkinView* handle, const std::wstring& folder, SkinProblem* problem) {
  RyngSkinState& skin = handle->skin;
  bool loaded = false, borderWidthRead = false;
  const int status = skinReadDefinition(folder, &skin.definition, &skin.version, &loaded, problem, &borderWidthRead);
  traceNoDefinition(handle, *problem);
  if (problem->kind == SkinProblemKind::kNoDefinition) return false;
  trace(handle, L"ryng_ReadSkinDefinition: Skin Version Number = " + std::to_wstring(skin.version));
  if (borderWidthRead)
    trace(handle, L"ryng_ReadSkinDefinition: Border Width = " + std::to_wstring(skin.definition.borderWidth));
  return status == 0 && loaded;
}

// Reads the definition and the bitmaps of the current skin. False when the skin is not valid,
// its definition does not load or its background is missing; *problem then says why (nothing
// when the skin's folder is not there).
bool loadCurrentSkin(SkinView* handle, SkinProblem* problem) {
  RyngSkinState& skin = handle->skin;
  *problem = SkinProblem{};
  const std::wstring& name = skinCurrentName(skin.selection);
  const bool safe = skinNameIsSafe(name);
  const std::wstring folder = skinFolderPath(skin.setup.skinsFolder, name);
  skin.version = safe ? skinVersionOfFolder(folder) : kSkinVersionNone;
  if (!skinVersionIsValid(skin.version)) {
    if (safe && folderExists(folder)) *problem = diagnoseNotASkin(handle, folder);
    return false;
  }
  if (skin.version < 6) {
    skinSetVersionFiveDefinition(&skin.definition);
  } else if (!readSkinDefinition(handle, folder, problem)) {
    return false;
  }
  bool bitmapsLoaded = false;
  if (ryng_LoadExternalBitmaps(handle, &bitmapsLoaded) == 0 && bitmapsLoaded) return true;
  const std::wstring background = skinBackgroundName(skin.version);
  problem->kind = fileExists(folder + L"\\" + background + L".bmp") ? SkinProblemKind::kBitmapUndecodable
                                                                     : SkinProblemKind::kBitmapMissing;
  problem->bitmap = background;
  return false;
}

// Sets the window's normal rectangle to the background's size at the window's DPI, its top-left
// corner at origin (or kept where it is).
void resizeMainWindowToMainSkinBitmap(SkinView* handle, HWND window, const POINT* origin) {
  int width = 0, height = 0;
  if (ryng_GetMainWindowSize(handle, &width, &height) != 0) return;
  WINDOWPLACEMENT placement = {};
  placement.length = sizeof(placement);
  if (!GetWindowPlacement(window, &placement)) return;
  RECT& normal = placement.rcNormalPosition;
  if (origin) normal = {origin->x, origin->y, 0, 0};
  normal.right = normal.left + width;
  normal.bottom = normal.top + height;
  // NOTE: a hidden window reports a normal show state; keep it hidden while it is resized.
  if (!IsWindowVisible(window)) placement.showCmd = SW_HIDE;
  SetWindowPlacement(window, &placement);
}

// Fits the window to the skin as it is now: size, shape, tooltips, fader mappings and knobs.
int fitWindowToSkin(SkinView* handle, HWND window, const POINT* origin) {
  resizeMainWindowToMainSkinBitmap(handle, window, origin);
  ryng_ApplySkinShape(handle, window);
  const int status = ryng_CreateTooltips(handle);
  ryng_InitDynamicQnts(handle);
  ryng_CalcAndSetAllFaderLocations(handle);
  InvalidateRect(window, nullptr, TRUE);
  return status;
}

}  // namespace

int ryng_InitSkin(SkinView* handle, const SkinSetup& setup) {
  if (!handle) return 0;
  RyngSkinState& skin = handle->skin;
  ryng_FreeSkin(handle);
  skin.catalogue.clear();
  skin.hoveredElement = kElementNone;
  skin.setup = setup;
  skin.selection = SkinSelection{};
  skinInitDefaultNames(setup.skinsFolder, skinDefaultHostName(setup.hostName, setup.vendorCode, setup.subvendorCode),
                       &skin.selection);
  trace(handle, L"ryng_InitSkin: Default Full Skin Name = \"" + skin.selection.defaultFull + L"\"");
  trace(handle, L"ryng_InitSkin: Default Small Skin Name = \"" + skin.selection.defaultSmall + L"\"");
  if (ryng_CreateSkinNameList(handle) != 0) return 1;
  ryng_ReadSkinInfo(handle);
  return ryng_LoadSelectedSkin(handle, 0);
}

int ryng_CreateSkinNameList(SkinView* handle) {
  if (!handle) return 0;
  return skinListCatalogue(handle->skin.setup.skinsFolder, &handle->skin.catalogue);
}

int ryng_ReadSkinInfo(SkinView* handle) {
  if (!handle) return 0;
  RyngSkinState& skin = handle->skin;
  const std::wstring globalFile = skin.setup.skinsFolder + L"\\" + kSkinSelectionFileName;
  trace(handle, L"ryng_ReadSkinInfo: Global skin file = \"" + globalFile + L"\"");
  trace(handle, L"ryng_ReadSkinInfo: Local skin file = \"" + skin.setup.localSelectionFile + L"\"");
  skinReadStoredSelection(globalFile, skin.setup.localSelectionFile, skin.setup.skinsFolder, &skin.selection);
  return 0;
}

int ryng_WriteSkinInfo(const SkinView* handle) {
  if (!handle) return 0;
  skinWriteSelectionFile(handle->skin.setup.localSelectionFile, skinCurrentName(handle->skin.selection));
  return 0;
}

int ryng_LoadSelectedSkin(SkinView* handle, int resizeFlag) {
  if (!handle) return 0;
  RyngSkinState& skin = handle->skin;
  SkinFailure failure = rejectedSkin(handle);
  skin.selection.rejected.clear();
  SkinProblem problem;
  if (!loadCurrentSkin(handle, &problem)) {
    if (failure.name.empty()) failure = {skinCurrentName(skin.selection), problem};
    trace(handle, L"ryng_LoadSelectedSkin: Not a successful load");
    skinSelectByName(skin.setup.skinsFolder, skin.selection.defaultFull, &skin.selection);
    skin.selection.rejected.clear();
    SkinProblem defaultProblem;
    if (!loadCurrentSkin(handle, &defaultProblem)) {
      // The default skin's own problem goes with the message that it failed, as its second line.
      if (failure.name != skin.selection.defaultFull) reportFailure(handle, failure);
      if (handle->logger) {
        handle->logger->errorWide(
            1, (tableText(handle, IDS_UNABLE_TO_LOAD_DEFAULT_SKIN) + L" " + skin.selection.defaultFull).c_str());
        const std::wstring why = problemText(handle, defaultProblem);
        if (!why.empty()) handle->logger->errorWide(2, why.c_str());
      }
      return 1;
    }
  }
  ryng_WriteSkinInfo(handle);
  // The pointer was over the last skin's elements, which may be gone or elsewhere now.
  skin.hoveredElement = kElementNone;
  skin.draggedFader = kElementNone;
  int status = 0;
  HWND window = static_cast<HWND>(handle->window);
  if (resizeFlag && window) status = fitWindowToSkin(handle, window, nullptr);
  // Told once the window has the size of the skin it shows, so the message opens centred on it.
  reportFailure(handle, failure);
  skin.displaySelector = kDisplaySelectorSpectrum;
  for (const SkinRect* rect : {&skin.definition.displaySpectrum, &skin.definition.displayExplore})
    if (rect->enabled) ryng_InvalidateSkinArea(handle, {rect->x1, rect->y1, rect->x2 + 1, rect->y2 + 1});
  trace(handle, L"ryng_LoadSelectedSkin: Finished");
  return status;
}

int ryng_SetSkinDpi(SkinView* handle, int dpi, const POINT* origin) {
  if (!handle || dpi <= 0) return 0;
  handle->skin.dpi = dpi;
  HWND window = static_cast<HWND>(handle->window);
  return window ? fitWindowToSkin(handle, window, origin) : 0;
}

int ryng_ToggleMiniMode(SkinView* handle) {
  if (!handle) return 0;
  handle->skin.selection.miniMode = !handle->skin.selection.miniMode;
  return ryng_LoadSelectedSkin(handle, 1);  // which repaints the whole window
}

int ryng_DeleteSkin(const SkinView* handle, const std::wstring& skinName) {
  if (!handle) return 0;
  if (skinDelete(handle->skin.setup.skinsFolder, skinName) == 0) return 0;
  trace(handle, L"Unable to remove folder  \"" + skinFolderPath(handle->skin.setup.skinsFolder, skinName) + L"\"");
  return 1;
}

int ryng_ApplySkinShape(const SkinView* handle, HWND window) {
  if (!handle) return 0;
  const SkinDefinition& definition = handle->skin.definition;
  if (definition.outlineCount <= 0) return SetWindowRgn(window, nullptr, TRUE) ? 0 : 1;
  const int dpi = handle->skin.dpi;
  std::vector<POINT> points(static_cast<size_t>(definition.outlineCount));
  for (size_t i = 0; i < points.size(); ++i)
    points[i] = {skinToWindow(definition.outline[i].x, dpi), skinToWindow(definition.outline[i].y, dpi)};
  ScopedGdiObject<HRGN> region(CreatePolygonRgn(points.data(), static_cast<int>(points.size()), WINDING));
  if (!region.get()) return 1;
  if (!SetWindowRgn(window, region.get(), TRUE)) return 1;
  region.release();  // the system owns the region now
  return 0;
}

int ryng_CalcAndSetAllFaderLocations(SkinView* handle) {
  if (!handle) return 0;
  RyngSkinState& skin = handle->skin;
  for (int i = 0; i < kSkinFaderCount; ++i) {
    const SkinFader& fader = skin.definition.faders[i];
    if (fader.enabled) skin.faders[i].knobX = skinKnobXForValue(fader, skin.bitmaps[kBmpSlider].width, skin.faders[i].value);
  }
  return 0;
}

int ryng_InitDynamicQnts(SkinView* handle) {
  if (!handle) return 0;
  const RyngSkinState& skin = handle->skin;
  for (int i = 0; i < kSkinFaderCount; ++i) {
    RyngFaderMapping& mapping = handle->faderMappings[i];
    mapping = RyngFaderMapping{};
    const SkinFader& fader = skin.definition.faders[i];
    if (!fader.enabled) continue;
    const SkinKnobRange range = skinKnobRange(fader, skin.bitmaps[kBmpSlider].width);
    mapping.left = range.left;
    mapping.right = range.right;
    const int span = range.right - range.left;
    if (span <= 0) continue;  // a track no wider than the knob: the knob cannot move
    mapping.pixelToValue.resize(static_cast<size_t>(span) + 1);
    for (int entry = 0; entry <= span; ++entry)
      mapping.pixelToValue[static_cast<size_t>(entry)] = static_cast<float>(entry) * 1.0f / static_cast<float>(span);
  }
  return 0;
}

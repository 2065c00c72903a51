// Loading the selected skin with its fallback to the default skin, mini mode, the selection
// files and the window's shape. Window thread.
#include <string>
#include <vector>

#include "common/slout.h"
#include "resources/resource.h"
#include "skins/gdi_owners_win32.h"
#include "skins/skin_window.h"

namespace {

void trace(RyngHandle* handle, const std::wstring& line) {
  if (handle->traceOn && handle->logger) handle->logger->infoWide(1, line.c_str());
}

// Reads the definition and the bitmaps of the current skin. False when the skin is not valid,
// its definition does not load or its background is missing.
bool loadCurrentSkin(RyngHandle* handle) {
  RyngSkinState& skin = handle->skin;
  const std::wstring& name = skinCurrentName(skin.selection);
  const std::wstring folder = skinFolderPath(skin.setup.skinsFolder, name);
  skin.version = skinNameIsSafe(name) ? skinVersionOfFolder(folder) : kSkinVersionNone;
  if (!skinVersionIsValid(skin.version)) return false;
  if (skin.version < 6) {
    skinSetVersionFiveDefinition(&skin.definition);
  } else {
    bool definitionLoaded = false;
    if (skinReadDefinition(folder, &skin.definition, &skin.version, &definitionLoaded) != 0 || !definitionLoaded)
      return false;
  }
  bool bitmapsLoaded = false;
  return ryng_LoadExternalBitmaps(handle, &bitmapsLoaded) == 0 && bitmapsLoaded;
}

// Sets the window's normal rectangle to the background's size, keeping its top-left corner.
void resizeMainWindowToMainSkinBitmap(RyngHandle* handle, HWND window) {
  const SkinBitmap& background = handle->skin.bitmaps[kBmpBackground];
  WINDOWPLACEMENT placement = {};
  placement.length = sizeof(placement);
  if (!GetWindowPlacement(window, &placement)) return;
  placement.rcNormalPosition.right = placement.rcNormalPosition.left + background.width;
  placement.rcNormalPosition.bottom = placement.rcNormalPosition.top + background.height;
  // NOTE: a hidden window reports a normal show state; keep it hidden while it is resized.
  if (!IsWindowVisible(window)) placement.showCmd = SW_HIDE;
  SetWindowPlacement(window, &placement);
}

// "Unable to load the default skin:" from the string table.
std::wstring unableToLoadDefaultText(const RyngHandle* handle) {
  wchar_t text[kTitleUnits] = {};
  LoadStringW(static_cast<HINSTANCE>(handle->instance), IDS_UNABLE_TO_LOAD_DEFAULT_SKIN, text, kTitleUnits);
  return text;
}

void invalidateRect(HWND window, const SkinRect& rect) {
  if (!rect.enabled) return;
  RECT area = {rect.x1, rect.y1, rect.x2 + 1, rect.y2 + 1};
  InvalidateRect(window, &area, FALSE);
}

}  // namespace

int ryng_InitSkin(RyngHandle* handle, const SkinSetup& setup) {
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

int ryng_CreateSkinNameList(RyngHandle* handle) {
  if (!handle) return 0;
  return skinListCatalogue(handle->skin.setup.skinsFolder, &handle->skin.catalogue);
}

int ryng_ReadSkinInfo(RyngHandle* handle) {
  if (!handle) return 0;
  RyngSkinState& skin = handle->skin;
  const std::wstring globalFile = skin.setup.skinsFolder + L"\\" + kSkinSelectionFileName;
  trace(handle, L"ryng_ReadSkinInfo: Global skin file = \"" + globalFile + L"\"");
  trace(handle, L"ryng_ReadSkinInfo: Local skin file = \"" + skin.setup.localSelectionFile + L"\"");
  skinReadStoredSelection(globalFile, skin.setup.localSelectionFile, skin.setup.skinsFolder, &skin.selection);
  return 0;
}

int ryng_WriteSkinInfo(RyngHandle* handle) {
  if (!handle) return 0;
  skinWriteSelectionFile(handle->skin.setup.localSelectionFile, skinCurrentName(handle->skin.selection));
  return 0;
}

int ryng_LoadSelectedSkin(RyngHandle* handle, int resizeFlag) {
  if (!handle) return 0;
  RyngSkinState& skin = handle->skin;
  if (!loadCurrentSkin(handle)) {
    trace(handle, L"ryng_LoadSelectedSkin: Not a successful load");
    skinSelectByName(skin.setup.skinsFolder, skin.selection.defaultFull, &skin.selection);
    if (!loadCurrentSkin(handle)) {
      if (handle->logger) handle->logger->errorWide(1, (unableToLoadDefaultText(handle) + L" " + skin.selection.defaultFull).c_str());
      return 1;
    }
  }
  ryng_WriteSkinInfo(handle);
  HWND window = static_cast<HWND>(handle->window);
  if (resizeFlag && window) {
    resizeMainWindowToMainSkinBitmap(handle, window);
    ryng_ApplySkinShape(handle, window);
    ryng_CalcAndSetAllFaderLocations(handle);
  }
  skin.displaySelector = kDisplaySelectorSpectrum;
  if (window) {
    invalidateRect(window, skin.definition.displaySpectrum);
    invalidateRect(window, skin.definition.displayExplore);
  }
  trace(handle, L"ryng_LoadSelectedSkin: Finished");
  return 0;
}

int ryng_ToggleMiniMode(RyngHandle* handle) {
  if (!handle) return 0;
  handle->skin.selection.miniMode = !handle->skin.selection.miniMode;
  int status = ryng_LoadSelectedSkin(handle, 1);
  if (handle->window) InvalidateRect(static_cast<HWND>(handle->window), nullptr, TRUE);
  return status;
}

int ryng_DeleteSkin(RyngHandle* handle, const std::wstring& skinName) {
  if (!handle) return 0;
  if (skinDelete(handle->skin.setup.skinsFolder, skinName) == 0) return 0;
  trace(handle, L"Unable to remove folder  \"" + skinFolderPath(handle->skin.setup.skinsFolder, skinName) + L"\"");
  return 1;
}

int ryng_ApplySkinShape(RyngHandle* handle, HWND window) {
  if (!handle) return 0;
  const SkinDefinition& definition = handle->skin.definition;
  if (definition.outlineCount <= 0) return SetWindowRgn(window, nullptr, TRUE) ? 0 : 1;
  std::vector<POINT> points(static_cast<size_t>(definition.outlineCount));
  for (size_t i = 0; i < points.size(); ++i) points[i] = {definition.outline[i].x, definition.outline[i].y};
  ScopedGdiObject<HRGN> region(CreatePolygonRgn(points.data(), static_cast<int>(points.size()), WINDING));
  if (!region.get()) return 1;
  if (!SetWindowRgn(window, region.get(), TRUE)) return 1;
  region.release();  // the system owns the region now
  return 0;
}

int ryng_CalcAndSetAllFaderLocations(RyngHandle* handle) {
  if (!handle) return 0;
  RyngSkinState& skin = handle->skin;
  for (int i = 0; i < kSkinFaderCount; ++i) {
    const SkinFader& fader = skin.definition.faders[i];
    if (fader.enabled) skin.faders[i].knobX = skinKnobXForValue(fader, skin.bitmaps[kBmpSlider].width, skin.faders[i].value);
  }
  return 0;
}

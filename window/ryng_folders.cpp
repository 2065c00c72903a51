// The control window's folders and trace log: the product's top folders, path requests, the
// work folders, the output object with its trace file and the trace switch.
#include <windows.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cwchar>
#include <new>

#include "common/folders.h"
#include "common/platform.h"
#include "common/trace_log.h"
#include "window/ryng_internal.h"

namespace {

constexpr int kTraceLineUnits = 2048;

}  // namespace

void ryng_Trace(const SkinView& view, const wchar_t* format, ...) {
  if (!view.traceOn || !view.logger) return;
  wchar_t line[kTraceLineUnits];
  va_list args;
  va_start(args, format);
  std::vswprintf(line, kTraceLineUnits, format, args);
  va_end(args);
  view.logger->infoWide(1, line);
}

void ryng_Error(const SkinView& view, const wchar_t* text) {
  if (view.logger) view.logger->errorWide(1, text);
}

int ryng_InitTopFolders(RyngProduct& product, HINSTANCE instance) {
  wchar_t loadedFrom[kPathUnits];
  platformModuleFolder(instance, loadedFrom, kPathUnits);
  const wchar_t* failedName = nullptr;
  return folders_InitTopFolders(&product.folders, product.name, product.vendorCode, product.remixCapabilities,
                                loadedFrom, &failedName);
}

int ryng_GetPath(const RyngProduct& product, const SkinSelection& skin, int request, wchar_t* path) {
  path[0] = 0;
  wchar_t temp[kPathUnits];
  DWORD n = GetTempPathW(kPathUnits, temp);
  if (n == 0 || n >= kPathUnits) return 1;
  textCutTrailingBackslash(temp);
  return folders_GetPath(product.folders, request, temp, skinCurrentName(skin).c_str(), product.majorVersion, path);
}

int ryng_CreateWorkFolders(const RyngProduct& product, const SkinSelection& skin) {
  wchar_t path[kPathUnits];
  // Failures to create are not reported: a later write into the folder reports its own.
  if (ryng_GetPath(product, skin, kPathTmpFolder, path) != 0) return 1;
  folders_CreateTree(path);
  if (ryng_GetPath(product, skin, kPathSongPresetFolder, path) != 0) return 1;
  folders_CreateTree(path);
  if (product.remixCapabilities == 1) {
    if (ryng_GetPath(product, skin, kPathUserPresets, path) != 0) return 1;
    folders_CreateTree(path);
  }
  return 0;
}

void ryng_TraceTopFolders(const SkinView& view, const TopFolders& f) {
  ryng_Trace(view, L"ryng_TraceTopFolders");
  ryng_Trace(view, L"   Program Data: %ls", f.programData);
  ryng_Trace(view, L"   Program Data All Users: %ls", f.programDataAllUsers);
  ryng_Trace(view, L"   Program Data User Specific: %ls", f.programDataUserSpecific);
  ryng_Trace(view, L"   Program Files Vendor Specific: %ls", f.programFilesVendorSpecific);
  ryng_Trace(view, L"   Program Files All Vendors: %ls", f.programFilesAllVendors);
  ryng_Trace(view, L"   My Documents: %ls", f.myDocuments);
  if (f.remixFolderUsed) ryng_Trace(view, L"   Remix Preset Users: %ls", f.remixPresetUsers);
}

int ryng_InitTrace(RyngHandle* handle) {
  const RyngProduct& product = handle->product;
  wchar_t tmp[kPathUnits], tracePath[kPathUnits];
  if (ryng_GetPath(product, handle->skin.selection, kPathTmpFolder, tmp) != 0) return 1;
  std::swprintf(tracePath, kPathUnits, L"%ls\\%ls%ls", tmp, L"trace",
                product.processingOnly ? L"_processing.txt" : L"_ui.txt");
  // The record is the error display's owner (ryng_ShowErrorMessage).
  auto* logger = new (std::nothrow) CDerivedSlout1(handle, tracePath, product.vendorCode, ryng_ShowErrorMessage);
  if (!logger) return 1;
  handle->logger = logger;

  // Every start begins a new trace. A trace file that cannot be removed (another program holds
  // it) is reported and left alone; this session then writes no trace, and starts all the same.
  bool traceFileHeld = false;
  if (platformPathExists(tracePath) && _wremove(tracePath) != 0) {
    wchar_t reason[256], message[kPathUnits + 256];
    textCopy(reason, 256, _wcserror(errno));
    textCutTrailingLineEnds(reason);
    std::swprintf(message, kPathUnits + 256, L"%ls: %ls", tracePath, reason);
    logger->giveUpFile();
    ryng_Error(*handle, message);
    traceFileHeld = true;
  }

  wchar_t switchFile[kPathUnits];
  if (ryng_GetPath(product, handle->skin.selection, kPathTraceSwitchFile, switchFile) != 0) return 1;
  handle->traceOn = platformPathExists(switchFile) && !traceFileHeld ? 1 : 0;
  return 0;
}

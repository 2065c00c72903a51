// The control window's folders and trace log: the top folders of the handle, path requests, the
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

void ryng_Trace(RyngHandle* handle, const wchar_t* format, ...) {
  if (!handle->traceOn || !handle->logger) return;
  va_list args;
  va_start(args, format);
  std::vswprintf(handle->traceText, kRyngTraceUnits, format, args);
  va_end(args);
  handle->logger->infoWide(1, handle->traceText);
}

void ryng_Error(RyngHandle* handle, const wchar_t* text) {
  if (handle->logger) handle->logger->errorWide(1, text);
}

int ryng_InitTopFolders(RyngHandle* handle) {
  wchar_t loadedFrom[kPathUnits];
  platformModuleFolder(handle->instance, loadedFrom, kPathUnits);
  const wchar_t* failedName = nullptr;
  return folders_InitTopFolders(&handle->folders, handle->productName, handle->vendorCode, handle->remixCapabilities,
                                loadedFrom, &failedName);
}

int ryng_GetPath(RyngHandle* handle, int request, wchar_t* path) {
  path[0] = 0;
  wchar_t temp[kPathUnits];
  DWORD n = GetTempPathW(kPathUnits, temp);
  if (n == 0 || n >= kPathUnits) return 1;
  textCutTrailingBackslash(temp);
  return folders_GetPath(handle->folders, request, temp, skinCurrentName(handle->skin.selection).c_str(),
                         handle->majorVersion, path);
}

int ryng_CreateWorkFolders(RyngHandle* handle) {
  wchar_t path[kPathUnits];
  // Failures to create are not reported: a later write into the folder reports its own.
  if (ryng_GetPath(handle, kPathTmpFolder, path) != 0) return 1;
  folders_CreateTree(path);
  if (ryng_GetPath(handle, kPathSongPresetFolder, path) != 0) return 1;
  folders_CreateTree(path);
  if (handle->remixCapabilities == 1) {
    if (ryng_GetPath(handle, kPathUserPresets, path) != 0) return 1;
    folders_CreateTree(path);
  }
  return 0;
}

void ryng_TraceTopFolders(RyngHandle* handle) {
  const TopFolders& f = handle->folders;
  ryng_Trace(handle, L"ryng_TraceTopFolders");
  ryng_Trace(handle, L"   Program Data: %ls", f.programData);
  ryng_Trace(handle, L"   Program Data All Users: %ls", f.programDataAllUsers);
  ryng_Trace(handle, L"   Program Data User Specific: %ls", f.programDataUserSpecific);
  ryng_Trace(handle, L"   Program Files Vendor Specific: %ls", f.programFilesVendorSpecific);
  ryng_Trace(handle, L"   Program Files All Vendors: %ls", f.programFilesAllVendors);
  ryng_Trace(handle, L"   My Documents: %ls", f.myDocuments);
  if (f.remixFolderUsed) ryng_Trace(handle, L"   Remix Preset Users: %ls", f.remixPresetUsers);
}

int ryng_InitTrace(RyngHandle* handle) {
  wchar_t tmp[kPathUnits], tracePath[kPathUnits];
  if (ryng_GetPath(handle, kPathTmpFolder, tmp) != 0) return 1;
  std::swprintf(tracePath, kPathUnits, L"%ls\\%ls%ls", tmp, L"trace",
                handle->processingOnly ? L"_processing.txt" : L"_ui.txt");
  auto* logger = new (std::nothrow) CDerivedSlout1(handle, tracePath, handle->vendorCode, ryng_ShowErrorMessage);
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
    ryng_Error(handle, message);
    traceFileHeld = true;
  }

  wchar_t switchFile[kPathUnits];
  if (ryng_GetPath(handle, kPathTraceSwitchFile, switchFile) != 0) return 1;
  handle->traceOn = platformPathExists(switchFile) && !traceFileHeld ? 1 : 0;
  handle->traceOnce.fill(0);
  return 0;
}

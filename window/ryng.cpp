// Control window start-up and shutdown: ryngInit builds the handle step by step (folders, trace,
// engine, skin, window, state, timers, first showing), ryngQuit tears it down. Window thread.
#include "window/ryng.h"

#include <commctrl.h>
#include <versionhelpers.h>

#include <cwchar>
#include <new>

#include "common/platform.h"
#include "common/settings_store.h"
#include "common/slout.h"
#include "engine/processing_state.h"
#include "engine/rynp_handle.h"
#include "skins/skin_window.h"
#include "window/ryng_internal.h"

namespace {

// Version number and product name (remix-only products and vendor 215 have their own).
void setVersion(RyngProduct& product) {
  const bool remixOnly = product.remixCapabilities == 2;
  textCopy(product.name, kTitleUnits, remixOnly ? L"Loopwave" : L"Ryn");
  if (remixOnly)
    product.version = 3.812f;
  else if (product.vendorCode == 215)
    product.version = 7.002f;
  else
    product.version = product.oemBuild ? kRyngOemVersion : kRyngVersion;
  product.majorVersion = static_cast<int32_t>(product.version);
}

// The sub-vendor code: HKEY_LOCAL_MACHINE SOFTWARE\<product>\<vendor>\subvendor as a decimal
// number; absent or empty gives 0.
void readSubvendorCode(RyngProduct& product) {
  wchar_t key[kPathUnits], text[kRegBufferUnits];
  std::swprintf(key, kPathUnits, L"%ls\\%ls\\%d\\%ls", L"SOFTWARE", product.name,
                static_cast<int>(product.vendorCode), L"subvendor");
  int exists = 0, isNumber = 0;
  product.subvendorCode = 0;
  if (regReadValue(kRootLocalMachine, key, &exists, text, kRegBufferBytes) != 0 || !exists) return;
  regIsNumber(text, &isNumber);
  if (isNumber) product.subvendorCode = static_cast<int32_t>(regNumberValue(text));
}

void traceParameters(const SkinView& view, const RyngProduct& product, const RyngStartParameters& p) {
  ryng_Trace(view, L"ryngInit: Version %.4f", static_cast<double>(product.version));
  ryng_Trace(view, L"ryngInit: Parameters to ryngInit():");
  ryng_Trace(view, L"   i_vendor_code = %d", p.i_vendor_code);
  ryng_Trace(view, L"   wcp_website_top = %ls", p.wcp_website_top ? p.wcp_website_top : L"(null)");
  ryng_Trace(view, L"   wcp_host_name = %ls", p.wcp_host_name);
  ryng_Trace(view, L"   i_tray_icon_used = %d", p.i_tray_icon_used);
  ryng_Trace(view, L"   i_allow_close = %d", p.i_allow_close);
  ryng_Trace(view, L"   i_allow_snapping = %d", p.i_allow_snapping);
  ryng_Trace(view, L"   i_hide = %d", p.i_hide);
  ryng_Trace(view, L"   i_display_close_dialog = %d", p.i_display_close_dialog);
  ryng_Trace(view, L"   i_remix_capabilities = %d", p.i_remix_capabilities);
  ryng_Trace(view, L"   l_host_buffer_delay_msecs = %ld", p.l_host_buffer_delay_msecs);
  ryng_Trace(view, L"   i_oem_build = %d", p.i_oem_build);
}

void ryng_RetrieveSystemEnvironmentSettings(const SkinView& view, RyngChrome& chrome) {
  chrome.screenRect = {0, 0, GetSystemMetrics(SM_CXMAXTRACK), GetSystemMetrics(SM_CYMAXTRACK)};
  chrome.workAreaRect = {0, 0, GetSystemMetrics(SM_CXMAXIMIZED), GetSystemMetrics(SM_CYMAXIMIZED)};
  const RyngRect& s = chrome.screenRect;
  const RyngRect& w = chrome.workAreaRect;
  ryng_Trace(view, L"ryng_RetrieveSystemEnvironmentSettings: Screen %d, %d, %d, %d", s.left, s.top, s.right,
             s.bottom);
  ryng_Trace(view, L"ryng_RetrieveSystemEnvironmentSettings: Work Area %d, %d, %d, %d", w.left, w.top, w.right,
             w.bottom);
}

// -1 asks for the host's own delay, which only vendors 11 and 111 can tell (their setting is
// not available here, so they get the host's default of 2000); everyone else gets 0.
int32_t resolveHostBufferDelay(int vendorCode, long delayMs) {
  if (delayMs != -1) return static_cast<int32_t>(delayMs);
  return vendorCode == 11 || vendorCode == 111 ? 2000 : 0;
}

int ryng_InitRynp(RyngHandle* handle) {
  const RyngProduct& product = handle->product;
  const int status = rynpInit(&handle->processing.rynp, product.name, product.vendorCode,
                              product.remixCapabilities != 1 ? 1 : 0, handle->startUp.hostBufferDelayMs,
                              handle->traceOn, handle->logger);
  if (status == kRynpOutOfMemory) {
    // The engine only reports; its two texts are shown here, on the main thread, before the
    // start-up failure itself is told.
    platformMessageBox(L"Memory allocation failed in comSftwrAllocDspMem", nullptr, kMbOk | kMbIconError | kMbTaskModal);
    platformMessageBox(L"Return NOT_OKAY from comSftwrAllocDspMem", nullptr, kMbOk | kMbIconError | kMbTaskModal);
  }
  if (status != 0) return 1;
  RynpHandle* check = nullptr;
  return ryngGetRynpHandle(handle, &check) != 0 || !check ? 1 : 0;
}

SkinSetup skinSetupOf(const RyngProduct& product, const RyngChrome& chrome, const SkinSelection& skin) {
  SkinSetup setup;
  setup.skinsFolder = std::wstring(product.folders.programFilesAllVendors) + L"\\Skins";
  wchar_t local[kPathUnits];
  ryng_GetPath(product, skin, kPathUserSkinChoice, local);
  setup.localSelectionFile = local;
  setup.hostName = chrome.hostName;
  setup.vendorCode = product.vendorCode;
  setup.subvendorCode = product.subvendorCode;
  return setup;
}

void ryng_InitWebsiteLocations(SkinView& view, RyngLinks& links, const RyngProduct& product) {
  for (size_t i = 0; i < links.websiteLocations.size(); ++i)
    std::swprintf(links.websiteLocations[i].data(), kPathUnits,
                  L"%ls/%ls/%ls/?directive=%ls&vendor=%d&subvendor=%d&plus=%d&product_version=%.3f",
                  links.websiteTop, L"fromPlayer", L"redirect", kRyngWebsiteKeys[i],
                  static_cast<int>(product.vendorCode), static_cast<int>(product.subvendorCode), 2,
                  static_cast<double>(product.version));
  for (size_t i = 0; i < links.websiteLocations.size(); ++i)
    if (wcscmp(kRyngWebsiteKeys[i], L"skins") == 0) view.skinsWebsite = links.websiteLocations[i].data();
}

// The skin view's tuned-track input: the engine's flag, read on the window thread.
bool ryng_TunedTrackPlaying(const SkinView* view) {
  const auto* handle = static_cast<const RyngHandle*>(view);
  int tuned = 0;
  return handle->processing.rynp && rynpGetRynTunedTrackPlaying(handle->processing.rynp, &tuned) == 0 && tuned;
}

int ryng_GetStateInfoFromProcessingModule(SkinView& view, RynpHandle* rynp) {
  bool changed = false;
  if (ryng_ReadStateFromEngine(view, rynp, &changed) != 0) return 1;
  return ryng_CalcAndSetAllFaderLocations(&view);
}

void ryng_RegisterWindowMessages(RyngRegisteredMessages& messages) {
  messages.help = RegisterWindowMessageW(L"ryng_user_msg_help");
  messages.logo = RegisterWindowMessageW(L"ryng_user_msg_logo");
  messages.spectrumData = RegisterWindowMessageW(L"ryng_user_msg_spectrum_data");
  messages.lastBufferTimestamp = RegisterWindowMessageW(L"ryng_user_msg_last_buffer_timestamp");
}

// The companion program of the Apps folder, started hidden; nothing waits for it and its result
// does not matter.
void startCompanionProgram(const SkinView& view, const RyngProduct& product) {
  wchar_t program[kPathUnits], commandLine[kPathUnits];
  if (ryng_GetPath(product, view.skin.selection, kPathCompanionProgram, program) != 0) return;
  textCopy(commandLine, kPathUnits, program);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_HIDE;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(program, commandLine, nullptr, nullptr, FALSE, NORMAL_PRIORITY_CLASS, nullptr, nullptr, &startup,
                      &process)) {
    ryng_Trace(view, L"ryngInit: Unable to start %ls", program);
    return;
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
}

// Runs one start-up step; a failing step is traced by name.
#define RYNG_STEP(handle, name, call)                      \
  do {                                                     \
    ryng_Trace(*handle, L"ryngInit: Calling %ls()", name);  \
    if ((call) != 0) {                                     \
      ryng_Trace(*handle, L"ryngInit: %ls() failed", name); \
      return 1;                                            \
    }                                                      \
  } while (0)

}  // namespace

int ryngGetRynpHandle(RyngHandle* window, RynpHandle** slot) {
  if (!window) {
    if (slot) *slot = nullptr;
    return 0;
  }
  if (!window->processing.getRynpHandleTraced) {
    window->processing.getRynpHandleTraced = 1;
    if (window->traceOn && window->logger) window->logger->infoWide(1, L"ryngGetRynpHandle: Entered");
  }
  if (!slot) {
    if (window->traceOn && window->logger) window->logger->infoWide(1, L"ryngGetRynpHandle: Passed Handle NULL");
    return 1;
  }
  if (!window->processing.rynp && window->traceOn && window->logger)
    window->logger->infoWide(1, L"ryngGetRynHwnd: rynp handle is NULL");
  *slot = window->processing.rynp;
  return 0;
}

int ryngInit(RyngHandle** slot, HWND hostParent, HINSTANCE instance, const RyngStartParameters& parameters) {
  if (!slot) return 1;
  // 1. A zero-filled handle. On a later failure it is not freed: a failed start-up undoes nothing.
  auto* handle = new (std::nothrow) RyngHandle{};
  if (!handle) return 1;

  // 2. Parameters.
  handle->tunedTrackPlaying = ryng_TunedTrackPlaying;
  handle->instance = instance;
  handle->product.vendorCode = parameters.i_vendor_code;
  handle->allowClose = parameters.i_allow_close;
  handle->startUp.displayCloseDialog = parameters.i_display_close_dialog;
  handle->product.remixCapabilities = parameters.i_remix_capabilities;
  handle->product.oemBuild = parameters.i_oem_build;
  handle->chrome.trayIconUsed = parameters.i_tray_icon_used;
  if (!parameters.wcp_host_name || textCopy(handle->chrome.hostName, kTitleUnits, parameters.wcp_host_name) != 0)
    return 1;
  if (parameters.wcp_website_top && textCopy(handle->links.websiteTop, kTitleUnits, parameters.wcp_website_top) != 0)
    return 1;

  // 3.-5. Version, processing-only flag, sub-vendor.
  setVersion(handle->product);
  handle->product.processingOnly = handle->product.remixCapabilities == 1 ? 0 : (parameters.i_hide != 0);
  readSubvendorCode(handle->product);

  // 6. Folders and trace.
  if (ryng_InitTopFolders(handle->product, instance) != 0) return 1;
  if (ryng_InitTrace(handle) != 0) return 1;
  if (ryng_StartPlacingDialogs(*handle) != 0) return 1;
  if (ryng_CreateWorkFolders(handle->product, handle->skin.selection) != 0) return 1;

  // 7. What this start was asked for, then where it found its folders.
  traceParameters(*handle, handle->product, parameters);
  ryng_TraceTopFolders(*handle, handle->product.folders);

  // 9.-13. System environment and host-specific settings.
  ryng_RetrieveSystemEnvironmentSettings(*handle, handle->chrome);
  handle->session.allowSnapping = parameters.i_allow_snapping != 0 ? 1 : 0;
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_BAR_CLASSES | ICC_ANIMATE_CLASS};
  handle->startUp.commonControlsInitialised = InitCommonControlsEx(&controls) ? 1 : 0;
  ryng_Trace(*handle, L"ryngInit: Operating System XP or higher = %d", IsWindowsXPOrGreater() ? 1 : 0);
  handle->startUp.hostBufferDelayMs =
      resolveHostBufferDelay(handle->product.vendorCode, parameters.l_host_buffer_delay_msecs);
  handle->skin.displaySelector = kDisplaySelectorSpectrum;

  // 14.-17. Engine, last session, skin, window.
  RYNG_STEP(handle, L"ryng_InitRynp", ryng_InitRynp(handle));
  RYNG_STEP(handle, L"ryng_ReadLastSessionInfo", ryng_ReadLastSessionInfo(*handle, handle->product, handle->session));
  const SkinSetup skinSetup = skinSetupOf(handle->product, handle->chrome, handle->skin.selection);
  RYNG_STEP(handle, L"ryng_InitSkin", ryng_InitSkin(handle, skinSetup));
  RYNG_STEP(handle, L"ryng_CreateMainWindow", ryng_CreateMainWindow(handle, hostParent));

  // 19.-21. Fader mappings, dialogs, presets, tooltips, web links.
  RYNG_STEP(handle, L"ryng_InitDynamicQnts", ryng_InitDynamicQnts(handle));
  handle->skin.draggedFader = kElementNone;
  handle->chrome.attachSide = 0;
  handle->chrome.firstAttachDone = 0;
  for (uint32_t& mask : handle->dialogs.openDialogMasks) mask |= 1u << kDialogBitMainWindow;
  handle->dialogs.dialogWindows[kDialogBitMainWindow] = handle->window;
  RYNG_STEP(handle, L"ryng_OpenPresetStore", ryng_OpenPresetStore(*handle, handle->product, handle->processing));
  RYNG_STEP(handle, L"ryng_CreateTooltips", ryng_CreateTooltips(handle));
  ryng_InitWebsiteLocations(*handle, handle->links, handle->product);

  // 23.-26. State, songs, tray, timers.
  RYNG_STEP(handle, L"ryng_GetStateInfoFromProcessingModule",
            ryng_GetStateInfoFromProcessingModule(*handle, handle->processing.rynp));
  RYNG_STEP(handle, L"ryng_OpenSongPresetDatabase",
            ryng_OpenSongPresetDatabase(*handle, handle->product, handle->processing.songs));
  if (handle->chrome.trayIconUsed) RYNG_STEP(handle, L"ryng_AddTrayIcon", ryng_AddTrayIcon(*handle, handle->chrome));
  RYNG_STEP(handle, L"ryng_InitAllTimers",
            ryng_InitAllTimers(*handle, handle->product, handle->session, handle->timers));

  // 28.-31. Messages, first showing, companion program, session.
  ryng_RegisterWindowMessages(handle->messages);
  RYNG_STEP(handle, L"ryng_BringUpMainWindowFirstTime",
            ryng_BringUpMainWindowFirstTime(*handle, handle->session, parameters.i_hide));
  if (!handle->product.processingOnly) startCompanionProgram(*handle, handle->product);
  ryng_WriteLastSessionInfo(*handle, handle->product, handle->session);

  // 32.
  handle->fullyInitialised = 1;
  *slot = handle;
  ryng_Trace(*handle, L"ryngInit: Successfully Complete");
  return 0;
}

int ryngStartUp(RyngHandle** slot, HWND hostParent, HINSTANCE instance, const RyngStartParameters& parameters) {
  if (ryngInit(slot, hostParent, instance, parameters) == 0) return 0;
  platformMessageBox(L"Unable to initialize Ryn.\nPlease re-install Ryn", L"Ryn Message", kMbOk);
  return 1;
}

int ryngSetParentWindow(RyngHandle* handle, HWND hostWindow) {
  if (!handle) return 0;
  handle->chrome.hostWindow = hostWindow;
  return 0;
}

int ryngHideMainWindow(RyngHandle* handle) {
  if (!handle) return 0;
  return ryng_HideMainWindow(*handle, handle->product, handle->session);
}

int ryngQuit(RyngHandle** slot) {
  if (!slot || !*slot) return 0;
  RyngHandle* handle = *slot;
  ryng_Trace(*handle, L"ryngQuit()");
  if (!handle->fullyInitialised) return 0;
  handle->fullyInitialised = 0;

  ryng_KillAllTimers(*handle, handle->timers);
  if (handle->chrome.trayIconAdded) ryng_RemoveTrayIcon(*handle, handle->chrome);
  if (handle->tooltipWindow) DestroyWindow(static_cast<HWND>(handle->tooltipWindow));
  handle->tooltipWindow = nullptr;
  ryng_CloseAllDialogs(*handle);
  ryng_StopPlacingDialogs();
  DestroyWindow(ryng_Window(*handle));
  handle->window = nullptr;
  handle->dialogs.dialogWindows[kDialogBitMainWindow] = nullptr;
  ryng_UnregisterMainWindowClass(*handle, handle->chrome);

  rynpDestroy(&handle->processing.rynp);
  ryng_FreeSkin(handle);
  ryng_ClosePresetStore(handle->processing);
  ryng_CloseSongPresetDatabase(handle->processing.songs);
  delete handle->logger;
  delete handle;
  *slot = nullptr;
  return 0;
}

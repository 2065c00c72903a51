// The component's processing handle: the portable core (rynp_core.cpp) with the processing state
// loaded from the registry, the registered window messages, the first-run flag and the start-up
// records. Main thread.
#include "engine/rynp_handle.h"

#include <cstdio>
#include <ctime>
#include <cwchar>

#include "common/platform.h"
#include "common/settings_store.h"
#include "common/slout.h"
#include "engine/processing_state.h"

namespace {

const wchar_t* const kRegisteredMessageNames[kRynpRegisteredMessages] = {
    L"ryng_user_msg_spectrum_data",           L"ryng_user_msg_remix_flash",
    L"ryng_user_msg_remix_active_measure",    L"ryng_user_msg_remix_loops_meter_value",
    L"ryng_user_msg_remix_song_meter_value",  L"ryng_user_msg_remix_mix_meter_value",
};

// The first-run flag is 1 at the first start after an installation: no earlier start recorded,
// or an installation time at or after the last start. Records this start as the last one.
int computeFirstRunFlag(RynpHandle* handle) {
  handle->firstRunFlag = 1;
  wchar_t commonData[kPathUnits];
  if (platformGetSpecialFolder(kFolderCommonAppData, true, commonData, kPathUnits) != 0) return 1;
  wchar_t folder[kPathUnits];
  std::swprintf(folder, kPathUnits, L"%ls\\%ls\\%d\\%ls", commonData, handle->productName,
                static_cast<int>(handle->vendorCode), L"date_installed");
  int installedExists = 0;
  wchar_t installedText[kPathUnits];
  long installed = 0;
  if (regReadKey(folder, &installedExists, installedText) == 0 && installedExists) {
    int isNumber = 0;
    regIsNumber(installedText, &isNumber);
    installedExists = isNumber;
    if (isNumber) installed = regNumberValue(installedText);
  } else {
    installedExists = 0;
  }

  RegistryScope scope{handle->productName, handle->majorVersion, handle->vendorCode};
  int lastUsedExists = 0;
  long lastUsed = 0;
  if (regReadUserIntExists(scope, nullptr, L"date_last_used", &lastUsedExists, &lastUsed) != 0) lastUsedExists = 0;

  wchar_t now[32];
  std::swprintf(now, 32, L"%ld", static_cast<long>(std::time(nullptr)));
  regWriteUserString(scope, nullptr, L"date_last_used", now);

  if (installedExists && lastUsedExists && installed < lastUsed) handle->firstRunFlag = 0;
  return 0;
}

}  // namespace

int rynpInit(RynpHandle** slot, const wchar_t* productName, int vendorCode, int remixPresent, int hostBufferDelayMs,
             int traceEnabled, CSlout* logger) {
  if (!slot || !productName) return 1;
  if (traceEnabled && logger) logger->infoWide(1, L"rynpInit: Entered [1]");
  RynpCoreOptions options;
  options.remixPresent = remixPresent;
  options.spectrumDelayMs = hostBufferDelayMs;
  options.traceEnabled = traceEnabled;
  options.logger = logger;
  RynpHandle* handle = nullptr;
  if (const int status = rynpCreateCore(&handle, options); status != 0) return status;
  handle->initialised = 0;
  if (textCopy(handle->productName, kTitleUnits, productName) != 0) {
    rynp_FreeHandle(handle);
    return 1;
  }
  handle->vendorCode = vendorCode;
  for (int i = 0; i < kRynpRegisteredMessages; ++i)
    handle->registeredMessages[i] = platformRegisterWindowMessage(kRegisteredMessageNames[i]);

  // The stored state replaces the defaults; the engines take it at the first block.
  if (computeFirstRunFlag(handle) != 0 || rynp_LoadStateFromRegistry(handle, nullptr) != 0) {
    rynp_FreeHandle(handle);
    return 1;
  }
  handle->initialised = 1;
  rynp_WriteStateInt(handle, L"longest_buffer_msecs", 0);
  rynp_WriteStateInt(handle, L"temporaryBypassAll", 0);

  *slot = handle;
  rynp_Trace(handle, L"rynpInit: returning OKAY");
  return 0;
}

int rynpGetFirstRunFlag(RynpHandle* handle, int32_t* flag) {
  if (!handle) return 0;
  if (!flag) return 1;
  *flag = handle->firstRunFlag;
  return 0;
}

// The processing handle's lifecycle: creation, hand-over, stream format set-up and teardown.
// rynpInit and rynpDestroy run on the main thread, rynpBeginProcess on the playback thread.
#include "engine/rynp_handle.h"

#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <cwchar>
#include <new>

#include "common/platform.h"
#include "common/settings_store.h"
#include "common/slout.h"
#include "dsp/com_dsp.h"
#include "engine/binaural_syn.h"
#include "engine/parameter_mapping.h"
#include "engine/pipeline.h"
#include "engine/processing_state.h"
#include "spectrum/spectrum_analyser.h"
#include "window/ryng_handle.h"

namespace {

constexpr int kBinauralTaps = 96;
constexpr float kSpectrumIntervalSeconds = 0.04f;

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

// Selects "ply0" on the engines the channel count uses, at the processing rate.
int loadPly0(RynpHandle* handle) {
  const float rate = handle->processingRate;
  if (handle->channelCount == 1) return comSelectFunction(handle->dspMain, "ply0", rate, 0, 32);
  if (handle->channelCount != 2 && handle->channelCount != 6 && handle->channelCount != 8) return 0;
  struct {
    ComDspHandle* engine;
    int stereo;
  } const order[] = {{handle->dspMain, 1}, {handle->dspRear, 1}, {handle->dspSide, 1},
                     {handle->dspCenter, 0}, {handle->dspLfe, 0}};
  for (const auto& e : order)
    if (comSelectFunction(e.engine, "ply0", rate, e.stereo, 32) != 0) return 1;
  return 0;
}

void freeEverything(RynpHandle* handle) {
  rynp_FreeAllQnts(handle);
  comDestroyDspHandle(&handle->dspMain);
  comDestroyDspHandle(&handle->dspRear);
  comDestroyDspHandle(&handle->dspSide);
  comDestroyDspHandle(&handle->dspCenter);
  comDestroyDspHandle(&handle->dspLfe);
  spectrumDestroy(&handle->spectrum);
  BinauralSynDelete(&handle->binaural);
  delete handle;
}

}  // namespace

void rynp_Trace(RynpHandle* handle, const wchar_t* format, ...) {
  if (!handle || !handle->traceEnabled || !handle->logger) return;
  wchar_t line[1024];
  va_list args;
  va_start(args, format);
  std::vswprintf(line, 1024, format, args);
  va_end(args);
  handle->logger->infoWide(1, line);
}

int rynpInit(RynpHandle** slot, const wchar_t* productName, int vendorCode, int remixPresent, int hostBufferDelayMs,
             int traceEnabled, CSlout* logger) {
  if (!slot) return 1;
  auto* handle = new (std::nothrow) RynpHandle{};
  if (!handle) return 1;
  handle->traceEnabled = traceEnabled;
  handle->logger = logger;
  rynp_Trace(handle, L"rynpInit: Entered [1]");

  if (!productName || textCopy(handle->productName, kTitleUnits, productName) != 0) {
    delete handle;
    return 1;
  }
  handle->vendorCode = vendorCode;
  handle->remixPresent = remixPresent;
  handle->hostBufferDelayMs = hostBufferDelayMs;
  handle->majorVersion = kRynpMajorVersion;

  for (int i = 0; i < kRynpRegisteredMessages; ++i)
    handle->registeredMessages[i] = platformRegisterWindowMessage(kRegisteredMessageNames[i]);
  handle->processingOverride = 0;

  if (computeFirstRunFlag(handle) != 0) {
    delete handle;
    return 1;
  }

  handle->inputRate = 44100.0f;
  handle->inputPeriod = 1.0f / 44100.0f;
  handle->processingRate = 44100.0f;
  handle->processingPeriod = 1.0f / 44100.0f;
  handle->decimation = 1;
  handle->bitsPerSample = 16;
  handle->channelCount = 2;
  handle->unsupportedFormat = 0;

  rynp_Trace(handle, L"rynpInit: Calling rynp_InitAllQnts()");
  if (rynp_InitAllQnts(handle) != 0) {
    freeEverything(handle);
    return 1;
  }

  rynp_Trace(handle, L"rynpInit: Calling rynp_CommunicateInit()");
  ComDspHandle** engines[] = {&handle->dspMain, &handle->dspRear, &handle->dspSide, &handle->dspCenter,
                              &handle->dspLfe};
  for (ComDspHandle** engine : engines) {
    if (comCreateDspHandle(logger, 1, engine) != 0) {
      freeEverything(handle);
      return 1;
    }
  }
  if (loadPly0(handle) != 0 || applyAllParameters(handle) != 0) {
    freeEverything(handle);
    return 1;
  }

  rynp_Trace(handle, L"rynpInit: Calling BinauralSynNew()");
  if (BinauralSynNew(&handle->binaural, kBinauralTaps) != 0) {
    freeEverything(handle);
    return 1;
  }
  handle->headphoneOn = 0;

  // Recording is not part of this product: its set-up has nothing to do.
  rynp_Trace(handle, L"rynpInit: Calling rynp_RecordInit()");

  rynp_Trace(handle, L"rynpInit: Initializing Spectrum()");
  if (!remixPresent) {
    if (spectrumCreate(kSpectrumBands, static_cast<float>(hostBufferDelayMs) * 0.001f, kSpectrumIntervalSeconds,
                       logger, handle, &handle->spectrum) != 0) {
      freeEverything(handle);
      return 1;
    }
    handle->framesSinceSpectrumPost = 0;
    rynp_SpectrumSaveToFile(handle);
  }

  handle->initialised = 1;
  rynp_WriteStateInt(handle, L"longest_buffer_msecs", 0);
  rynp_WriteStateInt(handle, L"temporaryBypassAll", 0);

  *slot = handle;
  rynp_Trace(handle, L"rynpInit: returning OKAY");
  return 0;
}

int ryngGetRynpHandle(RyngHandle* window, RynpHandle** slot) {
  if (!window) {
    if (slot) *slot = nullptr;
    return 0;
  }
  if (!window->getRynpHandleTraced) {
    window->getRynpHandleTraced = 1;
    if (window->traceOn && window->logger) window->logger->infoWide(1, L"ryngGetRynpHandle: Entered");
  }
  if (!slot) {
    if (window->traceOn && window->logger) window->logger->infoWide(1, L"ryngGetRynpHandle: Passed Handle NULL");
    return 1;
  }
  if (!window->rynp && window->traceOn && window->logger)
    window->logger->infoWide(1, L"ryngGetRynHwnd: rynp handle is NULL");
  *slot = window->rynp;
  return 0;
}

int rynpBeginProcess(RynpHandle* handle, int bitsPerSample, int channels, int sampleRate) {
  if (!handle) return 0;
  if (!handle->initialised) return 1;
  rynp_Trace(handle, L"rynpBeginProcess: Entered: bps = %d, nch = %d, samp_rate = %d", bitsPerSample, channels,
             sampleRate);
  std::lock_guard<std::recursive_mutex> setup(handle->engineSetupLock);

  const float rate = static_cast<float>(sampleRate);
  handle->inputRate = rate;
  handle->inputPeriod = 1.0f / rate;
  handle->processingRate = rate;
  handle->processingPeriod = 1.0f / rate;
  handle->decimation = 1;
  handle->bitsPerSample = static_cast<uint32_t>(bitsPerSample);
  handle->channelCount = channels;
  if (sampleRate > 48000) {
    if (sampleRate < 192000) {
      handle->decimation = 2;
      handle->processingRate = rate * 0.5f;
    } else {
      handle->decimation = 4;
      handle->processingRate = rate * 0.25f;
    }
    handle->processingPeriod = 1.0f / handle->processingRate;
  }

  if (sampleRate > 192000 || sampleRate < 16000 || channels > kRynpMaxChannels || channels < 1 ||
      bitsPerSample < 8 || bitsPerSample > 32) {
    handle->unsupportedFormat = 1;
    return 0;
  }
  handle->unsupportedFormat = 0;

  if (rynp_RebuildRateQnts(handle) != 0) return 1;
  // The remix delay line does not exist in this product, so there is nothing to reset.
  if (loadPly0(handle) != 0) return 1;
  if (applyAllParameters(handle) != 0) return 1;
  rynp_Trace(handle, L"rynpBeginProcess: Successful Finish");
  return 0;
}

int rynpDestroy(RynpHandle** slot) {
  if (!slot || !*slot) return 0;
  RynpHandle* handle = *slot;
  if (!handle->initialised) return 1;
  freeEverything(handle);
  *slot = nullptr;
  return 0;
}

int rynpGetFirstRunFlag(RynpHandle* handle, int32_t* flag) {
  if (!handle) return 0;
  if (!flag) return 1;
  *flag = handle->firstRunFlag;
  return 0;
}

// Control window start-up and shutdown.
//
// NOTE: this is the minimal form that owns the processing handle so blocks are processed; the
// window itself, its skin and its services are added on top of it.
#include "window/ryng.h"

#include <new>

#include "common/platform.h"
#include "common/slout.h"
#include "engine/rynp_handle.h"

int ryngInit(RyngHandle** slot, HWND hostParent, HINSTANCE instance, const RyngStartParameters& parameters) {
  if (!slot) return 1;
  auto* handle = new (std::nothrow) RyngHandle{};
  if (!handle) return 1;
  if (!parameters.wcp_host_name) {
    delete handle;
    return 1;
  }
  handle->vendorCode = parameters.i_vendor_code;
  handle->logger = new (std::nothrow) CSlout();
  if (!handle->logger) {
    delete handle;
    return 1;
  }
  long delay = parameters.l_host_buffer_delay_msecs == -1 ? 0 : parameters.l_host_buffer_delay_msecs;
  if (rynpInit(&handle->rynp, L"Ryn", parameters.i_vendor_code, parameters.i_remix_capabilities != 1 ? 1 : 0,
               static_cast<int>(delay), handle->traceOn, handle->logger) != 0) {
    delete handle->logger;
    delete handle;
    return 1;
  }
  *slot = handle;
  return 0;
}

int ryngStartUp(RyngHandle** slot, HWND hostParent, HINSTANCE instance, const RyngStartParameters& parameters) {
  if (ryngInit(slot, hostParent, instance, parameters) == 0) return 0;
  platformMessageBox(L"Unable to initialize Ryn.\nPlease re-install Ryn", L"Ryn Message", kMbOk);
  return 1;
}

int ryngSetParentWindow(RyngHandle* handle, HWND hostWindow) {
  if (!handle) return 0;
  handle->hostWindow = hostWindow;
  return 0;
}

int ryngQuit(RyngHandle** slot) {
  if (!slot || !*slot) return 0;
  RyngHandle* handle = *slot;
  rynpDestroy(&handle->rynp);
  delete handle->logger;
  delete handle;
  *slot = nullptr;
  return 0;
}

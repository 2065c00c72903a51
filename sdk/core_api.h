// The meeting point of host and component: the host API object the host passes in, the client
// object the component returns, and the component's only export.
//
//   extern "C" foobar2000_client* __cdecl foobar2000_get_interface(foobar2000_api* api, HINSTANCE instance);
//
// The host loads the component, resolves "foobar2000_get_interface", calls it once on its main
// thread, checks get_sdk_version and walks the factories. api stays valid until the component is
// unloaded; the client object belongs to the component.
#pragma once

#include <windows.h>

#include "sdk/service.h"

class dsp_config_manager;

// Interface revision of this SDK; host and component must agree.
constexpr unsigned kFoobar2000SdkVersion = 1;

// Offered by the host.
class foobar2000_api {
 public:
  virtual HWND get_main_window() = 0;
  virtual dsp_config_manager* get_dsp_config_manager() = 0;

 protected:
  ~foobar2000_api() = default;
};

// Offered by the component.
class foobar2000_client {
 public:
  virtual unsigned get_sdk_version() = 0;
  virtual size_t get_service_factory_count() = 0;
  virtual service_factory* get_service_factory(size_t index) = 0;

 protected:
  ~foobar2000_client() = default;
};

using foobar2000_get_interface_t = foobar2000_client* (__cdecl*)(foobar2000_api* api, HINSTANCE instance);
constexpr char kFoobar2000GetInterfaceName[] = "foobar2000_get_interface";

// Component side (sdk/component_client.cpp): what the export recorded. Valid after the export
// was called; null / empty before.
namespace core_api {
foobar2000_api* get_api();
HINSTANCE get_my_instance();
// The component's file name without folder, UTF-8 (e.g. "foo_x.dll").
const char* get_my_file_name();
// get_api()->get_main_window(), or null before the export was called.
HWND get_main_window();
}  // namespace core_api

// The meeting point of the player and a component: the player's API object, the client object
// the component returns, the component's only export, and the component-side helpers on them.
//
//   extern "C" foobar2000_client* __cdecl foobar2000_get_interface(foobar2000_api* api, HINSTANCE module);
//
// The player loads the component, calls the export once on its main thread, checks get_version,
// walks the factory list from get_service_list and calls services_init(true) once services may
// be used (services_init(false) at shutdown).
#pragma once

#include "sdk/platform_types.h"

#include <cstddef>
#include <cstdint>

#include "sdk/host_basics.h"
#include "sdk/service.h"

// The client version the component reports: loads in the 32-bit players from v1.5 on and in the
// 64-bit ones (81 would shut out v1.6).
constexpr uint32_t kFoobar2000ClientVersion = 80;

// The player's API object.
class foobar2000_api {
 public:
  // An opaque handle of a service class, for the two calls below.
  virtual const void* service_enum_find_class(const GUID& cls) = 0;
  // Writes service number index of the class into out (one reference); false when there is none.
  virtual bool service_enum_create(service_base*& out, const void* cls, size_t index) = 0;
  virtual size_t service_enum_get_count(const void* cls) = 0;
  virtual HWND get_main_window() = 0;
  virtual bool assert_main_thread() = 0;
  virtual bool is_main_thread() = 0;
  virtual bool is_shutting_down() = 0;
  virtual const char* get_profile_path() = 0;  // UTF-8, "file://" form
  virtual bool is_initializing() = 0;
  virtual bool is_portable_mode_enabled() = 0;
  virtual bool is_quiet_mode_enabled() = 0;

 protected:
  ~foobar2000_api() = default;
};

// The component's client object.
class foobar2000_client {
 public:
  virtual uint32_t get_version() = 0;
  virtual service_factory_base* get_service_list() = 0;
  virtual void get_config(stream_writer* stream, abort_callback& abort) = 0;
  virtual void set_config(stream_reader* stream, abort_callback& abort) = 0;
  // The UTF-8 full path of the DLL and its file name without the extension.
  virtual void set_library_path(const char* full_path, const char* name) = 0;
  virtual void services_init(bool available) = 0;
  virtual bool is_debug() = 0;

 protected:
  ~foobar2000_client() = default;
};

using foobar2000_get_interface_t = foobar2000_client*(__cdecl*)(foobar2000_api* api, HINSTANCE module);
constexpr char kFoobar2000GetInterfaceName[] = "foobar2000_get_interface";

// Component side (sdk/component_client.cpp): what the export and the client recorded.
namespace core_api {
foobar2000_api* get_api();  // null before the export was called
HINSTANCE get_my_instance();
// The file name the player gave set_library_path (without extension), UTF-8; empty before.
const char* get_my_file_name();
// True between services_init(true) and services_init(false).
bool are_services_available();
// The player's main window, or null when services are not available.
HWND get_main_window();

// Gets the one service of class cls (a core API such as dsp_config_manager) into out, checking
// that exactly one is registered. False (out empty) when services are not available, or there
// are none or several.
bool get_unique_service(const GUID& cls, service_ptr<service_base>& out);

template <class T>
service_ptr<T> get_core_service() {
  service_ptr<service_base> found;
  if (!get_unique_service(T::class_guid, found)) return {};
  // A core API derives from service_base alone, so the service pointer is the interface pointer.
  return service_ptr<T>(static_cast<T*>(found.get()));
}
}  // namespace core_api

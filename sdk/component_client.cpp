// Component side of the registration machinery: the list of factories, the client object the
// player reads it through, and the component's only export. Linked into every component DLL; a
// component that registers any factory pulls this file in through service_factory_base.
#include <windows.h>

#include <cstring>

#include "sdk/core_api.h"
#include "sdk/entry_points.h"

namespace {

// Constant-initialised, so it is null before any factory's dynamic construction runs.
service_factory_base* g_factory_list_head = nullptr;

foobar2000_api* g_api = nullptr;
HINSTANCE g_instance = nullptr;
bool g_services_available = false;
char g_file_name[MAX_PATH * 3] = "";

class component_client final : public foobar2000_client {
 public:
  uint32_t get_version() override { return kFoobar2000ClientVersion; }
  service_factory_base* get_service_list() override { return g_factory_list_head; }
  // The component keeps no legacy settings blob: it writes nothing and ignores what comes back.
  void get_config(stream_writer*, abort_callback&) override {}
  void set_config(stream_reader*, abort_callback&) override {}
  void set_library_path(const char*, const char* name) override {
    if (!name || std::strlen(name) >= sizeof g_file_name) return;
    std::strcpy(g_file_name, name);
  }
  void services_init(bool available) override { g_services_available = available; }
  bool is_debug() override { return false; }
};

component_client g_client;

}  // namespace

service_factory_base::service_factory_base(const GUID& entry_point_class)
    : next(g_factory_list_head), class_guid(&entry_point_class) {
  g_factory_list_head = this;
}

service_factory_base* service_factory_base::list_head() { return g_factory_list_head; }

void componentversion_impl_simple::get_file_name(string_base& out) { write(out, g_file_name); }

namespace core_api {
foobar2000_api* get_api() { return g_api; }
HINSTANCE get_my_instance() { return g_instance; }
const char* get_my_file_name() { return g_file_name; }
bool are_services_available() { return g_api != nullptr && g_services_available; }

HWND get_main_window() {
  try {
    return are_services_available() ? g_api->get_main_window() : nullptr;
  } catch (...) {
    return nullptr;
  }
}

bool get_unique_service(const GUID& cls, service_ptr<service_base>& out) {
  out.reset();
  if (!are_services_available()) return false;
  const void* handle = g_api->service_enum_find_class(cls);
  if (g_api->service_enum_get_count(handle) != 1) return false;
  return g_api->service_enum_create(out.slot(), handle, 0) && out;
}
}  // namespace core_api

extern "C" __declspec(dllexport) foobar2000_client* __cdecl foobar2000_get_interface(foobar2000_api* api,
                                                                                      HINSTANCE module) {
  g_api = api;
  g_instance = module;
  return &g_client;
}

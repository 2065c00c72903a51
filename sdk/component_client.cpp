// Component side of the registration machinery: the list of factories, the client object the
// host walks, and the component's only export. Linked into every component DLL; a component
// that registers any factory pulls this file in through service_factory_base's constructor.
#include "sdk/componentversion.h"
#include "sdk/core_api.h"

namespace {

// Constant-initialised, so it is null before any factory's dynamic construction runs.
service_factory_base* g_factory_list_head = nullptr;

foobar2000_api* g_api = nullptr;
HINSTANCE g_instance = nullptr;
char g_file_name[MAX_PATH * 3] = "";

class component_client final : public foobar2000_client {
 public:
  unsigned get_sdk_version() override { return kFoobar2000SdkVersion; }
  size_t get_service_factory_count() override {
    size_t count = 0;
    for (service_factory_base* f = service_factory_base::first(); f != nullptr; f = f->next()) ++count;
    return count;
  }
  service_factory* get_service_factory(size_t index) override {
    service_factory_base* f = service_factory_base::first();
    while (f != nullptr && index-- > 0) f = f->next();
    return f;
  }
};

component_client g_client;

// Records the module's file name (without folder) as UTF-8.
void recordFileName(HINSTANCE instance) {
  wchar_t path[MAX_PATH];
  const DWORD length = GetModuleFileNameW(instance, path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return;
  const wchar_t* name = path;
  for (const wchar_t* p = path; *p != L'\0'; ++p)
    if (*p == L'\\' || *p == L'/') name = p + 1;
  if (WideCharToMultiByte(CP_UTF8, 0, name, -1, g_file_name, sizeof g_file_name, nullptr, nullptr) == 0)
    g_file_name[0] = '\0';
}

}  // namespace

service_factory_base::service_factory_base(const GUID& cls) : class_guid_(cls), next_(g_factory_list_head) {
  g_factory_list_head = this;
}

service_factory_base* service_factory_base::first() { return g_factory_list_head; }

const char* componentversion_impl_simple_factory::simple_version::get_file_name() { return g_file_name; }

namespace core_api {
foobar2000_api* get_api() { return g_api; }
HINSTANCE get_my_instance() { return g_instance; }
const char* get_my_file_name() { return g_file_name; }
HWND get_main_window() { return g_api != nullptr ? g_api->get_main_window() : nullptr; }
}  // namespace core_api

extern "C" __declspec(dllexport) foobar2000_client* __cdecl foobar2000_get_interface(foobar2000_api* api,
                                                                                      HINSTANCE instance) {
  g_api = api;
  g_instance = instance;
  recordFileName(instance);
  return &g_client;
}

// Component loading and service enumeration (see host.h).
#include "player/host.h"

#include <cstdio>

#include "player/track.h"

namespace {

// Client versions this player loads: from the oldest compatible one up to its own.
#ifdef _WIN64
constexpr uint32_t kOldestClientVersion = 80;
#else
constexpr uint32_t kOldestClientVersion = 72;
#endif

}  // namespace

Host::Host(std::wstring profileFolder, dsp_config_manager& chain)
    : profile_path_("file://" + toUtf8(profileFolder)), main_thread_(GetCurrentThreadId()) {
  addService(dsp_config_manager::class_guid, &chain);
}

Host::~Host() {
  // The services go before the modules that hold their code.
  play_callbacks_.clear();
  classes_.clear();
  for (HMODULE module : modules_) FreeLibrary(module);
}

const Host::ServiceClass* Host::findClass(const GUID& cls) const {
  for (const auto& entry : classes_)
    if (entry->guid == cls) return entry.get();
  return nullptr;
}

void Host::addService(const GUID& cls, service_base* service) {
  auto* entry = const_cast<ServiceClass*>(findClass(cls));
  if (!entry) {
    classes_.push_back(std::make_unique<ServiceClass>(ServiceClass{cls, {}}));
    entry = classes_.back().get();
  }
  entry->services.emplace_back(service);
}

const void* Host::service_enum_find_class(const GUID& cls) { return findClass(cls); }

bool Host::service_enum_create(service_base*& out, const void* cls, size_t index) {
  const auto* entry = static_cast<const ServiceClass*>(cls);
  if (!entry || index >= entry->services.size()) return false;
  service_assign(out, entry->services[index].get());
  return true;
}

size_t Host::service_enum_get_count(const void* cls) {
  const auto* entry = static_cast<const ServiceClass*>(cls);
  return entry ? entry->services.size() : 0;
}

void Host::loadComponents(const std::wstring& folder) {
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW((folder + L"\\*.dll").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    const std::wstring path = folder + L"\\" + found.cFileName;
    HMODULE module = LoadLibraryW(path.c_str());
    if (module == nullptr) {
      std::fprintf(stderr, "player: cannot load component '%s': error %lu\n", toUtf8(path).c_str(), GetLastError());
      continue;
    }
    // Through void(*)(): GetProcAddress's own function type says nothing about the export's.
    auto get_interface = reinterpret_cast<foobar2000_get_interface_t>(
        reinterpret_cast<void (*)()>(GetProcAddress(module, kFoobar2000GetInterfaceName)));
    foobar2000_client* client = get_interface != nullptr ? get_interface(this, module) : nullptr;
    const uint32_t version = client != nullptr ? client->get_version() : 0;
    if (version < kOldestClientVersion || version > kFoobar2000ClientVersion) {
      std::fprintf(stderr, "player: '%s' is not a component of this player\n", toUtf8(path).c_str());
      FreeLibrary(module);
      continue;
    }
    const std::wstring name(found.cFileName);
    client->set_library_path(toUtf8(path).c_str(), toUtf8(name.substr(0, name.find_last_of(L'.'))).c_str());
    modules_.push_back(module);
    clients_.push_back(client);
    for (service_factory_base* factory = client->get_service_list(); factory; factory = factory->next) {
      service_ptr<service_base> service;
      factory->instance_create(service.slot());
      if (!service) continue;
      addService(*factory->class_guid, service.get());
      if (*factory->class_guid == play_callback_static::class_guid) {
        auto* callback = static_cast<play_callback_static*>(service.get());
        play_callbacks_.push_back({callback, callback->get_flags()});
      }
    }
  } while (FindNextFileW(search, &found));
  FindClose(search);
}

void Host::setServicesAvailable(bool available) {
  initializing_ = false;
  shutting_down_ = !available;
  for (foobar2000_client* client : clients_) client->services_init(available);
}

dsp_entry* Host::findDsp(const GUID& owner) const {
  for (dsp_entry* entry : services<dsp_entry>())
    if (entry->guid() == owner) return entry;
  return nullptr;
}

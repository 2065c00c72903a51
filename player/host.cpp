// Component loading and service lookup (see host.h).
#include "player/host.h"

#include <cstdio>

#include "player/track.h"

Host::~Host() {
  for (HMODULE module : modules_) FreeLibrary(module);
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
    if (client == nullptr || client->get_sdk_version() != kFoobar2000SdkVersion) {
      std::fprintf(stderr, "player: '%s' is not a component of this player\n", toUtf8(path).c_str());
      FreeLibrary(module);
      continue;
    }
    modules_.push_back(module);
    collectServices(client);
  } while (FindNextFileW(search, &found));
  FindClose(search);
}

// A factory's class GUID names the most derived interface (dsp_entry_v2 for a DSP entry), so
// each service is asked for every kind the player uses instead.
void Host::collectServices(foobar2000_client* client) {
  for (size_t i = 0; i < client->get_service_factory_count(); ++i) {
    service_base* service = client->get_service_factory(i)->get_service();
    if (auto* entry = service_query_t<dsp_entry>(service)) dsp_entries_.push_back(entry);
    if (auto* start_stop = service_query_t<initquit>(service)) initquits_.push_back(start_stop);
    if (auto* callback = service_query_t<play_callback_static>(service)) play_callbacks_.push_back(callback);
    if (auto* callback = service_query_t<dsp_config_callback>(service)) config_callbacks_.push_back(callback);
    if (auto* version = service_query_t<componentversion>(service)) versions_.push_back(version);
  }
}

dsp_entry* Host::findDsp(const GUID& owner) const {
  for (dsp_entry* entry : dsp_entries_)
    if (entry->get_guid() == owner) return entry;
  return nullptr;
}

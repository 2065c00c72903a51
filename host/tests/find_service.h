// The component's own services, found as the player finds them: the client of the export, its
// factory list, the factory registered under T's entry-point class, instance_create.
#pragma once

#include <windows.h>

#include "sdk/foobar2000.h"

extern "C" foobar2000_client* __cdecl foobar2000_get_interface(foobar2000_api* api, HINSTANCE module);

template <class T>
service_ptr<T> findComponentService() {
  foobar2000_client* client = foobar2000_get_interface(nullptr, GetModuleHandleW(nullptr));
  for (service_factory_base* factory = client->get_service_list(); factory; factory = factory->next) {
    if (!(*factory->class_guid == T::class_guid)) continue;
    service_ptr<service_base> service;
    factory->instance_create(service.slot());
    return service_ptr<T>(static_cast<T*>(service.get()));
  }
  return {};
}

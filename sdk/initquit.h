// Start and stop of the host: on_init after every component is loaded, on_quit before they
// are unloaded. Both on the host's main thread.
#pragma once

#include "sdk/service.h"

class initquit : public service_base {
 public:
  static constexpr GUID class_guid = {0x1f9ffd5a, 0x151d, 0x4d52, {0x82, 0x8b, 0x28, 0x52, 0xfe, 0x62, 0x80, 0xa7}};
  service_base* service_query(const GUID& cls) override {
    return cls == class_guid ? this : service_base::service_query(cls);
  }

  virtual void on_init() {}
  virtual void on_quit() {}
};

// Registers initquit class T:  static initquit_factory_t<my_initquit> g_my_initquit_factory;
template <class T>
class initquit_factory_t : public service_factory_single_t<T> {};

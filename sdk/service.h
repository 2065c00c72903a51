// Services and their factories: the root of every interface a component offers the host.
//
// A component and the host are separate modules, each with its own static C++ runtime. Only
// plain interfaces (classes of pure or inline virtual functions, no data) cross between them;
// an object is always destroyed by the module that created it (service_release), and no
// std:: type is passed across.
//
// Every service class names itself by a GUID (class_guid). A component registers each service
// with a file-scope static factory object in the file that implements it; the factories link
// themselves into one list, which the host walks through the client object of the export
// (core_api.h).
#pragma once

#include <windows.h>

#include <cstddef>

class service_base {
 public:
  // Ends the caller's use of the object. Services created on demand (DSP instances) are
  // destroyed here, by their own module; services owned by a factory ignore the call.
  virtual void service_release() = 0;
  // Returns this object as the service class cls when it implements it, else null. Each service
  // interface answers its own class_guid and passes other GUIDs on to its parent class.
  virtual service_base* service_query(const GUID& cls) { return nullptr; }

 protected:
  ~service_base() = default;  // never deleted through this root, always through service_release
};

// Typed service_query: the object as T, or null when it does not implement T.
template <class T>
T* service_query_t(service_base* object) {
  return static_cast<T*>(object->service_query(T::class_guid));
}

// What the host sees of a registered factory.
class service_factory {
 public:
  // The service class of the one service this factory holds (for example dsp_entry::class_guid).
  virtual const GUID& get_class_guid() = 0;
  // The service, owned by the factory and valid while the component is loaded.
  virtual service_base* get_service() = 0;

 protected:
  ~service_factory() = default;
};

// Component side: a factory that links itself into the component's list when constructed.
// Factories are file-scope statics; the list is walked only after static construction.
class service_factory_base : public service_factory {
 public:
  explicit service_factory_base(const GUID& cls);
  service_factory_base(const service_factory_base&) = delete;
  service_factory_base& operator=(const service_factory_base&) = delete;

  const GUID& get_class_guid() override { return class_guid_; }

  // The component's registered factories, most recently constructed first.
  static service_factory_base* first();
  service_factory_base* next() const { return next_; }

 private:
  GUID class_guid_;
  service_factory_base* next_;
};

// Holds one instance of T and registers it under T's service class. T derives from a service
// interface (it has class_guid) and is default-constructible. Use as
//   static service_factory_single_t<my_initquit> g_my_initquit_factory;
template <class T>
class service_factory_single_t : public service_factory_base {
 public:
  service_factory_single_t() : service_factory_base(T::class_guid) {}
  service_base* get_service() override { return &instance_; }

 private:
  // The factory owns the instance for the component's whole lifetime.
  class single_instance final : public T {
   public:
    void service_release() override {}
  };
  single_instance instance_;
};

// The component's name, version and about text, shown by the host.
#pragma once

#include "sdk/service.h"

class componentversion : public service_base {
 public:
  static constexpr GUID class_guid = {0x18938b54, 0xdae0, 0x4222, {0x9b, 0x5c, 0x77, 0x42, 0xe0, 0x14, 0x24, 0x24}};
  service_base* service_query(const GUID& cls) override {
    return cls == class_guid ? this : service_base::service_query(cls);
  }

  // All UTF-8, valid while the component is loaded.
  virtual const char* get_file_name() = 0;  // the component's file name, e.g. "foo_x.dll"
  virtual const char* get_component_name() = 0;
  virtual const char* get_component_version() = 0;
  virtual const char* get_about_message() = 0;
};

// Registers a version service from three fixed texts (string literals or other static text):
//   static componentversion_impl_simple_factory g_version("Name", "1, 0", "About\n");
class componentversion_impl_simple_factory : public service_factory_base {
 public:
  componentversion_impl_simple_factory(const char* name, const char* version, const char* about)
      : service_factory_base(componentversion::class_guid), instance_(name, version, about) {}
  service_base* get_service() override { return &instance_; }

 private:
  class simple_version final : public componentversion {
   public:
    simple_version(const char* name, const char* version, const char* about)
        : name_(name), version_(version), about_(about) {}
    void service_release() override {}
    const char* get_file_name() override;  // the module's file name, recorded by the export
    const char* get_component_name() override { return name_; }
    const char* get_component_version() override { return version_; }
    const char* get_about_message() override { return about_; }

   private:
    const char* name_;
    const char* version_;
    const char* about_;
  };
  simple_version instance_;
};

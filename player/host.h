// The host side of the player interface: the API object handed to components, the loaded
// component DLLs, and the services of every class (the components' own and the player's core
// APIs), enumerated as the real player does (Win32, main thread).
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "sdk/foobar2000.h"

class Host final : public foobar2000_api {
 public:
  Host(std::wstring profileFolder, dsp_config_manager& chain);
  ~Host();
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  const void* service_enum_find_class(const GUID& cls) override;
  bool service_enum_create(service_base*& out, const void* cls, size_t index) override;
  size_t service_enum_get_count(const void* cls) override;
  HWND get_main_window() override { return main_window_; }
  bool assert_main_thread() override { return is_main_thread(); }
  bool is_main_thread() override { return GetCurrentThreadId() == main_thread_; }
  bool is_shutting_down() override { return shutting_down_; }
  const char* get_profile_path() override { return profile_path_.c_str(); }
  bool is_initializing() override { return initializing_; }
  bool is_portable_mode_enabled() override { return false; }
  bool is_quiet_mode_enabled() override { return false; }

  void setMainWindow(HWND window) { main_window_ = window; }

  // Loads every "*.dll" in folder: calls its export, checks the client version, tells it its
  // path and collects the services of its factory list. A DLL that is no component of this
  // player is reported on stderr and unloaded. A missing folder loads none.
  void loadComponents(const std::wstring& folder);
  // services_init(true) to every component (start-up done), or services_init(false) (shutdown).
  void setServicesAvailable(bool available);

  // The DSP entry whose presets are owned by owner, or null.
  dsp_entry* findDsp(const GUID& owner) const;

  // The services of one class, as the entry-point interface T.
  template <class T>
  std::vector<T*> services() const {
    std::vector<T*> found;
    if (const ServiceClass* entry = findClass(T::class_guid))
      for (const service_ptr<service_base>& service : entry->services) found.push_back(static_cast<T*>(service.get()));
    return found;
  }

  // A playback callback and the events it asked for (get_flags, read once at load).
  struct PlayCallback {
    play_callback_static* service;
    unsigned flags;
  };
  const std::vector<PlayCallback>& playCallbacks() const { return play_callbacks_; }

 private:
  struct ServiceClass {
    GUID guid;
    std::vector<service_ptr<service_base>> services;
  };
  const ServiceClass* findClass(const GUID& cls) const;
  void addService(const GUID& cls, service_base* service);

  std::string profile_path_;
  DWORD main_thread_;
  HWND main_window_ = nullptr;
  bool initializing_ = true;
  bool shutting_down_ = false;
  std::vector<HMODULE> modules_;
  std::vector<foobar2000_client*> clients_;
  std::vector<std::unique_ptr<ServiceClass>> classes_;  // the handles of service_enum_find_class
  std::vector<PlayCallback> play_callbacks_;
};

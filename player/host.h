// The host side of the SDK: the host API object handed to components, the loaded component
// DLLs and the services they registered (Win32, main thread).
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "player/core_chain.h"
#include "sdk/foobar2000.h"

class Host final : public foobar2000_api {
 public:
  explicit Host(CoreChain& chain) : chain_(chain) {}
  ~Host();

  HWND get_main_window() override { return main_window_; }
  dsp_config_manager* get_dsp_config_manager() override { return &chain_; }
  void setMainWindow(HWND window) { main_window_ = window; }

  // Loads every "*.dll" in folder and collects its services. A DLL that is no component (no
  // export, other SDK version) is reported on stderr and unloaded. A missing folder loads none.
  void loadComponents(const std::wstring& folder);

  // The DSP entry whose presets are owned by owner, or null.
  dsp_entry* findDsp(const GUID& owner) const;

  const std::vector<dsp_entry*>& dspEntries() const { return dsp_entries_; }
  const std::vector<initquit*>& initquits() const { return initquits_; }
  const std::vector<play_callback_static*>& playCallbacks() const { return play_callbacks_; }
  const std::vector<dsp_config_callback*>& configCallbacks() const { return config_callbacks_; }
  const std::vector<componentversion*>& versions() const { return versions_; }

 private:
  void collectServices(foobar2000_client* client);

  CoreChain& chain_;
  HWND main_window_ = nullptr;
  std::vector<HMODULE> modules_;
  std::vector<dsp_entry*> dsp_entries_;
  std::vector<initquit*> initquits_;
  std::vector<play_callback_static*> play_callbacks_;
  std::vector<dsp_config_callback*> config_callbacks_;
  std::vector<componentversion*> versions_;
};

// Start and stop of the component, the DSP-chain callback that keeps the control window's
// visibility in step with the chain, and the version service.
#include <windows.h>

#include <cstdio>
#include <cwchar>

#include "common/platform.h"
#include "common/settings_store.h"
#include "host/component.h"
#include "sdk/foobar2000.h"
#include "window/ryng.h"

namespace {

// Base address of the maker's web site, the root of every web link of the control window.
constexpr wchar_t kWebsiteTop[] = L"https://www.ryn-audio.example";

const RegistryScope kScope{L"Ryn", kRynMajorVersion, kRynVendorCode};

bool dspInCoreChain() {
  service_ptr<dsp_config_manager> manager = core_api::get_core_service<dsp_config_manager>();
  dsp_preset_impl found;
  return manager && core_query_dsp(*manager, kRynDspGuid, found);
}

// first_time_enable counts as set when the integer read from its leading digits is 1.
bool firstTimeEnableSet() {
  int exists = 0;
  wchar_t text[kRegBufferUnits];
  if (regReadUserString(kScope, nullptr, L"first_time_enable", &exists, text) != 0 || !exists) return false;
  return std::wcstol(text, nullptr, 10) == 1;
}

// On the very first run the DSP puts itself at the head of the player's chain, once. The flag is
// written only when the chain took it, so a start without the chain service (or with a chain
// that could not be read whole) tries again next time.
void enableOnFirstRun() {
  if (firstTimeEnableSet()) return;
  service_ptr<dsp_config_manager> manager = core_api::get_core_service<dsp_config_manager>();
  if (manager && core_enable_dsp(*manager, dsp_preset_impl(kRynDspGuid)))
    regWriteUserString(kScope, nullptr, L"first_time_enable", L"1");
}

// The window starts hidden when the DSP is not in the chain, or when the settings program
// stored windVisible = "0".
bool startHidden() {
  if (!dspInCoreChain()) return true;
  int exists = 0;
  wchar_t text[kRegBufferUnits];
  if (regReadUserString(kScope, kSectionWindow, L"windVisible", &exists, text) != 0 || !exists) return false;
  return std::wcscmp(text, L"0") == 0;
}

void startComponent() {
  ComponentState& component = componentState();
  component.resetLastFormat();
  rynCreateFailureWindow(core_api::get_my_instance());
  enableOnFirstRun();
  RyngStartParameters parameters{};
  parameters.i_vendor_code = kRynVendorCode;
  parameters.wcp_website_top = kWebsiteTop;
  parameters.wcp_host_name = L"foobar2000";
  parameters.i_tray_icon_used = 0;
  parameters.i_allow_close = 1;
  parameters.i_allow_snapping = 1;
  parameters.i_hide = startHidden() ? 1 : 0;
  parameters.i_display_close_dialog = 1;
  parameters.i_remix_capabilities = 1;
  parameters.l_host_buffer_delay_msecs = 2000;
  parameters.i_oem_build = 0;
  RyngHandle* window = nullptr;
  if (ryngStartUp(&window, nullptr, core_api::get_my_instance(), parameters) != 0) {
    platformMessageBox(L"Ryn for foobar2000 fails to initialize.", kRynErrorCaption, kMbOk);
    return;
  }
  component.window = window;
  ryngSetParentWindow(window, core_api::get_main_window());
}

void stopComponent() {
  ComponentState& component = componentState();
  component.resetLastFormat();
  RyngHandle* window = component.takeWindow();
  ryngQuit(&window);
  rynDestroyFailureWindow(core_api::get_my_instance());
}

// Nothing may leave these methods towards the player.
class initquit_ryn : public initquit {
 public:
  void on_init() override {
    try {
      startComponent();
    } catch (...) {
    }
  }
  void on_quit() override {
    try {
      stopComponent();
    } catch (...) {
    }
  }
};

class dsp_ryn_config_callback : public dsp_config_callback {
 public:
  void on_core_settings_change(const dsp_chain_config&) override {
    try {
      rynSynchroniseVisibility();
    } catch (...) {
    }
  }
};

service_factory_single_t<initquit_ryn> g_initquit_ryn_factory;
service_factory_single_t<dsp_ryn_config_callback> g_config_callback_factory;
componentversion_impl_simple_factory g_version_factory("Ryn for foobar2000", "10, 0, 0, 8",
                                                              "Ryn\nRyn Audio\nhttps://www.ryn-audio.example\n");

}  // namespace

void rynSynchroniseVisibility() {
  const bool inChain = dspInCoreChain();
  wchar_t className[64], title[64];
  std::swprintf(className, 64, L"%ls%d", L"RYN_WINDOW_", kRynVendorCode);
  std::swprintf(title, 64, L"Ryn %d foobar2000", kRynMajorVersion);
  HWND window = FindWindowW(className, title);
  if (!window) return;
  if (inChain) {
    PostMessageW(window, WM_SYSCOMMAND, SC_RESTORE, 0);
    SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  } else {
    ShowWindow(window, SW_HIDE);
  }
}

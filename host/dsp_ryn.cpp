// The DSP the player runs for every block, its entry in the player's DSP list, and the
// configuration popup that starts the settings program.
#include <windows.h>

#include <cstdio>

#include "common/platform.h"
#include "common/settings_store.h"
#include "engine/pipeline.h"
#include "engine/rynp_handle.h"
#include "host/component.h"
#include "sdk/foobar2000.h"

namespace {

constexpr int kMaxBlockFrames = 16384;

void errorBox(const wchar_t* text) { platformMessageBox(text, kRynErrorCaption, kMbOk); }

// One block's use of the control-window handle: counted in blocksInFlight from before the slot is
// read until the hold ends (see ComponentState).
class WindowHold {
 public:
  explicit WindowHold(ComponentState& component) : component_(component) {
    component_.blocksInFlight.fetch_add(1);
    window_ = component_.window.load();
  }
  ~WindowHold() { component_.blocksInFlight.fetch_sub(1); }
  WindowHold(const WindowHold&) = delete;
  WindowHold& operator=(const WindowHold&) = delete;
  RyngHandle* window() const { return window_; }

 private:
  ComponentState& component_;
  RyngHandle* window_;
};

// Steps 2 to 5 of a block with the handle held; *failure is the text of the message box to show
// once the handle is let go, or null.
bool processHeldBlock(ComponentState& component, RyngHandle* window, float* samples, int frames, int channels,
                      int sampleRate, const wchar_t** failure) {
  RynpHandle* processing = nullptr;
  ryngGetRynpHandle(window, &processing);
  if (!processing) {
    *failure = L"Handle fails to initialize";
    return false;
  }
  if (channels != component.lastChannels || component.lastBitsPerSample != 32 ||
      sampleRate != component.lastSampleRate) {
    if (frames > kMaxBlockFrames) return false;
    component.lastChannels = channels;
    component.lastBitsPerSample = 32;
    component.lastSampleRate = sampleRate;
    if (rynpBeginProcess(processing, 32, channels, sampleRate) != 0) {
      *failure = L"rynpBeginProcess fails";
      return false;
    }
  }
  if (rynpModifyRealtypeSamples(processing, samples, frames, 1) != 0) *failure = L"rynpModifyRealtypeSamples fails";
  return true;
}

}  // namespace

ComponentState& componentState() {
  static ComponentState state;
  return state;
}

RyngHandle* ComponentState::takeWindow() {
  RyngHandle* taken = window.exchange(nullptr);
  while (blocksInFlight.load() != 0) Sleep(1);
  return taken;
}

// The message boxes are shown after the hold ends: a modal box on the playback thread must not
// keep on_quit waiting.
bool rynProcessChunk(float* samples, int frames, int channels, int sampleRate) {
  ComponentState& component = componentState();
  const wchar_t* failure = nullptr;
  bool keep;
  {
    WindowHold hold(component);
    keep = processHeldBlock(component, hold.window(), samples, frames, channels, sampleRate, &failure);
  }
  if (failure) errorBox(failure);
  return keep;
}

void rynStartSettingsProgram() {
  wchar_t key[kPathUnits];
  std::swprintf(key, kPathUnits, L"%ls\\%ls\\%d\\%ls", L"SOFTWARE", L"Ryn", kRynVendorCode, L"top_folder");
  int exists = 0;
  wchar_t topFolder[kRegBufferUnits];
  if (regReadValue(kRootLocalMachine, key, &exists, topFolder, kRegBufferBytes) != 0 || !exists) return;
  if (topFolder[0] == 0) return;
  wchar_t program[kPathUnits];
  if (std::swprintf(program, kPathUnits, L"%ls\\%ls\\%ls", topFolder, L"Apps", L"rynfbsettings.exe") < 0) return;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_HIDE;
  PROCESS_INFORMATION process{};
  if (CreateProcessW(program, nullptr, nullptr, nullptr, FALSE, NORMAL_PRIORITY_CLASS, nullptr, nullptr, &startup,
                     &process)) {
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  }
}

// The DSP holds no state of its own: every instance works on the component-wide values.
class dsp_ryn : public dsp_impl_base_t<dsp_v2> {
 public:
  explicit dsp_ryn(const dsp_preset&) {}

  static const char* g_get_name() { return kRynDspName; }
  static GUID g_get_guid() { return kRynDspGuid; }
  static bool g_get_default_preset(dsp_preset& out) {
    out.set_owner(kRynDspGuid);
    out.set_data(nullptr, 0);
    return true;
  }
  static bool g_have_config_popup() { return true; }
  static void g_show_config_popup(const dsp_preset&, HWND, dsp_preset_edit_callback&) { rynStartSettingsProgram(); }

  bool on_chunk(audio_chunk* chunk) override {
    return rynProcessChunk(chunk->get_data(), static_cast<int>(chunk->get_sample_count()),
                           static_cast<int>(chunk->get_channels()), static_cast<int>(chunk->get_srate()));
  }
  void flush() override {}
  double get_latency() override { return 0.0; }
  bool need_track_change_mark() override { return false; }
  void on_endoftrack() override {}
  void on_endofplayback() override { flush(); }
};

static dsp_factory_t<dsp_ryn> g_dsp_ryn_factory;

// The DSP the player runs for every block, its entry in the player's DSP list, and the
// configuration popup that starts the settings program.
#include <windows.h>

#include <climits>
#include <cstdio>

#include "common/platform.h"
#include "common/settings_store.h"
#include "engine/rynp_handle.h"
#include "host/component.h"
#include "sdk/foobar2000.h"
#include "window/ryng.h"

namespace {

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

const wchar_t* const kFailureTexts[kBlockFailureCount] = {L"rynpBeginProcess fails",
                                                          L"rynpModifyRealtypeSamples fails"};
constexpr UINT kShowFailuresMessage = WM_APP + 1;
constexpr wchar_t kFailureWindowClass[] = L"RYN_FOOBAR2000_FAILURES";

// Main thread: shows each failure the playback thread recorded and nobody was told of yet.
LRESULT CALLBACK failureWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message != kShowFailuresMessage) return DefWindowProcW(window, message, wParam, lParam);
  rynShowRecordedFailures();
  return 0;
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

void ComponentState::recordFailure(BlockFailure failure) {
  const uint32_t bit = 1u << failure;
  if (recordedFailures.fetch_or(bit) & bit) return;
  // The first time only: one message to the main thread, which shows the box.
  if (HWND window = failureWindow.load()) PostMessageW(window, kShowFailuresMessage, 0, 0);
}

void rynShowRecordedFailures() {
  ComponentState& component = componentState();
  const uint32_t recorded = component.recordedFailures.load();
  const uint32_t fresh = recorded & ~component.shownFailures.fetch_or(recorded);
  for (int failure = 0; failure < kBlockFailureCount; ++failure)
    if (fresh & (1u << failure)) platformMessageBox(kFailureTexts[failure], kRynErrorCaption, kMbOk);
}

void rynCreateFailureWindow(HINSTANCE instance) {
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = failureWindowProc;
  windowClass.hInstance = instance;
  windowClass.lpszClassName = kFailureWindowClass;
  RegisterClassW(&windowClass);
  componentState().failureWindow =
      CreateWindowExW(0, kFailureWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance, nullptr);
}

void rynDestroyFailureWindow(HINSTANCE instance) {
  if (HWND window = componentState().failureWindow.exchange(nullptr)) DestroyWindow(window);
  UnregisterClassW(kFailureWindowClass, instance);
}

// Every chunk stays in the stream: without a processing handle (start-up failed and said so) or
// with a failed format set-up it passes through untouched. A failure is recorded for the main
// thread to show once; the playback thread never shows a box.
bool rynProcessChunk(float* samples, int frames, int channels, int sampleRate) {
  ComponentState& component = componentState();
  WindowHold hold(component);
  RynpHandle* processing = nullptr;
  ryngGetRynpHandle(hold.window(), &processing);
  if (!processing) return true;
  if (channels != component.lastChannels || component.lastBitsPerSample != 32 ||
      sampleRate != component.lastSampleRate) {
    component.lastChannels = channels;
    component.lastBitsPerSample = 32;
    component.lastSampleRate = sampleRate;
    if (rynpBeginProcess(processing, 32, channels, sampleRate) != 0) {
      component.recordFailure(kFailureBeginProcess);
      return true;
    }
  }
  if (rynpProcessBlock(processing, samples, frames) != 0) component.recordFailure(kFailureModifySamples);
  return true;
}

void rynStartSettingsProgram() {
  wchar_t key[kPathUnits];
  std::swprintf(key, kPathUnits, L"%ls\\%ls\\%d\\%ls", L"SOFTWARE", L"Ryn", kRynVendorCode, L"top_folder");
  int exists = 0;
  wchar_t topFolder[kRegBufferUnits];
  const bool installed = regReadValue(kRootLocalMachine, key, &exists, topFolder, kRegBufferBytes) == 0 && exists &&
                         topFolder[0] != 0;
  // Unpacked from the package without an installation: the programs lie beside the DLL.
  if (!installed && platformModuleFolder(core_api::get_my_instance(), topFolder, kRegBufferUnits) != 0) return;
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

double rynLatencySeconds() {
  ComponentState& component = componentState();
  WindowHold hold(component);
  RynpHandle* processing = nullptr;
  ryngGetRynpHandle(hold.window(), &processing);
  const int rate = component.lastSampleRate.load();
  if (!processing || rate <= 0) return 0.0;
  return static_cast<double>(rynpLatencyFrames(processing)) / rate;
}

namespace {

// The DSP holds no state of its own: every instance works on the component-wide values. The
// 64-bit player's double samples reach the float chain in pieces of the engine's block length.
class dsp_ryn : public dsp_impl_base {
 public:
  explicit dsp_ryn(const dsp_preset&) : samples_(static_cast<size_t>(kRynpMaxFrames) * 8) {}

  static const char* g_get_name() { return kRynDspName; }
  static GUID g_get_guid() { return kRynDspGuid; }
  static bool g_get_default_preset(dsp_preset& out) {
    out.set_owner(kRynDspGuid);
    out.set_data(nullptr, 0);
    return true;
  }
  static bool g_have_config_popup() { return true; }
  static void g_show_config_popup(const dsp_preset&, HWND, dsp_preset_edit_callback&) { rynStartSettingsProgram(); }

  void flush() override {}
  double get_latency() override {
    try {
      return rynLatencySeconds();
    } catch (...) {
      return 0.0;
    }
  }
  bool need_track_change_mark() override { return false; }

 protected:
  bool on_chunk(audio_chunk* chunk, abort_callback&) override {
    const int channels = static_cast<int>(chunk->get_channels());
    const int rate = static_cast<int>(chunk->get_srate());
    if (channels <= 0 || chunk->get_sample_count() > static_cast<size_t>(INT_MAX / channels)) return true;
    samples_.process(*chunk, kRynpMaxFrames, [&](float* samples, size_t frames) {
      rynProcessChunk(samples, static_cast<int>(frames), channels, rate);
    });
    return true;
  }
  void on_endoftrack(abort_callback&) override {}
  void on_endofplayback(abort_callback&) override { flush(); }

 private:
  float_chunk_access samples_;
};

dsp_factory_t<dsp_ryn> g_dsp_ryn_factory;

}  // namespace

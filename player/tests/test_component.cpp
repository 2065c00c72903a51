// A component for the player's tests. It registers two DSPs, a start/stop service, a playback
// callback, a chain callback and a version service, and appends one line per event to the file
// named by the environment variable RYN_TEST_EVENTS, so a test can see what the player did.
//
// - "Test Inverter" negates every sample.
// - "Test Scaler" multiplies every sample by the float in its preset data (default 0.5) and logs
//   the size of every chunk; its configuration popup reports an edit to 0.25 at once.
// - on_init enables the inverter through core_enable_dsp when RYN_TEST_ENABLE_ON_INIT is "1".
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "player/tests/plain_dsp.h"
#include "sdk/foobar2000.h"

namespace {

// Records what the host does to a component, so that tests in another process can check it. The
// factories at the end register the services; the host then calls on_init, creates DSPs from
// presets and passes them chunks, and each callback turns its arguments into one line through
// logEvent. on_init stores the main thread's id, which threadName compares with the calling
// thread, so it has to run before any event that names a thread. The wording of the lines is a
// contract with player_test.cpp, which compares them as text.
constexpr GUID kInverterGuid = {0xd6e08d17, 0x7dc8, 0x465b, {0xb2, 0x7c, 0x5a, 0x1c, 0xac, 0xe9, 0x62, 0x21}};
constexpr GUID kScalerGuid = {0x0e06ebf4, 0x48f2, 0x4100, {0xa7, 0x66, 0xad, 0xfb, 0xf8, 0xc6, 0x64, 0xa7}};

// DSP events can come from the playback thread while callbacks log on the main thread; the lock
// keeps their lines whole.
std::mutex g_log_mutex;
DWORD g_main_thread = 0;  // the thread of on_init

// The file is opened in append mode and closed again for each event, so lines already logged
// survive if the player is terminated. Without the variable, logging does nothing.
void logEvent(const std::string& line) {
  const char* path = std::getenv("RYN_TEST_EVENTS");
  if (path == nullptr) return;
  std::lock_guard<std::mutex> lock(g_log_mutex);
  if (FILE* f = std::fopen(path, "a")) {
    std::fprintf(f, "%s\n", line.c_str());
    std::fclose(f);
  }
}

const char* threadName() { return GetCurrentThreadId() == g_main_thread ? "main" : "other"; }

const char* dspName(const GUID& owner) {
  if (owner == kInverterGuid) return "inverter";
  if (owner == kScalerGuid) return "scaler";
  return "unknown";
}

// Lists the DSPs in chain order without spaces, for example "inverter,scaler"; an empty chain
// gives an empty text.
std::string chainText(const dsp_chain_config& chain) {
  std::string text;
  for (size_t i = 0; i < chain.get_count(); ++i) text += std::string(i ? "," : "") + dspName(chain.get_item(i).owner());
  return text;
}

class dsp_inverter : public plain_dsp<kInverterGuid> {
 public:
  explicit dsp_inverter(const dsp_preset&) {}
  bool on_chunk(audio_chunk* chunk, abort_callback&) override {
    // The flag belongs to the instance, so a newly created inverter logs its first chunk again.
    if (first_chunk_) {
      logEvent(std::string("inverter first_chunk thread=") + threadName() + " channels=" +
               std::to_string(chunk->get_channels()) + " rate=" + std::to_string(chunk->get_srate()));
      first_chunk_ = false;
    }
    audio_sample* samples = chunk->get_data();
    // get_sample_count() counts frames, so 1000 frames of 2 channels are 2000 interleaved values
    // to change in place.
    const size_t count = chunk->get_sample_count() * chunk->get_channels();
    for (size_t i = 0; i < count; ++i) samples[i] = -samples[i];
    return true;
  }
  // Differs from plain_dsp, which answers false; the tests expect this DSP to report the end of a
  // track.
  bool need_track_change_mark() override { return true; }
  void on_endoftrack(abort_callback&) override { logEvent("inverter endoftrack"); }
  void on_endofplayback(abort_callback&) override { logEvent("inverter endofplayback"); }

  static const char* g_get_name() { return "Test Inverter"; }

 private:
  bool first_chunk_ = true;
};

class dsp_scaler : public plain_dsp<kScalerGuid> {
 public:
  explicit dsp_scaler(const dsp_preset& preset) {
    // Data of any other size than a float is ignored and the factor stays 0.5.
    if (preset.get_data_size() == sizeof factor_) std::memcpy(&factor_, preset.get_data(), sizeof factor_);
  }
  bool on_chunk(audio_chunk* chunk, abort_callback&) override {
    logEvent("scaler chunk frames=" + std::to_string(chunk->get_sample_count()) +
             " channels=" + std::to_string(chunk->get_channels()) + " rate=" + std::to_string(chunk->get_srate()));
    audio_sample* samples = chunk->get_data();
    const size_t count = chunk->get_sample_count() * chunk->get_channels();
    for (size_t i = 0; i < count; ++i) samples[i] *= factor_;
    return true;
  }
  static const char* g_get_name() { return "Test Scaler"; }
  // Hides the empty default preset of plain_dsp. These are static functions, so the version used
  // depends on the class named in the factory, not on virtual dispatch.
  static bool g_get_default_preset(dsp_preset& out) { return makePreset(out, 0.5f); }
  static bool g_have_config_popup() { return true; }
  // Opens no window, so scripted runs never wait for a user. The edit is reported before the
  // function returns, while the edited preset on the stack still exists.
  static void g_show_config_popup(const dsp_preset& preset, HWND parent, dsp_preset_edit_callback& callback) {
    wchar_t parent_class[64] = L"";
    GetClassNameW(parent, parent_class, 64);
    char parent_class_utf8[64];
    // The length -1 makes the conversion include the terminating null, which the string
    // concatenation below relies on.
    WideCharToMultiByte(CP_UTF8, 0, parent_class, -1, parent_class_utf8, sizeof parent_class_utf8, nullptr, nullptr);
    logEvent(std::string("scaler config_popup thread=") + threadName() + " parent=" + parent_class_utf8);
    dsp_preset_impl edited;
    makePreset(edited, 0.25f);
    callback.on_preset_changed(edited);
  }

 private:
  static bool makePreset(dsp_preset& out, float factor) {
    out.set_owner(kScalerGuid);
    // Stores the raw bytes of the float, the same four bytes the constructor reads back and
    // chain.txt shows as hex.
    out.set_data(&factor, sizeof factor);
    return true;
  }
  float factor_ = 0.5f;
};

class test_initquit : public initquit {
 public:
  void on_init() override {
    // Comes first because every later thread name is judged against this id.
    g_main_thread = GetCurrentThreadId();
    const service_ptr<dsp_config_manager> manager = core_api::get_core_service<dsp_config_manager>();
    if (!manager) {
      logEvent("init without the chain service");
      return;
    }
    const char* enable = std::getenv("RYN_TEST_ENABLE_ON_INIT");
    // getenv returns null when the variable is unset, so that is checked before the comparison.
    if (enable != nullptr && std::strcmp(enable, "1") == 0) {
      dsp_preset_impl preset;
      dsp_inverter::g_get_default_preset(preset);
      core_enable_dsp(*manager, preset);
    }
    dsp_preset_impl found;
    // The query follows the optional enabling, so has_inverter is "yes" both for a stored inverter
    // and for one enabled just now.
    logEvent(std::string("init main_window=") + (core_api::get_main_window() != nullptr ? "yes" : "no") +
             " has_inverter=" + (core_query_dsp(*manager, kInverterGuid, found) ? "yes" : "no"));
  }
  void on_quit() override { logEvent(std::string("quit thread=") + threadName()); }
};

class test_playback : public play_callback_static_impl_base {
 public:
  // Leaves out seek and time notifications, which this class does not handle or log.
  unsigned get_flags() override { return flag_on_playback_all & ~(flag_on_playback_seek | flag_on_playback_time); }
  void on_playback_new_track(service_by_value<metadb_handle> argument) override {
    const service_ptr<metadb_handle> track = service_ptr<metadb_handle>::adopt_by_value(argument);
    // Declared outside the if so that the container stays alive while title and artist, taken from
    // its info, are written to the log. A track without tags, or without one of the two fields,
    // logs "(none)".
    service_ptr<metadb_info_container> tags;
    const char* title = nullptr;
    const char* artist = nullptr;
    if (track->get_info_ref(tags.slot())) {
      title = file_info_first_value(tags->info(), "title");
      artist = file_info_first_value(tags->info(), "artist");
    }
    logEvent(std::string("new_track thread=") + threadName() + " path=" + track->get_location().get_path() +
             " title=" + (title ? title : "(none)") + " artist=" + (artist ? artist : "(none)"));
  }
  void on_playback_stop(int reason) override { logEvent("stop reason=" + std::to_string(reason)); }
};

class test_config_callback : public dsp_config_callback {
 public:
  void on_core_settings_change(const dsp_chain_config& new_chain) override {
    logEvent(std::string("chain_changed thread=") + threadName() + " chain=" + chainText(new_chain));
  }
};

// These objects register their services while the DLL is being loaded, by their constructors
// alone; nothing else refers to them, but without one of them the host would not find that
// service.
dsp_factory_t<dsp_inverter> g_inverter_factory;
dsp_factory_t<dsp_scaler> g_scaler_factory;
service_factory_single_t<test_initquit> g_initquit_factory;
service_factory_single_t<test_playback> g_playback_factory;
service_factory_single_t<test_config_callback> g_config_callback_factory;
componentversion_impl_simple_factory g_version_factory("Test Component", "1, 0", "Test\n");

}  // namespace

// The conformance host: loads a component DLL as the player does and checks one behaviour per
// process (a crash, or an exception escaping the component, then fails only that check).
//
//   conformance_host.exe CHECK DLL_PATH PROFILE_FOLDER    runs one check; exit code 0 when it passed
//   conformance_host.exe --list                           names the checks
//
// The playback thread runs the DSP while the main thread runs the message loop and the queued
// main-thread callbacks, as in the player.
#include "host_objects.h"

namespace {

// load() accepts a client when get_version() returns exactly this number; with any other, run()
// skips the check and the process exits with 1.
constexpr uint32 kClientVersion = 80;
// {ECB380C3-BAAF-4688-B5F7-E05DDC998C84}: the component's DSP, as its presets and chain items name it.
constexpr GUID kComponentDspGuid = {0xecb380c3, 0xbaaf, 0x4688, {0xb5, 0xf7, 0xe0, 0x5d, 0xdc, 0x99, 0x8c, 0x84}};
// Used in two places: as the class of the last, empty entry of HostApi::entries, and in
// check_queries as a class that no object may answer.
constexpr GUID kUnknownGuid = {0x01234567, 0x89ab, 0xcdef, {0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef}};

// Installed by mainCRTStartup for the whole process, so an exception on the playback thread ends
// the run here too.
long __stdcall on_unhandled_exception(void* pointers) {
  // The argument is an EXCEPTION_POINTERS: its first member points to the exception record, whose
  // first field is the code, hence the two dereferences.
  const DWORD code = **static_cast<DWORD**>(pointers);
  Line("FAIL: ") << "unhandled exception 0x" << static_cast<size_t>(code)
                 << (code == 0x20474343 ? " (a C++ exception of the component's compiler escaped)" : "");
  // Exit code 4 tells a crash from a failed expectation (1) and a wrong command line (2).
  // ExitProcess does not come back, so the return below only satisfies the signature.
  ExitProcess(4);
  return 0;
}

// ---- The player's core: services it offers through foobar2000_api ----

struct CoreEntry {
  // One row of the class table. The address of a row is what the component receives as its
  // service_class_ref; a null service marks a class with no instances.
  const GUID* cls;
  service_base* service;
};

// The services are plain members, and entries points at them, so the object must stay where it was
// built: a copy's table would still lead to the first object's services. The component holds its
// address from get_interface onwards.
class HostApi : public foobar2000_api {
 public:
  HostConsole console;
  HostPopup popup;
  HostMainThreadCallbacks callbacks;
  HostDspConfigManager chain;
  HWND main_window = nullptr;
  // Set first thing in load(), because is_main_thread() compares against it and the component may
  // ask as soon as its export is called.
  DWORD main_thread = 0;
  // initializing stays true through on_init and is cleared by start() just before its pump;
  // shutting_down is set by stop() before on_quit.
  bool initializing = true, shutting_down = false;
  char profile[600] = "file://";

  CoreEntry entries[5] = {{&console_receiver::class_guid, &console},
                          {&popup_message::class_guid, &popup},
                          {&main_thread_callback_manager::class_guid, &callbacks},
                          {&dsp_config_manager::class_guid, &chain},
                          {&kUnknownGuid, nullptr}};  // what an unknown class finds: nothing

  // Hands out the address of a row as an opaque handle that the next two methods cast back. The
  // result is never null: an unlisted class gets the last row, which has no service.
  service_class_ref service_enum_find_class(const GUID& cls) override {
    for (CoreEntry& entry : entries)
      if (*entry.cls == cls) return &entry;
    return &entries[4];
  }
  // Each class has at most one service here, so index 0 is the one index that can succeed. On
  // refusal, out is left as it was.
  bool service_enum_create(service_ptr<service_base>& out, service_class_ref cls, size_t index) override {
    const CoreEntry* entry = static_cast<const CoreEntry*>(cls);
    if (!entry || !entry->service || index != 0) return false;
    out = entry->service;
    return true;
  }
  // Must agree with service_enum_create: 1 where index 0 would succeed, 0 for a null handle or the
  // empty row.
  size_t service_enum_get_count(service_class_ref cls) override {
    const CoreEntry* entry = static_cast<const CoreEntry*>(cls);
    return entry && entry->service ? 1 : 0;
  }
  HWND get_main_window() override { return main_window; }
  bool assert_main_thread() override { return is_main_thread(); }
  bool is_main_thread() override { return GetCurrentThreadId() == main_thread; }
  bool is_shutting_down() override { return shutting_down; }
  const char* get_profile_path() override { return profile; }
  bool is_initializing() override { return initializing; }
  bool is_portable_mode_enabled() override { return false; }
  bool is_quiet_mode_enabled() override { return false; }

  // Every core service is back to the host's own reference.
  void expect_released() {
    // A count of 1 is the host's own reference. A count of 3 is reported as 2 left over, and a
    // count of 0, one release too many, as -1. Call it after the component has let go of its
    // services, as stop() does.
    const int counts[] = {console.references(), popup.references(), callbacks.references(), chain.references()};
    const char* names[] = {"console_receiver", "popup_message", "main_thread_callback_manager", "dsp_config_manager"};
    for (int i = 0; i < 4; ++i)
      expect(counts[i] == 1) << names[i] << " has " << counts[i] - 1 << " references of the component left";
  }
};

// Collects what get_config writes in a fixed buffer. Bytes past 4096 are dropped without an error,
// so length stays within the buffer.
class HostStreamWriter : public stream_writer {
 public:
  unsigned char bytes[4096];
  size_t length = 0;
  void write(const void* data, size_t n, abort_callback&) override {
    for (size_t i = 0; i < n && length < sizeof bytes; ++i) bytes[length++] = static_cast<const unsigned char*>(data)[i];
  }
};

// Reads from the caller's memory without copying it, so the bytes must outlive the reader. A null
// pointer with length 0 is a valid empty stream, since read() then never touches the pointer.
class HostStreamReader : public stream_reader {
 public:
  HostStreamReader(const unsigned char* data, size_t length) : data_(data), length_(length) {}
  // Gives what is there and returns the count, which is below n at the end of the data; position_
  // therefore never passes length_.
  size_t read(void* out, size_t n, abort_callback&) override {
    size_t i = 0;
    for (; i < n && position_ < length_; ++i) static_cast<unsigned char*>(out)[i] = data_[position_++];
    return i;
  }
  // The player's stream throws when short; the host cannot throw, so it fills with zeros.
  void read_object(void* out, size_t n, abort_callback& abort) override {
    // With 4 bytes asked for and 1 left, the caller gets that byte and three zeros, and is not
    // told that the stream ended.
    const size_t got = read(out, n, abort);
    for (size_t i = got; i < n; ++i) static_cast<unsigned char*>(out)[i] = 0;
  }
  uint64 skip(uint64 n, abort_callback&) override {
    // The comparison is made in 64 bits before the cast, so a huge n is cut down to the remaining
    // length and not truncated by a 32-bit size_t. The subtraction cannot wrap, as position_ is at
    // most length_.
    const size_t step = n < length_ - position_ ? static_cast<size_t>(n) : length_ - position_;
    position_ += step;
    return step;
  }
  void skip_object(uint64 n, abort_callback& abort) override { skip(n, abort); }

 private:
  const unsigned char* data_;
  size_t length_, position_ = 0;
};

// ---- A session: the component loaded, started and (at the end) stopped as the player does ----

struct Services {
  service_ptr<dsp_entry> entry;
  service_ptr<initquit> init;
  service_ptr<componentversion> version;
  service_ptr<play_callback_static> playback;
  service_ptr<dsp_config_callback> chain_callback;
};

// Used in the order load(), start(), work, stop(), once per process. The host objects handed to
// the component are members, so the session must outlive its use of them; run() never deletes it.
class Session {
 public:
  HostApi api;
  HostAbort abort;
  HostTrack track;
  HINSTANCE module = nullptr;
  foobar2000_client* client = nullptr;
  Services services;
  // Kept by load() because start() passes the path on to the client. It is zeroed, and load()
  // fills at most 599 characters, so it always ends with a zero.
  wchar_t dll_path[600] = {};

  // Loads the DLL and calls its export; false (with the reason logged) when that is impossible.
  bool load(const wchar_t* path, const wchar_t* profile);
  // set_library_path, services_init(true), the factory walk, and on_init when asked.
  void start(bool run_init);
  // on_quit, the services released, services_init(false), and every count checked.
  void stop();
  // Runs the message loop and the queued main-thread work until done() (or until idle when null).
  void pump(HANDLE until = nullptr);

 private:
  // True once on_init has run, so that stop() calls on_quit only as the second half of that pair.
  bool started_init_ = false;
};

bool Session::load(const wchar_t* path, const wchar_t* profile) {
  // The thread that loads the DLL becomes the main thread. This and the window come before
  // get_interface, since the component can call into api from then on.
  api.main_thread = GetCurrentThreadId();
  // Gives get_main_window() a real window handle. The style has no visible bit, so nothing appears
  // on the screen.
  api.main_window = CreateWindowExW(0, L"STATIC", L"conformance host", 0x00CF0000 /* overlapped window */, 0, 0,
                                    640, 480, nullptr, nullptr, nullptr, nullptr);
  to_utf8(profile, api.profile + 7, sizeof api.profile - 7);
  track.container.file.set_tags("Conformance Song", "The Host Ensemble");
  for (int i = 0; path[i] && i < 599; ++i) dll_path[i] = path[i];
  module = LoadLibraryW(path);
  if (!module) {
    fail() << "LoadLibrary failed";
    return false;
  }
  auto get_interface = reinterpret_cast<get_interface_function>(GetProcAddress(module, "foobar2000_get_interface"));
  if (!get_interface) {
    fail() << "no export foobar2000_get_interface";
    return false;
  }
  // The client receives the address of api inside this session, so the Session must not move after
  // this call.
  client = get_interface(&api, module);
  if (!client) {
    fail() << "foobar2000_get_interface returned no client";
    return false;
  }
  // A mismatch is both recorded as a failure and returned as false, so the component's services
  // are never started under another interface version.
  const uint32 version = client->get_version();
  expect(version == kClientVersion) << "client version " << version << ", expected " << kClientVersion;
  return version == kClientVersion;
}

// Creates the service of one factory and stores it in its typed slot. A factory that creates
// nothing is recorded as a failure and leaves the slot as it was. If a class is registered twice
// the later service replaces the earlier; check_factories reports the duplicate.
template <class T>
void take_service(service_ptr<T>& slot, service_factory_base* factory) {
  service_ptr<service_base> created;
  factory->instance_create(created);
  expect(created.get() != nullptr) << "the factory of " << T::class_guid << " created nothing";
  if (!created.get()) return;
  // The player casts what the factory gives: a service pointer is its entry-point interface.
  slot = static_cast<T*>(created.get());
}

// The order matters: the client learns its path, then services_init(true) readies its services,
// and only then are the factories asked to create them. With run_init false the services exist but
// on_init is not called, which suits checks that only question the objects.
void Session::start(bool run_init) {
  char path[600], name[64] = "foo_ryn";
  to_utf8(dll_path, path, sizeof path);
  client->set_library_path(path, name);
  client->services_init(true);
  int walked = 0;
  // The limit of 1000 ends the walk if the list loops back on itself; check_factories uses the
  // same limit to report that.
  for (service_factory_base* f = client->get_service_list(); f && walked < 1000; f = f->next, ++walked) {
    const GUID& cls = f->class_guid;
    // Classes outside these five are passed over in silence here; check_factories is the check
    // that objects to them.
    if (cls == dsp_entry::class_guid) take_service(services.entry, f);
    else if (cls == initquit::class_guid) take_service(services.init, f);
    else if (cls == componentversion::class_guid) take_service(services.version, f);
    else if (cls == play_callback_static::class_guid) take_service(services.playback, f);
    else if (cls == dsp_config_callback::class_guid) take_service(services.chain_callback, f);
  }
  if (run_init && services.init.get()) {
    services.init->on_init();
    started_init_ = true;
  }
  // Cleared before the pump, so main-thread work that on_init queued runs with the player seen as
  // started.
  api.initializing = false;
  pump();
}

// Every DSP made by a check must be released before this call, since a live one may still hold
// references that are counted here. The DLL is not unloaded; the process ends soon after.
void Session::stop() {
  api.shutting_down = true;
  if (started_init_) services.init->on_quit();
  // Lets work that on_quit queued run while the services still exist. What remains in the queue is
  // then discarded, so that it does not distort the counts below.
  pump();
  api.callbacks.discard_queued();
  note() << "main-thread callbacks queued " << api.callbacks.added << ", run " << api.callbacks.ran
         << "; popups " << api.popup.shown;
  // Assigning an empty Services drops the host's references while the component is still
  // initialised; services_init(false) must come after.
  services = Services();
  client->services_init(false);
  api.expect_released();
  // The track and its info container are members of the session with one reference of their own,
  // so 1 means that the component kept none.
  const int track_refs = track.references(), container_refs = track.container.references();
  expect(track_refs == 1) << "the track has " << track_refs - 1 << " references of the component left";
  expect(container_refs == 1) << "the track's info container has " << container_refs - 1
                              << " references of the component left";
}

// Each turn empties the message queue, runs queued callbacks and reports a changed chain, then
// waits. With a handle it lasts as long as the thread does, with no time limit; without one it
// returns when idle or after about half a second. Work the thread queued just before ending is
// left for the next pump, which stop() makes.
void Session::pump(HANDLE until) {
  const DWORD start = GetTickCount();
  for (;;) {
    bool busy = false;
    SystemMessage message;
    while (PeekMessageW(&message, nullptr, 0, 0, 1 /* remove */)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
      busy = true;
    }
    busy |= api.callbacks.run_queued();
    if (api.chain.changed && services.chain_callback.get()) {
      // Cleared before the call, not after, so that a change flagged during the callback survives
      // and is reported on the next turn.
      api.chain.changed = false;
      // Marks the time spent inside the component's callback, so that the host's chain manager can
      // tell calls made from there; check_chain_callback sets it in the same way.
      api.chain.notifying = true;
      services.chain_callback->on_core_settings_change(api.chain.core);
      api.chain.notifying = false;
      busy = true;
    }
    // With no handle the count is 0 and the array is ignored. After a busy turn the timeout is 0,
    // so the loop looks again at once; an idle turn sleeps up to 20 ms or until a message arrives.
    const DWORD waited = MsgWaitForMultipleObjects(until ? 1 : 0, &until, 0, busy ? 0 : 20, 0x04FF /* all input */);
    if (until) {
      // With one handle in the array, 0 stands for that handle and 1 for new input.
      if (waited == 0) return;  // the thread ended
      continue;
    }
    // Without an end condition: done once 20 ms pass without work, or after half a second of it
    // (the component's timers never let the queue stay empty for long).
    constexpr DWORD kTimeout = 258;
    // A timeout counts as idle only if this turn did no work, because after a busy turn the wait
    // is 0 ms and times out at once. The unsigned subtraction stays right when the tick count
    // wraps.
    if ((!busy && waited == kTimeout) || GetTickCount() - start > 500) return;
  }
}

// Runs work on a thread of its own (the playback thread) while the main thread keeps pumping.
template <class Work>
void on_playback_thread(Session& session, Work& work) {
  // CreateThread takes a plain function and one pointer, so this static member turns the pointer
  // back into the caller's Work and calls it.
  struct Start {
    static unsigned long __stdcall run(void* w) {
      (*static_cast<Work*>(w))();
      return 0;
    }
  };
  // work lives on the caller's stack. That holds because pump(thread) returns only once the thread
  // has ended.
  HANDLE thread = CreateThread(nullptr, 0, &Start::run, &work, 0, nullptr);
  session.pump(thread);
  CloseHandle(thread);
}

// ---- Audio for the DSP ----

struct Layout {
  // config is the speaker mask, one bit per channel: 0x3F has six bits set and 0x63F has eight.
  // check_odd_formats also builds a layout with mask 0.
  const char* name;
  unsigned channels, config;
};
// These need static storage because dsp_check takes them as template arguments by reference. The
// mono mask 0x4 is the front centre speaker, and 7.1 adds the two side speakers (0x600) to 5.1.
constexpr Layout kMono = {"mono", 1, 0x4}, kStereo = {"stereo", 2, 0x3}, k51 = {"5.1", 6, 0x3F},
                 k71 = {"7.1", 8, 0x63F};

// A deterministic, float-representable test signal: a triangle wave per channel, of its own pitch.
audio_sample test_sample(size_t frame, unsigned channel) {
  // Channel 0 repeats after 64 frames, channel 1 after 88 and channel 7 after 232, so swapped
  // channels do not look alike. The period is always even, which lets period / 2 hit the peak
  // exactly.
  const unsigned period = 64 + 24 * channel;
  const unsigned phase = static_cast<unsigned>(frame % period);
  // For channel 0, frame 0 gives ramp 0 and sample -0.5, frame 16 gives 0.5 and 0, frame 32 gives
  // 1 and 0.5, and frame 48 is back at 0. Working in float means a trip through float and back
  // changes no bit, which the exact comparison in run_list relies on.
  const float ramp = static_cast<float>(phase < period / 2 ? phase : period - phase) / (period / 2);
  return static_cast<audio_sample>(0.5f * (2.0f * ramp - 1.0f));
}

// first_frame continues the wave from the chunk before, so the joints have no jump. Samples are
// interleaved: in stereo, channel 1 of frame 3 is at index 7. With 0 frames nothing is written.
void fill_chunk(HostChunk& chunk, const Layout& layout, unsigned rate, size_t frames, size_t first_frame) {
  chunk.set_data_size(frames * layout.channels);
  chunk.set_srate(rate);
  chunk.set_channels(layout.channels, layout.config);
  chunk.set_sample_count(frames);
  // Fetched after set_data_size, since resizing may move the buffer.
  audio_sample* data = chunk.get_data();
  for (size_t f = 0; f < frames; ++f)
    for (unsigned c = 0; c < layout.channels; ++c) data[f * layout.channels + c] = test_sample(first_frame + f, c);
}

// What one run of the DSP gave: the chunks kept, their format and lengths, finite samples.
struct RunResult {
  // The sum of the squares of the finite samples; it is 0 only when the output is silent or holds
  // no finite sample.
  double energy = 0;
  bool untouched = true;
  // Counted from the start of the stream, across calls of run_list, and not from the start of the
  // chunk.
  size_t first_changed = 0;  // frame, when not untouched
  double was = 0, became = 0;  // its first changed sample
};

// Feeds consecutive chunks of the test signal through one call of the DSP and compares what comes
// back with what went in. position is the stream's frame counter: the caller starts it at 0 and
// passes the same variable each time, so the signal runs on between calls.
RunResult run_list(dsp_v2& dsp, Session& session, const Layout& layout, unsigned rate, size_t frames,
                   size_t chunks, size_t& position, int flags, bool legacy_entry) {
  HostChunkList list;
  const size_t samples_per_chunk = frames * layout.channels;
  // The DSP works in place on the list, so the comparison needs its own copy of the input.
  audio_sample* input = static_cast<audio_sample*>(allocate(chunks * samples_per_chunk * sizeof(audio_sample)));
  for (size_t i = 0; i < chunks; ++i) {
    HostChunk& chunk = *static_cast<HostChunk*>(list.insert_item(i, samples_per_chunk));
    fill_chunk(chunk, layout, rate, frames, position + i * frames);
    memcpy(input + i * samples_per_chunk, chunk.get_data(), samples_per_chunk * sizeof(audio_sample));
  }
  service_ptr<metadb_handle> track(&session.track);
  if (legacy_entry)
    dsp.run(&list, track, flags);
  else
    dsp.run_v2(&list, track, flags, session.abort);
  RunResult result;
  // The DSP must return as many chunks as it got, neither holding one back nor adding its own
  // tail.
  expect(list.get_count() == chunks) << layout.name << ", " << frames << " frames: " << list.get_count()
                                     << " chunks came back of " << chunks;
  // Bounded by both counts: list has no chunk past the first, and input has no original past the
  // second.
  for (size_t i = 0; i < list.get_count() && i < chunks; ++i) {
    HostChunk& chunk = *list.chunk(i);
    expect(chunk.get_sample_count() == frames && chunk.get_channels() == layout.channels &&
           chunk.get_channel_config() == layout.config && chunk.get_srate() == rate)
        << layout.name << ": chunk " << i << " came back as " << chunk.get_sample_count() << " frames, "
        << chunk.get_channels() << " channels, mask " << chunk.get_channel_config() << ", " << chunk.get_srate()
        << " Hz";
    const size_t samples = chunk.get_sample_count() * chunk.get_channels();
    // Tested before the samples are read, as a chunk that claims more than it holds would send the
    // loop below past its buffer.
    if (samples > chunk.get_data_size()) {
      fail() << "chunk " << i << " claims more samples than it holds";
      continue;
    }
    const audio_sample* data = chunk.get_data();
    size_t bad = 0;
    for (size_t s = 0; s < samples; ++s) {
      // Such samples stay out of the energy, because a single NaN would make the whole sum NaN.
      if (!finite(data[s])) ++bad;
      else result.energy += static_cast<double>(data[s]) * data[s];
      const audio_sample was = input[i * samples_per_chunk + s];
      // The comparison is exact, and a NaN counts as changed. With position 4096, chunk 1, 512
      // frames and stereo sample 5, the frame is 4096 + 512 + 5 / 2 = 4610. Only the first
      // difference is kept.
      if (result.untouched && data[s] != was)
        result.untouched = false, result.first_changed = position + i * frames + s / layout.channels,
        result.was = was, result.became = data[s];
    }
    expect(bad == 0) << layout.name << ": " << bad << " samples are not finite";
  }
  release_memory(input);
  // Advances by the frames put in, whatever came back, so the next call's signal continues the
  // input.
  position += chunks * frames;
  return result;
}

// Makes a DSP from the component's own default preset, as most DSP checks do. A refusal is a
// failure here; check_no_installation, where refusing is allowed, therefore does not use it.
bool instantiate(Session& session, service_ptr<dsp>& out) {
  HostPreset preset;
  if (!session.services.entry.get() || !session.services.entry->get_default_preset(preset)) {
    fail() << "no default preset";
    return false;
  }
  if (!session.services.entry->instantiate(out, preset) || !out.get()) {
    fail() << "instantiate refused the default preset";
    return false;
  }
  return true;
}

// The returned pointer is borrowed: holder owns the reference behind it, so it must stay filled
// while the pointer is in use and be released through release_dsp.
dsp_v2* as_v2(dsp* object, service_ptr<service_base>& holder) {
  if (!object->service_query(holder, dsp_v2::class_guid) || !holder.get()) {
    fail() << "the DSP does not answer dsp_v2";
    return nullptr;
  }
  return static_cast<dsp_v2*>(holder.get());
}

// Releases the last reference to a DSP: it must be gone.
void release_dsp(service_ptr<dsp>& object, service_ptr<service_base>& v2) {
  // The second interface goes first; otherwise its reference would still be counted below.
  v2.release();
  dsp* raw = object.get();
  // Detaches the pointer without releasing it, so that the explicit service_release can return the
  // remaining count and the service_ptr's destructor does not release a second time.
  object.object = nullptr;
  const int left = raw->service_release();
  expect(left == 0) << "the DSP has " << left << " references left after its last release";
}

// Runs lists of frames-long chunks through a DSP on the playback thread: several plain runs (one of
// them through the legacy entry), end of track, flush; everything kept and finite, audio not lost.
void check_dsp_run(Session& session, const Layout& layout, size_t frames) {
  session.start(true);
  // Gathers what the playback thread needs as references into this function's frame. An early
  // return from the operator ends just the thread's work; stop() still runs afterwards.
  struct Work {
    Session& session;
    const Layout& layout;
    size_t frames;
    void operator()() {
      service_ptr<dsp> object;
      if (!instantiate(session, object)) return;
      service_ptr<service_base> holder;
      dsp_v2* v2 = as_v2(object.get(), holder);
      if (!v2) return;
      size_t position = 0;
      double energy = 0;
      // Four rounds of 2 chunks, then 1 with the end-of-track flag and 1 after the flush, make 10
      // chunks: 5120 frames of signal when frames is 512. Round 2 goes through run() and the
      // others through run_v2().
      for (int round = 0; round < 4; ++round)
        energy += run_list(*v2, session, layout, 44100, frames, 2, position, 0, round == 2).energy;
      energy += run_list(*v2, session, layout, 44100, frames, 1, position, dsp::END_OF_TRACK, false).energy;
      v2->need_track_change_mark();
      v2->flush();
      // Audio after flush() shows that the DSP goes on working once its state was dropped.
      energy += run_list(*v2, session, layout, 44100, frames, 1, position, 0, false).energy;
      // A run with no chunks, no track and the FLUSH flag must be survivable as well; the DSP may
      // add chunks, up to the list's limit.
      HostChunkList empty;
      service_ptr<metadb_handle> no_track;
      v2->run_v2(&empty, no_track, dsp::FLUSH, session.abort);
      expect(empty.get_count() <= HostChunkList::kMaxChunks) << "flush filled the list";
      const double latency = v2->get_latency();
      expect(finite(latency) && latency >= 0 && latency < 1.0) << "latency " << latency << " s";
      // Judged over all the runs together, so a DSP that starts with silence because of its
      // latency still passes.
      expect(energy > 0) << layout.name << ": the DSP output is silent";
      note() << layout.name << ", " << frames << " frames: output energy " << energy << ", latency " << latency << " s";
      // Released on the playback thread, before the main thread gets to stop() and its counts.
      release_dsp(object, holder);
    }
  } work{session, layout, frames};
  on_playback_thread(session, work);
  session.stop();
}

// Formats the chain does not process pass through untouched, and odd chunks break nothing.
void check_odd_formats(Session& session) {
  session.start(true);
  struct Work {
    Session& session;
    void operator()() {
      service_ptr<dsp> object;
      if (!instantiate(session, object)) return;
      service_ptr<service_base> holder;
      dsp_v2* v2 = as_v2(object.get(), holder);
      if (!v2) return;
      // The first has a channel count the chain leaves alone; the second is stereo without a
      // speaker mask, for which run_list's checks of count, format and finite samples apply but
      // not the untouched one.
      const Layout three = {"3 channels", 3, 0x7}, unmasked = {"stereo without a mask", 2, 0};
      struct Case {
        const Layout& layout;
        unsigned rate;
      } untouched[] = {{three, 44100}, {kStereo, 8000}, {kStereo, 384000}};
      size_t position = 0;
      // One DSP meets these formats one after another, so the check covers format changes in
      // mid-stream too.
      for (const Case& c : untouched) {
        const RunResult result = run_list(*v2, session, c.layout, c.rate, 4096, 1, position, 0, false);
        expect(result.untouched) << c.layout.name << " at " << c.rate << " Hz was changed from frame "
                                 << result.first_changed << " on (" << result.was << " became " << result.became
                                 << "; formats the chain does not process pass untouched)";
      }
      run_list(*v2, session, unmasked, 44100, 4096, 1, position, 0, false);
      // Three chunks of a single frame each, the shortest that still carry audio.
      run_list(*v2, session, kStereo, 44100, 1, 3, position, 0, false);
      HostChunkList list;
      // A chunk with a format but no frames. The DSP may remove it or hand it back, hence the
      // limit of 1 below and no use of run_list, which would insist on getting it back.
      fill_chunk(*static_cast<HostChunk*>(list.insert_item(0, 0)), kStereo, 44100, 0, 0);
      service_ptr<metadb_handle> no_track;
      v2->run_v2(&list, no_track, 0, session.abort);
      expect(list.get_count() <= 1) << "an empty chunk came back as " << list.get_count() << " chunks";
      release_dsp(object, holder);
    }
  } work{session};
  on_playback_thread(session, work);
  session.stop();
}

// The reported latency is a whole number of frames, at each rate, below a second.
void check_latency(Session& session) {
  session.start(true);
  struct Work {
    Session& session;
    void operator()() {
      const unsigned rates[] = {44100, 48000, 96000};
      // A new DSP for each rate, so no state from the rate before can enter the result.
      for (unsigned rate : rates) {
        service_ptr<dsp> object;
        if (!instantiate(session, object)) return;
        service_ptr<service_base> holder;
        dsp_v2* v2 = as_v2(object.get(), holder);
        if (!v2) return;
        size_t position = 0;
        // get_latency() takes no rate, so the DSP can learn it only from chunks; some audio must
        // therefore pass before the question.
        run_list(*v2, session, kStereo, rate, 512, 2, position, 0, false);
        const double frames = v2->get_latency() * rate;
        // Rounds to the nearest whole frame. A latency of 0.01 s at 44100 Hz is 441 frames and
        // passes; 0.0001 s would be 4.41 frames, 0.41 from the nearest, and fail. The tolerance
        // absorbs the error of going through seconds.
        const double whole = static_cast<double>(static_cast<int>(frames + 0.5));
        expect(finite(frames) && frames >= 0 && frames < rate && frames - whole < 1e-6 && whole - frames < 1e-6)
            << "latency at " << rate << " Hz is " << frames << " frames";
        note() << "latency at " << rate << " Hz: " << frames << " frames";
        release_dsp(object, holder);
      }
    }
  } work{session};
  on_playback_thread(session, work);
  session.stop();
}

// ---- Checks of the services ----

void check_export(Session& session) {
  // A module handle is the address where the DLL is mapped, so offsets in its PE headers can be
  // added to it directly.
  const unsigned char* image = reinterpret_cast<const unsigned char*>(session.module);
  const unsigned char* nt = image + *reinterpret_cast<const unsigned*>(image + 0x3C);
  // The 4-byte signature and the 20-byte file header take 24 bytes; the data directories start 112
  // bytes into a 64-bit optional header and 96 into a 32-bit one. The first directory is the
  // export table.
  const unsigned export_rva = *reinterpret_cast<const unsigned*>(nt + 24 + (sizeof(void*) == 8 ? 112 : 96));
  const unsigned* directory = reinterpret_cast<const unsigned*>(image + export_rva);
  // As 32-bit words, the export table has its function count at index 5, its name count at 6 and
  // the offset of its name list at 8. Comparing both counts also finds functions exported by
  // number alone.
  const unsigned functions = directory[5], names = directory[6];
  expect(functions == 1 && names == 1) << "the DLL exports " << functions << " functions, " << names
                                        << " by name (only foobar2000_get_interface expected)";
  if (names >= 1) {
    // Two steps: the name list holds offsets from the image base, and the first of them leads to
    // the text.
    const char* first = reinterpret_cast<const char*>(image + *reinterpret_cast<const unsigned*>(image + directory[8]));
    expect(text_equal(first, "foobar2000_get_interface")) << "the export is named " << first;
  }
  expect(!session.client->is_debug()) << "the component says it is a debug build";
  session.start(false);
  // Gives the component its own saved settings back, then an empty stream as if none were saved.
  // Nothing is compared: the calls have to return without a crash.
  HostStreamWriter writer;
  session.client->get_config(&writer, session.abort);
  HostStreamReader reader(writer.bytes, writer.length);
  session.client->set_config(&reader, session.abort);
  HostStreamReader nothing(nullptr, 0);
  session.client->set_config(&nothing, session.abort);
  note() << "get_config wrote " << writer.length << " bytes";
  session.stop();
}

// Walks the list before start(), so the factories must be registered by the time the client
// exists. The start() and stop() at the end then show that each service can be created and is let
// go again.
void check_factories(Session& session) {
  const GUID* expected[] = {&dsp_entry::class_guid, &initquit::class_guid, &componentversion::class_guid,
                            &play_callback_static::class_guid, &dsp_config_callback::class_guid};
  int found[5] = {};
  int walked = 0;
  for (service_factory_base* f = session.client->get_service_list(); f && walked < 1000; f = f->next, ++walked) {
    bool known = false;
    for (int i = 0; i < 5; ++i)
      if (f->class_guid == *expected[i]) ++found[i], known = true;
    note() << "factory " << walked << ": class " << f->class_guid;
    expect(known) << "factory " << walked << " registers an unexpected class " << f->class_guid;
  }
  // A list that loops reaches the limit of 1000 and is reported here, instead of hanging the
  // check.
  expect(walked < 1000) << "the factory list does not end";
  for (int i = 0; i < 5; ++i) expect(found[i] == 1) << *expected[i] << " is registered " << found[i] << " times";
  session.start(false);
  session.stop();
}

// answers says whether service_query must succeed for the class; a wrong yes is as much a failure
// as a wrong no.
struct QueryCase {
  const GUID* cls;
  bool answers;
};

// Asks obj for each class: those of its parent chain answer with obj (one reference added), others not.
void expect_queries(const char* what, service_base* object, const QueryCase* cases, int count) {
  for (int i = 0; i < count; ++i) {
    // A new pointer for each question, so an earlier answer cannot pass for this one and its
    // reference is gone before the next.
    service_ptr<service_base> out;
    const bool answered = object->service_query(out, *cases[i].cls);
    expect(answered == cases[i].answers) << what << (cases[i].answers ? " does not answer " : " answers ")
                                         << *cases[i].cls;
    expect(answered == (out.get() != nullptr)) << what << ": service_query's result and its pointer disagree for "
                                               << *cases[i].cls;
    expect(!answered || out.get() == object) << what << " answers " << *cases[i].cls << " with another object";
  }
}

void check_queries(Session& session) {
  session.start(false);
  Services& s = session.services;
  // The entry must answer dsp_entry_v2 but not v3: saying yes to an interface it does not
  // implement would let the player call methods that are not there. dsp is the class of what the
  // entry creates, not of the entry itself.
  const QueryCase entry[] = {{&dsp_entry::class_guid, true}, {&dsp_entry_v2::class_guid, true},
                             {&dsp_entry_v3::class_guid, false}, {&kUnknownGuid, false}, {&dsp::class_guid, false}};
  const QueryCase init[] = {{&initquit::class_guid, true}, {&kUnknownGuid, false}};
  const QueryCase version[] = {{&componentversion::class_guid, true}, {&kUnknownGuid, false}};
  const QueryCase playback[] = {{&play_callback_static::class_guid, true}, {&kUnknownGuid, false}};
  const QueryCase chain[] = {{&dsp_config_callback::class_guid, true}, {&kUnknownGuid, false}};
  const QueryCase dsp_cases[] = {{&dsp::class_guid, true}, {&dsp_v2::class_guid, true}, {&dsp_v3::class_guid, false},
                                 {&kUnknownGuid, false}};
  if (s.entry.get()) expect_queries("dsp_entry", s.entry.get(), entry, 5);
  if (s.init.get()) expect_queries("initquit", s.init.get(), init, 2);
  if (s.version.get()) expect_queries("componentversion", s.version.get(), version, 2);
  if (s.playback.get()) expect_queries("play_callback_static", s.playback.get(), playback, 2);
  if (s.chain_callback.get()) expect_queries("dsp_config_callback", s.chain_callback.get(), chain, 2);
  service_ptr<dsp> object;
  if (instantiate(session, object)) {
    expect_queries("the DSP", object.get(), dsp_cases, 4);
    // No dsp_v2 was taken here, so release_dsp gets an empty holder.
    service_ptr<service_base> none;
    release_dsp(object, none);
  }
  session.stop();
}

// The stored length must match the text up to its first zero, so a string with a zero inside fails
// as well as an empty one.
void expect_text(const char* what, HostString& text) {
  expect(text.get_length() > 0 && text.get_length() == text_length(text.get_ptr())) << what << " is empty";
  expect(valid_utf8(text.get_ptr(), text.get_length())) << what << " is not UTF-8";
  note() << what << ": " << text.get_ptr();
}

void check_entry(Session& session) {
  session.start(false);
  dsp_entry* entry = session.services.entry.get();
  if (!entry) {
    fail() << "no dsp_entry";
    // Leaves without stop(); the recorded failure already decides the exit code and the process
    // ends next.
    return;
  }
  HostString name;
  entry->get_name(name);
  expect_text("DSP name", name);
  const GUID guid = entry->get_guid();
  expect(guid == kComponentDspGuid) << "get_guid gave " << guid;
  HostPreset preset;
  expect(entry->get_default_preset(preset)) << "get_default_preset failed";
  // The player finds the DSP for a preset by its owner, so the default preset must carry the same
  // GUID as get_guid().
  expect(preset.get_owner() == guid) << "the default preset belongs to " << preset.get_owner();
  note() << "default preset: " << preset.get_data_size() << " bytes; config popup: " << entry->have_config_popup();
  service_ptr<dsp> object;
  expect(entry->instantiate(object, preset) && object.get()) << "instantiate refused the default preset";
  service_ptr<service_base> none;
  if (object.get()) release_dsp(object, none);
  // A preset of another DSP, and one of this DSP with damaged data: refused or usable, never a crash.
  HostPreset foreign(kOtherDspGuid, "\x01\x02\x03", 3), damaged(guid, "\xff\xff\xff\xff\xff\xff\xff", 7);
  HostPreset* odd_presets[] = {&foreign, &damaged};
  for (HostPreset* odd : odd_presets) {
    // Either answer is accepted, provided the result and the pointer agree. object is null at the
    // start of each turn, because release_dsp cleared it.
    const bool made = entry->instantiate(object, *odd);
    expect(made == (object.get() != nullptr)) << "instantiate's result and its DSP disagree";
    if (object.get()) release_dsp(object, none);
  }
  session.stop();
}

void check_version(Session& session) {
  session.start(false);
  componentversion* version = session.services.version.get();
  if (!version) {
    fail() << "no componentversion";
    return;
  }
  HostString file, name, number, about;
  version->get_file_name(file);
  version->get_component_name(name);
  version->get_component_version(number);
  version->get_about_message(about);
  expect_text("file name", file);
  expect_text("component name", name);
  expect_text("version", number);
  expect_text("about", about);
  session.stop();
}

void check_initquit(Session& session) {
  session.start(true);
  // Only that the chain was read is checked here; what the component does with it is left to the
  // core_settings and first_run checks.
  expect(session.api.chain.get_calls > 0) << "on_init never read the player's DSP chain";
  session.stop();
}

// The player's chain handed to the component: it reads it, and never changes the chain inside.
void check_chain_callback(Session& session) {
  session.start(true);
  dsp_config_callback* callback = session.services.chain_callback.get();
  if (!callback) {
    fail() << "no dsp_config_callback";
    return;
  }
  HostPreset preset;
  if (session.services.entry.get()) session.services.entry->get_default_preset(preset);
  HostPreset other(kOtherDspGuid, "other", 5);
  HostChain without, with;
  without.insert_item(other, 0);
  with.insert_item(preset, 0);
  with.insert_item(other, 1);
  // The component's DSP is present, then gone, then back, so the callback sees the change in both
  // directions.
  HostChain* chains[] = {&with, &without, &with};
  for (HostChain* chain : chains) {
    // The host's own chain is set to the same content first, so the component finds the same items
    // if it asks for the chain instead of using the argument.
    session.api.chain.core.assign(*chain);
    session.api.chain.notifying = true;
    callback->on_core_settings_change(*chain);
    session.api.chain.notifying = false;
    // Work that the callback queued for the main thread runs here, outside the notifying mark.
    session.pump();
  }
  session.stop();
}

// Filling and reading the component's own chain object (in HostDspConfigManager::get_core_settings).
void check_core_settings(Session& session) {
  HostPreset other(kOtherDspGuid, "other", 5);
  // Inserted before start(), since on_init reads the chain and must find the other DSP already
  // there.
  session.api.chain.core.insert_item(other, 0);
  session.start(true);
  expect(session.api.chain.get_calls > 0) << "the component never asked for the player's chain";
  expect(session.api.chain.core.contains(kOtherDspGuid)) << "the player's other DSP left the chain";
  note() << session.api.chain.get_calls << " reads and " << session.api.chain.set_calls << " changes of the chain";
  session.stop();
}

// On its first run the component puts itself at the head of the player's chain, keeping the DSPs
// already there (the runner removes the component's record of a first run before this check).
void check_first_run(Session& session) {
  HostPreset other(kOtherDspGuid, "other", 5);
  session.api.chain.core.insert_item(other, 0);
  session.start(true);
  HostChain& core = session.api.chain.core;
  // Counted after start() has pumped, so a change the component put off to a main-thread callback
  // is included, and a second one would show.
  expect(session.api.chain.set_calls == 1) << "the chain was changed " << session.api.chain.set_calls
                                           << " times on the first run (once expected)";
  expect(core.get_count() == 2 && core.get_item(0).get_owner() == kComponentDspGuid &&
         core.get_item(1).get_owner() == kOtherDspGuid)
      << "after the first run the chain holds " << core.get_count() << " items, the first "
      << core.get_item(0).get_owner() << " (the component's DSP first, then the other expected)";
  session.stop();
}

void check_play_callbacks(Session& session) {
  session.start(true);
  play_callback_static* service = session.services.playback.get();
  if (!service) {
    fail() << "no play_callback_static";
    return;
  }
  // From here on the host calls just the methods whose flag is set, as the player does; the others
  // are not tested.
  const unsigned flags = service->get_flags();
  note() << "play callback flags " << flags;
  expect(flags & play_callback::flag_on_playback_new_track) << "the component does not follow new tracks";
  play_callback* callbacks = service;
  HostFileInfo dynamic;
  dynamic.set_tags("Stream Title", "Stream Artist");
  auto wants = [flags](unsigned flag) { return (flags & flag) != 0; };
  if (wants(play_callback::flag_on_playback_starting)) callbacks->on_playback_starting(0, false);
  const char* titles[] = {"Conformance Song", "Second Song"};
  // Both turns use the same track object with new tags, so a component that remembered the title
  // by track would fail the second.
  for (const char* title : titles) {
    session.track.container.file.set_tags(title, "The Host Ensemble");
    const int lookups = session.track.container.file.title_lookups;
    callbacks->on_playback_new_track(service_ptr<metadb_handle>(&session.track));
    // The lookup may happen in a callback queued for the main thread, so the counter is compared
    // only after the pump.
    session.pump();
    expect(session.track.container.file.title_lookups > lookups) << "the title of \"" << title << "\" was not read";
  }
  expect(session.track.info_ref_calls > 0) << "the track's information was not read through get_info_ref";
  expect(session.track.container.file.artist_lookups > 0) << "the artist was not read";
  expect(session.track.container.file.value_reads > 0) << "no tag value was read";
  if (wants(play_callback::flag_on_playback_time)) callbacks->on_playback_time(1.0);
  if (wants(play_callback::flag_on_playback_dynamic_info)) callbacks->on_playback_dynamic_info(dynamic);
  if (wants(play_callback::flag_on_playback_dynamic_info_track)) callbacks->on_playback_dynamic_info_track(dynamic);
  if (wants(play_callback::flag_on_playback_seek)) callbacks->on_playback_seek(30.5);
  if (wants(play_callback::flag_on_playback_pause)) callbacks->on_playback_pause(true), callbacks->on_playback_pause(false);
  if (wants(play_callback::flag_on_playback_edited)) callbacks->on_playback_edited(service_ptr<metadb_handle>(&session.track));
  if (wants(play_callback::flag_on_volume_change)) callbacks->on_volume_change(-3.0f);
  if (wants(play_callback::flag_on_playback_stop)) {
    const int reasons[] = {1, 2, 0, 3};  // end of file, another track, the user, shutting down
    for (int reason : reasons) callbacks->on_playback_stop(reason);
  }
  session.pump();
  session.stop();
}

// Without the installation the component may refuse to work, but the player keeps playing.
void check_no_installation(Session& session) {
  session.start(true);
  struct Work {
    Session& session;
    void operator()() {
      service_ptr<dsp> object;
      HostPreset preset;
      // Any of these refusals is a pass, noted and not failed. If a DSP is created after all, it
      // must return its chunks in number and format, but its output may be silent.
      if (!session.services.entry.get() || !session.services.entry->get_default_preset(preset) ||
          !session.services.entry->instantiate(object, preset) || !object.get()) {
        note() << "no DSP without the installation";
        return;
      }
      service_ptr<service_base> holder;
      dsp_v2* v2 = as_v2(object.get(), holder);
      if (!v2) return;
      size_t position = 0;
      for (int round = 0; round < 3; ++round) run_list(*v2, session, kStereo, 44100, 4096, 1, position, 0, false);
      release_dsp(object, holder);
    }
  } work{session};
  on_playback_thread(session, work);
  if (session.services.playback.get()) {
    play_callback* callbacks = session.services.playback.get();
    callbacks->on_playback_new_track(service_ptr<metadb_handle>(&session.track));
    session.pump();
  }
  session.stop();
}

struct Check {
  const char* name;
  void (*run)(Session&);
};

// Turns a layout and a chunk length into a function of the plain type that Check::run needs, so
// that each pair can be a row of the table.
template <const Layout& L, size_t Frames>
void dsp_check(Session& session) {
  check_dsp_run(session, L, Frames);
}

// The names are what the command line selects and what --list prints, in this order. Each layout
// is run with short chunks and with long ones; 20000 frames are about 0.45 s at 44100 Hz.
const Check kChecks[] = {
    {"export", check_export},
    {"factories", check_factories},
    {"queries", check_queries},
    {"dsp_entry", check_entry},
    {"componentversion", check_version},
    {"initquit", check_initquit},
    {"dsp_mono_512", dsp_check<kMono, 512>},
    {"dsp_mono_20000", dsp_check<kMono, 20000>},
    {"dsp_stereo_512", dsp_check<kStereo, 512>},
    {"dsp_stereo_20000", dsp_check<kStereo, 20000>},
    {"dsp_5.1_512", dsp_check<k51, 512>},
    {"dsp_5.1_20000", dsp_check<k51, 20000>},
    {"dsp_7.1_512", dsp_check<k71, 512>},
    {"dsp_7.1_20000", dsp_check<k71, 20000>},
    {"dsp_odd_formats", check_odd_formats},
    {"latency", check_latency},
    {"play_callbacks", check_play_callbacks},
    {"chain_callback", check_chain_callback},
    {"core_settings", check_core_settings},
    {"first_run", check_first_run},
    {"no_installation", check_no_installation},
};

// Splits the command line into at most max arguments (quotes group, no escapes), in place.
int split_arguments(wchar_t* line, wchar_t** args, int max) {
  // The arguments point into line, which must outlive them. For host "a b" c the result is 3, with
  // a b as the second; a pair of quotes with nothing between gives an empty argument.
  int n = 0;
  while (*line && n < max) {
    while (*line == L' ' || *line == L'\t') ++line;
    if (!*line) break;
    const bool quoted = *line == L'"';
    if (quoted) ++line;
    args[n++] = line;
    while (*line && (quoted ? *line != L'"' : (*line != L' ' && *line != L'\t'))) ++line;
    // The zero replaces the closing quote or the blank, and the step past it keeps a closing quote
    // from being taken for an opening one.
    if (*line) *line++ = 0;
  }
  return n;
}

bool same_name(const wchar_t* a, const char* b) {
  while (*a && static_cast<char>(*a) == *b) ++a, ++b;
  // Both must have ended, so neither name can match as the mere beginning of the other.
  return *a == 0 && *b == 0;
}

int run(int argc, wchar_t** argv) {
  if (argc == 2 && same_name(argv[1], "--list")) {
    for (const Check& check : kChecks) Line("") << check.name;
    return 0;
  }
  // The program's own name counts, so 4 means the three arguments of a check.
  if (argc != 4) {
    Line("") << "usage: conformance_host.exe CHECK DLL_PATH PROFILE_FOLDER | --list";
    return 2;
  }
  for (const Check& check : kChecks) {
    if (!same_name(argv[1], check.name)) continue;
    Session* session = new Session;  // kept alive: the component may hold host objects until unloaded
    // When load() returns false it has already recorded a failure, so the count below gives exit
    // code 1 though the check did not run.
    if (session->load(argv[2], argv[3])) check.run(*session);
    const int failures = failure_count();
    if (failures == 0) Line("") << "conformance check " << check.name << " passed";
    return failures == 0 ? 0 : 1;
  }
  Line("") << "no check of that name";
  return 2;
}

}  // namespace

// The linker's entry point for a console program, defined here in place of the C runtime's:
// nothing has built argc and argv, and the process must be ended with ExitProcess. The exception
// filter comes first, before any code of the component can run.
extern "C" void mainCRTStartup() {
  SetUnhandledExceptionFilter(on_unhandled_exception);
  wchar_t line[2048];
  const wchar_t* command = GetCommandLineW();
  int i = 0;
  // split_arguments writes zeros into the text, so it gets a copy of the command line, cut at 2047
  // characters.
  for (; command[i] && i < 2047; ++i) line[i] = command[i];
  line[i] = 0;
  wchar_t* args[8];
  ExitProcess(static_cast<unsigned>(run(split_arguments(line, args, 8), args)));
}

// The player's side of the interface, as the conformance host implements it: the objects the
// player hands a component (strings, abort flag, audio chunks and their list, presets and chains,
// a track with its information) and the core services a component may ask for. Each counted
// object starts with one reference, the host's own, so at the end of a session every count must
// be back to one.
#pragma once

#include "runtime.h"

// A service of the host: counts references, answers its own class and its parents.
template <class Interface>
class HostService : public Interface {
 public:
  // Reaching zero does not delete anything: the object belongs to whoever declared it, and the
  // count exists so that leaks and extra releases can be seen.
  int service_release() noexcept override { return atomic_add(&refs, -1); }
  int service_add_ref() noexcept override { return atomic_add(&refs, 1); }
  // Matches the interface's own class_guid exactly; for another GUID, out is left as it was.
  // Assigning to out adds a reference that the caller has to release.
  bool service_query(service_ptr<service_base>& out, const GUID& cls) override {
    if (cls != Interface::class_guid) return false;
    out = static_cast<service_base*>(this);
    return true;
  }
  // Loaded atomically because a component may add or release references on another thread.
  int references() const { return __atomic_load_n(&refs, __ATOMIC_SEQ_CST); }

 private:
  int refs = 1;
};

// Growable text that allocates on first use. length_ leaves out the terminator and capacity_
// includes it; once text_ exists, the text in it ends with a zero at length_, except between
// lock_buffer and unlock_buffer.
class HostString : public pfc::string_base {
 public:
  ~HostString() { release_memory(text_); }
  void add_string(const char* text, size_t length) override;
  // Never null, even before the first allocation, so callers can read it as a C string at once.
  const char* get_ptr() const override { return text_ ? text_ : ""; }
  void set_string(const char* text, size_t length) override {
    // Resetting the length turns the append into a replacement and keeps the buffer for reuse.
    length_ = 0;
    add_string(text, length);
  }
  void truncate(size_t length) override {
    // Can only shorten. A length below length_ also implies that text_ has been allocated, so the
    // write needs no null check.
    if (length < length_) length_ = length, text_[length] = 0;
  }
  size_t get_length() const override { return length_; }
  // Gives room for length characters and a terminator. The caller writes into it directly and must
  // end the text with a zero, because unlock_buffer finds the new length by searching for it.
  char* lock_buffer(size_t length) override {
    reserve(length);
    return text_;
  }
  void unlock_buffer() override { length_ = text_length(text_); }

 private:
  void reserve(size_t length);
  char* text_ = nullptr;
  size_t length_ = 0;
  size_t capacity_ = 0;
};

class HostAbort : public abort_callback {
 public:
  // A manual-reset event that starts unsignaled. Nothing in this class signals it, which agrees
  // with is_aborting() staying false.
  HostAbort() : event_(CreateEventW(nullptr, 1, 0, nullptr)) {}
  ~HostAbort() { CloseHandle(event_); }
  bool is_aborting() const override { return false; }
  HANDLE get_abort_event() const override { return event_; }

 private:
  HANDLE event_;
};

// An audio buffer whose format fields are stored as given. capacity_ counts samples over all
// channels while frames_ counts frames, and the setters do not check one against the other: 1024
// stereo frames need a capacity of 2048.
class HostChunk final : public audio_chunk {
 public:
  ~HostChunk() { release_memory(data_); }
  audio_sample* get_data() override { return data_; }
  const audio_sample* get_data() const override { return data_; }
  size_t get_data_size() const override { return capacity_; }
  void set_data_size(size_t samples) override;
  unsigned get_srate() const override { return rate_; }
  void set_srate(unsigned rate) override { rate_ = rate; }
  unsigned get_channels() const override { return channels_; }
  unsigned get_channel_config() const override { return config_; }
  void set_channels(unsigned count, unsigned config) override { channels_ = count, config_ = config; }
  size_t get_sample_count() const override { return frames_; }
  void set_sample_count(size_t frames) override { frames_ = frames; }

 private:
  audio_sample* data_ = nullptr;
  size_t capacity_ = 0;
  unsigned rate_ = 0, channels_ = 0, config_ = 0;
  size_t frames_ = 0;
};

// Owns its chunks: insert_item creates them, and removal or destruction deletes them. Slots at and
// above count_ are null.
class HostChunkList : public dsp_chunk_list {
 public:
  static constexpr size_t kMaxChunks = 64;
  ~HostChunkList() { clear(); }
  size_t get_count() const override { return count_; }
  audio_chunk* get_item(size_t index) const override { return index < count_ ? chunks_[index] : nullptr; }
  void remove_by_idx(size_t index) override;
  void remove_mask(const pfc::bit_array& mask) override;
  audio_chunk* insert_item(size_t index, size_t hint_samples) override;
  // Gives the concrete type to the host's own code. There is no range check, unlike in get_item,
  // so index must be below get_count().
  HostChunk* chunk(size_t index) const { return chunks_[index]; }
  void clear();

 private:
  HostChunk* chunks_[kMaxChunks] = {};
  size_t count_ = 0;
};

// Owns a private copy of the preset's bytes, so the source may go away after construction or
// set_data.
class HostPreset final : public dsp_preset {
 public:
  HostPreset() {}
  // The default member values are in place before the body runs, so set_data finds a null data_ to
  // release.
  HostPreset(const GUID& owner, const void* data, size_t bytes) : owner_(owner) { set_data(data, bytes); }
  ~HostPreset() { release_memory(data_); }
  GUID get_owner() const override { return owner_; }
  void set_owner(const GUID& owner) override { owner_ = owner; }
  const void* get_data() const override { return data_; }
  size_t get_data_size() const override { return bytes_; }
  void set_data(const void* data, size_t bytes) override;
  void set_data_from_stream(stream_reader* stream, size_t bytes, abort_callback& abort) override;

 private:
  GUID owner_ = {};
  unsigned char* data_ = nullptr;
  size_t bytes_ = 0;
};

// Whether two presets have the same owner and the same bytes (read through their slots).
bool same_preset(const dsp_preset& a, const dsp_preset& b);

// A view over the caller's array, which has to outlive it.
class HostBitArray : public pfc::bit_array {
 public:
  HostBitArray(const bool* bits, size_t count) : bits_(bits), count_(count) {}
  // Positions past the end read as false, so a mask shorter than the list keeps the remaining
  // items.
  bool get(size_t index) const override { return index < count_ && bits_[index]; }
  size_t find(bool value, size_t start, ptrdiff_t count) const override;

 private:
  const bool* bits_;
  size_t count_;
};

// Owns up to kMaxItems presets, packed from slot 0. References from get_item stay valid while
// other items are inserted or removed, since only pointers move, but end when that item is removed
// or the chain is cleared.
class HostChain : public dsp_chain_config {
 public:
  static constexpr size_t kMaxItems = 16;
  ~HostChain() { clear(); }
  size_t get_count() const override { return count_; }
  // The interface returns a reference and cannot say "none", so an index out of range gets empty_,
  // with a zero owner and no data.
  const dsp_preset& get_item(size_t index) const override { return index < count_ ? *items_[index] : empty_; }
  void replace_item(const dsp_preset& data, size_t index) override;
  void insert_item(const dsp_preset& data, size_t index) override;
  void remove_mask(const pfc::bit_array& mask) override;
  void clear();
  // Replaces this chain with a copy of any chain, read through its slots.
  void assign(const dsp_chain_config& other);
  bool contains(const GUID& owner) const;

 private:
  HostPreset* items_[kMaxItems] = {};
  size_t count_ = 0;
  HostPreset empty_;
};

// A track's information: title and artist, and which fields a component looked up.
class HostFileInfo : public file_info {
 public:
  // Stores the pointers without copying, so both strings must stay alive as long as this object
  // can be read.
  void set_tags(const char* title, const char* artist) { title_ = title, artist_ = artist; }
  // Raised from const methods through const_cast, so a HostFileInfo must not itself be defined
  // const.
  int title_lookups = 0, artist_lookups = 0, value_reads = 0;

  double get_length() const override { return 215.5; }
  void set_length(double) override {}
  void set_replaygain(const replaygain_info&) override {}
  // In field order: album gain, track gain, album peak, track peak.
  replaygain_info get_replaygain() const override { return {-6.5f, -7.25f, 0.98f, 0.95f}; }
  size_t meta_get_count() const override { return 2; }
  const char* meta_enum_name(size_t index) const override { return index == 0 ? "title" : index == 1 ? "artist" : nullptr; }
  size_t meta_enum_value_count(size_t index) const override { return index < 2 ? 1 : 0; }
  const char* meta_enum_value(size_t index, size_t value) const override;
  size_t meta_find_ex(const char* name, size_t length) const override;
  // The host's information is read-only: the setters change nothing and answer kSizeMax in place
  // of an index, the same value that meta_find_ex gives for an unknown field.
  size_t meta_set_ex(const char*, size_t, const char*, size_t) override { return kSizeMax; }
  void meta_insert_value_ex(size_t, size_t, const char*, size_t) override {}
  void meta_remove_mask(const pfc::bit_array&) override {}
  void meta_reorder(const size_t*) override {}
  void meta_remove_values(size_t, const pfc::bit_array&) override {}
  void meta_modify_value_ex(size_t, size_t, const char*, size_t) override {}
  size_t info_get_count() const override { return 0; }
  const char* info_enum_name(size_t) const override { return nullptr; }
  const char* info_enum_value(size_t) const override { return nullptr; }
  size_t info_set_ex(const char*, size_t, const char*, size_t) override { return kSizeMax; }
  void info_remove_mask(const pfc::bit_array&) override {}
  size_t info_find_ex(const char*, size_t) const override { return kSizeMax; }
  void copy(const file_info&) override {}
  void copy_meta(const file_info&) override {}
  void copy_info(const file_info&) override {}

 protected:
  size_t meta_set_nocheck_ex(const char*, size_t, const char*, size_t) override { return kSizeMax; }
  size_t info_set_nocheck_ex(const char*, size_t, const char*, size_t) override { return kSizeMax; }

 private:
  const char* title_ = "";
  const char* artist_ = "";
};

// Has a reference count of its own, apart from that of the track that contains it.
class HostInfoContainer : public HostService<metadb_info_container> {
 public:
  HostFileInfo file;
  const file_info& info() override { return file; }
  const filestats& stats() override { return stats_; }
  bool isInfoPartial() override { return false; }

 private:
  filestats stats_ = {4096, 0};
};

class HostLocation : public playable_location {
 public:
  const char* get_path() const override { return "file://C:\\Music\\conformance.wav"; }
  void set_path(const char*) override {}
  uint32 get_subsong() const override { return 0; }
  void set_subsong(uint32) override {}
};

// One fixed track that always counts as loaded. container is a member, so a reference to it does
// not keep the track alive: the track must outlive every info reference a component holds.
class HostTrack : public HostService<metadb_handle> {
 public:
  HostInfoContainer container;
  int info_ref_calls = 0;

  const playable_location& get_location() const override { return location_; }
  bool format_title(titleformat_hook*, pfc::string_base&, const service_ptr<titleformat_object>&,
                    titleformat_text_filter*) override { return false; }
  // Nothing to lock, since the getters here only read container and location_.
  void metadb_lock() override {}
  void metadb_unlock() override {}
  filestats get_filestats() const override { return {4096, 0}; }
  bool is_info_loaded() const override { return true; }
  bool get_info(file_info& out) const override;
  bool get_info_locked(const file_info*& out) const override;
  bool is_info_loaded_async() const override { return true; }
  // The async variants forward to the plain ones, and get_async_info_ref therefore raises
  // info_ref_calls too.
  bool get_info_async(file_info& out) const override { return get_info(out); }
  bool get_info_async_locked(const file_info*& out) const override { return get_info_locked(out); }
  void format_title_from_external_info(const file_info&, titleformat_hook*, pfc::string_base&,
                                       const service_ptr<titleformat_object>&, titleformat_text_filter*) override {}
  bool format_title_nonlocking(titleformat_hook*, pfc::string_base&, const service_ptr<titleformat_object>&,
                               titleformat_text_filter*) override { return false; }
  void format_title_from_external_info_nonlocking(const file_info&, titleformat_hook*, pfc::string_base&,
                                                  const service_ptr<titleformat_object>&,
                                                  titleformat_text_filter*) override {}
  // There is no browse information; the false result leaves both output arguments unset.
  bool get_browse_info(file_info&, uint64&) const override { return false; }
  bool get_browse_info_locked(const file_info*&, uint64&) const override { return false; }
  bool get_info_ref(service_ptr<metadb_info_container>& out) const override;
  bool get_async_info_ref(service_ptr<metadb_info_container>& out) const override { return get_info_ref(out); }
  bool get_browse_info_ref(service_ptr<metadb_info_container>&, service_ptr<metadb_info_container>&) const override {
    return false;
  }
  service_ptr<metadb_info_container> get_info_ref() const override;
  service_ptr<metadb_info_container> get_async_info_ref() const override { return get_info_ref(); }

 private:
  HostLocation location_;
};

class HostConsole : public HostService<console_receiver> {
 public:
  void print(const char* message, size_t length) override;
};

class HostPopup : public HostService<popup_message> {
 public:
  int shown = 0;
  void show_ex(const char* message, size_t message_length, const char* title, size_t title_length, int icon) override;
};

// Queues callbacks from any thread; the host's main loop runs them in order.
class HostMainThreadCallbacks : public HostService<main_thread_callback_manager> {
 public:
  static constexpr int kMaxQueued = 256;
  // added is raised under the lock on the queuing thread, ran on the thread that calls run_queued.
  // Discarded callbacks stay in added but never reach ran.
  int added = 0, ran = 0;
  void add_callback(service_ptr<main_thread_callback> callback) override;
  // Main thread: runs what is queued; true when something ran.
  bool run_queued();
  // Releases what is queued without running it (the player shutting down).
  void discard_queued();

 private:
  main_thread_callback* take();
  // 1 while a thread is inside add_callback or take, otherwise 0. It is not recursive, so neither
  // may call the other while holding it.
  int lock_ = 0;
  main_thread_callback* queue_[kMaxQueued] = {};
  // head_ is the next slot to take and tail_ the next to fill. Both wrap: after 255 comes (255 +
  // 1) % 256 = 0.
  int head_ = 0, tail_ = 0;
};

// The player's DSP chain. Filling a component's chain, it also checks that chain's five slots.
class HostDspConfigManager : public HostService<dsp_config_manager> {
 public:
  // The chain get_core_settings copies out and set_core_settings replaces.
  HostChain core;
  int get_calls = 0, set_calls = 0;
  bool notifying = false;  // inside a component's on_core_settings_change
  bool changed = false;    // set_core_settings ran since the last notification

  void get_core_settings(dsp_chain_config& out) override;
  void set_core_settings(const dsp_chain_config& in) override;
  // The configuration windows are not offered: these methods report false or a null window and
  // leave the chains alone.
  bool configure_popup(dsp_chain_config&, HWND, const char*) override { return false; }
  HWND configure_embedded(const dsp_chain_config&, HWND, unsigned, bool) override { return nullptr; }
  void configure_embedded_retrieve(HWND, dsp_chain_config&) override {}
  void configure_embedded_change(HWND, const dsp_chain_config&) override {}
};

// A preset owned by a DSP of the player's own, standing in the chain beside the component's.
extern const GUID kOtherDspGuid;

// DSPs: presets and chains of presets, the DSP a chain runs (dsp_v2), its entry in the player's
// DSP list (dsp_entry_v2), the chain-change callback and the player's core chain
// (dsp_config_manager), with the component-side helpers built on them.
//
// Threads: a DSP instance runs on the player's playback thread; entries' popups, the chain
// callback and dsp_config_manager belong to the main thread.
#pragma once

#include "sdk/platform_types.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "sdk/audio.h"
#include "sdk/host_basics.h"
#include "sdk/metadb.h"
#include "sdk/service.h"

// A DSP's settings in a chain: the GUID of the DSP that owns it and opaque data bytes. Either side
// may implement it; the chain's owner implements its items.
class dsp_preset {
 public:
  virtual GUID* get_owner(GUID* out) const = 0;  // MSVC returns the GUID through out
  virtual void set_owner(const GUID& owner) = 0;
  virtual const void* get_data() const = 0;
  virtual size_t get_data_size() const = 0;
  virtual void set_data(const void* data, size_t size) = 0;
  virtual void set_data_from_stream(stream_reader* stream, size_t bytes, abort_callback& abort) = 0;

  GUID owner() const {
    GUID id;
    return *get_owner(&id);
  }

 protected:
  ~dsp_preset() = default;
};

// Same owner, same size, same bytes.
bool dsp_preset_equal(const dsp_preset& a, const dsp_preset& b);

// Our implementation. No method throws: a failed allocation leaves the data empty and marks the
// preset damaged.
class dsp_preset_impl final : public dsp_preset {
 public:
  dsp_preset_impl() = default;
  explicit dsp_preset_impl(const GUID& owner) : owner_(owner) {}
  dsp_preset_impl(const dsp_preset& source) { copy_from(source); }
  // A copy of our own keeps the damaged mark (copying may throw; the chain catches it).
  dsp_preset_impl(const dsp_preset_impl& source) = default;
  dsp_preset_impl(dsp_preset_impl&& source) = default;
  dsp_preset_impl& operator=(const dsp_preset_impl& source) = default;
  dsp_preset_impl& operator=(dsp_preset_impl&& source) = default;

  GUID* get_owner(GUID* out) const override;
  void set_owner(const GUID& owner) override;
  const void* get_data() const override;
  size_t get_data_size() const override;
  // data may point into this preset's own bytes.
  void set_data(const void* data, size_t size) override;
  // Reads with stream_reader::read only; a short stream leaves the data empty.
  void set_data_from_stream(stream_reader* stream, size_t bytes, abort_callback& abort) override;

  void copy_from(const dsp_preset& source);
  bool damaged() const { return damaged_; }

 private:
  GUID owner_{};
  std::vector<unsigned char> data_;
  bool damaged_ = false;
};

// Told about each edit the user makes in a DSP's configuration popup (the player's object).
class dsp_preset_edit_callback {
 public:
  virtual void on_preset_changed(const dsp_preset& preset) = 0;

 protected:
  ~dsp_preset_edit_callback() = default;
};

// An ordered DSP chain, first runs first. Not a service: the caller owns the object.
class dsp_chain_config {
 public:
  virtual size_t get_count() const = 0;
  virtual const dsp_preset& get_item(size_t index) const = 0;
  virtual void replace_item(const dsp_preset& item, size_t index) = 0;
  virtual void insert_item(const dsp_preset& item, size_t index) = 0;  // index == count appends
  // Removes every item whose bit is set (indices as before the removal).
  virtual void remove_mask(const bit_array& mask) = 0;

 protected:
  ~dsp_chain_config() = default;
};

// Index of the first item owned by owner, or get_count() when there is none.
size_t dsp_chain_find(const dsp_chain_config& chain, const GUID& owner);
bool dsp_chain_equal(const dsp_chain_config& a, const dsp_chain_config& b);
// Makes target a copy of source through target's own slots.
void dsp_chain_copy(dsp_chain_config& target, const dsp_chain_config& source);

// Our implementation of a chain, all five slots. No method throws: when an allocation fails the
// chain stays consistent but is marked damaged, and a damaged chain must never be handed to
// set_core_settings (an item would silently be missing from the player's chain).
class dsp_chain_config_impl final : public dsp_chain_config {
 public:
  dsp_chain_config_impl() = default;
  dsp_chain_config_impl(const dsp_chain_config_impl& source) : dsp_chain_config() { dsp_chain_copy(*this, source); }
  dsp_chain_config_impl& operator=(const dsp_chain_config_impl& source) {
    dsp_chain_copy(*this, source);
    return *this;
  }

  size_t get_count() const override;
  // Out of range: an empty item with a null owner.
  const dsp_preset& get_item(size_t index) const override;
  // Out of range: nothing happens.
  void replace_item(const dsp_preset& item, size_t index) override;
  // index is clamped to the count.
  void insert_item(const dsp_preset& item, size_t index) override;
  void remove_mask(const bit_array& mask) override;

  void remove_all() { remove_mask(bit_array_value(true)); }
  // True when an edit failed or an item is damaged.
  bool damaged() const;

 private:
  std::vector<dsp_preset_impl> items_;
  bool damaged_ = false;
};

// Processes the audio of one stream on the playback thread. Made by dsp_entry::instantiate.
class dsp : public service_base {
 public:
  static constexpr GUID class_guid = {0x2a42afea, 0x940b, 0x455b, {0xae, 0xff, 0xcf, 0xda, 0xca, 0xf5, 0x2a, 0xff}};
  using interface_type = dsp;
  using parent_interface = service_base;

  // run's flags.
  enum : int {
    flag_end_of_track = 1,
    flag_flush = 2,  // the end of playback
  };

  // Legacy entry: a dsp_v2 forwards it to run_v2 with an abort object that never aborts.
  virtual void run(dsp_chunk_list* chunks, metadb_handle* const& track, int flags) = 0;
  virtual void flush() = 0;
  virtual double get_latency() = 0;  // seconds of audio held back
  virtual bool need_track_change_mark() = 0;

 protected:
  ~dsp() = default;
};

class dsp_v2 : public dsp {
 public:
  static constexpr GUID class_guid = {0x9fb1da49, 0xaf6f, 0x4fd2, {0x9c, 0x73, 0x48, 0xa8, 0xa1, 0x09, 0x00, 0x3b}};
  using interface_type = dsp_v2;
  using parent_interface = dsp;

  // Runs the chunks of chunks (in place, removing empty ones); track may be null.
  virtual void run_v2(dsp_chunk_list* chunks, metadb_handle* const& track, int flags, abort_callback& abort) = 0;

 protected:
  ~dsp_v2() = default;
};

// A DSP the player can put into a chain (entry point).
class dsp_entry : public service_base {
 public:
  static constexpr GUID class_guid = {0x0d048731, 0x8aa8, 0x4704, {0x8a, 0xd6, 0x18, 0x9e, 0x24, 0xd4, 0x8c, 0x88}};
  using interface_type = dsp_entry;
  using parent_interface = service_base;
  using entry_point = dsp_entry;

  virtual void get_name(string_base& out) = 0;  // UTF-8, shown in the player's DSP list
  virtual bool get_default_preset(dsp_preset& out) = 0;
  // A new DSP for preset into out (one reference); false when the preset is not this DSP's.
  virtual bool instantiate(dsp*& out, const dsp_preset& preset) = 0;
  virtual GUID* get_guid(GUID* out) = 0;  // owner of this DSP's presets
  virtual bool have_config_popup() = 0;
  // Legacy modal popup: edits preset in place, true when it changed.
  virtual bool show_config_popup(dsp_preset& preset, HWND parent) = 0;

  GUID guid() {
    GUID id;
    return *get_guid(&id);
  }

 protected:
  ~dsp_entry() = default;
};

class dsp_entry_v2 : public dsp_entry {
 public:
  static constexpr GUID class_guid = {0x9ec5d45e, 0x10f5, 0x46a7, {0x95, 0x46, 0xf3, 0xac, 0xec, 0x68, 0xb1, 0x49}};
  using interface_type = dsp_entry_v2;
  using parent_interface = dsp_entry;

  // Modal popup that reports each edit through callback.
  virtual void show_config_popup_v2(const dsp_preset& current, HWND parent, dsp_preset_edit_callback& callback) = 0;

 protected:
  ~dsp_entry_v2() = default;
};

// Told whenever the player's core DSP chain changes (entry point). chain is the player's object,
// valid during the call only. Must not change the core chain itself.
class dsp_config_callback : public service_base {
 public:
  static constexpr GUID class_guid = {0xf8f03d26, 0xc2da, 0x47ed, {0x87, 0x48, 0x1d, 0xba, 0xcb, 0xce, 0xa5, 0x08}};
  using interface_type = dsp_config_callback;
  using parent_interface = service_base;
  using entry_point = dsp_config_callback;

  virtual void on_core_settings_change(const dsp_chain_config& chain) = 0;

 protected:
  ~dsp_config_callback() = default;
};

// The player's core chain, the one playback runs through (a core API; main thread only). Every
// call takes the caller's chain object and works through its slots.
class dsp_config_manager : public service_base {
 public:
  static constexpr GUID class_guid = {0xee65d408, 0x70d6, 0x40f6, {0x94, 0x0d, 0xd9, 0xf5, 0x37, 0xf1, 0xbe, 0xf1}};
  using interface_type = dsp_config_manager;
  using parent_interface = service_base;

  virtual void get_core_settings(dsp_chain_config& out) = 0;
  virtual void set_core_settings(const dsp_chain_config& chain) = 0;
  // The player's chain editor: true on OK (inout then holds the edited chain).
  virtual bool configure_popup(dsp_chain_config& inout, HWND parent, const char* title) = 0;
  virtual HWND configure_embedded(const dsp_chain_config& initial, HWND parent, unsigned id, bool from_modal) = 0;
  virtual void configure_embedded_retrieve(HWND editor, dsp_chain_config& out) = 0;
  virtual void configure_embedded_change(HWND editor, const dsp_chain_config& chain) = 0;

 protected:
  ~dsp_config_manager() = default;
};

// Component-side helpers on slots 3 and 4 (read, edit, write back; nothing locks in between).
//
// Copies the first preset owned by owner in the core chain into out; false when there is none.
bool core_query_dsp(dsp_config_manager& manager, const GUID& owner, dsp_preset& out);
// Puts preset into the core chain: the first preset of its owner is replaced when it differs, a
// missing one is inserted at the head. Nothing is written when it is already there, or when the
// chain could not be read whole (then false).
bool core_enable_dsp(dsp_config_manager& manager, const dsp_preset& preset);
// Removes every preset owned by owner; false when there was none or the chain was damaged.
bool core_disable_dsp(dsp_config_manager& manager, const GUID& owner);

// ---- Component side: a DSP and its entry ----

// Base of a component's DSP. It owns the loop over the chunks of run_v2: each chunk goes to
// on_chunk, and an empty one (no frames, channels or rate) or one on_chunk rejects is removed
// from the list; then the end of
// playback or the end of the track is signalled. Nothing escapes to the player: a failure
// leaves the remaining chunks as they came.
class dsp_impl_base : public dsp_v2 {
 public:
  void run(dsp_chunk_list* chunks, metadb_handle* const& track, int flags) override;
  void run_v2(dsp_chunk_list* chunks, metadb_handle* const& track, int flags, abort_callback& abort) override;

 protected:
  // Processes chunk in place; false removes it from the stream.
  virtual bool on_chunk(audio_chunk* chunk, abort_callback& abort) = 0;
  virtual void on_endoftrack(abort_callback& abort) = 0;  // only when need_track_change_mark()
  virtual void on_endofplayback(abort_callback& abort) = 0;
};

// A DSP's access to a chunk's samples as float, for a chain that runs on float. In the 32-bit
// players the samples are float already and are processed in place, whole. In the 64-bit ones
// (double samples) they are converted into a buffer reserved when the DSP is made and back, at
// most piece_frames frames at a time, so nothing is allocated while playing; for audio that is
// float-representable the result is the 32-bit one, bit for bit.
class float_chunk_access {
 public:
  explicit float_chunk_access(size_t buffer_samples) {
#ifdef _WIN64
    buffer_.resize(buffer_samples);
#else
    (void)buffer_samples;
#endif
  }

  // Calls process(float* samples, size_t frames) over the chunk's frames. False, leaving the
  // chunk as it came, when a frame does not fit the buffer.
  template <class Process>
  bool process(audio_chunk& chunk, size_t piece_frames, Process&& process) {
    const size_t frames = chunk.get_sample_count();
    const size_t channels = chunk.get_channels();
    if (channels == 0) return false;
#ifdef _WIN64
    piece_frames = std::min(piece_frames, buffer_.size() / channels);
    if (piece_frames == 0) return false;
    audio_sample* samples = chunk.get_data();
    for (size_t done = 0; done < frames;) {
      const size_t piece = std::min(frames - done, piece_frames);
      audio_sample* at = samples + done * channels;
      const size_t count = piece * channels;
      std::transform(at, at + count, buffer_.begin(), [](audio_sample v) { return static_cast<float>(v); });
      process(buffer_.data(), piece);
      std::copy(buffer_.begin(), buffer_.begin() + static_cast<ptrdiff_t>(count), at);
      done += piece;
    }
#else
    (void)piece_frames;
    process(chunk.get_data(), frames);
#endif
    return true;
  }

 private:
#ifdef _WIN64
  std::vector<float> buffer_;
#endif
};

// The entry of DSP class T. T derives from dsp_impl_base, has a constructor T(const dsp_preset&)
// and these static members:
//   static const char* g_get_name();
//   static GUID g_get_guid();
//   static bool g_get_default_preset(dsp_preset& out);
//   static bool g_have_config_popup();
//   static void g_show_config_popup(const dsp_preset& current, HWND parent, dsp_preset_edit_callback& callback);
// Every slot catches everything: a failure gives false, or nothing.
template <class T>
class dsp_entry_v2_impl_t : public dsp_entry_v2 {
 public:
  void get_name(string_base& out) override {
    try {
      out.set_string(T::g_get_name(), SIZE_MAX);
    } catch (...) {
    }
  }
  bool get_default_preset(dsp_preset& out) override {
    try {
      return T::g_get_default_preset(out);
    } catch (...) {
      return false;
    }
  }
  bool instantiate(dsp*& out, const dsp_preset& preset) override {
    try {
      if (!(preset.owner() == T::g_get_guid())) return false;
      service_assign(reinterpret_cast<service_base*&>(out), static_cast<dsp*>(new service_impl_t<T>(preset)));
      return true;
    } catch (...) {
      return false;
    }
  }
  GUID* get_guid(GUID* out) override {
    *out = T::g_get_guid();
    return out;
  }
  bool have_config_popup() override {
    try {
      return T::g_have_config_popup();
    } catch (...) {
      return false;
    }
  }
  void show_config_popup_v2(const dsp_preset& current, HWND parent, dsp_preset_edit_callback& callback) override {
    try {
      T::g_show_config_popup(current, parent, callback);
    } catch (...) {
    }
  }
  // In terms of show_config_popup_v2: the last edit reported becomes the result.
  bool show_config_popup(dsp_preset& preset, HWND parent) override {
    try {
      class keep_last_edit final : public dsp_preset_edit_callback {
       public:
        explicit keep_last_edit(dsp_preset& target) : target_(target) {}
        void on_preset_changed(const dsp_preset& edited) override {
          changed_ = changed_ || !dsp_preset_equal(edited, target_);
          dsp_preset_impl copy(edited);
          target_.set_owner(copy.owner());
          target_.set_data(copy.get_data(), copy.get_data_size());
        }
        bool changed() const { return changed_; }

       private:
        dsp_preset& target_;
        bool changed_ = false;
      };
      const dsp_preset_impl original(preset);
      keep_last_edit callback(preset);
      T::g_show_config_popup(original, parent, callback);
      return callback.changed();
    } catch (...) {
      return false;
    }
  }
};

// Registers the entry of DSP class T:  static dsp_factory_t<my_dsp> g_my_dsp_factory;
template <class T>
using dsp_factory_t = service_factory_single_t<dsp_entry_v2_impl_t<T>>;

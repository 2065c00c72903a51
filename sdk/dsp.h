// DSPs: the block processor (dsp_v2), its entry in the host's DSP list (dsp_entry_v2), the
// chain-change callback (dsp_config_callback) and the host's core chain (dsp_config_manager).
//
// Threads: a dsp_v2 instance runs on the host's playback thread (every method); the entry's
// popup methods, dsp_config_callback and dsp_config_manager run on the host's main thread.
#pragma once

#include "sdk/host_objects.h"
#include "sdk/service.h"

// Processes the audio of one stream. Created by dsp_entry::instantiate, destroyed through
// service_release by the host when the chain is rebuilt or playback ends.
class dsp_v2 : public service_base {
 public:
  // Processes chunk in place. Returns true to keep the chunk in the stream, false to drop it.
  virtual bool on_chunk(audio_chunk* chunk) = 0;
  // Forgets buffered audio (after a seek or a stop).
  virtual void flush() = 0;
  // Audio held back inside the DSP, in seconds.
  virtual double get_latency() = 0;
  // True when the DSP must see track boundaries: the host then calls on_endoftrack at the end
  // of every track.
  virtual bool need_track_change_mark() = 0;
  virtual void on_endoftrack() = 0;
  virtual void on_endofplayback() = 0;
};

// Base class of a component's DSP: it is created with new by its entry and deletes itself on
// service_release, in the module that created it. Interface is dsp_v2.
template <class Interface>
class dsp_impl_base_t : public Interface {
 public:
  void service_release() override { delete this; }

 protected:
  dsp_impl_base_t() = default;
  virtual ~dsp_impl_base_t() = default;
};

// Told about each edit the user makes in a DSP's configuration popup.
class dsp_preset_edit_callback {
 public:
  virtual void on_preset_changed(const dsp_preset& preset) = 0;

 protected:
  ~dsp_preset_edit_callback() = default;
};

// A DSP the host can put into a chain.
class dsp_entry : public service_base {
 public:
  static constexpr GUID class_guid = {0x87ad024a, 0x4318, 0x415d, {0x80, 0xda, 0xb4, 0x53, 0x74, 0xe7, 0x79, 0x46}};
  service_base* service_query(const GUID& cls) override {
    return cls == class_guid ? this : service_base::service_query(cls);
  }

  virtual const char* get_name() = 0;  // UTF-8, shown in the host's DSP list
  virtual GUID get_guid() = 0;         // owner GUID of this DSP's presets
  // Fills out with the preset of a newly added DSP; returns true on success.
  virtual bool get_default_preset(dsp_preset& out) = 0;
  // Creates a DSP for preset into out (released by the caller with service_release). Returns
  // false, leaving out untouched, when the preset is not this DSP's.
  virtual bool instantiate(dsp_v2*& out, const dsp_preset& preset) = 0;
  virtual bool have_config_popup() = 0;
  // Modal configuration: edits preset in place; returns true when it changed.
  virtual bool show_config_popup(dsp_preset& preset, HWND parent) = 0;
};

// An entry whose configuration popup reports edits through a callback.
class dsp_entry_v2 : public dsp_entry {
 public:
  static constexpr GUID class_guid = {0x4980657f, 0x567e, 0x41dd, {0xb8, 0x23, 0x93, 0xa6, 0x4f, 0x7a, 0xf2, 0xa2}};
  service_base* service_query(const GUID& cls) override {
    return cls == class_guid ? this : dsp_entry::service_query(cls);
  }

  virtual void show_config_popup_v2(const dsp_preset& preset, HWND parent, dsp_preset_edit_callback& callback) = 0;

  // In terms of show_config_popup_v2: the last edit reported becomes the result.
  bool show_config_popup(dsp_preset& preset, HWND parent) final {
    class keep_last_edit final : public dsp_preset_edit_callback {
     public:
      explicit keep_last_edit(dsp_preset& target) : target_(target) {}
      void on_preset_changed(const dsp_preset& edited) override {
        changed_ = changed_ || !edited.equals(target_);
        target_.copy_from(edited);
      }
      bool changed() const { return changed_; }

     private:
      dsp_preset& target_;
      bool changed_ = false;
    };
    dsp_preset_impl original(preset);
    keep_last_edit callback(preset);
    show_config_popup_v2(original, parent, callback);
    return callback.changed();
  }
};

// The entry of DSP class T. T derives from dsp_impl_base_t<dsp_v2>, has a constructor
// T(const dsp_preset&) and these static members:
//   static const char* g_get_name();
//   static GUID g_get_guid();
//   static bool g_get_default_preset(dsp_preset& out);
//   static bool g_have_config_popup();
//   static void g_show_config_popup(const dsp_preset& preset, HWND parent, dsp_preset_edit_callback& callback);
template <class T>
class dsp_entry_v2_impl_t : public dsp_entry_v2 {
 public:
  const char* get_name() override { return T::g_get_name(); }
  GUID get_guid() override { return T::g_get_guid(); }
  bool get_default_preset(dsp_preset& out) override { return T::g_get_default_preset(out); }
  bool instantiate(dsp_v2*& out, const dsp_preset& preset) override {
    if (!(preset.get_owner() == T::g_get_guid())) return false;
    out = new T(preset);
    return true;
  }
  bool have_config_popup() override { return T::g_have_config_popup(); }
  void show_config_popup_v2(const dsp_preset& preset, HWND parent, dsp_preset_edit_callback& callback) override {
    T::g_show_config_popup(preset, parent, callback);
  }
};

// Registers the entry of DSP class T:  static dsp_factory_t<my_dsp> g_my_dsp_factory;
template <class T>
class dsp_factory_t : public service_factory_single_t<dsp_entry_v2_impl_t<T>> {};

// Told whenever the host's core DSP chain changes (main thread).
class dsp_config_callback : public service_base {
 public:
  static constexpr GUID class_guid = {0xb2677050, 0x69fa, 0x4b8e, {0x87, 0xfd, 0xb4, 0x00, 0x33, 0x34, 0x9d, 0xda}};
  service_base* service_query(const GUID& cls) override {
    return cls == class_guid ? this : service_base::service_query(cls);
  }

  virtual void on_core_settings_change(const dsp_chain_config& new_chain) = 0;
};

// The host's core DSP chain, the one playback runs through. Provided by the host through
// foobar2000_api::get_dsp_config_manager; main thread only.
class dsp_config_manager {
 public:
  virtual void get_core_settings(dsp_chain_config& out) = 0;
  // Replaces the chain. When it differs from the current one, the host stores it, rebuilds the
  // playing DSPs and calls every dsp_config_callback before returning.
  virtual void set_core_settings(const dsp_chain_config& chain) = 0;

  // Finds the first preset owned by owner in the core chain; copies it into out and returns
  // true, or returns false (out untouched) when the chain has none.
  bool core_query_dsp(const GUID& owner, dsp_preset& out) {
    dsp_chain_config_impl chain;
    get_core_settings(chain);
    const size_t index = chain.find_owner(owner);
    if (index == chain.get_count()) return false;
    out.copy_from(chain.get_item(index));
    return true;
  }
  // Makes preset part of the core chain: the first preset of the same owner is replaced when
  // it differs, a missing one is inserted at position 0 (first in the chain).
  void core_enable_dsp(const dsp_preset& preset) {
    dsp_chain_config_impl chain;
    get_core_settings(chain);
    const size_t index = chain.find_owner(preset.get_owner());
    if (index == chain.get_count()) {
      chain.insert_item(preset, 0);
    } else if (!chain.get_item(index).equals(preset)) {
      chain.replace_item(preset, index);
    } else {
      return;
    }
    set_core_settings(chain);
  }
  // Removes every preset owned by owner from the core chain. Returns true when one was there.
  bool core_disable_dsp(const GUID& owner) {
    dsp_chain_config_impl chain;
    get_core_settings(chain);
    bool found = false;
    for (size_t index; (index = chain.find_owner(owner)) != chain.get_count(); found = true) chain.remove_item(index);
    if (found) set_core_settings(chain);
    return found;
  }

 protected:
  ~dsp_config_manager() = default;
};

// The component's entry points besides the DSP: start and stop (initquit), the version service
// (componentversion) and the playback events (play_callback_static). All run on the player's main
// thread.
#pragma once

#include "sdk/platform_types.h"

#include "sdk/host_basics.h"
#include "sdk/metadb.h"
#include "sdk/service.h"

// on_init after every component is loaded, on_quit before they are unloaded.
class initquit : public service_base {
 public:
  static constexpr GUID class_guid = {0x113773c4, 0xb387, 0x4b48, {0x8b, 0xdf, 0xab, 0x58, 0xbc, 0x6c, 0xe5, 0x38}};
  using interface_type = initquit;
  using parent_interface = service_base;
  using entry_point = initquit;

  virtual void on_init() = 0;
  virtual void on_quit() = 0;

 protected:
  ~initquit() = default;
};

// The component's name, version and about text, each written through the player's string.
class componentversion : public service_base {
 public:
  static constexpr GUID class_guid = {0x10bb3ebd, 0xddf7, 0x4975, {0xa3, 0xcc, 0x23, 0x08, 0x48, 0x29, 0x45, 0x3e}};
  using interface_type = componentversion;
  using parent_interface = service_base;
  using entry_point = componentversion;

  virtual void get_file_name(string_base& out) = 0;
  virtual void get_component_name(string_base& out) = 0;
  virtual void get_component_version(string_base& out) = 0;
  virtual void get_about_message(string_base& out) = 0;

 protected:
  ~componentversion() = default;
};

// Playback events, reached through play_callback_static's second base.
class play_callback {
 public:
  // on_playback_stop's reasons.
  enum stop_reason : int {
    stop_reason_user = 0,
    stop_reason_eof = 1,
    stop_reason_starting_another = 2,
    stop_reason_shutting_down = 3,
  };

  virtual void on_playback_starting(int command, bool paused) = 0;
  // track comes by value: the callee releases the reference (service_ptr::adopt_by_value).
  virtual void on_playback_new_track(service_by_value<metadb_handle> track) = 0;
  virtual void on_playback_stop(int reason) = 0;
  virtual void on_playback_seek(double seconds) = 0;
  virtual void on_playback_pause(bool paused) = 0;
  virtual void on_playback_edited(service_by_value<metadb_handle> track) = 0;
  virtual void on_playback_dynamic_info(const file_info& info) = 0;
  virtual void on_playback_dynamic_info_track(const file_info& info) = 0;
  virtual void on_playback_time(double seconds) = 0;
  virtual void on_volume_change(float volume_db) = 0;

 protected:
  ~play_callback() = default;
};

// The entry point of playback events: service_base at offset 0, play_callback beside it.
class play_callback_static : public service_base, public play_callback {
 public:
  static constexpr GUID class_guid = {0x8e4eed7a, 0xc6b8, 0x49c7, {0x99, 0xfe, 0x97, 0xe0, 0x4a, 0xaa, 0x63, 0xa8}};
  using interface_type = play_callback_static;
  using parent_interface = service_base;
  using entry_point = play_callback_static;

  // get_flags bits, one per play_callback slot in order.
  enum : unsigned {
    flag_on_playback_starting = 1u << 0,
    flag_on_playback_new_track = 1u << 1,
    flag_on_playback_stop = 1u << 2,
    flag_on_playback_seek = 1u << 3,
    flag_on_playback_pause = 1u << 4,
    flag_on_playback_edited = 1u << 5,
    flag_on_playback_dynamic_info = 1u << 6,
    flag_on_playback_dynamic_info_track = 1u << 7,
    flag_on_playback_time = 1u << 8,
    flag_on_volume_change = 1u << 9,
    flag_on_playback_all = (1u << 9) - 1,  // every event but the volume change
  };

  // The events wanted; read once, at start-up.
  virtual unsigned get_flags() = 0;

 protected:
  ~play_callback_static() = default;
};

// A playback callback that ignores every event: a component overrides the ones it asked for.
// No method may throw.
class play_callback_static_impl_base : public play_callback_static {
 public:
  void on_playback_starting(int, bool) override {}
  void on_playback_new_track(service_by_value<metadb_handle> track) override {
    service_ptr<metadb_handle>::adopt_by_value(track);
  }
  void on_playback_stop(int) override {}
  void on_playback_seek(double) override {}
  void on_playback_pause(bool) override {}
  void on_playback_edited(service_by_value<metadb_handle> track) override {
    service_ptr<metadb_handle>::adopt_by_value(track);
  }
  void on_playback_dynamic_info(const file_info&) override {}
  void on_playback_dynamic_info_track(const file_info&) override {}
  void on_playback_time(double) override {}
  void on_volume_change(float) override {}
};

// Registers a version service from three fixed texts; get_file_name gives the name the player
// recorded through set_library_path.
//   static componentversion_impl_simple_factory g_version("Name", "1, 0", "About\n");
class componentversion_impl_simple : public componentversion {
 public:
  void set_texts(const char* name, const char* version, const char* about) {
    name_ = name;
    version_ = version;
    about_ = about;
  }
  void get_file_name(string_base& out) override;
  void get_component_name(string_base& out) override { write(out, name_); }
  void get_component_version(string_base& out) override { write(out, version_); }
  void get_about_message(string_base& out) override { write(out, about_); }

 private:
  static void write(string_base& out, const char* text) {
    try {
      out.set_string(text, SIZE_MAX);
    } catch (...) {
    }
  }
  const char* name_ = "";
  const char* version_ = "";
  const char* about_ = "";
};

class componentversion_impl_simple_factory {
 public:
  componentversion_impl_simple_factory(const char* name, const char* version, const char* about) {
    factory_.instance().set_texts(name, version, about);
  }

 private:
  service_factory_single_t<componentversion_impl_simple> factory_;
};

// Playback events, delivered by the host on its main thread.
#pragma once

#include "sdk/host_objects.h"
#include "sdk/service.h"

class play_callback_static : public service_base {
 public:
  static constexpr GUID class_guid = {0xe2bd4255, 0x5659, 0x4fce, {0x80, 0x77, 0xea, 0x2f, 0x9b, 0xf3, 0xb5, 0x9b}};
  service_base* service_query(const GUID& cls) override {
    return cls == class_guid ? this : service_base::service_query(cls);
  }

  // get_flags bits: the events the callback wants.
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
    flag_on_playback_all = (1u << 10) - 1,
  };
  // Why playback stopped (on_playback_stop).
  enum stop_reason : int {
    stop_reason_user = 0,
    stop_reason_eof = 1,
    stop_reason_starting_another = 2,
    stop_reason_shutting_down = 3,
  };

  virtual unsigned get_flags() = 0;

  virtual void on_playback_starting(bool paused) {}
  // track is valid for the duration of the call.
  virtual void on_playback_new_track(metadb_handle* track) {}
  virtual void on_playback_stop(stop_reason reason) {}
  virtual void on_playback_seek(double time_seconds) {}
  virtual void on_playback_pause(bool paused) {}
  virtual void on_playback_edited(metadb_handle* track) {}
  virtual void on_playback_dynamic_info(const file_info& info) {}
  virtual void on_playback_dynamic_info_track(const file_info& info) {}
  virtual void on_playback_time(double time_seconds) {}
  virtual void on_volume_change(float volume_db) {}
};

// Registers play_callback_static class T:  static play_callback_static_factory_t<my_cb> g_my_cb_factory;
template <class T>
class play_callback_static_factory_t : public service_factory_single_t<T> {};

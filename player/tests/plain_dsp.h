// The DSP entry points the player's test components (tests/test_component.cpp, the validator in
// tools/validator/) share: a DSP without latency, track marks or configuration, whose default
// preset is an empty one of its own GUID. A DSP derives from it and adds on_chunk, g_get_name
// and whatever it does differently (a static of the derived class hides the one here).
#pragma once

#include "sdk/foobar2000.h"

template <const GUID& kGuid>
class plain_dsp : public dsp_impl_base {
 public:
  void flush() override {}
  double get_latency() override { return 0.0; }
  bool need_track_change_mark() override { return false; }
  void on_endoftrack(abort_callback&) override {}
  void on_endofplayback(abort_callback&) override {}

  static GUID g_get_guid() { return kGuid; }
  static bool g_get_default_preset(dsp_preset& out) {
    out.set_owner(kGuid);
    out.set_data(nullptr, 0);
    return true;
  }
  static bool g_have_config_popup() { return false; }
  static void g_show_config_popup(const dsp_preset&, HWND, dsp_preset_edit_callback&) {}
};

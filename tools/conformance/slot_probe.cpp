// Makes clang lay out the slot table of every interface of natural_sdk.h, so that
// -fdump-vtable-layouts prints them all (it prints only the tables a translation unit needs).
#include "natural_sdk.h"

// The probe overrides nothing, so it may stay abstract when T has pure virtual functions; it is
// only a base for layout, and no object of it is created here.
template <class T>
struct slot_probe : T {
  slot_probe();
};
// A constructor has to set the object's table pointer, so defining it makes the compiler need the
// table of slot_probe<T>.
template <class T>
slot_probe<T>::slot_probe() {}

// This base takes a GUID in its constructor, which slot_probe does not pass on, so it has a probe
// of its own.
struct factory_probe : service_factory_base {
  factory_probe();
};
factory_probe::factory_probe() : service_factory_base(dsp_entry::class_guid) {}

// Explicit instantiation generates the constructor although nothing calls it. An interface without
// a line here gets no slot_probe table.
template struct slot_probe<service_base>;
template struct slot_probe<abort_callback>;
template struct slot_probe<stream_writer>;
template struct slot_probe<stream_reader>;
template struct slot_probe<pfc::string_base>;
template struct slot_probe<pfc::bit_array>;
template struct slot_probe<foobar2000_client>;
template struct slot_probe<foobar2000_api>;
template struct slot_probe<audio_chunk>;
template struct slot_probe<dsp_chunk_list>;
template struct slot_probe<dsp_preset>;
template struct slot_probe<dsp_preset_edit_callback>;
template struct slot_probe<dsp_chain_config>;
template struct slot_probe<file_info>;
template struct slot_probe<playable_location>;
template struct slot_probe<metadb_info_container>;
template struct slot_probe<metadb_handle>;
template struct slot_probe<dsp_v3>;
template struct slot_probe<dsp_entry_v3>;
template struct slot_probe<initquit>;
template struct slot_probe<componentversion>;
template struct slot_probe<play_callback_static>;
template struct slot_probe<dsp_config_manager_v2>;
template struct slot_probe<dsp_config_callback>;
template struct slot_probe<console_receiver>;
template struct slot_probe<popup_message>;
template struct slot_probe<popup_message_v2>;
template struct slot_probe<main_thread_callback>;
template struct slot_probe<main_thread_callback_manager_v2>;

// The player's component interface as the player's own compiler sees it, declared the plain way
// its authors write C++: overloaded virtuals in declaration order, GUIDs and smart pointers
// returned and passed by value, a reference member in the factory, multiple inheritance for the
// static playback callback. Compiled by clang in MSVC mode, these give the conformance host the
// MSVC layout and calling conventions without sharing a line with the component's own sdk/.
//
// Freestanding: no runtime headers, so the few system types are declared here.
#pragma once

// Describes a binary contract in which the order of virtual functions, the width of types and the
// way classes derive matter more than the names. A component is entered through
// get_interface_function, which exchanges a foobar2000_api for a foobar2000_client; the client
// then gives a linked list of factories, each making services for one class GUID. From there on
// everything is a service_base with a reference count, reached through service_ptr and asked for
// further interfaces with service_query. Reordering, inserting or removing a virtual function
// shifts the slots after it and makes calls land in the wrong function.
typedef decltype(sizeof(0)) size_t;
typedef decltype(static_cast<char*>(nullptr) - static_cast<char*>(nullptr)) ptrdiff_t;
typedef unsigned int uint32;
typedef unsigned long long uint64;
typedef void* HWND;
typedef void* HANDLE;
typedef void* HINSTANCE;

// All bits set. It serves as the "up to the terminator" length and as the "not found" index.
constexpr size_t kSizeMax = ~static_cast<size_t>(0);

// 16 bytes without padding, given that unsigned long has 32 bits in MSVC mode.
struct GUID {
  unsigned long Data1;
  unsigned short Data2;
  unsigned short Data3;
  unsigned char Data4[8];
};

// Compares field by field, which avoids needing memcmp in a header without runtime includes.
inline bool operator==(const GUID& a, const GUID& b) {
  if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
  for (int i = 0; i < 8; ++i)
    if (a.Data4[i] != b.Data4[i]) return false;
  return true;
}
inline bool operator!=(const GUID& a, const GUID& b) { return !(a == b); }

#ifdef _WIN64
// Both sides must agree on this width, or every buffer is misread: 1024 samples take 8192 bytes as
// double and 4096 as float.
typedef double audio_sample;
#else
typedef float audio_sample;
#endif

// Declared early because service_query takes a service_ptr to the very class that declares it.
class service_base;

// The player's one-pointer smart pointer: copying adds a reference, destruction releases it.
// Being non-trivial, MSVC passes it by value in memory and returns it through a hidden pointer.
template <class T>
class service_ptr {
 public:
  service_ptr() : object(nullptr) {}
  // Not explicit, so a raw pointer converts wherever a service_ptr is expected. The new pointer
  // adds its own reference and does not take over one the caller already holds.
  service_ptr(T* p) : object(p) {
    if (object) object->service_add_ref();
  }
  service_ptr(const service_ptr& other) : service_ptr(other.object) {}
  ~service_ptr() { release(); }
  service_ptr& operator=(const service_ptr& other) {
    if (other.object) other.object->service_add_ref();
    release();
    object = other.object;
    return *this;
  }
  // Clearing object afterwards makes a second call harmless, including the one from the
  // destructor.
  void release() {
    if (object) object->service_release();
    object = nullptr;
  }
  // Lends the pointer without adding a reference; it is good only while some reference remains.
  T* get() const { return object; }
  T* operator->() const { return object; }

  // The only data member, which keeps the class the size of one pointer.
  T* object;
};

// Root of every counted interface. These three functions take the first slots of the table, so any
// service can be counted and queried before its actual type is known.
class service_base {
 public:
  // Returns the references left, which the host uses to check that a callback reaches zero after
  // it has run.
  virtual int service_release() noexcept = 0;
  virtual int service_add_ref() noexcept = 0;
  virtual bool service_query(service_ptr<service_base>& out, const GUID& cls) = 0;

 protected:
  // Protected and not virtual: a virtual destructor would add a slot to the table, and this way
  // code outside cannot delete through the interface. The other interfaces here do the same.
  ~service_base() {}
};

class abort_callback {
 public:
  virtual bool is_aborting() const = 0;
  virtual HANDLE get_abort_event() const = 0;

 protected:
  ~abort_callback() {}
};

class stream_writer {
 public:
  virtual void write(const void* buffer, size_t bytes, abort_callback& abort) = 0;

 protected:
  ~stream_writer() {}
};

// read reports how many bytes arrived, so the caller can notice a short read; read_object returns
// nothing and leaves no such count to check.
class stream_reader {
 public:
  virtual size_t read(void* buffer, size_t bytes, abort_callback& abort) = 0;
  virtual void read_object(void* buffer, size_t bytes, abort_callback& abort) = 0;
  virtual uint64 skip(uint64 bytes, abort_callback& abort) = 0;
  virtual void skip_object(uint64 bytes, abort_callback& abort) = 0;

 protected:
  ~stream_reader() {}
};

namespace pfc {
class string_receiver {
 public:
  // The default length is taken from the type the call is made through. An override that does not
  // repeat it, such as HostString's, needs an explicit length when called on the concrete type.
  virtual void add_string(const char* text, size_t length = kSizeMax) = 0;

 protected:
  ~string_receiver() {}
};

class string_base : public string_receiver {
 public:
  virtual const char* get_ptr() const = 0;
  virtual void set_string(const char* text, size_t length = kSizeMax) = 0;
  virtual void truncate(size_t length) = 0;
  virtual size_t get_length() const = 0;
  // Works as a pair with unlock_buffer: the text is written directly into the returned buffer in
  // between, and the length is settled on unlocking.
  virtual char* lock_buffer(size_t length) = 0;
  virtual void unlock_buffer() = 0;

 protected:
  ~string_base() {}
};

class bit_array {
 public:
  virtual bool get(size_t index) const = 0;
  // The sign of count gives the direction of the search, which is why it is a ptrdiff_t while
  // start is unsigned.
  virtual size_t find(bool value, size_t start, ptrdiff_t count) const = 0;

 protected:
  ~bit_array() {}
};
}  // namespace pfc

// ---- The client object and the factory list ----

class service_factory_base {
 public:
  // Puts a new service in out, which then holds a reference to it.
  virtual void instance_create(service_ptr<service_base>& out) = 0;

  // Link to the next factory. The list from get_service_list is walked through this field
  // directly, so its offset, right after the table pointer, is part of the contract.
  service_factory_base* next;
  // A reference member takes the space of a pointer, 8 bytes on x64, where a GUID by value would
  // take 16. The GUID it is bound to must live as long as the factory.
  const GUID& class_guid;

 protected:
  explicit service_factory_base(const GUID& cls) : next(nullptr), class_guid(cls) {}
  ~service_factory_base() {}
};

// The component's side of the first exchange. get_config and set_config move its saved settings
// through the streams, and get_service_list gives the head of the factory chain.
class foobar2000_client {
 public:
  virtual uint32 get_version() = 0;
  virtual service_factory_base* get_service_list() = 0;
  virtual void get_config(stream_writer* out, abort_callback& abort) = 0;
  virtual void set_config(stream_reader* in, abort_callback& abort) = 0;
  virtual void set_library_path(const char* full_path, const char* name) = 0;
  virtual void services_init(bool available) = 0;
  virtual bool is_debug() = 0;

 protected:
  ~foobar2000_client() {}
};

// Opaque to the caller: it comes from service_enum_find_class and is passed back to the other two
// enumeration calls.
typedef const void* service_class_ref;

// The player's side of the first exchange. Services are reached in steps: find the class by GUID,
// ask how many implementations it has, then create one by index.
class foobar2000_api {
 public:
  virtual service_class_ref service_enum_find_class(const GUID& cls) = 0;
  virtual bool service_enum_create(service_ptr<service_base>& out, service_class_ref cls, size_t index) = 0;
  virtual size_t service_enum_get_count(service_class_ref cls) = 0;
  virtual HWND get_main_window() = 0;
  virtual bool assert_main_thread() = 0;
  virtual bool is_main_thread() = 0;
  virtual bool is_shutting_down() = 0;
  virtual const char* get_profile_path() = 0;
  virtual bool is_initializing() = 0;
  virtual bool is_portable_mode_enabled() = 0;
  virtual bool is_quiet_mode_enabled() = 0;

 protected:
  ~foobar2000_api() {}
};

typedef foobar2000_client* (*get_interface_function)(foobar2000_api* api, HINSTANCE module);

// ---- Audio ----

class audio_chunk {
 public:
  // MSVC groups the overloads of one name and gives them slots in reverse order of declaration, so
  // the const get_data comes first in the table. Swapping these two lines would swap the slots.
  virtual audio_sample* get_data() = 0;
  virtual const audio_sample* get_data() const = 0;
  // Counts samples across all channels, while get_sample_count counts frames: 480 frames in 6
  // channels need 2880 samples.
  virtual size_t get_data_size() const = 0;
  virtual void set_data_size(size_t samples) = 0;
  virtual unsigned get_srate() const = 0;
  virtual void set_srate(unsigned rate) = 0;
  virtual unsigned get_channels() const = 0;
  virtual unsigned get_channel_config() const = 0;
  virtual void set_channels(unsigned count, unsigned config) = 0;
  virtual size_t get_sample_count() const = 0;
  virtual void set_sample_count(size_t frames) = 0;

 protected:
  ~audio_chunk() {}
};

// The buffer list handed to dsp::run, which a DSP may edit in place. Removing or inserting
// renumbers the chunks that follow.
class dsp_chunk_list {
 public:
  virtual size_t get_count() const = 0;
  virtual audio_chunk* get_item(size_t index) const = 0;
  virtual void remove_by_idx(size_t index) = 0;
  virtual void remove_mask(const pfc::bit_array& mask) = 0;
  virtual audio_chunk* insert_item(size_t index, size_t hint_samples) = 0;

 protected:
  ~dsp_chunk_list() {}
};

// Settings of one DSP: the GUID of the DSP they belong to and a block of bytes that this interface
// does not interpret.
class dsp_preset {
 public:
  // Too large for a register, so the caller passes a hidden pointer for the result, placed after
  // this. A declaration that returns through a different convention would read its arguments
  // shifted.
  virtual GUID get_owner() const = 0;
  virtual void set_owner(const GUID& owner) = 0;
  virtual const void* get_data() const = 0;
  virtual size_t get_data_size() const = 0;
  virtual void set_data(const void* data, size_t bytes) = 0;
  virtual void set_data_from_stream(stream_reader* stream, size_t bytes, abort_callback& abort) = 0;

 protected:
  ~dsp_preset() {}
};

class dsp_preset_edit_callback {
 public:
  virtual void on_preset_changed(const dsp_preset& preset) = 0;

 protected:
  ~dsp_preset_edit_callback() {}
};

// An ordered chain of presets. get_item returns a reference, so implementations need something to
// refer to even for a bad index, as HostChain does with empty_.
class dsp_chain_config {
 public:
  virtual size_t get_count() const = 0;
  virtual const dsp_preset& get_item(size_t index) const = 0;
  virtual void replace_item(const dsp_preset& data, size_t index) = 0;
  virtual void insert_item(const dsp_preset& data, size_t index) = 0;
  virtual void remove_mask(const pfc::bit_array& mask) = 0;

 protected:
  ~dsp_chain_config() {}
};

// ---- Track information ----

struct replaygain_info {
  // Four floats, 16 bytes in all, album before track within each pair.
  float album_gain, track_gain, album_peak, track_peak;
};

struct filestats {
  uint64 size;
  uint64 timestamp;
};

// Fields of a track. The methods ending in _ex take each text with its length, so the texts need
// no terminator there; meta fields can hold several values, addressed by field index and value
// index.
class file_info {
 public:
  virtual double get_length() const = 0;
  virtual void set_length(double seconds) = 0;
  virtual void set_replaygain(const replaygain_info& info) = 0;
  virtual replaygain_info get_replaygain() const = 0;
  virtual size_t meta_get_count() const = 0;
  virtual const char* meta_enum_name(size_t index) const = 0;
  virtual size_t meta_enum_value_count(size_t index) const = 0;
  virtual const char* meta_enum_value(size_t index, size_t value) const = 0;
  virtual size_t meta_find_ex(const char* name, size_t length) const = 0;
  virtual size_t meta_set_ex(const char* name, size_t name_length, const char* value, size_t value_length) = 0;
  virtual void meta_insert_value_ex(size_t index, size_t value, const char* text, size_t length) = 0;
  virtual void meta_remove_mask(const pfc::bit_array& mask) = 0;
  virtual void meta_reorder(const size_t* order) = 0;
  virtual void meta_remove_values(size_t index, const pfc::bit_array& mask) = 0;
  virtual void meta_modify_value_ex(size_t index, size_t value, const char* text, size_t length) = 0;
  virtual size_t info_get_count() const = 0;
  virtual const char* info_enum_name(size_t index) const = 0;
  virtual const char* info_enum_value(size_t index) const = 0;
  virtual size_t info_set_ex(const char* name, size_t name_length, const char* value, size_t value_length) = 0;
  virtual void info_remove_mask(const pfc::bit_array& mask) = 0;
  virtual size_t info_find_ex(const char* name, size_t length) const = 0;
  virtual void copy(const file_info& source) = 0;
  virtual void copy_meta(const file_info& source) = 0;
  virtual void copy_info(const file_info& source) = 0;

 protected:
  // Protected virtual functions still take slots, here the last two of the table, so they must be
  // declared and implemented although outside code cannot call them.
  virtual size_t meta_set_nocheck_ex(const char* name, size_t name_length, const char* value, size_t value_length) = 0;
  virtual size_t info_set_nocheck_ex(const char* name, size_t name_length, const char* value, size_t value_length) = 0;
  ~file_info() {}
};

class playable_location {
 public:
  virtual const char* get_path() const = 0;
  virtual void set_path(const char* path) = 0;
  virtual uint32 get_subsong() const = 0;
  virtual void set_subsong(uint32 subsong) = 0;

 protected:
  ~playable_location() {}
};

// Passed only by pointer or through service_ptr, so the names are enough here. Releasing a
// non-null service_ptr<titleformat_object> would need the full definition.
class titleformat_hook;
class titleformat_object;
class titleformat_text_filter;

class metadb_info_container : public service_base {
 public:
  // Being static, the GUID takes no space in the object. Templates reach it as
  // Interface::class_guid, which is how HostService::service_query recognises its class.
  static constexpr GUID class_guid = {0xd1fdcc01, 0x1e84, 0x48e6, {0xbf, 0x5f, 0x37, 0x74, 0xd1, 0xcd, 0xc0, 0x0e}};
  virtual const file_info& info() = 0;
  virtual const filestats& stats() = 0;
  virtual bool isInfoPartial() = 0;
};

// One track. The functions ending in _locked hand out a pointer into the track's data where the
// plain ones copy, and the _async and _browse variants have separate slots even if an
// implementation treats them alike.
class metadb_handle : public service_base {
 public:
  static constexpr GUID class_guid = {0x160885c6, 0x3aa3, 0x4f60, {0x87, 0x18, 0x12, 0x40, 0x61, 0x5e, 0x64, 0x14}};
  virtual const playable_location& get_location() const = 0;
  virtual bool format_title(titleformat_hook* hook, pfc::string_base& out,
                            const service_ptr<titleformat_object>& script, titleformat_text_filter* filter) = 0;
  virtual void metadb_lock() = 0;
  virtual void metadb_unlock() = 0;
  // 16 bytes, returned through a hidden pointer like the GUID of a preset.
  virtual filestats get_filestats() const = 0;
  virtual bool is_info_loaded() const = 0;
  virtual bool get_info(file_info& out) const = 0;
  virtual bool get_info_locked(const file_info*& out) const = 0;
  virtual bool is_info_loaded_async() const = 0;
  virtual bool get_info_async(file_info& out) const = 0;
  virtual bool get_info_async_locked(const file_info*& out) const = 0;
  virtual void format_title_from_external_info(const file_info& info, titleformat_hook* hook, pfc::string_base& out,
                                               const service_ptr<titleformat_object>& script,
                                               titleformat_text_filter* filter) = 0;
  virtual bool format_title_nonlocking(titleformat_hook* hook, pfc::string_base& out,
                                       const service_ptr<titleformat_object>& script,
                                       titleformat_text_filter* filter) = 0;
  virtual void format_title_from_external_info_nonlocking(const file_info& info, titleformat_hook* hook,
                                                          pfc::string_base& out,
                                                          const service_ptr<titleformat_object>& script,
                                                          titleformat_text_filter* filter) = 0;
  virtual bool get_browse_info(file_info& out, uint64& timestamp) const = 0;
  virtual bool get_browse_info_locked(const file_info*& out, uint64& timestamp) const = 0;
  // Shares its name with the overload near the end of the class. MSVC keeps both together at this
  // position in reverse order, so the slot here belongs to the version returning a service_ptr and
  // the next one to this function. get_async_info_ref follows the same rule.
  virtual bool get_info_ref(service_ptr<metadb_info_container>& out) const = 0;
  virtual bool get_async_info_ref(service_ptr<metadb_info_container>& out) const = 0;
  virtual bool get_browse_info_ref(service_ptr<metadb_info_container>& out,
                                   service_ptr<metadb_info_container>& browse) const = 0;
  virtual service_ptr<metadb_info_container> get_info_ref() const = 0;
  virtual service_ptr<metadb_info_container> get_async_info_ref() const = 0;
};

// ---- The DSP ----

class dsp : public service_base {
 public:
  static constexpr GUID class_guid = {0x2a42afea, 0x940b, 0x455b, {0xae, 0xff, 0xcf, 0xda, 0xca, 0xf5, 0x2a, 0xff}};
  // Separate bits that can be set together: a flags value of 3 means both END_OF_TRACK and FLUSH.
  enum { END_OF_TRACK = 1, FLUSH = 2 };
  // The list is both input and output: the DSP changes the chunks in place, adds some or removes
  // them.
  virtual void run(dsp_chunk_list* list, const service_ptr<metadb_handle>& track, int flags) = 0;
  virtual void flush() = 0;
  virtual double get_latency() = 0;
  virtual bool need_track_change_mark() = 0;
};

// Each version derives from the one before and appends its functions, so the slots of dsp keep
// their places and older callers can use a newer object.
class dsp_v2 : public dsp {
 public:
  static constexpr GUID class_guid = {0x9fb1da49, 0xaf6f, 0x4fd2, {0x9c, 0x73, 0x48, 0xa8, 0xa1, 0x09, 0x00, 0x3b}};
  virtual void run_v2(dsp_chunk_list* list, const service_ptr<metadb_handle>& track, int flags,
                      abort_callback& abort) = 0;
};

class dsp_v3 : public dsp_v2 {
 public:
  static constexpr GUID class_guid = {0x3743c03a, 0xae20, 0x40e3, {0x90, 0xc5, 0x02, 0xfb, 0x60, 0x7f, 0xfa, 0xf9}};
  // Takes new settings on a live instance; the result tells whether it accepted them.
  virtual bool apply_preset(const dsp_preset& preset) = 0;
};

// Describes a kind of DSP and creates instances of it. get_guid ties the two halves together,
// since a preset names its DSP through get_owner.
class dsp_entry : public service_base {
 public:
  static constexpr GUID class_guid = {0x0d048731, 0x8aa8, 0x4704, {0x8a, 0xd6, 0x18, 0x9e, 0x24, 0xd4, 0x8c, 0x88}};
  virtual void get_name(pfc::string_base& out) = 0;
  virtual bool get_default_preset(dsp_preset& out) = 0;
  // The instance comes back through out, with the bool telling whether it was made.
  virtual bool instantiate(service_ptr<dsp>& out, const dsp_preset& preset) = 0;
  virtual GUID get_guid() = 0;
  virtual bool have_config_popup() = 0;
  // The preset is edited in place, so the caller reads the new settings from the same object.
  virtual bool show_config_popup(dsp_preset& inout, HWND parent) = 0;
};

class dsp_entry_v2 : public dsp_entry {
 public:
  static constexpr GUID class_guid = {0x9ec5d45e, 0x10f5, 0x46a7, {0x95, 0x46, 0xf3, 0xac, 0xec, 0x68, 0xb1, 0x49}};
  virtual void show_config_popup_v2(const dsp_preset& current, HWND parent, dsp_preset_edit_callback& callback) = 0;
};

// Adds no functions of its own, only a GUID to be queried for.
class dsp_preset_edit_callback_v2 : public service_base {
 public:
  static constexpr GUID class_guid = {0x904173f6, 0x345e, 0x47d0, {0x88, 0x60, 0x63, 0xa2, 0xc9, 0xd0, 0x09, 0x52}};
};

class dsp_entry_v3 : public dsp_entry_v2 {
 public:
  static constexpr GUID class_guid = {0xb4d5a127, 0x5e59, 0x466d, {0x93, 0x6b, 0x39, 0x5e, 0xdf, 0xb9, 0x37, 0xa4}};
  virtual void get_display_name(const dsp_preset& preset, pfc::string_base& out) = 0;
  // Both the argument and the result are service_ptr by value. Under MSVC the called function
  // destroys its by-value parameters, so the reference in callback is released on the component's
  // side.
  virtual service_ptr<service_base> show_config_popup_v3(HWND parent,
                                                         service_ptr<dsp_preset_edit_callback_v2> callback) = 0;
};

// ---- Other entry points ----

class initquit : public service_base {
 public:
  static constexpr GUID class_guid = {0x113773c4, 0xb387, 0x4b48, {0x8b, 0xdf, 0xab, 0x58, 0xbc, 0x6c, 0xe5, 0x38}};
  virtual void on_init() = 0;
  virtual void on_quit() = 0;
};

class componentversion : public service_base {
 public:
  static constexpr GUID class_guid = {0x10bb3ebd, 0xddf7, 0x4975, {0xa3, 0xcc, 0x23, 0x08, 0x48, 0x29, 0x45, 0x3e}};
  virtual void get_file_name(pfc::string_base& out) = 0;
  virtual void get_component_name(pfc::string_base& out) = 0;
  virtual void get_component_version(pfc::string_base& out) = 0;
  virtual void get_about_message(pfc::string_base& out) = 0;
};

// Not a service: it has no count and no service_query, so a bare play_callback pointer cannot be
// kept alive through references.
class play_callback {
 public:
  // Bit n stands for the nth function below, counting from 0: on_playback_starting is bit 0 and
  // on_volume_change bit 9. Wanting new tracks and stops gives 2 | 4 = 6.
  enum {
    flag_on_playback_starting = 1 << 0,
    flag_on_playback_new_track = 1 << 1,
    flag_on_playback_stop = 1 << 2,
    flag_on_playback_seek = 1 << 3,
    flag_on_playback_pause = 1 << 4,
    flag_on_playback_edited = 1 << 5,
    flag_on_playback_dynamic_info = 1 << 6,
    flag_on_playback_dynamic_info_track = 1 << 7,
    flag_on_playback_time = 1 << 8,
    flag_on_volume_change = 1 << 9,
  };
  virtual void on_playback_starting(int command, bool paused) = 0;
  virtual void on_playback_new_track(service_ptr<metadb_handle> track) = 0;
  virtual void on_playback_stop(int reason) = 0;
  virtual void on_playback_seek(double seconds) = 0;
  virtual void on_playback_pause(bool paused) = 0;
  virtual void on_playback_edited(service_ptr<metadb_handle> track) = 0;
  virtual void on_playback_dynamic_info(const file_info& info) = 0;
  virtual void on_playback_dynamic_info_track(const file_info& info) = 0;
  virtual void on_playback_time(double seconds) = 0;
  virtual void on_volume_change(float new_value) = 0;

 protected:
  ~play_callback() {}
};

// Two bases with virtual functions give the object two table pointers. The play_callback part lies
// behind the service_base part, so converting to play_callback* moves the pointer, and get_flags
// goes at the end of the first table.
class play_callback_static : public service_base, public play_callback {
 public:
  static constexpr GUID class_guid = {0x8e4eed7a, 0xc6b8, 0x49c7, {0x99, 0xfe, 0x97, 0xe0, 0x4a, 0xaa, 0x63, 0xa8}};
  virtual unsigned get_flags() = 0;
};

// ---- The player's DSP chain, messages and the main thread ----

class dsp_config_manager : public service_base {
 public:
  static constexpr GUID class_guid = {0xee65d408, 0x70d6, 0x40f6, {0x94, 0x0d, 0xd9, 0xf5, 0x37, 0xf1, 0xbe, 0xf1}};
  virtual void get_core_settings(dsp_chain_config& out) = 0;
  virtual void set_core_settings(const dsp_chain_config& in) = 0;
  virtual bool configure_popup(dsp_chain_config& inout, HWND parent, const char* title) = 0;
  virtual HWND configure_embedded(const dsp_chain_config& initial, HWND parent, unsigned id, bool from_modal) = 0;
  virtual void configure_embedded_retrieve(HWND window, dsp_chain_config& out) = 0;
  virtual void configure_embedded_change(HWND window, const dsp_chain_config& in) = 0;
};

// Adds named presets of whole chains. HostDspConfigManager implements only the base interface, so
// a query there for this GUID fails and a component has to manage without it.
class dsp_config_manager_v2 : public dsp_config_manager {
 public:
  static constexpr GUID class_guid = {0x660c3fdb, 0x16d5, 0x49d5, {0x87, 0xec, 0x98, 0x76, 0x6d, 0x67, 0x26, 0x4f}};
  virtual size_t get_preset_count() = 0;
  virtual void get_preset_name(size_t index, pfc::string_base& out) = 0;
  virtual void get_preset_data(size_t index, dsp_chain_config& out) = 0;
  virtual void select_preset(size_t which) = 0;
  virtual size_t get_selected_preset() = 0;
};

// Implemented by a component that wants to hear of changes to the chain; now is the chain after
// the change.
class dsp_config_callback : public service_base {
 public:
  static constexpr GUID class_guid = {0xf8f03d26, 0xc2da, 0x47ed, {0x87, 0x48, 0x1d, 0xba, 0xcb, 0xce, 0xa5, 0x08}};
  virtual void on_core_settings_change(const dsp_chain_config& now) = 0;
};

class console_receiver : public service_base {
 public:
  static constexpr GUID class_guid = {0x90df5270, 0x65bb, 0x4dba, {0xba, 0xf5, 0x86, 0xbe, 0x9e, 0x59, 0xdc, 0x20}};
  // The length travels with the text, so implementations should stop at whichever comes first,
  // length or terminator, as HostConsole does.
  virtual void print(const char* message, size_t length) = 0;
};

class popup_message : public service_base {
 public:
  static constexpr GUID class_guid = {0xd5cac75a, 0x3023, 0x4dce, {0x8b, 0x0d, 0xb5, 0x02, 0xbd, 0x05, 0x6a, 0x7c}};
  virtual void show_ex(const char* message, size_t message_length, const char* title, size_t title_length,
                       int icon) = 0;
};

// Derives straight from service_base and not from popup_message, so the two are unrelated
// interfaces with different tables and a pointer to one must not be used as the other.
class popup_message_v2 : public service_base {
 public:
  static constexpr GUID class_guid = {0x18b74f55, 0x10e1, 0x4645, {0x91, 0xf6, 0xb0, 0xe0, 0x4c, 0x28, 0x21, 0xe9}};
  virtual void show(HWND parent, const char* message, size_t message_length, const char* title,
                    size_t title_length) = 0;
};

// A piece of work to be run on the main thread. The queue holds a reference until callback_run has
// returned, so the object may drop its other references as soon as it has been queued.
class main_thread_callback : public service_base {
 public:
  static constexpr GUID class_guid = {0x87d2c583, 0x7afb, 0x4e58, {0xb2, 0x1e, 0xfb, 0xd3, 0xe6, 0xe8, 0xf5, 0xe7}};
  virtual void callback_run() = 0;
};

class main_thread_callback_manager : public service_base {
 public:
  static constexpr GUID class_guid = {0x1131d64b, 0x04cb, 0x43ee, {0x95, 0xeb, 0x24, 0xd1, 0x8b, 0x75, 0x32, 0x48}};
  // Passed by value, so the argument carries a reference of its own that ends with the call. An
  // implementation that keeps the callback must add another.
  virtual void add_callback(service_ptr<main_thread_callback> callback) = 0;
};

class main_thread_callback_manager_v2 : public main_thread_callback_manager {
 public:
  static constexpr GUID class_guid = {0x38986e70, 0xa333, 0x456d, {0x8f, 0xee, 0x0a, 0xfb, 0xdf, 0xd4, 0xf9, 0x19}};
  // Appended after add_callback, which keeps the base interface's slots unchanged.
  virtual void run_synchronously(service_ptr<main_thread_callback> callback) = 0;
};

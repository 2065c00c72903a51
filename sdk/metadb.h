// Tracks as the player describes them: the track handle (metadb_handle), its location, and its
// tags (file_info) reached through an info container. All of them are the player's objects; a
// component only reads them.
#pragma once

#include "sdk/platform_types.h"

#include <cstddef>
#include <cstdint>

#include "sdk/host_basics.h"
#include "sdk/service.h"

class titleformat_hook;
class titleformat_text_filter;
class titleformat_object;

// Where a track comes from.
class playable_location {
 public:
  // UTF-8: a scheme, "://" and the path proper, e.g. "file://C:\Music\song.wav".
  virtual const char* get_path() const = 0;
  virtual void set_path(const char* path) = 0;
  virtual uint32_t get_subsong() const = 0;
  virtual void set_subsong(uint32_t subsong) = 0;

 protected:
  ~playable_location() = default;
};

struct replaygain_info {
  float album_gain;
  float track_gain;
  float album_peak;
  float track_peak;
};

struct filestats {
  uint64_t size;
  uint64_t timestamp;
};

// A track's tags ("meta" fields, each with one or more values) and technical info. Field names
// compare without ASCII case. Lengths are byte counts, SIZE_MAX for a NUL-terminated text.
class file_info {
 public:
  virtual double get_length() const = 0;  // seconds
  virtual void set_length(double seconds) = 0;
  virtual void set_replaygain(const replaygain_info& info) = 0;
  virtual replaygain_info* get_replaygain(replaygain_info* out) const = 0;  // MSVC returns it through out
  virtual size_t meta_get_count() const = 0;
  virtual const char* meta_enum_name(size_t index) const = 0;
  virtual size_t meta_enum_value_count(size_t index) const = 0;
  virtual const char* meta_enum_value(size_t index, size_t value_index) const = 0;
  // The field's index, or SIZE_MAX when the track has no such field.
  virtual size_t meta_find_ex(const char* name, size_t name_len) const = 0;
  virtual size_t meta_set_ex(const char* name, size_t name_len, const char* value, size_t value_len) = 0;
  virtual void meta_insert_value_ex(size_t index, size_t value_index, const char* value, size_t value_len) = 0;
  virtual void meta_remove_mask(const bit_array& mask) = 0;
  virtual void meta_reorder(const size_t* order) = 0;
  virtual void meta_remove_values(size_t index, const bit_array& mask) = 0;
  virtual void meta_modify_value_ex(size_t index, size_t value_index, const char* value, size_t value_len) = 0;
  virtual size_t info_get_count() const = 0;
  virtual const char* info_enum_name(size_t index) const = 0;
  virtual const char* info_enum_value(size_t index) const = 0;
  virtual size_t info_set_ex(const char* name, size_t name_len, const char* value, size_t value_len) = 0;
  virtual void info_remove_mask(const bit_array& mask) = 0;
  virtual size_t info_find_ex(const char* name, size_t name_len) const = 0;
  virtual void copy(const file_info& source) = 0;
  virtual void copy_meta(const file_info& source) = 0;
  virtual void copy_info(const file_info& source) = 0;
  virtual size_t meta_set_nocheck_ex(const char* name, size_t name_len, const char* value, size_t value_len) = 0;
  virtual size_t info_set_nocheck_ex(const char* name, size_t name_len, const char* value, size_t value_len) = 0;

 protected:
  ~file_info() = default;
};

// The first value of a meta field (UTF-8), or null when the track has no such field.
inline const char* file_info_first_value(const file_info& info, const char* name) {
  const size_t index = info.meta_find_ex(name, SIZE_MAX);
  if (index == SIZE_MAX || info.meta_enum_value_count(index) == 0) return nullptr;
  return info.meta_enum_value(index, 0);
}

// A snapshot of a track's tags, valid while it is held.
class metadb_info_container : public service_base {
 public:
  static constexpr GUID class_guid = {0xd1fdcc01, 0x1e84, 0x48e6, {0xbf, 0x5f, 0x37, 0x74, 0xd1, 0xcd, 0xc0, 0x0e}};
  using interface_type = metadb_info_container;
  using parent_interface = service_base;

  virtual const file_info& info() = 0;
  virtual const filestats& stats() = 0;
  virtual bool isInfoPartial() = 0;

 protected:
  ~metadb_info_container() = default;
};

// A track of the player. The route to its tags is get_info_ref(container&).
class metadb_handle : public service_base {
 public:
  static constexpr GUID class_guid = {0x160885c6, 0x3aa3, 0x4f60, {0x87, 0x18, 0x12, 0x40, 0x61, 0x5e, 0x64, 0x14}};
  using interface_type = metadb_handle;
  using parent_interface = service_base;

  virtual const playable_location& get_location() const = 0;
  virtual bool format_title(titleformat_hook* hook, string_base& out, titleformat_object* const& script,
                            titleformat_text_filter* filter) = 0;
  virtual void metadb_lock() = 0;
  virtual void metadb_unlock() = 0;
  virtual filestats* get_filestats(filestats* out) const = 0;  // MSVC returns it through out
  virtual bool is_info_loaded() const = 0;
  virtual bool get_info(file_info& out) const = 0;  // out must be a whole implementation of the caller's
  virtual bool get_info_locked(const file_info*& out) const = 0;
  virtual bool is_info_loaded_async() const = 0;
  virtual bool get_info_async(file_info& out) const = 0;
  virtual bool get_info_async_locked(const file_info*& out) const = 0;
  virtual void format_title_from_external_info(const file_info& info, titleformat_hook* hook, string_base& out,
                                               titleformat_object* const& script, titleformat_text_filter* filter) = 0;
  virtual bool format_title_nonlocking(titleformat_hook* hook, string_base& out, titleformat_object* const& script,
                                       titleformat_text_filter* filter) = 0;
  virtual void format_title_from_external_info_nonlocking(const file_info& info, titleformat_hook* hook,
                                                          string_base& out, titleformat_object* const& script,
                                                          titleformat_text_filter* filter) = 0;
  virtual bool get_browse_info(file_info& out, uint64_t& timestamp) const = 0;
  virtual bool get_browse_info_locked(const file_info*& out, uint64_t& timestamp) const = 0;
  // Overload groups in MSVC's order (the later-declared form first). The by-value forms return
  // the container through out (MSVC's hidden result pointer) and return out.
  virtual metadb_info_container** get_info_ref(metadb_info_container** out) const = 0;
  virtual bool get_info_ref(metadb_info_container*& out) const = 0;
  virtual metadb_info_container** get_async_info_ref(metadb_info_container** out) const = 0;
  virtual bool get_async_info_ref(metadb_info_container*& out) const = 0;
  virtual void get_browse_info_ref(metadb_info_container*& info, metadb_info_container*& browse) const = 0;

 protected:
  ~metadb_handle() = default;
};

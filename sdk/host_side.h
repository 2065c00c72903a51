// The host's side of the shared objects: what a player owns and hands to components (chunks
// and their list, strings, tags, track handles). Used by the stand-in player and by tests that
// drive a component as the player does. Main or playback thread, one object per thread.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "sdk/audio.h"
#include "sdk/host_basics.h"
#include "sdk/metadb.h"
#include "sdk/service.h"

// A string the player hands to a component's method.
class string_impl final : public string_base {
 public:
  void add_string(const char* text, size_t len) override;
  const char* get_ptr() const override { return text_.c_str(); }
  void set_string(const char* text, size_t len) override;
  void truncate(size_t len) override;
  size_t get_length() const override { return text_.size(); }
  char* lock_buffer(size_t len) override;
  void unlock_buffer() override;

  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

// A chunk of the player. Its capacity grows to the largest block and is kept.
class audio_chunk_impl final : public audio_chunk {
 public:
  const audio_sample* get_data() const override { return data_.data(); }
  audio_sample* get_data() override { return data_.data(); }
  size_t get_data_size() const override { return data_.size(); }
  void set_data_size(size_t samples) override;
  unsigned get_srate() const override { return rate_; }
  void set_srate(unsigned rate) override { rate_ = rate; }
  unsigned get_channels() const override { return channels_; }
  unsigned get_channel_config() const override { return config_; }
  void set_channels(unsigned count, unsigned config) override;
  size_t get_sample_count() const override { return frames_; }
  void set_sample_count(size_t frames) override { frames_ = frames; }

  // Fills the chunk from decoded float frames (converted to the sample type).
  void set_data_from_float(const float* samples, size_t frames, unsigned channels, unsigned rate);
  // The samples as float (exact for audio that was float before).
  void copy_to_float(std::vector<float>& out) const;

 private:
  std::vector<audio_sample> data_;
  size_t frames_ = 0;
  unsigned rate_ = 0;
  unsigned channels_ = 0;
  unsigned config_ = 0;
};

// The chunks of one run of the DSP chain. Removed chunks are kept for reuse, so a steady stream
// allocates nothing after its first blocks.
class dsp_chunk_list_impl final : public dsp_chunk_list {
 public:
  size_t get_count() const override { return count_; }
  audio_chunk* get_item(size_t index) const override;
  void remove_by_idx(size_t index) override;
  void remove_mask(const bit_array& mask) override;
  audio_chunk* insert_item(size_t index, size_t hint_samples) override;

  audio_chunk_impl& item(size_t index) { return *chunks_[index]; }
  // Empties the list, keeping the chunks for reuse.
  void clear() { count_ = 0; }

 private:
  std::vector<std::unique_ptr<audio_chunk_impl>> chunks_;  // the first count_ are in the list
  size_t count_ = 0;
};

// A track's tags and technical info, kept in insertion order.
class file_info_impl final : public file_info {
 public:
  double get_length() const override { return length_; }
  void set_length(double seconds) override { length_ = seconds; }
  void set_replaygain(const replaygain_info& info) override { replaygain_ = info; }
  replaygain_info* get_replaygain(replaygain_info* out) const override;
  size_t meta_get_count() const override { return meta_.size(); }
  const char* meta_enum_name(size_t index) const override;
  size_t meta_enum_value_count(size_t index) const override;
  const char* meta_enum_value(size_t index, size_t value_index) const override;
  size_t meta_find_ex(const char* name, size_t name_len) const override;
  size_t meta_set_ex(const char* name, size_t name_len, const char* value, size_t value_len) override;
  void meta_insert_value_ex(size_t index, size_t value_index, const char* value, size_t value_len) override;
  void meta_remove_mask(const bit_array& mask) override;
  void meta_reorder(const size_t* order) override;
  void meta_remove_values(size_t index, const bit_array& mask) override;
  void meta_modify_value_ex(size_t index, size_t value_index, const char* value, size_t value_len) override;
  size_t info_get_count() const override { return info_.size(); }
  const char* info_enum_name(size_t index) const override;
  const char* info_enum_value(size_t index) const override;
  size_t info_set_ex(const char* name, size_t name_len, const char* value, size_t value_len) override;
  void info_remove_mask(const bit_array& mask) override;
  size_t info_find_ex(const char* name, size_t name_len) const override;
  void copy(const file_info& source) override;
  void copy_meta(const file_info& source) override;
  void copy_info(const file_info& source) override;
  size_t meta_set_nocheck_ex(const char* name, size_t name_len, const char* value, size_t value_len) override;
  size_t info_set_nocheck_ex(const char* name, size_t name_len, const char* value, size_t value_len) override;

 private:
  struct MetaField {
    std::string name;
    std::vector<std::string> values;
  };
  double length_ = 0.0;
  replaygain_info replaygain_ = {-1000.0f, -1000.0f, -1.0f, -1.0f};
  std::vector<MetaField> meta_;
  std::vector<std::pair<std::string, std::string>> info_;
};

// A track handle of the player: a location and a fixed set of tags, both read when it is made.
// Reference counted; made with make_track_handle.
class track_handle : public metadb_handle {
 public:
  track_handle(std::string location, const file_info_impl& tags);

  const playable_location& get_location() const override { return location_; }
  bool format_title(titleformat_hook*, string_base&, titleformat_object* const&, titleformat_text_filter*) override;
  void metadb_lock() override {}
  void metadb_unlock() override {}
  filestats* get_filestats(filestats* out) const override;
  bool is_info_loaded() const override { return true; }
  bool get_info(file_info& out) const override;
  bool get_info_locked(const file_info*& out) const override;
  bool is_info_loaded_async() const override { return true; }
  bool get_info_async(file_info& out) const override { return get_info(out); }
  bool get_info_async_locked(const file_info*& out) const override { return get_info_locked(out); }
  void format_title_from_external_info(const file_info&, titleformat_hook*, string_base&, titleformat_object* const&,
                                       titleformat_text_filter*) override;
  bool format_title_nonlocking(titleformat_hook*, string_base&, titleformat_object* const&,
                               titleformat_text_filter*) override;
  void format_title_from_external_info_nonlocking(const file_info&, titleformat_hook*, string_base&,
                                                  titleformat_object* const&, titleformat_text_filter*) override;
  bool get_browse_info(file_info& out, uint64_t& timestamp) const override;
  bool get_browse_info_locked(const file_info*& out, uint64_t& timestamp) const override;
  metadb_info_container** get_info_ref(metadb_info_container** out) const override;
  bool get_info_ref(metadb_info_container*& out) const override;
  metadb_info_container** get_async_info_ref(metadb_info_container** out) const override;
  bool get_async_info_ref(metadb_info_container*& out) const override;
  void get_browse_info_ref(metadb_info_container*& info, metadb_info_container*& browse) const override;

 private:
  class location final : public playable_location {
   public:
    explicit location(std::string path) : path_(std::move(path)) {}
    const char* get_path() const override { return path_.c_str(); }
    void set_path(const char* path) override { path_ = path ? path : ""; }
    uint32_t get_subsong() const override { return subsong_; }
    void set_subsong(uint32_t subsong) override { subsong_ = subsong; }

   private:
    std::string path_;
    uint32_t subsong_ = 0;
  };

  location location_;
  service_ptr<metadb_info_container> info_;
};

// A new track handle with one reference, held by the result.
service_ptr<metadb_handle> make_track_handle(std::string location, const file_info_impl& tags);

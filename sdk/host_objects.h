// Objects the host hands to a component: audio chunks, DSP presets and chains, tracks and their
// tags. Each is a plain interface with an _impl class beside it; whichever module creates an
// object uses its own _impl, so memory never changes hands between the modules. Texts are
// UTF-8 and returned pointers stay valid as long as the object is unchanged.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

using audio_sample = float;

// One block of decoded audio: frames of interleaved 32-bit float samples.
class audio_chunk {
 public:
  // Frames in the block (one sample per channel each).
  virtual size_t get_sample_count() const = 0;
  // get_sample_count() * get_channels() samples, writable in place.
  virtual audio_sample* get_data() = 0;
  virtual unsigned get_channels() const = 0;
  virtual unsigned get_srate() const = 0;  // Hz

 protected:
  ~audio_chunk() = default;
};

// The host's chunk: the player fills it with set_data for every block.
class audio_chunk_impl final : public audio_chunk {
 public:
  size_t get_sample_count() const override { return frames_; }
  audio_sample* get_data() override { return samples_.data(); }
  unsigned get_channels() const override { return channels_; }
  unsigned get_srate() const override { return rate_; }

  // Copies frames * channels samples. Capacity grows to the largest block and is kept.
  void set_data(const audio_sample* samples, size_t frames, unsigned channels, unsigned rate) {
    samples_.assign(samples, samples + frames * channels);
    frames_ = frames;
    channels_ = channels;
    rate_ = rate;
  }

 private:
  std::vector<audio_sample> samples_;
  size_t frames_ = 0;
  unsigned channels_ = 0;
  unsigned rate_ = 0;
};

// A DSP's settings in a chain: the GUID of the DSP that owns it and opaque data bytes.
class dsp_preset {
 public:
  virtual GUID get_owner() const = 0;
  virtual void set_owner(const GUID& owner) = 0;
  virtual const void* get_data() const = 0;
  virtual size_t get_data_size() const = 0;
  virtual void set_data(const void* data, size_t size) = 0;

  // Same owner and same data bytes.
  bool equals(const dsp_preset& other) const {
    return get_owner() == other.get_owner() && get_data_size() == other.get_data_size() &&
           (get_data_size() == 0 || std::memcmp(get_data(), other.get_data(), get_data_size()) == 0);
  }
  void copy_from(const dsp_preset& source) {
    set_owner(source.get_owner());
    set_data(source.get_data(), source.get_data_size());
  }

 protected:
  ~dsp_preset() = default;
};

class dsp_preset_impl final : public dsp_preset {
 public:
  dsp_preset_impl() : owner_(GUID{}) {}
  explicit dsp_preset_impl(const GUID& owner) : owner_(owner) {}
  dsp_preset_impl(const dsp_preset& source) { copy_from(source); }
  dsp_preset_impl(const dsp_preset_impl& source) { copy_from(source); }
  dsp_preset_impl& operator=(const dsp_preset_impl& source) {
    copy_from(source);
    return *this;
  }

  GUID get_owner() const override { return owner_; }
  void set_owner(const GUID& owner) override { owner_ = owner; }
  const void* get_data() const override { return data_.data(); }
  size_t get_data_size() const override { return data_.size(); }
  void set_data(const void* data, size_t size) override {
    const auto* bytes = static_cast<const unsigned char*>(data);
    data_.assign(bytes, bytes + size);
  }

 private:
  GUID owner_;
  std::vector<unsigned char> data_;
};

// An ordered DSP chain: the presets of its DSPs, first runs first.
class dsp_chain_config {
 public:
  virtual size_t get_count() const = 0;
  virtual const dsp_preset& get_item(size_t index) const = 0;
  virtual void replace_item(const dsp_preset& item, size_t index) = 0;
  // index may be get_count() to append.
  virtual void insert_item(const dsp_preset& item, size_t index) = 0;
  virtual void remove_item(size_t index) = 0;
  virtual void remove_all() = 0;

  void copy_from(const dsp_chain_config& source) {
    remove_all();
    for (size_t i = 0; i < source.get_count(); ++i) insert_item(source.get_item(i), i);
  }
  // Index of the first preset owned by owner, or get_count() when there is none.
  size_t find_owner(const GUID& owner) const {
    size_t i = 0;
    while (i < get_count() && !(get_item(i).get_owner() == owner)) ++i;
    return i;
  }
  bool equals(const dsp_chain_config& other) const {
    if (get_count() != other.get_count()) return false;
    for (size_t i = 0; i < get_count(); ++i)
      if (!get_item(i).equals(other.get_item(i))) return false;
    return true;
  }

 protected:
  ~dsp_chain_config() = default;
};

class dsp_chain_config_impl final : public dsp_chain_config {
 public:
  dsp_chain_config_impl() = default;
  dsp_chain_config_impl(const dsp_chain_config_impl& source) { copy_from(source); }
  dsp_chain_config_impl& operator=(const dsp_chain_config_impl& source) {
    copy_from(source);
    return *this;
  }

  size_t get_count() const override { return items_.size(); }
  const dsp_preset& get_item(size_t index) const override { return items_.at(index); }
  void replace_item(const dsp_preset& item, size_t index) override { items_.at(index).copy_from(item); }
  void insert_item(const dsp_preset& item, size_t index) override {
    items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(index), dsp_preset_impl(item));
  }
  void remove_item(size_t index) override { items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(index)); }
  void remove_all() override { items_.clear(); }

 private:
  std::vector<dsp_preset_impl> items_;
};

// A track's tags. Field names compare without ASCII case ("title" finds "TITLE"); a field may
// hold several values.
class file_info {
 public:
  // The index-th value of the field, or null when there is no such value.
  virtual const char* meta_get(const char* name, size_t index) const = 0;
  virtual void meta_add(const char* name, const char* value) = 0;
  virtual void reset() = 0;

 protected:
  ~file_info() = default;
};

class file_info_impl final : public file_info {
 public:
  const char* meta_get(const char* name, size_t index) const override {
    for (const auto& field : fields_) {
      if (_stricmp(field.first.c_str(), name) == 0 && index-- == 0) return field.second.c_str();
    }
    return nullptr;
  }
  void meta_add(const char* name, const char* value) override { fields_.emplace_back(name, value); }
  void reset() override { fields_.clear(); }

 private:
  std::vector<std::pair<std::string, std::string>> fields_;
};

// Where a track comes from.
class playable_location {
 public:
  // UTF-8: a scheme, "://" and the path proper, e.g. "file://C:\Music\song.wav".
  virtual const char* get_path() const = 0;

 protected:
  ~playable_location() = default;
};

// A track of the player. Handed to callbacks for the duration of the call only; keep copies
// of what is needed, not the pointer.
class metadb_handle {
 public:
  virtual const playable_location& get_location() const = 0;
  // Fills out with the track's tags (out is reset first). False when the tags cannot be read.
  virtual bool get_info(file_info& out) const = 0;

 protected:
  ~metadb_handle() = default;
};

// The host's side of the shared objects (see host_side.h).
#include "sdk/host_side.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace {

std::string textOf(const char* text, size_t len) {
  if (!text) return {};
  return len == SIZE_MAX ? std::string(text) : std::string(text, strnlen(text, len));
}

// Field names compare without ASCII case.
bool sameName(const std::string& a, const char* b, size_t len) {
  const std::string other = textOf(b, len);
  return std::equal(a.begin(), a.end(), other.begin(), other.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
  });
}

// Keeps the entries of items whose bit in mask is clear.
template <class T>
void removeMasked(std::vector<T>& items, const bit_array& mask) {
  std::vector<T> kept;
  for (size_t i = 0; i < items.size(); ++i)
    if (!mask.get(i)) kept.push_back(std::move(items[i]));
  items.swap(kept);
}

class info_container : public metadb_info_container {
 public:
  explicit info_container(const file_info_impl& tags) : info_(tags) {}
  const file_info& info() override { return info_; }
  const filestats& stats() override { return stats_; }
  bool isInfoPartial() override { return false; }

 private:
  file_info_impl info_;
  filestats stats_ = {UINT64_MAX, UINT64_MAX};
};

}  // namespace

void string_impl::add_string(const char* text, size_t len) { text_ += textOf(text, len); }
void string_impl::set_string(const char* text, size_t len) { text_ = textOf(text, len); }
void string_impl::truncate(size_t len) {
  if (len < text_.size()) text_.resize(len);
}
char* string_impl::lock_buffer(size_t len) {
  text_.assign(len, '\0');
  return text_.data();
}
void string_impl::unlock_buffer() { text_.resize(std::strlen(text_.c_str())); }

void audio_chunk_impl::set_data_size(size_t samples) {
  if (samples > data_.size()) data_.resize(samples);
}

void audio_chunk_impl::set_channels(unsigned count, unsigned config) {
  channels_ = count;
  config_ = config;
}

void audio_chunk_impl::set_data_from_float(const float* samples, size_t frames, unsigned channels, unsigned rate) {
  const size_t count = frames * channels;
  set_data_size(count);
  std::copy(samples, samples + count, data_.begin());
  frames_ = frames;
  rate_ = rate;
  set_channels(channels, channel_config::for_channels(channels));
}

void audio_chunk_impl::copy_to_float(std::vector<float>& out) const {
  const size_t count = frames_ * channels_;
  out.resize(count);
  std::transform(data_.begin(), data_.begin() + static_cast<ptrdiff_t>(count), out.begin(),
                 [](audio_sample v) { return static_cast<float>(v); });
}

audio_chunk* dsp_chunk_list_impl::get_item(size_t index) const {
  return index < count_ ? chunks_[index].get() : nullptr;
}

void dsp_chunk_list_impl::remove_by_idx(size_t index) {
  if (index >= count_) return;
  // The removed chunk moves behind the list, kept for reuse.
  std::rotate(chunks_.begin() + static_cast<ptrdiff_t>(index), chunks_.begin() + static_cast<ptrdiff_t>(index) + 1,
              chunks_.begin() + static_cast<ptrdiff_t>(count_));
  --count_;
}

void dsp_chunk_list_impl::remove_mask(const bit_array& mask) {
  std::vector<bool> remove(count_);
  for (size_t i = 0; i < count_; ++i) remove[i] = mask.get(i);
  for (size_t i = count_; i-- > 0;)
    if (remove[i]) remove_by_idx(i);
}

audio_chunk* dsp_chunk_list_impl::insert_item(size_t index, size_t hint_samples) {
  if (count_ == chunks_.size()) chunks_.push_back(std::make_unique<audio_chunk_impl>());
  index = std::min(index, count_);
  std::rotate(chunks_.begin() + static_cast<ptrdiff_t>(index), chunks_.begin() + static_cast<ptrdiff_t>(count_),
              chunks_.begin() + static_cast<ptrdiff_t>(count_) + 1);
  ++count_;
  audio_chunk_impl& chunk = *chunks_[index];
  chunk.set_sample_count(0);
  chunk.set_data_size(hint_samples);
  return &chunk;
}

replaygain_info* file_info_impl::get_replaygain(replaygain_info* out) const {
  *out = replaygain_;
  return out;
}

const char* file_info_impl::meta_enum_name(size_t index) const {
  return index < meta_.size() ? meta_[index].name.c_str() : nullptr;
}

size_t file_info_impl::meta_enum_value_count(size_t index) const {
  return index < meta_.size() ? meta_[index].values.size() : 0;
}

const char* file_info_impl::meta_enum_value(size_t index, size_t value_index) const {
  if (index >= meta_.size() || value_index >= meta_[index].values.size()) return nullptr;
  return meta_[index].values[value_index].c_str();
}

size_t file_info_impl::meta_find_ex(const char* name, size_t name_len) const {
  for (size_t i = 0; i < meta_.size(); ++i)
    if (sameName(meta_[i].name, name, name_len)) return i;
  return SIZE_MAX;
}

size_t file_info_impl::meta_set_ex(const char* name, size_t name_len, const char* value, size_t value_len) {
  return meta_set_nocheck_ex(name, name_len, value, value_len);
}

size_t file_info_impl::meta_set_nocheck_ex(const char* name, size_t name_len, const char* value, size_t value_len) {
  size_t index = meta_find_ex(name, name_len);
  if (index == SIZE_MAX) {
    meta_.push_back({textOf(name, name_len), {}});
    index = meta_.size() - 1;
  }
  meta_[index].values = {textOf(value, value_len)};
  return index;
}

void file_info_impl::meta_insert_value_ex(size_t index, size_t value_index, const char* value, size_t value_len) {
  if (index >= meta_.size()) return;
  std::vector<std::string>& values = meta_[index].values;
  values.insert(values.begin() + static_cast<ptrdiff_t>(std::min(value_index, values.size())), textOf(value, value_len));
}

void file_info_impl::meta_remove_mask(const bit_array& mask) { removeMasked(meta_, mask); }

void file_info_impl::meta_reorder(const size_t* order) {
  std::vector<MetaField> reordered;
  for (size_t i = 0; i < meta_.size(); ++i) reordered.push_back(meta_[order[i]]);
  meta_.swap(reordered);
}

void file_info_impl::meta_remove_values(size_t index, const bit_array& mask) {
  if (index >= meta_.size()) return;
  removeMasked(meta_[index].values, mask);
  if (meta_[index].values.empty()) meta_.erase(meta_.begin() + static_cast<ptrdiff_t>(index));
}

void file_info_impl::meta_modify_value_ex(size_t index, size_t value_index, const char* value, size_t value_len) {
  if (index < meta_.size() && value_index < meta_[index].values.size())
    meta_[index].values[value_index] = textOf(value, value_len);
}

const char* file_info_impl::info_enum_name(size_t index) const {
  return index < info_.size() ? info_[index].first.c_str() : nullptr;
}

const char* file_info_impl::info_enum_value(size_t index) const {
  return index < info_.size() ? info_[index].second.c_str() : nullptr;
}

size_t file_info_impl::info_set_ex(const char* name, size_t name_len, const char* value, size_t value_len) {
  return info_set_nocheck_ex(name, name_len, value, value_len);
}

size_t file_info_impl::info_set_nocheck_ex(const char* name, size_t name_len, const char* value, size_t value_len) {
  size_t index = info_find_ex(name, name_len);
  if (index == SIZE_MAX) {
    info_.emplace_back(textOf(name, name_len), std::string());
    index = info_.size() - 1;
  }
  info_[index].second = textOf(value, value_len);
  return index;
}

void file_info_impl::info_remove_mask(const bit_array& mask) { removeMasked(info_, mask); }

size_t file_info_impl::info_find_ex(const char* name, size_t name_len) const {
  for (size_t i = 0; i < info_.size(); ++i)
    if (sameName(info_[i].first, name, name_len)) return i;
  return SIZE_MAX;
}

void file_info_impl::copy(const file_info& source) {
  if (&source == this) return;
  set_length(source.get_length());
  replaygain_info gain;
  set_replaygain(*source.get_replaygain(&gain));
  copy_meta(source);
  copy_info(source);
}

void file_info_impl::copy_meta(const file_info& source) {
  if (&source == this) return;
  std::vector<MetaField> meta;
  for (size_t i = 0; i < source.meta_get_count(); ++i) {
    MetaField field{source.meta_enum_name(i), {}};
    for (size_t k = 0; k < source.meta_enum_value_count(i); ++k) field.values.emplace_back(source.meta_enum_value(i, k));
    meta.push_back(std::move(field));
  }
  meta_.swap(meta);
}

void file_info_impl::copy_info(const file_info& source) {
  if (&source == this) return;
  std::vector<std::pair<std::string, std::string>> info;
  for (size_t i = 0; i < source.info_get_count(); ++i) info.emplace_back(source.info_enum_name(i), source.info_enum_value(i));
  info_.swap(info);
}

track_handle::track_handle(std::string location, const file_info_impl& tags)
    : location_(std::move(location)), info_(new service_impl_t<info_container>(tags)) {}

// Title formatting is not offered by this player: the scripts it would run do not exist here.
bool track_handle::format_title(titleformat_hook*, string_base&, titleformat_object* const&,
                                titleformat_text_filter*) {
  return false;
}
void track_handle::format_title_from_external_info(const file_info&, titleformat_hook*, string_base&,
                                                   titleformat_object* const&, titleformat_text_filter*) {}
bool track_handle::format_title_nonlocking(titleformat_hook*, string_base&, titleformat_object* const&,
                                           titleformat_text_filter*) {
  return false;
}
void track_handle::format_title_from_external_info_nonlocking(const file_info&, titleformat_hook*, string_base&,
                                                              titleformat_object* const&, titleformat_text_filter*) {}

filestats* track_handle::get_filestats(filestats* out) const {
  *out = info_->stats();
  return out;
}

bool track_handle::get_info(file_info& out) const {
  out.copy(info_->info());
  return true;
}

bool track_handle::get_info_locked(const file_info*& out) const {
  out = &info_->info();
  return true;
}

bool track_handle::get_browse_info(file_info& out, uint64_t& timestamp) const {
  timestamp = info_->stats().timestamp;
  return get_info(out);
}

bool track_handle::get_browse_info_locked(const file_info*& out, uint64_t& timestamp) const {
  timestamp = info_->stats().timestamp;
  return get_info_locked(out);
}

metadb_info_container** track_handle::get_info_ref(metadb_info_container** out) const {
  // out is uninitialised storage for the returned smart pointer.
  *out = info_.get();
  info_->service_add_ref();
  return out;
}

bool track_handle::get_info_ref(metadb_info_container*& out) const {
  service_assign(reinterpret_cast<service_base*&>(out), info_.get());
  return true;
}

metadb_info_container** track_handle::get_async_info_ref(metadb_info_container** out) const {
  return get_info_ref(out);
}

bool track_handle::get_async_info_ref(metadb_info_container*& out) const { return get_info_ref(out); }

void track_handle::get_browse_info_ref(metadb_info_container*& info, metadb_info_container*& browse) const {
  get_info_ref(info);
  get_info_ref(browse);
}

service_ptr<metadb_handle> make_track_handle(std::string location, const file_info_impl& tags) {
  return service_ptr<metadb_handle>(new service_impl_t<track_handle>(std::move(location), tags));
}

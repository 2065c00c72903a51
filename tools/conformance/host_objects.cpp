// The host's objects (see host_objects.h). Single-threaded but for the main-thread queue, which
// the playback thread may fill.
#include "host_objects.h"

// {5F3B9E21-7C44-4D0B-9A6E-2B8C1D0E4F11}
const GUID kOtherDspGuid = {0x5f3b9e21, 0x7c44, 0x4d0b, {0x9a, 0x6e, 0x2b, 0x8c, 0x1d, 0x0e, 0x4f, 0x11}};

// capacity_ includes the terminator, so a text of 5 characters needs a capacity of 6. Copying
// length_ + 1 bytes brings the old terminator along; before the first allocation get_ptr() gives
// an empty literal, and that one byte is all that is copied.
void HostString::reserve(size_t length) {
  if (length + 1 <= capacity_) return;
  char* grown = static_cast<char*>(allocate(length + 1));
  memcpy(grown, get_ptr(), length_ + 1);
  release_memory(text_);
  text_ = grown;
  capacity_ = length + 1;
}

// Counts up to length or to the first zero byte, whichever comes first, so kSizeMax means "up to
// the terminator" and a null text adds nothing. Appending "cd" to "ab" writes at offset 2 and
// leaves length_ at 4.
void HostString::add_string(const char* text, size_t length) {
  size_t n = 0;
  while (n < length && text && text[n]) ++n;
  reserve(length_ + n);
  memcpy(text_ + length_, text, n);
  length_ += n;
  text_[length_] = 0;
}

// Grows only: a smaller request keeps the buffer, and get_data_size() goes on reporting the larger
// capacity. Growing moves the samples, so pointers taken from get_data() before the call are stale
// after it.
void HostChunk::set_data_size(size_t samples) {
  if (samples <= capacity_) return;
  audio_sample* grown = static_cast<audio_sample*>(allocate(samples * sizeof(audio_sample)));
  if (data_) memcpy(grown, data_, capacity_ * sizeof(audio_sample));
  release_memory(data_);
  data_ = grown;
  capacity_ = samples;
}

void HostChunkList::remove_by_idx(size_t index) {
  if (index >= count_) return;
  delete chunks_[index];
  for (size_t i = index + 1; i < count_; ++i) chunks_[i - 1] = chunks_[i];
  chunks_[--count_] = nullptr;
}

void HostChunkList::remove_mask(const pfc::bit_array& mask) {
  // The mask's indexes mean positions on entry, so every answer is read before the first removal
  // shifts the list.
  bool remove[kMaxChunks];
  for (size_t i = 0; i < count_; ++i) remove[i] = mask.get(i);
  // Goes from the back so that pending indexes stay valid. With 1 and 3 marked out of four chunks,
  // removing 3 leaves chunk 1 in place; going forward, removing 1 would move chunk 3 to position
  // 2.
  for (size_t i = count_; i-- > 0;)
    if (remove[i]) remove_by_idx(i);
}

audio_chunk* HostChunkList::insert_item(size_t index, size_t hint_samples) {
  if (count_ == kMaxChunks) {
    fail() << "the chunk list is full (" << count_ << " chunks): the DSP inserts without end";
    return nullptr;
  }
  // An index past the end appends.
  if (index > count_) index = count_;
  HostChunk* chunk = new HostChunk;
  chunk->set_data_size(hint_samples);
  // Moves the last pointer first. Inserting at 1 into three chunks copies slot 2 to 3 and then
  // slot 1 to 2; the opposite order would overwrite slot 2 before it was saved.
  for (size_t i = count_; i > index; --i) chunks_[i] = chunks_[i - 1];
  chunks_[index] = chunk;
  ++count_;
  return chunk;
}

void HostChunkList::clear() {
  while (count_) remove_by_idx(count_ - 1);
}

// The new copy is complete before the old bytes are freed, so data may point into this preset's
// own buffer. get_core_settings relies on the same property in a component's chain when it
// replaces an item with itself.
void HostPreset::set_data(const void* data, size_t bytes) {
  unsigned char* copy = static_cast<unsigned char*>(allocate(bytes));
  if (bytes) memcpy(copy, data, bytes);
  release_memory(data_);
  data_ = copy;
  bytes_ = bytes;
}

void HostPreset::set_data_from_stream(stream_reader* stream, size_t bytes, abort_callback& abort) {
  unsigned char* copy = static_cast<unsigned char*>(allocate(bytes));
  const size_t got = stream->read(copy, bytes, abort);
  release_memory(data_);
  data_ = copy;
  // Keeps the count actually read, so a short read gives a preset smaller than the bytes asked
  // for.
  bytes_ = got;
}

bool same_preset(const dsp_preset& a, const dsp_preset& b) {
  // Sizes are compared first, which lets the loop below index both buffers with one bound.
  if (a.get_owner() != b.get_owner() || a.get_data_size() != b.get_data_size()) return false;
  const unsigned char* p = static_cast<const unsigned char*>(a.get_data());
  const unsigned char* q = static_cast<const unsigned char*>(b.get_data());
  for (size_t i = 0; i < a.get_data_size(); ++i)
    if (p[i] != q[i]) return false;
  return true;
}

size_t HostBitArray::find(bool value, size_t start, ptrdiff_t count) const {
  if (count >= 0) {
    // Looks at count positions from start and gives start + count when none matches: start 2 and
    // count 3 test 2, 3 and 4, and a miss returns 5.
    for (size_t i = start; i < start + count; ++i)
      if (get(i) == value) return i;
    return start + count;
  }
  for (size_t i = start; i > start + count; --i)
    if (get(i) == value) return i;
  return start + count;
}

void HostChain::replace_item(const dsp_preset& data, size_t index) {
  if (index >= count_) return;
  items_[index]->set_data(data.get_data(), data.get_data_size());
  items_[index]->set_owner(data.get_owner());
}

// A full chain ignores the insertion without reporting it. Shifting moves pointers and leaves the
// presets where they are, so data may refer to an item of this same chain and is still intact when
// its bytes are copied.
void HostChain::insert_item(const dsp_preset& data, size_t index) {
  if (count_ == kMaxItems) return;
  if (index > count_) index = count_;
  for (size_t i = count_; i > index; --i) items_[i] = items_[i - 1];
  items_[index] = new HostPreset(data.get_owner(), data.get_data(), data.get_data_size());
  ++count_;
}

// Compacts in one pass: kept never runs ahead of i, so no unread slot is overwritten. With B
// marked in A, B, C, slot 1 receives C and slot 2 is then cleared, which leaves no second pointer
// to C.
void HostChain::remove_mask(const pfc::bit_array& mask) {
  size_t kept = 0;
  for (size_t i = 0; i < count_; ++i) {
    if (mask.get(i))
      delete items_[i];
    else
      items_[kept++] = items_[i];
  }
  for (size_t i = kept; i < count_; ++i) items_[i] = nullptr;
  count_ = kept;
}

void HostChain::clear() {
  for (size_t i = 0; i < count_; ++i) delete items_[i], items_[i] = nullptr;
  count_ = 0;
}

void HostChain::assign(const dsp_chain_config& other) {
  // Empties this chain before reading the other one, so other has to be a different chain. Items
  // beyond kMaxItems are dropped by insert_item.
  clear();
  const size_t n = other.get_count();
  for (size_t i = 0; i < n; ++i) insert_item(other.get_item(i), i);
}

bool HostChain::contains(const GUID& owner) const {
  for (size_t i = 0; i < count_; ++i)
    if (items_[i]->get_owner() == owner) return true;
  return false;
}

const char* HostFileInfo::meta_enum_value(size_t index, size_t value) const {
  // Counts every call, including those that end in null.
  const_cast<HostFileInfo*>(this)->value_reads++;
  if (value != 0) return nullptr;
  return index == 0 ? title_ : index == 1 ? artist_ : nullptr;
}

size_t HostFileInfo::meta_find_ex(const char* name, size_t length) const {
  HostFileInfo* self = const_cast<HostFileInfo*>(this);
  // The comma expression bumps the counter and then returns the field's index, 0 or 1, matching
  // the order in meta_enum_name.
  if (text_equal_nocase(name, length, "title")) return ++self->title_lookups, 0;
  if (text_equal_nocase(name, length, "artist")) return ++self->artist_lookups, 1;
  return kSizeMax;
}

bool HostTrack::get_info(file_info& out) const {
  out.copy(container.file);
  return true;
}

bool HostTrack::get_info_locked(const file_info*& out) const {
  out = &container.file;
  return true;
}

bool HostTrack::get_info_ref(service_ptr<metadb_info_container>& out) const {
  ++const_cast<HostTrack*>(this)->info_ref_calls;
  // The raw pointer becomes a temporary service_ptr, whose reference goes away after the
  // assignment; the caller ends up holding exactly one.
  out = const_cast<HostInfoContainer*>(&container);
  return true;
}

service_ptr<metadb_info_container> HostTrack::get_info_ref() const {
  ++const_cast<HostTrack*>(this)->info_ref_calls;
  return service_ptr<metadb_info_container>(const_cast<HostInfoContainer*>(&container));
}

void HostConsole::print(const char* message, size_t length) {
  char line[512];
  size_t n = 0;
  while (n < length && n + 1 < sizeof line && message && message[n]) line[n] = message[n], ++n;
  line[n] = 0;
  expect(valid_utf8(line, n)) << "console text is not UTF-8";
  note() << "console: " << line;
}

void HostPopup::show_ex(const char* message, size_t, const char* title, size_t, int icon) {
  ++shown;
  note() << "popup (icon " << icon << ") " << title << ": " << message;
}

// Producer side of a ring guarded by a spin lock. head_ == tail_ means empty, so one slot stays
// unused and 256 slots hold at most 255 callbacks.
void HostMainThreadCallbacks::add_callback(service_ptr<main_thread_callback> callback) {
  if (!callback.get()) {
    fail() << "add_callback was given no callback";
    return;
  }
  while (__atomic_exchange_n(&lock_, 1, __ATOMIC_ACQUIRE)) {
  }
  if ((tail_ + 1) % kMaxQueued == head_) {
    fail() << "more than " << kMaxQueued << " main-thread callbacks queued at once";
  } else {
    callback->service_add_ref();  // the queue's own reference; the argument's goes with it
    queue_[tail_] = callback.get();
    tail_ = (tail_ + 1) % kMaxQueued;
    ++added;
  }
  __atomic_store_n(&lock_, 0, __ATOMIC_RELEASE);
}

// Hands the queue's reference over to the caller, who must release it; null means the queue was
// empty.
main_thread_callback* HostMainThreadCallbacks::take() {
  while (__atomic_exchange_n(&lock_, 1, __ATOMIC_ACQUIRE)) {
  }
  main_thread_callback* callback = nullptr;
  if (head_ != tail_) {
    callback = queue_[head_];
    head_ = (head_ + 1) % kMaxQueued;
  }
  __atomic_store_n(&lock_, 0, __ATOMIC_RELEASE);
  return callback;
}

bool HostMainThreadCallbacks::run_queued() {
  bool any = false;
  // take() has dropped the lock by the time the callback runs, so a callback may queue another one
  // without spinning forever, and that one runs in this same loop.
  while (main_thread_callback* callback = take()) {
    service_ptr<service_base> found;
    expect(callback->service_query(found, main_thread_callback::class_guid))
        << "a main-thread callback does not answer its own class";
    // The query's reference must go first, or the count checked below would be one too high.
    found.release();
    callback->callback_run();
    ++ran;
    const int left = callback->service_release();
    expect(left == 0) << "a main-thread callback has " << left << " references left after it ran (0 expected)";
    any = true;
  }
  return any;
}

void HostMainThreadCallbacks::discard_queued() {
  while (main_thread_callback* callback = take()) callback->service_release();
}

// Fills the component's chain through its own slots, the way the player's copy does (remove all,
// then append each item), then reads it back and also tries replace_item with the chain's own
// item and a partial remove_mask.
void HostDspConfigManager::get_core_settings(dsp_chain_config& out) {
  ++get_calls;
  // Index kMaxItems is used as well: when core holds 16 items, the extra preset added below sits
  // at index 16.
  bool all[HostChain::kMaxItems + 1];
  const size_t before = out.get_count();
  for (size_t i = 0; i < before && i <= HostChain::kMaxItems; ++i) all[i] = true;
  out.remove_mask(HostBitArray(all, before < HostChain::kMaxItems ? before : HostChain::kMaxItems));
  expect(out.get_count() == 0) << "the component's chain keeps " << out.get_count() << " items after remove_mask of all";
  for (size_t i = 0; i < core.get_count(); ++i) out.insert_item(core.get_item(i), out.get_count());
  if (core.get_count() > 0) {
    // Source and target are the same item here, so a chain that frees its old bytes before copying
    // the new ones would show up in the comparison below.
    out.replace_item(out.get_item(0), 0);
    HostPreset extra(kOtherDspGuid, "x", 1);
    out.insert_item(extra, out.get_count());
    bool last[HostChain::kMaxItems + 1] = {};
    // With three items in core the extra preset is at index 3, and only that bit is set in a mask
    // of four.
    last[core.get_count()] = true;
    out.remove_mask(HostBitArray(last, core.get_count() + 1));
  }
  expect(out.get_count() == core.get_count())
      << "the component's chain holds " << out.get_count() << " items, the player gave " << core.get_count();
  for (size_t i = 0; i < core.get_count() && i < out.get_count(); ++i)
    expect(same_preset(out.get_item(i), core.get_item(i))) << "item " << i << " of the component's chain differs from the player's";
}

void HostDspConfigManager::set_core_settings(const dsp_chain_config& in) {
  ++set_calls;
  expect(!notifying) << "set_core_settings was called inside on_core_settings_change";
  HostChain copy;
  // Reads the component's chain once, before core changes, so the check below can compare the old
  // core with the new content.
  copy.assign(in);
  for (size_t i = 0; i < core.get_count(); ++i) {
    const GUID owner = core.get_item(i).get_owner();
    // Only presets owned by kOtherDspGuid are required to survive; the component may drop its own.
    expect(owner == kOtherDspGuid ? copy.contains(owner) : true)
        << "set_core_settings dropped the player's other DSP " << owner;
  }
  core.assign(copy);
  changed = true;
  note() << "the player's chain now has " << core.get_count() << " items";
}

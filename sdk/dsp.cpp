// Presets and chains of our own, the component-side chain helpers and the DSP's loop over the
// chunks of a run. Nothing here lets an exception out: these methods are called by the player.
#include "sdk/dsp.h"

#include <algorithm>
#include <memory>

// Settings travel as an owner GUID plus opaque bytes, and chains are handled through their virtual
// slots, so the same find, compare and copy functions serve the player's chains and ours. The
// core_ helpers fetch the player's chain into a local one, look presets up by owner, and enable
// and disable write the edited copy back. Failed allocations become a damaged mark, which those
// two test before writing. Playback is a separate path: run forwards to run_v2, which feeds chunks
// to the derived class.
bool dsp_preset_equal(const dsp_preset& a, const dsp_preset& b) {
  const size_t size = a.get_data_size();
  // Sizes are compared before the bytes so memcmp stays inside both buffers; size 0 skips it
  // because an empty preset may return a null pointer.
  return a.owner() == b.owner() && size == b.get_data_size() &&
         (size == 0 || std::memcmp(a.get_data(), b.get_data(), size) == 0);
}

GUID* dsp_preset_impl::get_owner(GUID* out) const {
  *out = owner_;
  return out;
}

void dsp_preset_impl::set_owner(const GUID& owner) { owner_ = owner; }
const void* dsp_preset_impl::get_data() const { return data_.data(); }
size_t dsp_preset_impl::get_data_size() const { return data_.size(); }

// Null data with a non-zero size counts as empty. A successful call also clears an earlier damaged
// mark.
void dsp_preset_impl::set_data(const void* data, size_t size) {
  try {
    // A fresh buffer first: data may point into the old one.
    std::vector<unsigned char> fresh(data ? size : 0);
    if (!fresh.empty()) std::memcpy(fresh.data(), data, fresh.size());
    data_.swap(fresh);
    damaged_ = false;
  } catch (...) {
    data_.clear();
    damaged_ = true;
  }
}

void dsp_preset_impl::set_data_from_stream(stream_reader* stream, size_t bytes, abort_callback& abort) {
  try {
    std::vector<unsigned char> fresh(bytes);
    const size_t got = bytes > 0 ? stream->read(fresh.data(), bytes, abort) : 0;
    // A short read empties the preset without marking it damaged; only an exception, from the
    // allocation or the read, sets the mark.
    if (got != bytes) fresh.clear();
    data_.swap(fresh);
    damaged_ = false;
  } catch (...) {
    data_.clear();
    damaged_ = true;
  }
}

void dsp_preset_impl::copy_from(const dsp_preset& source) {
  try {
    owner_ = source.owner();
    set_data(source.get_data(), source.get_data_size());
  } catch (...) {
    data_.clear();
    damaged_ = true;
  }
}

size_t dsp_chain_find(const dsp_chain_config& chain, const GUID& owner) {
  const size_t count = chain.get_count();
  size_t i = 0;
  while (i < count && !(chain.get_item(i).owner() == owner)) ++i;
  return i;
}

bool dsp_chain_equal(const dsp_chain_config& a, const dsp_chain_config& b) {
  if (a.get_count() != b.get_count()) return false;
  for (size_t i = 0; i < a.get_count(); ++i)
    if (!dsp_preset_equal(a.get_item(i), b.get_item(i))) return false;
  return true;
}

void dsp_chain_copy(dsp_chain_config& target, const dsp_chain_config& source) {
  // Without this test a self-copy would empty the source before reading it.
  if (&target == &source) return;
  target.remove_mask(bit_array_value(true));
  for (size_t i = 0; i < source.get_count(); ++i) target.insert_item(source.get_item(i), target.get_count());
}

size_t dsp_chain_config_impl::get_count() const { return items_.size(); }

const dsp_preset& dsp_chain_config_impl::get_item(size_t index) const {
  // Static, so the reference returned for a bad index stays valid after the call.
  static const dsp_preset_impl kEmpty;
  return index < items_.size() ? items_[index] : kEmpty;
}

void dsp_chain_config_impl::replace_item(const dsp_preset& item, size_t index) {
  if (index < items_.size()) items_[index].copy_from(item);
}

void dsp_chain_config_impl::insert_item(const dsp_preset& item, size_t index) {
  try {
    // The copy is made before the vector shifts, so item may belong to this chain. With two items,
    // index 9 becomes 2 and appends.
    items_.insert(items_.begin() + static_cast<ptrdiff_t>(std::min(index, items_.size())), dsp_preset_impl(item));
  } catch (...) {
    damaged_ = true;
  }
}

void dsp_chain_config_impl::remove_mask(const bit_array& mask) {
  try {
    // Every bit is read before anything moves: the indices are those before the removal.
    std::vector<bool> remove(items_.size());
    for (size_t i = 0; i < items_.size(); ++i) remove[i] = mask.get(i);
    size_t kept = 0;
    for (size_t i = 0; i < items_.size(); ++i)
      if (!remove[i]) {
        // Kept items move forward in order, and the slot at kept holds a removed one. Removing A
        // and C from A B C D gives B A C D, then B D C A, cut to B D.
        if (kept != i) std::swap(items_[kept], items_[i]);
        ++kept;
      }
    items_.resize(kept);
  } catch (...) {
    damaged_ = true;
  }
}

bool dsp_chain_config_impl::damaged() const {
  // Copying a preset's bytes can fail without throwing, leaving an item that is present but empty,
  // so the items' own marks count too.
  return damaged_ || std::any_of(items_.begin(), items_.end(), [](const dsp_preset_impl& p) { return p.damaged(); });
}

bool core_query_dsp(dsp_config_manager& manager, const GUID& owner, dsp_preset& out) {
  dsp_chain_config_impl chain;
  manager.get_core_settings(chain);
  const size_t index = dsp_chain_find(chain, owner);
  if (index == chain.get_count()) return false;
  const dsp_preset& found = chain.get_item(index);
  out.set_owner(found.owner());
  out.set_data(found.get_data(), found.get_data_size());
  return true;
}

bool core_enable_dsp(dsp_config_manager& manager, const dsp_preset& preset) {
  dsp_chain_config_impl chain;
  manager.get_core_settings(chain);
  const size_t index = dsp_chain_find(chain, preset.owner());
  if (index == chain.get_count()) {
    // Index 0 makes a newly enabled DSP run first; one already in the chain keeps its position.
    chain.insert_item(preset, 0);
  } else if (!dsp_preset_equal(chain.get_item(index), preset)) {
    chain.replace_item(preset, index);
  } else {
    return true;
  }
  if (chain.damaged()) return false;
  manager.set_core_settings(chain);
  return true;
}

bool core_disable_dsp(dsp_config_manager& manager, const GUID& owner) {
  dsp_chain_config_impl chain;
  manager.get_core_settings(chain);
  const size_t count = chain.get_count();
  // Zero-initialised plain bool array, because std::vector<bool> can't supply a bool pointer.
  std::unique_ptr<bool[]> remove(new bool[count]());
  bool any = false;
  for (size_t i = 0; i < count; ++i) {
    remove[i] = chain.get_item(i).owner() == owner;
    any = any || remove[i];
  }
  if (!any) return false;
  chain.remove_mask(bit_array_flags(remove.get(), count));
  if (chain.damaged()) return false;
  manager.set_core_settings(chain);
  return true;
}

void dsp_impl_base::run(dsp_chunk_list* chunks, metadb_handle* const& track, int flags) {
  abort_callback_never never;
  run_v2(chunks, track, flags, never);
}

void dsp_impl_base::run_v2(dsp_chunk_list* chunks, metadb_handle* const&, int flags, abort_callback& abort) {
  try {
    for (size_t i = 0; i < chunks->get_count() && !abort.is_aborting();) {
      audio_chunk* chunk = chunks->get_item(i);
      const bool empty = chunk->get_channels() == 0 || chunk->get_srate() == 0 || chunk->get_sample_count() == 0;
      // After a removal i stays put, since the next chunk now has that index. Empty chunks never
      // reach on_chunk.
      if (empty || !on_chunk(chunk, abort))
        chunks->remove_by_idx(i);
      else
        ++i;
    }
    // Flush wins: with both flags set (3) only on_endofplayback is called. An abort ends the loop
    // but still gets here, while an exception skips it.
    if (flags & flag_flush)
      on_endofplayback(abort);
    else if ((flags & flag_end_of_track) && need_track_change_mark())
      on_endoftrack(abort);
  } catch (...) {
  }
}

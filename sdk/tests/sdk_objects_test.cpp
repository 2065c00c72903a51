// Our presets and chains as the player uses them through their slots, the chain helpers on a
// recording chain service, and the DSP's loop over a chunk list.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sdk/dsp.h"
#include "sdk/host_side.h"

namespace {

GUID ownerOf(uint32_t n) { return GUID{n, 0, 0, {}}; }

dsp_preset_impl preset(uint32_t n, std::vector<unsigned char> data = {}) {
  dsp_preset_impl p(ownerOf(n));
  p.set_data(data.data(), data.size());
  return p;
}

// The owners of a chain's items, e.g. "1,2,3".
std::string owners(const dsp_chain_config& chain) {
  std::string text;
  for (size_t i = 0; i < chain.get_count(); ++i) text += (i ? "," : "") + std::to_string(chain.get_item(i).owner().Data1);
  return text;
}

// A preset of the player's whose data cannot be copied: the size it reports is beyond any buffer.
class unreadable_preset final : public dsp_preset {
 public:
  GUID* get_owner(GUID* out) const override {
    *out = ownerOf(9);
    return out;
  }
  void set_owner(const GUID&) override {}
  const void* get_data() const override { return this; }
  size_t get_data_size() const override { return SIZE_MAX - 1; }
  void set_data(const void*, size_t) override {}
  void set_data_from_stream(stream_reader*, size_t, abort_callback&) override {}
};

// The player's core chain: filled into the caller's chain through its slots; counts the writes.
class recording_manager final : public dsp_config_manager {
 public:
  int service_release() noexcept override { return 1; }
  int service_add_ref() noexcept override { return 1; }
  bool service_query(service_base*&, const GUID&) override { return false; }
  void get_core_settings(dsp_chain_config& out) override {
    dsp_chain_copy(out, chain);
    if (add_unreadable) out.insert_item(unreadable, out.get_count());
  }
  void set_core_settings(const dsp_chain_config& in) override {
    ++writes;
    dsp_chain_copy(chain, in);
  }
  bool configure_popup(dsp_chain_config&, HWND, const char*) override { return false; }
  HWND configure_embedded(const dsp_chain_config&, HWND, unsigned, bool) override { return nullptr; }
  void configure_embedded_retrieve(HWND, dsp_chain_config&) override {}
  void configure_embedded_change(HWND, const dsp_chain_config&) override {}

  dsp_chain_config_impl chain;
  bool add_unreadable = false;
  unreadable_preset unreadable;
  int writes = 0;
};

}  // namespace

// remove_mask reads every bit before anything moves; the other slots stay safe out of range and
// with the chain's own item as the source.
TEST(DspChainTest, SlotsKeepTheChainConsistent) {
  dsp_chain_config_impl chain;
  for (uint32_t n = 1; n <= 4; ++n) chain.insert_item(preset(n), chain.get_count());
  const bool remove[] = {true, false, true, false};
  chain.remove_mask(bit_array_flags(remove, 4));
  EXPECT_EQ("2,4", owners(chain));

  chain.insert_item(preset(7), 100);
  EXPECT_EQ("2,4,7", owners(chain)) << "an index beyond the end appends";
  chain.replace_item(preset(8), 3);
  EXPECT_EQ("2,4,7", owners(chain)) << "replacing beyond the end does nothing";
  EXPECT_TRUE(chain.get_item(3).owner() == GUID{}) << "an item beyond the end is empty";
  EXPECT_EQ(0u, chain.get_item(3).get_data_size());

  chain.replace_item(preset(5, {1, 2, 3}), 0);
  chain.replace_item(chain.get_item(0), 0);
  const auto* bytes = static_cast<const unsigned char*>(chain.get_item(0).get_data());
  ASSERT_EQ(3u, chain.get_item(0).get_data_size());
  EXPECT_EQ((std::vector<unsigned char>{1, 2, 3}), std::vector<unsigned char>(bytes, bytes + 3));
  dsp_preset_impl own = preset(6, {4, 5, 6, 7});
  own.set_data(static_cast<const unsigned char*>(own.get_data()) + 1, 3);
  bytes = static_cast<const unsigned char*>(own.get_data());
  EXPECT_EQ((std::vector<unsigned char>{5, 6, 7}), std::vector<unsigned char>(bytes, bytes + 3))
      << "set_data from the preset's own bytes";
  EXPECT_FALSE(chain.damaged());
}

TEST(DspChainTest, EnableQueryAndDisableWriteOnlyWhatChanged) {
  const struct {
    const char* name;
    std::vector<dsp_preset_impl> before;
    dsp_preset_impl enabled;
    const char* after;
    int writes;
  } cases[] = {
      {"absent: inserted at the head", {preset(1), preset(2)}, preset(3), "3,1,2", 1},
      {"present and equal: nothing written", {preset(1), preset(3)}, preset(3), "1,3", 0},
      {"present and different: the first replaced", {preset(3, {1}), preset(3, {1})}, preset(3, {2}), "3,3", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    recording_manager manager;
    for (const dsp_preset_impl& p : c.before) manager.chain.insert_item(p, manager.chain.get_count());
    EXPECT_TRUE(core_enable_dsp(manager, c.enabled));
    EXPECT_EQ(c.after, owners(manager.chain));
    EXPECT_EQ(c.writes, manager.writes);
    dsp_preset_impl found;
    ASSERT_TRUE(core_query_dsp(manager, ownerOf(3), found));
    EXPECT_TRUE(dsp_preset_equal(found, c.enabled));
  }
  recording_manager manager;
  for (uint32_t n : {3u, 1u, 3u}) manager.chain.insert_item(preset(n), manager.chain.get_count());
  EXPECT_TRUE(core_disable_dsp(manager, ownerOf(3)));
  EXPECT_EQ("1", owners(manager.chain));
  EXPECT_FALSE(core_disable_dsp(manager, ownerOf(3)));
  EXPECT_EQ(1, manager.writes);
  dsp_preset_impl found;
  EXPECT_FALSE(core_query_dsp(manager, ownerOf(3), found));
}

// A chain the component could not read whole would drop the player's DSP it lost: it is never
// written back.
TEST(DspChainTest, ADamagedChainIsNeverWrittenBack) {
  recording_manager manager;
  manager.chain.insert_item(preset(1), 0);
  manager.add_unreadable = true;
  EXPECT_FALSE(core_enable_dsp(manager, preset(3)));
  EXPECT_FALSE(core_disable_dsp(manager, ownerOf(1)));
  EXPECT_EQ(0, manager.writes);
  EXPECT_EQ("1", owners(manager.chain));
}

namespace {

// Records what the chunk loop hands it; rejects chunks of 3 frames.
class recording_dsp : public dsp_impl_base {
 public:
  explicit recording_dsp(bool track_marks) : track_marks_(track_marks) {}
  void flush() override {}
  double get_latency() override { return 0.0; }
  bool need_track_change_mark() override { return track_marks_; }
  std::string events;

 protected:
  bool on_chunk(audio_chunk* chunk, abort_callback&) override {
    events += "chunk" + std::to_string(chunk->get_sample_count()) + " ";
    return chunk->get_sample_count() != 3;
  }
  void on_endoftrack(abort_callback&) override { events += "endoftrack "; }
  void on_endofplayback(abort_callback&) override { events += "endofplayback "; }

 private:
  bool track_marks_;
};

}  // namespace

TEST(DspChunkLoopTest, EveryChunkIsSeenEmptyAndRejectedOnesLeaveAndTheFlagsAreSignalled) {
  const struct {
    int flags;
    bool track_marks;
    const char* events;
  } cases[] = {
      {0, true, "chunk5 chunk3 chunk2 "},
      {dsp::flag_end_of_track, true, "chunk5 chunk3 chunk2 endoftrack "},
      {dsp::flag_end_of_track, false, "chunk5 chunk3 chunk2 "},
      {dsp::flag_flush | dsp::flag_end_of_track, true, "chunk5 chunk3 chunk2 endofplayback "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.events);
    dsp_chunk_list_impl list;
    const float samples[10] = {};
    for (size_t frames : {5, 0, 3, 2}) {
      auto* chunk = static_cast<audio_chunk_impl*>(list.insert_item(list.get_count(), 0));
      chunk->set_data_from_float(samples, frames, 2, 44100);
    }
    service_impl_single_t<recording_dsp> dsp(c.track_marks);
    metadb_handle* const noTrack = nullptr;
    abort_callback_never never;
    dsp.run_v2(&list, noTrack, c.flags, never);
    EXPECT_EQ(c.events, dsp.events);
    ASSERT_EQ(2u, list.get_count());
    EXPECT_EQ(5u, list.get_item(0)->get_sample_count());
    EXPECT_EQ(2u, list.get_item(1)->get_sample_count());
  }
}

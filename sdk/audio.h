// Audio as the player hands it to a DSP: chunks of interleaved samples in a list the DSP walks.
// Both are the player's objects.
#pragma once

#include <cstddef>

#include "sdk/host_basics.h"

// The player's sample type: float in the 32-bit players, double in the 64-bit ones.
#ifdef _WIN64
using audio_sample = double;
#else
using audio_sample = float;
#endif

// Channel-config bits (the speaker mask of WAVEFORMATEXTENSIBLE).
namespace channel_config {
constexpr unsigned kMono = 0x4;        // front center
constexpr unsigned kStereo = 0x3;      // front left, front right
constexpr unsigned kSurround51 = 0x3F;  // with the back pair
constexpr unsigned kSurround71 = 0x63F;
// The usual mask for a channel count, 0 when there is none.
inline unsigned for_channels(unsigned channels) {
  switch (channels) {
    case 1: return kMono;
    case 2: return kStereo;
    case 6: return kSurround51;
    case 8: return kSurround71;
    default: return 0;
  }
}
}  // namespace channel_config

// One block of audio: get_sample_count() frames of get_channels() interleaved samples each.
class audio_chunk {
 public:
  // MSVC places the later-declared overload first: the const get_data is slot 0.
  virtual const audio_sample* get_data() const = 0;
  virtual audio_sample* get_data() = 0;
  virtual size_t get_data_size() const = 0;  // capacity, in samples
  virtual void set_data_size(size_t samples) = 0;  // may throw (allocation)
  virtual unsigned get_srate() const = 0;  // Hz
  virtual void set_srate(unsigned rate) = 0;
  virtual unsigned get_channels() const = 0;
  virtual unsigned get_channel_config() const = 0;
  virtual void set_channels(unsigned count, unsigned config) = 0;
  virtual size_t get_sample_count() const = 0;  // frames
  virtual void set_sample_count(size_t frames) = 0;

 protected:
  ~audio_chunk() = default;
};

// The chunks of one run of a DSP chain, in stream order.
class dsp_chunk_list {
 public:
  virtual size_t get_count() const = 0;
  virtual audio_chunk* get_item(size_t index) const = 0;  // null out of range
  virtual void remove_by_idx(size_t index) = 0;
  virtual void remove_mask(const bit_array& mask) = 0;
  // A new, empty chunk at index, with room for hint_samples samples; may throw (allocation).
  virtual audio_chunk* insert_item(size_t index, size_t hint_samples) = 0;

 protected:
  ~dsp_chunk_list() = default;
};

// Generated test streams that play like files (Win32 and native).
//
// A playlist entry named "synth:KEY=VALUE,..." plays a stream made from a seed instead of a
// file. Keys:
//   seed=N      seed of every random choice (default 1)
//   blocks=N    random mode: N blocks whose rate, channel count and size change from block to
//               block (rates in and outside the processed range, 1 to 9 channels, sizes from 1
//               to 20000 frames), with bursts of NaN, infinities, 1e30, subnormals and
//               full-scale squares
//   rate=R, channels=C, frames=F
//               fixed mode: F frames of C channels at R Hz, music-like and finite
//   cut=K       fixed mode: 0 hands out blocks as large as the player asks for; otherwise
//               block sizes are drawn from seed K (1 to 4096 frames)
//   impulse=P   fixed mode: silence but for one sample of 0.5 on every channel at frame P
// The same name always yields the same samples and the same block sizes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "player/wav.h"

// True for playlist entries that name a generated stream.
bool isSynthName(const std::wstring& name);

// The samples and block sizes of one generated stream. format() is the format of the block the
// next read() hands out; it may differ from block to block.
class SynthSource {
 public:
  // Null with error set when the name's keys are wrong.
  static std::unique_ptr<SynthSource> open(const std::wstring& name, std::string& error);

  const WavFormat& format() const { return format_; }
  // One block of at most maxFrames frames of format(); 0 at the end.
  size_t read(float* out, size_t maxFrames);

 private:
  SynthSource() = default;
  void planNextBlock();
  void fillRandomBlock(float* out, size_t frames);
  void fillMusic(float* out, size_t frames);
  uint32_t draw(uint32_t bound);  // uniform in [0, bound)
  float drawUnit();               // uniform in [-1, 1)

  // Random mode.
  uint64_t state_ = 1;
  size_t blocks_left_ = 0;
  size_t segment_left_ = 0;  // blocks until the next format change
  size_t next_frames_ = 0;
  // Fixed mode.
  bool fixed_ = false;
  uint64_t frames_left_ = 0;
  uint64_t frame_at_ = 0;
  bool cut_ = false;  // false: blocks as large as asked
  uint64_t cut_state_ = 0;
  int64_t impulse_at_ = -1;

  WavFormat format_;
};

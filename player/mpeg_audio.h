// MPEG audio layer III frame headers: enough to know an MP3 stream's format and estimate its
// length without decoding it. Portable.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

struct Mp3StreamInfo {
  unsigned channels = 0;
  unsigned rateHz = 0;
  unsigned bitrateKbps = 0;
  size_t headerOffset = 0;  // where the first frame starts in the searched bytes
};

// Finds the first valid layer III frame header in bytes (MPEG 1, 2 and 2.5; "free" and
// reserved bit rates are not accepted).
std::optional<Mp3StreamInfo> mp3FindFirstFrame(const unsigned char* bytes, size_t size);

// Length of a constant-bit-rate stream of streamBytes, in frames at info.rateHz.
uint64_t mp3EstimateFrames(const Mp3StreamInfo& info, uint64_t streamBytes);

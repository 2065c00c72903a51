// MPEG audio frame headers (see mpeg_audio.h).
#include "player/mpeg_audio.h"

namespace {

// Recognises MPEG layer III frame headers and derives a stream's length from its bit rate.
// mp3FindFirstFrame tries parseHeader at each offset until one fits, and its result feeds
// mp3EstimateFrames. A 0 in the tables marks an index that is refused.
constexpr unsigned kBitrateMpeg1Kbps[16] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0};
constexpr unsigned kBitrateMpeg2Kbps[16] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0};
constexpr unsigned kRateMpeg1Hz[4] = {44100, 48000, 32000, 0};

std::optional<Mp3StreamInfo> parseHeader(const unsigned char* h) {
  if (h[0] != 0xFF || (h[1] & 0xE0) != 0xE0) return std::nullopt;
  const unsigned version = (h[1] >> 3) & 3;  // 0: MPEG 2.5, 2: MPEG 2, 3: MPEG 1
  const unsigned layer = (h[1] >> 1) & 3;    // 1: layer III
  const unsigned bitrateIndex = h[2] >> 4;
  const unsigned rateIndex = (h[2] >> 2) & 3;
  if (version == 1 || layer != 1 || kRateMpeg1Hz[rateIndex] == 0) return std::nullopt;
  Mp3StreamInfo info;
  info.bitrateKbps = version == 3 ? kBitrateMpeg1Kbps[bitrateIndex] : kBitrateMpeg2Kbps[bitrateIndex];
  if (info.bitrateKbps == 0) return std::nullopt;
  // The lower versions use half and a quarter of the MPEG 1 rate: 44100 becomes 22050 or 11025.
  info.rateHz = kRateMpeg1Hz[rateIndex] >> (version == 3 ? 0 : version == 2 ? 1 : 2);
  info.channels = (h[3] >> 6) == 3 ? 1 : 2;
  return info;
}

}  // namespace

std::optional<Mp3StreamInfo> mp3FindFirstFrame(const unsigned char* bytes, size_t size) {
  for (size_t at = 0; at + 4 <= size; ++at) {
    if (auto info = parseHeader(bytes + at)) {
      info->headerOffset = at;
      return info;
    }
  }
  return std::nullopt;
}

uint64_t mp3EstimateFrames(const Mp3StreamInfo& info, uint64_t streamBytes) {
  // Multiplying first keeps precision: 1000000 bytes at 128 kbps and 44100 Hz give 2756250 frames,
  // or 62.5 s. The bit rate must not be 0, which parseHeader ensures.
  return streamBytes * 8 * info.rateHz / (static_cast<uint64_t>(info.bitrateKbps) * 1000);
}

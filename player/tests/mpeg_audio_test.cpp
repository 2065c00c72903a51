// MPEG audio frame headers: versions, channel modes, rejected headers, length estimate.
#include <gtest/gtest.h>

#include <vector>

#include "player/mpeg_audio.h"

namespace {

// Feeds hand-built MPEG audio header bytes to mp3FindFirstFrame and checks the decoded fields, the
// refusals and the length estimate made from them. In the first case byte 0x90 holds bit rate
// index 9 (128 kbps) and sample rate index 0 (44100 Hz). In the junk case the 0xFF at offset 1 is
// followed by 0x12, which is no frame sync, so the search must go on to offset 3.
TEST(MpegAudio, ParsesLayerThreeHeadersOfEachVersion) {
  const struct {
    const char* name;
    std::vector<unsigned char> bytes;
    unsigned channels, rateHz, bitrateKbps;
    size_t offset;
  } cases[] = {
      {"mpeg1 128k 44.1k stereo", {0xFF, 0xFB, 0x90, 0x00}, 2, 44100, 128, 0},
      {"mpeg1 320k 48k mono after junk", {0x00, 0xFF, 0x12, 0xFF, 0xFB, 0xE4, 0xC0}, 1, 48000, 320, 3},
      {"mpeg2 64k 22.05k", {0xFF, 0xF3, 0x80, 0x40}, 2, 22050, 64, 0},
      {"mpeg2.5 8k 8k mono", {0xFF, 0xE3, 0x18, 0xC0}, 1, 8000, 8, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto info = mp3FindFirstFrame(c.bytes.data(), c.bytes.size());
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->channels, c.channels);
    EXPECT_EQ(info->rateHz, c.rateHz);
    EXPECT_EQ(info->bitrateKbps, c.bitrateKbps);
    EXPECT_EQ(info->headerOffset, c.offset);
  }
}

TEST(MpegAudio, RejectsOtherLayersFreeBitrateAndReservedValues) {
  // Apart from the short one, these differ from the accepted FF FB 90 00 in one byte, so a single
  // field causes the refusal: 0x9C, for instance, sets the sample rate index to 3.
  const std::vector<std::vector<unsigned char>> rejected = {
      {0xFF, 0xFD, 0x90, 0x00},  // layer II
      {0xFF, 0xFB, 0x00, 0x00},  // free bit rate
      {0xFF, 0xFB, 0xF0, 0x00},  // bad bit rate
      {0xFF, 0xFB, 0x9C, 0x00},  // reserved sample rate
      {0xFF, 0xEB, 0x90, 0x00},  // reserved version
      {0xFF, 0xFB, 0x90},        // too short
  };
  for (const auto& bytes : rejected) EXPECT_FALSE(mp3FindFirstFrame(bytes.data(), bytes.size()).has_value());
}

TEST(MpegAudio, EstimatesConstantBitrateLength) {
  Mp3StreamInfo info;
  info.rateHz = 44100;
  info.bitrateKbps = 128;
  EXPECT_EQ(mp3EstimateFrames(info, 16000 * 10), 441000u);  // 10 s of 16000 bytes/s
}

}  // namespace

// WAV files: a streaming reader of the formats the player plays and a writer of 32-bit float
// output. Portable (no system headers); works on a FILE* the caller opened in binary mode and
// still owns. Texts (tags, errors) are UTF-8.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

// The player decodes up to this many channels; what a DSP does with them is the DSP's business.
constexpr unsigned kWavMaxChannels = 32;
constexpr unsigned kWavMinRateHz = 1000;
constexpr unsigned kWavMaxRateHz = 768000;

struct WavFormat {
  unsigned channels = 0;
  unsigned rateHz = 0;
  unsigned bitsPerSample = 0;  // per sample in the file: 8, 16, 24, 32 (integer) or 32, 64 (float)
  bool isFloat = false;
  unsigned blockBytes = 0;  // bytes per frame
};

// A track's title and artist, absent when the file has no such field.
struct TrackTags {
  std::optional<std::string> title;
  std::optional<std::string> artist;
};

// Reads PCM 8/16/24/32-bit (WAVE_FORMAT_PCM), 32- and 64-bit float (WAVE_FORMAT_IEEE_FLOAT,
// 64-bit converted to 32) and both through WAVE_FORMAT_EXTENSIBLE, 1 to kWavMaxChannels channels,
// in RIFF and RF64 files; tags from LIST/INFO INAM and IART. Chunks may come in any order; unknown
// chunks are skipped; the chunk list ends at bytes that are no chunk id. A data chunk whose length
// says "unknown" (0xFFFFFFFF, 0xFFFFFFF0, or 0 with audio after it, as written to a pipe) runs to
// the end of the file.
class WavReader {
 public:
  // Reads the chunk list and checks the format. Returns false with error() set to a short
  // reason ("truncated data chunk") when the file cannot be played. Leaves the file positioned
  // at the first frame.
  bool open(FILE* file);

  const WavFormat& format() const { return format_; }
  const TrackTags& tags() const { return tags_; }
  uint64_t frameCount() const { return frameCount_; }
  const std::string& error() const { return error_; }

  // Reads up to maxFrames frames as interleaved floats (integers scaled to [-1, 1)) into out,
  // which holds maxFrames * channels values. Returns the frames read; 0 at the end. A read error
  // ends the stream early and sets error().
  size_t read(float* out, size_t maxFrames);

 private:
  bool fail(const char* reason);
  bool parseFormat(const std::vector<unsigned char>& fmt);
  static bool startsWithChunk(FILE* file, uint64_t offset, uint64_t available);
  void parseInfoList(const std::vector<unsigned char>& list);

  FILE* file_ = nullptr;
  WavFormat format_;
  TrackTags tags_;
  uint64_t frameCount_ = 0;
  uint64_t framesLeft_ = 0;
  std::string error_;
  std::vector<unsigned char> bytes_;
};

// Writes interleaved 32-bit float frames as a WAVE_FORMAT_IEEE_FLOAT file. The header holds a
// JUNK chunk that becomes the ds64 chunk of an RF64 file when the RIFF size would pass
// largestRiffBytes (the 32-bit limit; tests give a smaller one).
class WavWriter {
 public:
  static constexpr uint64_t kLargestRiffBytes = 0xFFFFFFFFu;
  explicit WavWriter(uint64_t largestRiffBytes = kLargestRiffBytes) : largestRiffBytes_(largestRiffBytes) {}

  // Writes a header for channels and rateHz; the sizes are filled in by finish().
  bool open(FILE* file, unsigned channels, unsigned rateHz);
  bool write(const float* samples, size_t frames);
  // Patches the sizes (RF64 with a ds64 chunk when they pass 32 bits). Returns false when any
  // write failed.
  bool finish();
  unsigned channels() const { return channels_; }
  unsigned rateHz() const { return rateHz_; }

 private:
  const uint64_t largestRiffBytes_;
  FILE* file_ = nullptr;
  unsigned channels_ = 0;
  unsigned rateHz_ = 0;
  uint64_t dataBytes_ = 0;
  bool ok_ = false;
};

// Text of a tag field in an unknown 8-bit encoding as UTF-8: kept when it is valid UTF-8,
// otherwise read as Latin-1.
std::string textLegacyToUtf8(const std::string& bytes);

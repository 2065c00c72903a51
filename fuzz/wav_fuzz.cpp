// The player's WAV reader on arbitrary files (read from memory). A file it opens must have a
// format within the player's limits and must deliver exactly its frame count, every integer
// sample within [-1, 1).
#include <cmath>
#include <cstdio>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "player/wav.h"

namespace {

// Frames per read: odd, so reads end inside the data at different places.
constexpr size_t kReadFrames = 1021;

void checkTag(const std::optional<std::string>& tag) {
  if (tag) FUZZ_CHECK(textLegacyToUtf8(*tag) == *tag);  // already UTF-8: unchanged
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;  // fmemopen refuses an empty buffer
  std::vector<uint8_t> bytes(data, data + size);
  FILE* file = fmemopen(bytes.data(), bytes.size(), "rb");
  FUZZ_CHECK(file != nullptr);
  WavReader reader;
  if (reader.open(file)) {
    const WavFormat& format = reader.format();
    FUZZ_CHECK(format.channels >= 1 && format.channels <= kWavMaxChannels);
    FUZZ_CHECK(format.rateHz >= kWavMinRateHz && format.rateHz <= kWavMaxRateHz);
    FUZZ_CHECK(format.blockBytes == format.channels * format.bitsPerSample / 8);
    FUZZ_CHECK(reader.frameCount() * format.blockBytes <= size);
    checkTag(reader.tags().title);
    checkTag(reader.tags().artist);
    static std::vector<float> samples(kReadFrames * kWavMaxChannels);
    uint64_t total = 0;
    while (size_t frames = reader.read(samples.data(), kReadFrames)) {
      FUZZ_CHECK(frames <= kReadFrames);
      total += frames;
      if (!format.isFloat)
        for (size_t i = 0; i < frames * format.channels; ++i) FUZZ_CHECK(samples[i] >= -1.0f && samples[i] < 1.0f);
    }
    FUZZ_CHECK(total == reader.frameCount());
    FUZZ_CHECK(reader.error().empty());
  } else {
    FUZZ_CHECK(!reader.error().empty());
  }
  std::fclose(file);
  return 0;
}

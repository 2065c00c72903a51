// WAV reading and writing, levels and latency estimation (see wav_stats.h).
#include "tools/wavstat/wav_stats.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>

namespace {

constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kFormatFloat = 3;
constexpr uint16_t kFormatExtensible = 0xFFFE;

uint32_t readLe(const uint8_t* p, int bytes) {
  uint32_t value = 0;
  for (int i = bytes - 1; i >= 0; --i) value = (value << 8) | p[i];
  return value;
}

void appendLe(std::vector<uint8_t>& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

void appendTag(std::vector<uint8_t>& out, const char* tag) { out.insert(out.end(), tag, tag + 4); }

// Converts one stored sample to float; bits is 16, 24 or 32 for PCM, 32 for float.
float decodeSample(const uint8_t* p, bool isFloat, int bits) {
  if (isFloat) {
    uint32_t raw = readLe(p, 4);
    float value;
    std::memcpy(&value, &raw, sizeof value);
    return value;
  }
  int bytes = bits / 8;
  // Sign-extend by placing the sample in the top bits of a 32-bit word.
  int32_t word = static_cast<int32_t>(readLe(p, bytes) << (32 - bits));
  return static_cast<float>(static_cast<double>(word) / 2147483648.0);
}

double toDb(double linear) {
  return linear > 0.0 ? 20.0 * std::log10(linear) : -std::numeric_limits<double>::infinity();
}

std::vector<double> monoSum(const WavAudio& audio, size_t frames) {
  std::vector<double> mono(frames, 0.0);
  for (size_t f = 0; f < frames; ++f) {
    double sum = 0.0;
    for (int c = 0; c < audio.channels; ++c) sum += audio.samples[f * audio.channels + c];
    mono[f] = sum / audio.channels;
  }
  return mono;
}

}  // namespace

bool wavRead(const std::string& path, WavAudio& audio, std::string& error) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    error = "cannot open " + path;
    return false;
  }
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(bytes.data() + 8, "WAVE", 4) != 0) {
    error = path + " is not a RIFF WAVE file";
    return false;
  }

  bool haveFormat = false;
  uint16_t formatTag = 0;
  int channels = 0;
  int rateHz = 0;
  int blockAlign = 0;
  int bits = 0;
  size_t pos = 12;
  while (pos + 8 <= bytes.size()) {
    const uint8_t* header = bytes.data() + pos;
    size_t chunkSize = readLe(header + 4, 4);
    size_t bodyStart = pos + 8;
    // A writer that streamed the file may leave the size too large (or 0xFFFFFFFF): clamp it.
    size_t available = std::min(chunkSize, bytes.size() - bodyStart);
    const uint8_t* body = bytes.data() + bodyStart;

    if (std::memcmp(header, "fmt ", 4) == 0) {
      if (available < 16) {
        error = path + ": fmt chunk too short";
        return false;
      }
      formatTag = static_cast<uint16_t>(readLe(body, 2));
      channels = static_cast<int>(readLe(body + 2, 2));
      rateHz = static_cast<int>(readLe(body + 4, 4));
      blockAlign = static_cast<int>(readLe(body + 12, 2));
      bits = static_cast<int>(readLe(body + 14, 2));
      if (formatTag == kFormatExtensible) {
        if (available < 40) {
          error = path + ": extensible fmt chunk too short";
          return false;
        }
        formatTag = static_cast<uint16_t>(readLe(body + 24, 2));  // first field of the sub-format GUID
      }
      haveFormat = true;
    } else if (std::memcmp(header, "data", 4) == 0) {
      if (!haveFormat) {
        error = path + ": data chunk before fmt chunk";
        return false;
      }
      bool isFloat = formatTag == kFormatFloat;
      bool supported = (formatTag == kFormatPcm && (bits == 16 || bits == 24 || bits == 32)) ||
                       (isFloat && bits == 32);
      if (!supported) {
        error = path + ": unsupported sample format " + std::to_string(formatTag) + " with " +
                std::to_string(bits) + " bits";
        return false;
      }
      if (channels < 1 || rateHz < 1 || blockAlign != channels * bits / 8) {
        error = path + ": inconsistent fmt chunk";
        return false;
      }
      size_t frames = available / static_cast<size_t>(blockAlign);
      audio.channels = channels;
      audio.rateHz = rateHz;
      audio.samples.resize(frames * static_cast<size_t>(channels));
      int sampleBytes = bits / 8;
      for (size_t i = 0; i < audio.samples.size(); ++i) {
        audio.samples[i] = decodeSample(body + i * sampleBytes, isFloat, bits);
      }
      return true;
    }
    pos = bodyStart + chunkSize + (chunkSize & 1);  // chunks are padded to an even size
  }
  error = path + ": no data chunk";
  return false;
}

bool wavWriteFloat(const std::string& path, const WavAudio& audio, std::string& error) {
  if (audio.channels < 1 || audio.rateHz < 1 || audio.samples.size() % audio.channels != 0) {
    error = "invalid audio for " + path;
    return false;
  }
  const uint32_t blockAlign = 4u * static_cast<uint32_t>(audio.channels);
  const uint32_t dataBytes = static_cast<uint32_t>(audio.samples.size() * 4);
  std::vector<uint8_t> out;
  out.reserve(58 + dataBytes);
  appendTag(out, "RIFF");
  appendLe(out, 4 + (8 + 18) + (8 + 4) + (8 + dataBytes), 4);
  appendTag(out, "WAVE");
  appendTag(out, "fmt ");
  appendLe(out, 18, 4);
  appendLe(out, kFormatFloat, 2);
  appendLe(out, static_cast<uint32_t>(audio.channels), 2);
  appendLe(out, static_cast<uint32_t>(audio.rateHz), 4);
  appendLe(out, static_cast<uint32_t>(audio.rateHz) * blockAlign, 4);
  appendLe(out, blockAlign, 2);
  appendLe(out, 32, 2);
  appendLe(out, 0, 2);  // no extension
  // Non-PCM formats carry a fact chunk with the frame count.
  appendTag(out, "fact");
  appendLe(out, 4, 4);
  appendLe(out, static_cast<uint32_t>(audio.frames()), 4);
  appendTag(out, "data");
  appendLe(out, dataBytes, 4);
  for (float sample : audio.samples) {
    uint32_t raw;
    std::memcpy(&raw, &sample, sizeof raw);
    appendLe(out, raw, 4);
  }

  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
  file.close();
  if (!file) {
    error = "cannot write " + path;
    return false;
  }
  return true;
}

WavLevels wavMeasureLevels(const WavAudio& audio) {
  double peak = 0.0;
  double sumSquares = 0.0;
  for (float sample : audio.samples) {
    double value = sample;
    peak = std::max(peak, std::fabs(value));
    sumSquares += value * value;
  }
  double rms = audio.samples.empty() ? 0.0 : std::sqrt(sumSquares / static_cast<double>(audio.samples.size()));
  return {toDb(peak), toDb(rms)};
}

WavLatency wavEstimateLatency(const WavAudio& reference, const WavAudio& delayed, size_t windowFrames,
                              int maxLagFrames) {
  const size_t window = std::min(windowFrames, reference.frames());
  const size_t delayedFrames = std::min(delayed.frames(), window + static_cast<size_t>(maxLagFrames));
  const std::vector<double> ref = monoSum(reference, window);
  const std::vector<double> del = monoSum(delayed, delayedFrames);

  // Prefix sums of the energies, so each lag is normalised over exactly the frames it compares.
  std::vector<double> refEnergy(window + 1, 0.0);
  for (size_t i = 0; i < window; ++i) refEnergy[i + 1] = refEnergy[i] + ref[i] * ref[i];
  std::vector<double> delEnergy(delayedFrames + 1, 0.0);
  for (size_t i = 0; i < delayedFrames; ++i) delEnergy[i + 1] = delEnergy[i] + del[i] * del[i];

  WavLatency best{0, 0.0};
  for (int lag = 0; lag <= maxLagFrames && static_cast<size_t>(lag) < delayedFrames; ++lag) {
    const size_t count = std::min(window, delayedFrames - lag);
    double dot = 0.0;
    for (size_t i = 0; i < count; ++i) dot += ref[i] * del[i + lag];
    const double norm = std::sqrt(refEnergy[count] * (delEnergy[lag + count] - delEnergy[lag]));
    if (norm <= 0.0) continue;
    const double correlation = dot / norm;
    if (correlation > best.correlation) best = {lag, correlation};
  }
  return best;
}

// WAV files and level statistics for the native build-host tools (demo_synth, wavstat) and the
// demo report. Portable C++, no platform API; single-threaded. wavSummarise streams a file of any
// length through a block buffer; wavRead holds the whole file in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Audio held in memory. Invariant: samples.size() is a multiple of channels (interleaved frames).
struct WavAudio {
  int channels = 0;
  int rateHz = 0;
  std::vector<float> samples;  // interleaved, full scale is -1..1

  size_t frames() const { return channels > 0 ? samples.size() / static_cast<size_t>(channels) : 0; }
};

// Reads a RIFF WAVE file with the player's reader (player/wav.h), so every form the player plays
// is read: PCM 8, 16, 24 or 32 bit and 32-bit float, also in the extensible format. Integer samples
// are scaled so that the most negative value maps to -1. A data chunk without frames gives audio
// without samples. Returns true and fills audio; on failure returns false with a one-line reason
// in error and leaves audio unspecified.
bool wavRead(const std::string& path, WavAudio& audio, std::string& error);

// Writes audio as 32-bit IEEE float WAV with the player's writer. Returns false with a reason in
// error when the file cannot be written or audio breaks its invariant.
bool wavWriteFloat(const std::string& path, const WavAudio& audio, std::string& error);

// Peak and RMS over all samples of all channels, in dBFS (full scale 1.0 is 0 dBFS).
// Silence (or no samples) gives -infinity for both.
struct WavLevels {
  double peakDb;
  double rmsDb;
};
WavLevels wavMeasureLevels(const WavAudio& audio);

// Peak and RMS of samples given block by block.
class WavLevelMeter {
 public:
  void add(const float* samples, size_t count);
  WavLevels levels() const;

 private:
  // Four running peaks and sums, one per sample position modulo four in a block: the additions of
  // one lane do not wait for those of the others.
  static constexpr size_t kLanes = 4;
  double peaks_[kLanes] = {};
  double sumSquares_[kLanes] = {};
  uint64_t count_ = 0;
};

// A file read once from start to end in blocks: its format, length and levels, and its first
// headSeconds of audio and headExtraFrames frames more (the whole audio for infinite seconds).
// Reads as wavRead does and fails as it does.
struct WavSummary {
  uint64_t frames = 0;
  WavLevels levels{};
  WavAudio head;  // channels and rateHz are the file's
};
bool wavSummarise(const std::string& path, double headSeconds, size_t headExtraFrames, WavSummary& summary,
                  std::string& error);

// Delay of `delayed` against `reference`, found by normalised cross-correlation of the mono sums
// of their first windowFrames frames, over lags 0..maxLagFrames (computed by FFT, so the cost
// grows with the window, not with the number of lags; of equal correlations the smallest lag wins). correlation is the normalised
// correlation at the chosen lag (1 for an exact scaled copy, near 0 when they are unrelated);
// it is 0 with lagFrames 0 when either signal is silent in the window.
struct WavLatency {
  int lagFrames;
  double correlation;
};
WavLatency wavEstimateLatency(const WavAudio& reference, const WavAudio& delayed, size_t windowFrames,
                              int maxLagFrames);
// The normalised correlation of the mono sums at one lag, over the first windowFrames frames of
// reference (0 when either is silent there).
double wavCorrelationAtLag(const WavAudio& reference, const WavAudio& delayed, size_t windowFrames, int lagFrames);

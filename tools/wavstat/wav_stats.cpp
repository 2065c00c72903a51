// WAV reading and writing, levels and latency estimation (see wav_stats.h).
#include "tools/wavstat/wav_stats.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <numbers>

#include "player/wav.h"

namespace {

// Frames read from the file at a time.
constexpr size_t kReadFrames = 65536;
// Correlations closer than this count as equal; the earliest lag of equals is reported.
constexpr double kCorrelationTieMargin = 1e-9;
// Relative to the whole windows' norm, the smallest norm of a lag that is compared.
constexpr double kNegligibleNorm = 1e-6;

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

// In-place radix-2 FFT of a power-of-two number of values; inverse without the 1/n scaling. The
// twiddle factors come from one table of n/2 values, each computed directly (no recurrence whose
// rounding grows with the length).
void fft(std::vector<std::complex<double>>& values, bool inverse) {
  const size_t n = values.size();
  for (size_t i = 1, j = 0; i < n; ++i) {
    size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j |= bit;
    if (i < j) std::swap(values[i], values[j]);
  }
  std::vector<std::complex<double>> twiddles(n / 2);
  const double sign = inverse ? 2.0 : -2.0;
  for (size_t k = 0; k < n / 2; ++k)
    twiddles[k] = std::polar(1.0, sign * std::numbers::pi * static_cast<double>(k) / static_cast<double>(n));
  for (size_t length = 2; length <= n; length <<= 1) {
    const size_t half = length / 2, stride = n / length;
    for (size_t start = 0; start < n; start += length) {
      for (size_t k = 0; k < half; ++k) {
        const std::complex<double> even = values[start + k];
        const std::complex<double> odd = values[start + k + half] * twiddles[k * stride];
        values[start + k] = even + odd;
        values[start + k + half] = even - odd;
      }
    }
  }
}

// dot[lag] = sum over i of ref[i] * del[i + lag] for lags 0..maxLag, by FFT: the circular
// correlation of the two zero-padded sequences, long enough that no lag up to maxLag wraps around
// (ref.size() + maxLag) and that del fits. Both real sequences go through one transform, as the
// real and imaginary parts of one complex sequence, and are told apart by symmetry.
std::vector<double> crossCorrelation(const std::vector<double>& ref, const std::vector<double>& del, size_t maxLag) {
  size_t n = 1;
  while (n < std::max(ref.size() + maxLag, del.size())) n <<= 1;
  std::vector<std::complex<double>> packed(n);
  for (size_t i = 0; i < ref.size(); ++i) packed[i].real(ref[i]);
  for (size_t i = 0; i < del.size(); ++i) packed[i].imag(del[i]);
  fft(packed, false);
  // With Z the transform of ref + i del: REF[k] = (Z[k] + conj(Z[n-k])) / 2 and
  // DEL[k] = (Z[k] - conj(Z[n-k])) / 2i; the correlation's transform is conj(REF[k]) DEL[k].
  std::vector<std::complex<double>> product(n);
  for (size_t k = 0; k < n; ++k) {
    const std::complex<double> z = packed[k], mirror = std::conj(packed[(n - k) % n]);
    const std::complex<double> refBin = (z + mirror) * 0.5;
    const std::complex<double> delBin = (z - mirror) * std::complex<double>(0.0, -0.5);
    product[k] = std::conj(refBin) * delBin;
  }
  fft(product, true);
  std::vector<double> dot(maxLag + 1);
  for (size_t lag = 0; lag <= maxLag; ++lag) dot[lag] = product[lag].real() / static_cast<double>(n);
  return dot;
}

}  // namespace

bool wavSummarise(const std::string& path, double headSeconds, size_t headExtraFrames, WavSummary& summary,
                  std::string& error) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    error = "cannot open " + path;
    return false;
  }
  WavReader reader;
  const bool opened = reader.open(file);
  if (opened) {
    const WavFormat& format = reader.format();
    summary.head.channels = static_cast<int>(format.channels);
    summary.head.rateHz = static_cast<int>(format.rateHz);
    summary.head.samples.clear();
    summary.frames = 0;
    const double headFromRate = headSeconds * format.rateHz;
    const uint64_t headFrames = headFromRate >= static_cast<double>(UINT64_MAX / 2)
                                    ? UINT64_MAX
                                    : static_cast<uint64_t>(headFromRate) + headExtraFrames;
    WavLevelMeter meter;
    std::vector<float> block(kReadFrames * format.channels);
    for (size_t got; (got = reader.read(block.data(), kReadFrames)) > 0;) {
      const size_t samples = got * format.channels;
      meter.add(block.data(), samples);
      const uint64_t headLeft = headFrames - std::min(summary.frames, headFrames);
      const size_t kept = static_cast<size_t>(std::min<uint64_t>(got, headLeft)) * format.channels;
      summary.head.samples.insert(summary.head.samples.end(), block.begin(), block.begin() + kept);
      summary.frames += got;
    }
    summary.levels = meter.levels();
  }
  std::fclose(file);
  if (!opened || !reader.error().empty()) {
    error = path + ": " + reader.error();
    return false;
  }
  return true;
}

bool wavRead(const std::string& path, WavAudio& audio, std::string& error) {
  WavSummary summary;
  if (!wavSummarise(path, std::numeric_limits<double>::infinity(), 0, summary, error)) return false;
  audio = std::move(summary.head);
  return true;
}

bool wavWriteFloat(const std::string& path, const WavAudio& audio, std::string& error) {
  if (audio.channels < 1 || audio.rateHz < 1 || audio.samples.size() % audio.channels != 0) {
    error = "invalid audio for " + path;
    return false;
  }
  FILE* file = std::fopen(path.c_str(), "wb");
  WavWriter writer;
  bool written = file != nullptr && writer.open(file, static_cast<unsigned>(audio.channels), static_cast<unsigned>(audio.rateHz)) &&
                 writer.write(audio.samples.data(), audio.frames()) && writer.finish();
  if (file != nullptr) written = std::fclose(file) == 0 && written;
  if (!written) error = "cannot write " + path;
  return written;
}

void WavLevelMeter::add(const float* samples, size_t count) {
  double peaks[kLanes], sums[kLanes];
  std::copy(std::begin(peaks_), std::end(peaks_), peaks);
  std::copy(std::begin(sumSquares_), std::end(sumSquares_), sums);
  size_t i = 0;
  for (; i + kLanes <= count; i += kLanes) {
    for (size_t lane = 0; lane < kLanes; ++lane) {
      const double value = samples[i + lane];
      peaks[lane] = std::max(peaks[lane], std::fabs(value));
      sums[lane] += value * value;
    }
  }
  for (size_t lane = 0; i < count; ++i, ++lane) {
    const double value = samples[i];
    peaks[lane] = std::max(peaks[lane], std::fabs(value));
    sums[lane] += value * value;
  }
  std::copy(std::begin(peaks), std::end(peaks), peaks_);
  std::copy(std::begin(sums), std::end(sums), sumSquares_);
  count_ += count;
}

WavLevels WavLevelMeter::levels() const {
  double peak = 0.0, sumSquares = 0.0;
  for (size_t lane = 0; lane < kLanes; ++lane) {
    peak = std::max(peak, peaks_[lane]);
    sumSquares += sumSquares_[lane];
  }
  const double rms = count_ == 0 ? 0.0 : std::sqrt(sumSquares / static_cast<double>(count_));
  return {toDb(peak), toDb(rms)};
}

WavLevels wavMeasureLevels(const WavAudio& audio) {
  WavLevelMeter meter;
  meter.add(audio.samples.data(), audio.samples.size());
  return meter.levels();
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

  const size_t lags = std::min(static_cast<size_t>(maxLagFrames) + 1, delayedFrames);
  if (lags == 0) return {0, 0.0};
  const std::vector<double> dot = crossCorrelation(ref, del, lags - 1);
  // Lags that compare next to nothing are skipped: there the FFT's absolute rounding error would
  // outweigh the normalisation.
  const double normFloor = kNegligibleNorm * std::sqrt(refEnergy[window] * delEnergy[delayedFrames]);
  WavLatency best{0, 0.0};
  for (size_t lag = 0; lag < lags; ++lag) {
    const size_t count = std::min(window, delayedFrames - lag);
    const double norm = std::sqrt(refEnergy[count] * (delEnergy[lag + count] - delEnergy[lag]));
    if (norm <= normFloor) continue;
    // The FFT's rounding must not let a later lag win a tie: it has to be better by more.
    const double correlation = dot[lag] / norm;
    if (correlation > best.correlation + kCorrelationTieMargin) best = {static_cast<int>(lag), correlation};
  }
  return best;
}

double wavCorrelationAtLag(const WavAudio& reference, const WavAudio& delayed, size_t windowFrames, int lagFrames) {
  const size_t lag = static_cast<size_t>(std::max(lagFrames, 0));
  const size_t window = std::min(windowFrames, reference.frames());
  const size_t count = std::min(window, delayed.frames() > lag ? delayed.frames() - lag : 0);
  const std::vector<double> ref = monoSum(reference, count);
  const std::vector<double> del = monoSum(delayed, lag + count);
  double dot = 0.0, refEnergy = 0.0, delEnergy = 0.0;
  for (size_t i = 0; i < count; ++i) {
    dot += ref[i] * del[lag + i];
    refEnergy += ref[i] * ref[i];
    delEnergy += del[lag + i] * del[lag + i];
  }
  const double norm = std::sqrt(refEnergy * delEnergy);
  return norm > 0.0 ? dot / norm : 0.0;
}

// WAV reading and writing, levels and latency estimation (see wav_stats.h).
#include "tools/wavstat/wav_stats.h"

#include <algorithm>
#include <cmath>
#include <complex>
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

// In-place radix-2 FFT of a power-of-two number of values; inverse without the 1/n scaling.
void fft(std::vector<std::complex<double>>& values, bool inverse) {
  const size_t n = values.size();
  for (size_t i = 1, j = 0; i < n; ++i) {
    size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j |= bit;
    if (i < j) std::swap(values[i], values[j]);
  }
  for (size_t length = 2; length <= n; length <<= 1) {
    const double angle = (inverse ? 2.0 : -2.0) * std::numbers::pi / static_cast<double>(length);
    const std::complex<double> step(std::cos(angle), std::sin(angle));
    for (size_t start = 0; start < n; start += length) {
      std::complex<double> twiddle(1.0, 0.0);
      for (size_t k = 0; k < length / 2; ++k) {
        const std::complex<double> even = values[start + k];
        const std::complex<double> odd = values[start + k + length / 2] * twiddle;
        values[start + k] = even + odd;
        values[start + k + length / 2] = even - odd;
        twiddle *= step;
      }
    }
  }
}

// dot[lag] = sum over i of ref[i] * del[i + lag] for lags 0..maxLag, by FFT: the correlation of
// the two zero-padded sequences, with room enough that no lag wraps around.
std::vector<double> crossCorrelation(const std::vector<double>& ref, const std::vector<double>& del, size_t maxLag) {
  size_t n = 1;
  while (n < ref.size() + del.size() + 1) n <<= 1;
  std::vector<std::complex<double>> a(n), b(n);
  for (size_t i = 0; i < ref.size(); ++i) a[i] = ref[i];
  for (size_t i = 0; i < del.size(); ++i) b[i] = del[i];
  fft(a, false);
  fft(b, false);
  for (size_t i = 0; i < n; ++i) a[i] = std::conj(a[i]) * b[i];
  fft(a, true);
  std::vector<double> dot(maxLag + 1);
  for (size_t lag = 0; lag <= maxLag; ++lag) dot[lag] = a[lag].real() / static_cast<double>(n);
  return dot;
}

}  // namespace

bool wavRead(const std::string& path, WavAudio& audio, std::string& error) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    error = "cannot open " + path;
    return false;
  }
  WavReader reader;
  const bool opened = reader.open(file);
  if (opened) {
    const WavFormat& format = reader.format();
    audio.channels = static_cast<int>(format.channels);
    audio.rateHz = static_cast<int>(format.rateHz);
    audio.samples.resize(reader.frameCount() * format.channels);
    size_t frames = 0;
    while (frames < reader.frameCount()) {
      const size_t got = reader.read(audio.samples.data() + frames * format.channels, kReadFrames);
      if (got == 0) break;
      frames += got;
    }
    audio.samples.resize(frames * format.channels);
  }
  std::fclose(file);
  if (!opened || !reader.error().empty()) {
    error = path + ": " + reader.error();
    return false;
  }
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

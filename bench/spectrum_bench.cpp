// Spectrum analyser alone: cost per frame of a stereo stream at 44100 Hz in blocks of 1024 frames.
// Reports per_frame: the time per frame.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "spectrum/spectrum_analyser.h"

namespace {

constexpr float kRateHz = 44100.0f;
constexpr int kBlockFrames = 1024;

void BM_SpectrumStereo(benchmark::State& state) {
  SpectrumAnalyser* analyser = nullptr;
  if (spectrumCreate(kSpectrumBands, 0.2f, 0.04f, nullptr, nullptr, &analyser) != 0) {
    state.SkipWithError("spectrumCreate failed");
    return;
  }
  std::vector<float> block(2 * kBlockFrames);
  for (int f = 0; f < kBlockFrames; ++f)
    block[2 * f] = block[2 * f + 1] = 0.5f * std::sin(0.07f * static_cast<float>(f)) + 0.2f * std::sin(1.3f * static_cast<float>(f));
  for (auto _ : state) {
    spectrumProcess(analyser, block.data(), kBlockFrames, 2, kRateHz, 1);
    benchmark::DoNotOptimize(analyser->output);
  }
  // Seconds per frame; printed with an SI prefix (n = nanoseconds).
  state.counters["per_frame"] = benchmark::Counter(
      kBlockFrames, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  spectrumDestroy(&analyser);
}

}  // namespace

BENCHMARK(BM_SpectrumStereo);

BENCHMARK_MAIN();

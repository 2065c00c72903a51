// Headphone binaural stage: cost per frame at 44100 Hz for stereo, 5.1 and 7.1 blocks of 1024
// frames (the filters run on every second frame with 96 taps). Reports per_frame: the time per frame.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "engine/binaural_syn.h"

namespace {

constexpr int kRateHz = 44100;
constexpr int kBlockFrames = 1024;

void runBinaural(benchmark::State& state, int channels) {
  BinauralSyn* stage = nullptr;
  if (BinauralSynNew(&stage, 96) != 0) {
    state.SkipWithError("BinauralSynNew failed");
    return;
  }
  std::mt19937 rng(1);
  std::uniform_real_distribution<float> dist(-0.5f, 0.5f);
  std::vector<float> source(static_cast<size_t>(kBlockFrames) * channels);
  for (float& x : source) x = dist(rng);
  std::vector<float> block(source.size());
  for (auto _ : state) {
    block = source;  // fresh input every block, since the stage works in place; costs well under 1 %

    if (channels == 2)
      binauralSynProcessStereo(stage, block.data(), kRateHz, kBlockFrames);
    else
      binauralSynProcessMulti(stage, channels, kRateHz, block.data(), kBlockFrames);
    benchmark::DoNotOptimize(block.data());
  }
  // Seconds per frame; printed with an SI prefix (n = nanoseconds).
  state.counters["per_frame"] = benchmark::Counter(
      kBlockFrames, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  BinauralSynDelete(&stage);
}

void BM_BinauralStereo(benchmark::State& state) { runBinaural(state, 2); }
void BM_Binaural51(benchmark::State& state) { runBinaural(state, 6); }
void BM_Binaural71(benchmark::State& state) { runBinaural(state, 8); }

}  // namespace

BENCHMARK(BM_BinauralStereo);
BENCHMARK(BM_Binaural51);
BENCHMARK(BM_Binaural71);

BENCHMARK_MAIN();

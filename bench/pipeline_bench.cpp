// The whole block entry, rynpProcessBlock, on a real processing handle with the processing state
// at its defaults (every effect on, headphones off, Music 2), as the playback thread runs it:
//   BM_Pipeline/<channels>/<rate>/<block>: the full chain per layout, rate and block length,
//     every channel group sounding; ns_per_frame is per input frame of the whole stream.
//   (The handler's own share of a block, beside its work, is counted in instructions by
//   bench/chain_cost.py: times of two runs differ too much on a busy machine to tell it.)
//   BM_PlatformCalls (native build): calls of the platform seam the playback thread makes per
//     block in steady state, counted by the native seam's probe, for stereo, 5.1, 7.1 and
//     headphones (the largest of the four).
//   BM_HandleMemory: the processing handle's memory (no timing): the record, five engines with
//     their large memories, the value maps, the headphone stage and the analyser.
//
// The handle uses a product name of its own, so a run under Wine never touches the settings of
// the real product in the prefix.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "bench/bench_handle.h"
#include "dsp/com_dsp.h"
#include "engine/binaural_syn.h"
#include "engine/parameter_mapping_internal.h"
#include "engine/pipeline.h"
#include "engine/processing_state.h"
#include "engine/rynp_handle.h"
#include "spectrum/spectrum_analyser.h"
#ifndef _WIN32
#include "common/platform_testing.h"
#endif

namespace {

constexpr int kBlockFrames = 4096;
constexpr int kCallsBlockFrames = 512;
constexpr double kMiB = 1024.0 * 1024.0;

void setFrameCounters(benchmark::State& state, double framesPerIteration, double rateHz) {
  const double frames = static_cast<double>(state.iterations()) * framesPerIteration;
  state.counters["ns_per_frame"] = benchmark::Counter(frames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["x_realtime"] = benchmark::Counter(frames / rateHz, benchmark::Counter::kIsRate);
}

void BM_Pipeline(benchmark::State& state) {
  const int channels = static_cast<int>(state.range(0));
  const int rateHz = static_cast<int>(state.range(1));
  const int blockFrames = static_cast<int>(state.range(2));
  BenchHandle handle(channels, rateHz);
  if (handle.get() == nullptr) {
    state.SkipWithError("the processing handle could not be set up");
    return;
  }
  const int signalFrames = rateHz * 10 / blockFrames * blockFrames;
  const std::vector<float> signal = musicSignal(signalFrames, channels, rateHz);
  std::vector<float> block(static_cast<size_t>(blockFrames) * channels);
  int position = 0;
  for (auto _ : state) {
    std::memcpy(block.data(), signal.data() + static_cast<size_t>(position) * channels, block.size() * sizeof(float));
    if (rynpProcessBlock(handle.get(), block.data(), blockFrames) != 0) {
      state.SkipWithError("rynpProcessBlock failed");
      break;
    }
    benchmark::DoNotOptimize(block.data());
    position = (position + blockFrames) % signalFrames;
  }
  setFrameCounters(state, blockFrames, rateHz);
}
// Real time: under Wine any system call would wait for the wine server, which CPU time would hide.
BENCHMARK(BM_Pipeline)
    ->UseRealTime()
    ->ArgNames({"channels", "rate", "block"})
    ->Args({2, 44100, 512})
    ->Args({2, 44100, kBlockFrames})
    ->Args({2, 48000, kBlockFrames})
    ->Args({6, 48000, kBlockFrames})
    ->Args({8, 48000, kBlockFrames})
    ->Args({2, 96000, kBlockFrames})
    ->Args({2, 192000, kBlockFrames});

#ifndef _WIN32
void BM_PlatformCalls(benchmark::State& state) {
  const struct {
    int channels, rateHz, headphones;
  } layouts[] = {{2, 44100, 0}, {6, 48000, 0}, {8, 48000, 0}, {2, 44100, 1}};
  double mostPerBlock = 0.0;
  for (auto _ : state) {
    for (const auto& layout : layouts) {
      BenchHandle handle(layout.channels, layout.rateHz, layout.headphones);
      if (handle.get() == nullptr) {
        state.SkipWithError("the processing handle could not be set up");
        return;
      }
      std::vector<float> block = musicSignal(kCallsBlockFrames, layout.channels, layout.rateHz);
      rynpProcessBlock(handle.get(), block.data(), kCallsBlockFrames);
      constexpr int kBlocks = 200;
      const uint64_t before = nativePlatformCallsOnThisThread();
      for (int b = 0; b < kBlocks; ++b) rynpProcessBlock(handle.get(), block.data(), kCallsBlockFrames);
      const double perBlock = static_cast<double>(nativePlatformCallsOnThisThread() - before) / kBlocks;
      mostPerBlock = std::max(mostPerBlock, perBlock);
    }
  }
  state.counters["calls_per_block"] = mostPerBlock;
}
BENCHMARK(BM_PlatformCalls)->Iterations(1);
#endif

size_t qntBytes(const Qnt& q) {
  return sizeof q + q.floats.capacity() * sizeof(float) + q.ints.capacity() * sizeof(int32_t) +
         q.filters.capacity() * sizeof(FilterDesign);
}

// Memory of the handle with five engines, set up for 7.1 at 48 kHz (every engine loaded). Counters
// in MiB; target_MiB is the limit it is measured against.
void BM_HandleMemory(benchmark::State& state) {
  BenchHandle handle(8, 48000);
  RynpHandle* h = handle.get();
  if (h == nullptr) {
    state.SkipWithError("the processing handle could not be set up");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(h);
  double engines = 0.0;
  for (ComDspHandle* e : {h->dspMain, h->dspRear, h->dspSide, h->dspCenter, h->dspLfe})
    engines += sizeof(ComDspHandle) + sizeof(ComSftwrEngine) +
               static_cast<double>(e->engine->allocatedLargeWords) * sizeof(float);
  const RynpFixedQnts& fixed = *h->fixedQnts;
  const RynpRateQnts& rate = *h->rateQnts.load();
  double maps = sizeof(RynpFixedQnts) + sizeof(RynpRateQnts);
  for (const Qnt* q : {&fixed.levelFraction, &fixed.fractionLevel, &fixed.fidelityDrive, &fixed.ambienceDecay,
                       &fixed.boostGain, &fixed.surroundWidth, &fixed.ambienceSize})
    maps += static_cast<double>(qntBytes(*q) - sizeof *q);
  for (const Qnt* q : {&rate.fidelityHpG, &rate.fidelityHpA1, &rate.fidelityHpA2, &rate.reverbDampingFrequency,
                       &rate.reverbBandwidthFrequency, &rate.reverbDampingPole, &rate.reverbBandwidthPole,
                       &rate.boostReleaseTime, &rate.boostReleaseCoefficient, &rate.surroundDelay, &rate.surroundHpG,
                       &rate.surroundHpA1, &rate.surroundHpA2, &rate.bassFilters})
    maps += static_cast<double>(qntBytes(*q) - sizeof *q);
  const double record = sizeof(RynpHandle);
  const double others = sizeof(BinauralSyn) + sizeof(SpectrumAnalyser);
  state.counters["record_MiB"] = record / kMiB;
  state.counters["engines_MiB"] = engines / kMiB;
  state.counters["maps_MiB"] = maps / kMiB;
  state.counters["stages_MiB"] = others / kMiB;
  state.counters["total_MiB"] = (record + engines + maps + others) / kMiB;
  state.counters["target_MiB"] = 12.0;
}
BENCHMARK(BM_HandleMemory)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();

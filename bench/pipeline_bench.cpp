// The whole block entry, rynpProcessBlock, on a real processing handle with the processing state
// at its defaults (every effect on, headphones off, Music 2), as the playback thread runs it:
//   BM_Pipeline/<channels>/<rate>/<block>: the full chain per layout, rate and block length,
//     every channel group sounding; ns_per_frame is per input frame of the whole stream.
//   BM_PipelineOverhead: stereo 44.1 kHz in 512-frame blocks. Each iteration runs one block
//     through the handler and one block through the same two calls the handler makes for its
//     work (comProcessWaveBuffer on the front engine, spectrumProcess), each timed on its own.
//     overhead_ns = handler - work: the settings snapshot check, the value guard, the band-level
//     publication, the trace checks; overhead_pct is its share of the handler's time.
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
#include <chrono>
#include <cmath>
#include <cstring>
#include <vector>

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
constexpr int kOverheadBlockFrames = 512;
constexpr double kMiB = 1024.0 * 1024.0;

// A processing handle with the default processing state written explicitly.
class BenchHandle {
 public:
  BenchHandle(int channels, int rateHz, int headphones = 0) {
    if (rynpInit(&handle_, L"RynBench", 18, 0, 2000, 0, nullptr) != 0) return;
    const struct {
      int id, level;
    } levels[] = {{kFaderFidelity, 51}, {kFaderSurround, 26}, {kFaderAmbience, 51}, {kFaderDynamicBoost, 51},
                  {kFaderBass, 68}};
    for (const auto& f : levels) rynpSetFaderLevel(handle_, f.id, f.level);
    for (int id = kButtonFidelity; id <= kButtonBass; ++id) rynpSetButtonValue(handle_, id, 1);
    rynpSetButtonValue(handle_, kButtonHeadphones, headphones);
    rynpSetButtonValue(handle_, kButtonMode, kModeMusic2);
    rynpSetButtonValue(handle_, kButtonPower, 0);
    rynpSetRynTunedTrackPlaying(handle_, 0);
    if (rynpBeginProcess(handle_, 32, channels, rateHz) != 0) rynpDestroy(&handle_);
  }
  ~BenchHandle() { rynpDestroy(&handle_); }
  BenchHandle(const BenchHandle&) = delete;
  BenchHandle& operator=(const BenchHandle&) = delete;

  RynpHandle* get() const { return handle_; }

 private:
  RynpHandle* handle_ = nullptr;
};

// Ten seconds of music-like sound on every channel: a bass, a chord tone, a high tone, noise.
std::vector<float> musicSignal(int frames, int channels, double rateHz) {
  std::vector<float> out(static_cast<size_t>(frames) * channels);
  uint32_t noise = 1;
  for (int i = 0; i < frames; ++i) {
    const double t = i / rateHz;
    for (int c = 0; c < channels; ++c) {
      noise = noise * 1664525u + 1013904223u;
      const double white = (static_cast<double>(noise >> 8) / 16777216.0 - 0.5) * 0.1;
      out[static_cast<size_t>(i) * channels + c] = static_cast<float>(
          0.25 * std::sin(6.283185307 * (55.0 + 27.5 * c) * t) + 0.12 * std::sin(6.283185307 * 1320.0 * t + c) +
          0.06 * std::sin(6.283185307 * 5150.0 * t) + white);
    }
  }
  return out;
}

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

void BM_PipelineOverhead(benchmark::State& state) {
  constexpr int kRateHz = 44100;
  BenchHandle handle(2, kRateHz);
  RynpHandle* h = handle.get();
  if (h == nullptr) {
    state.SkipWithError("the processing handle could not be set up");
    return;
  }
  const int signalFrames = kRateHz * 10 / kOverheadBlockFrames * kOverheadBlockFrames;
  const std::vector<float> signal = musicSignal(signalFrames, 2, kRateHz);
  std::vector<float> block(2 * kOverheadBlockFrames);
  using Clock = std::chrono::steady_clock;
  Clock::duration handlerTime{}, workTime{};
  int position = 0;
  for (auto _ : state) {
    const float* source = signal.data() + static_cast<size_t>(position) * 2;
    std::memcpy(block.data(), source, block.size() * sizeof(float));
    const auto t0 = Clock::now();
    rynpProcessBlock(h, block.data(), kOverheadBlockFrames);
    const auto t1 = Clock::now();
    benchmark::DoNotOptimize(block.data());
    std::memcpy(block.data(), source, block.size() * sizeof(float));
    const auto t2 = Clock::now();
    comProcessWaveBuffer(h->dspMain, block.data(), nullptr, kOverheadBlockFrames, 1, 1, 1, kComFormatFloat);
    spectrumProcess(h->spectrum, block.data(), kOverheadBlockFrames, 2, h->inputRate, 1);
    const auto t3 = Clock::now();
    benchmark::DoNotOptimize(block.data());
    handlerTime += t1 - t0;
    workTime += t3 - t2;
    position = (position + kOverheadBlockFrames) % signalFrames;
  }
  const double iterations = static_cast<double>(state.iterations());
  const double handlerNs = std::chrono::duration<double, std::nano>(handlerTime).count() / iterations;
  const double workNs = std::chrono::duration<double, std::nano>(workTime).count() / iterations;
  state.counters["block_ns"] = handlerNs;
  state.counters["work_ns"] = workNs;
  state.counters["overhead_ns"] = handlerNs - workNs;
  state.counters["overhead_pct"] = 100.0 * (handlerNs - workNs) / handlerNs;
}
BENCHMARK(BM_PipelineOverhead)->UseRealTime();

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
      std::vector<float> block = musicSignal(kOverheadBlockFrames, layout.channels, layout.rateHz);
      rynpProcessBlock(handle.get(), block.data(), kOverheadBlockFrames);
      constexpr int kBlocks = 200;
      const uint64_t before = nativePlatformCallsOnThisThread();
      for (int b = 0; b < kBlocks; ++b) rynpProcessBlock(handle.get(), block.data(), kOverheadBlockFrames);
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

// The enhancer chain ply0 through comProcessWaveBuffer, as the pipeline runs it: stereo at the
// four rate classes (decimation 1, 1, 2, 4), single mono engines, and the engine sets of 5.1 and
// 7.1 streams. The DSP words are set directly to representative values (every stage on, mild
// settings), since the parameter mapping is not part of this benchmark.
//
// Counters: ns_per_frame (per input frame of one engine set) and x_realtime.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <random>
#include <vector>

#include "dsp/com_dsp.h"

namespace {

constexpr int kBlockFrames = 4096;

// One engine with ply0 selected and representative parameter words.
struct BenchEngine {
  enum Role { kFront, kPair, kCenter, kLfe };

  BenchEngine(float processingRate, Role role) {
    comCreateDspHandle(nullptr, 1, &handle);
    const int stereo = role == kFront || role == kPair ? 1 : 0;
    comSelectFunction(handle, "ply0", processingRate, stereo, 32);
    setLong(37, role != kLfe);                    // Fidelity
    setLong(38, role != kLfe);                    // Ambience
    setLong(39, stereo);                          // 3D Surround
    setLong(40, role == kFront || role == kLfe);  // RizezIrad
    setReal(20, 1.36f);                           // drive
    setReal(23, 0.839410f);                       // fidelity high-pass at 1745 Hz
    setReal(24, 1.652862f);
    setReal(25, -0.704777f);
    setReal(266, 0.897f);                         // reverb dry, wet, decay, diffusion 2
    setReal(267, 0.273f);
    setReal(277, 0.25f);
    setReal(281, 0.4f);
    setReal(532, 0.14f);                          // width
    const int delay = static_cast<int>(0.025f * processingRate * 23.0f / 127.0f);
    setLong(535, static_cast<int>(delay * 0.793651f));
    setLong(536, delay);
    setReal(539, 0.989976f);                      // side high-pass at 100 Hz
    setReal(540, 1.979852f);
    setReal(541, -0.980053f);
    setReal(1044, 1.9f);                          // boost gain
    setReal(1046, std::exp(-1.0f / (0.01018f * processingRate)));
    setLong(1049, static_cast<int>(0.00075f * processingRate));
    setReal(1051, 0.32f);
    setPeakingFilter(processingRate, 90.0f, 4.0f, 1.2f);
  }
  ~BenchEngine() { comDestroyDspHandle(&handle); }
  BenchEngine(const BenchEngine&) = delete;
  BenchEngine& operator=(const BenchEngine&) = delete;

  void setLong(int word, long value) { comSetLongValue(handle, word, value); }
  void setReal(int word, float value) { comSetRealValue(handle, word, value); }
  // A peaking filter whose numerator's b1 equals the denominator's a1.
  void setPeakingFilter(float rate, float centreHz, float gainDb, float q) {
    double w = 2.0 * std::numbers::pi * centreHz / rate, alpha = std::sin(w) / (2.0 * q), a = std::pow(10.0, gainDb / 40.0);
    double a0 = 1.0 + alpha / a;
    setReal(43, static_cast<float>((1.0 + alpha * a) / a0));
    setReal(44, static_cast<float>(-2.0 * std::cos(w) / a0));
    setReal(45, static_cast<float>((1.0 - alpha * a) / a0));
    setReal(47, static_cast<float>((1.0 - alpha / a) / a0));
  }

  ComDspHandle* handle = nullptr;
};

// Ten seconds of a music-like signal: a few sines and noise.
std::vector<float> musicSignal(int frames, int channels, float rate) {
  std::mt19937 random(7);
  std::uniform_real_distribution<float> noise(-0.05f, 0.05f);
  std::vector<float> out(static_cast<size_t>(frames) * channels);
  for (int i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c) {
      double t = i / static_cast<double>(rate);
      out[static_cast<size_t>(i) * channels + c] =
          static_cast<float>(0.25 * std::sin(2 * std::numbers::pi * 110.0 * t + c) + 0.12 * std::sin(2 * std::numbers::pi * 1320.0 * t) +
                             0.06 * std::sin(2 * std::numbers::pi * 5150.0 * t + c)) +
          noise(random);
    }
  return out;
}

int decimationFor(float rate) { return rate >= 192000.0f ? 4 : rate > 48000.0f ? 2 : 1; }

void setCounters(benchmark::State& state, float rate) {
  double frames = static_cast<double>(state.iterations()) * kBlockFrames;
  state.counters["ns_per_frame"] =
      benchmark::Counter(frames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["x_realtime"] = benchmark::Counter(frames / rate, benchmark::Counter::kIsRate);
}

// Runs blocks of the signal through the engines; each engine gets its own channel group.
struct Group {
  ComDspHandle* engine;
  int channels;
};

void runBlocks(benchmark::State& state, float rate, std::vector<Group> groups) {
  const int decimation = decimationFor(rate);
  const int signalFrames = static_cast<int>(rate) * 10 / kBlockFrames * kBlockFrames;
  std::vector<std::vector<float>> signals, work;
  for (const Group& g : groups) {
    signals.push_back(musicSignal(signalFrames, g.channels, rate));
    work.emplace_back(static_cast<size_t>(kBlockFrames) * g.channels);
  }
  int position = 0;
  for (auto _ : state) {
    for (size_t i = 0; i < groups.size(); ++i) {
      const int channels = groups[i].channels;
      std::memcpy(work[i].data(), signals[i].data() + static_cast<size_t>(position) * channels,
                  work[i].size() * sizeof(float));
      comProcessWaveBuffer(groups[i].engine, work[i].data(), nullptr, kBlockFrames, channels == 2,
                           channels == 2, decimation, kComFormatFloat);
      benchmark::DoNotOptimize(work[i].data());
    }
    position = (position + kBlockFrames) % signalFrames;
  }
  setCounters(state, rate);
}

void BM_Ply0Stereo(benchmark::State& state) {
  const float rate = static_cast<float>(state.range(0));
  BenchEngine front(rate / decimationFor(rate), BenchEngine::kFront);
  runBlocks(state, rate, {{front.handle, 2}});
}
BENCHMARK(BM_Ply0Stereo)->Arg(44100)->Arg(48000)->Arg(96000)->Arg(192000);

// One mono engine at 48 kHz: 0 = centre (Fidelity, Ambience, Boost), 1 = LFE (RizezIrad, Boost).
void BM_Ply0Mono(benchmark::State& state) {
  BenchEngine mono(48000.0f, state.range(0) == 0 ? BenchEngine::kCenter : BenchEngine::kLfe);
  runBlocks(state, 48000.0f, {{mono.handle, 1}});
}
BENCHMARK(BM_Ply0Mono)->Arg(0)->Arg(1);

// The engines of a 6- or 8-channel stream at 48 kHz (channel split and merge not included).
void BM_Ply0Surround(benchmark::State& state) {
  BenchEngine front(48000.0f, BenchEngine::kFront), rear(48000.0f, BenchEngine::kPair),
      side(48000.0f, BenchEngine::kPair), center(48000.0f, BenchEngine::kCenter), lfe(48000.0f, BenchEngine::kLfe);
  std::vector<Group> groups = {{front.handle, 2}, {rear.handle, 2}, {center.handle, 1}, {lfe.handle, 1}};
  if (state.range(0) == 8) groups.push_back({side.handle, 2});
  runBlocks(state, 48000.0f, groups);
}
BENCHMARK(BM_Ply0Surround)->Arg(6)->Arg(8);

// The Fidelity exciter (aural0) on its own, stereo at 44.1 kHz with Fidelity at level 127: the
// cost of its sine, one per sample, beside its high-pass and mix.
void BM_FidelityExciter(benchmark::State& state) {
  ComDspHandle* handle = nullptr;
  comCreateDspHandle(nullptr, 1, &handle);
  comSelectFunction(handle, "aural0", 44100.0f, 1, 32);
  comSetRealValue(handle, 10, 0.622047f);  // dry and wet as ply0 sets them
  comSetRealValue(handle, 11, 0.377953f);
  comSetRealValue(handle, 20, 3.39292f);   // drive at level 127
  comSetRealValue(handle, 23, 0.839410f);  // high-pass at 1745.5 Hz
  comSetRealValue(handle, 24, 1.652862f);
  comSetRealValue(handle, 25, -0.704777f);
  runBlocks(state, 44100.0f, {{handle, 2}});
  comDestroyDspHandle(&handle);
}
BENCHMARK(BM_FidelityExciter);

}  // namespace

BENCHMARK_MAIN();

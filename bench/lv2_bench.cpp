// The LV2 plug-in (native build), loaded from the built bundle as a host loads it:
//   BM_Lv2Run/<block>: run() of the stereo plug-in at 44.1 kHz with its default ports, in runs of
//     64, 512 and 4096 frames, again and again on one block of music in the input ports (the
//     chain's state goes on from run to run); ns_per_frame is per frame (chain plus wrapper).
//   BM_Lv2WrapperOverhead: 512-frame runs. Each iteration times one run() and, on its own, the
//     core's rynpProcessBlock on the same frames interleaved (the chain the wrapper calls);
//     overhead_pct is the wrapper's share over the chain: ports into the settings snapshot, the
//     planar-interleaved copies, the latency and band outputs.
//   BM_FfmpegWholeProcess: ffmpeg on a 60 s stereo 44.1 kHz float WAV with the plug-in and with
//     anull, one run each; dsp_seconds is the difference, x_realtime 60 s over it.
//   BM_FfmpegAgainstItsOwnChain: on the same file, alternating for seven rounds, ffmpeg with the
//     plug-in, with its own aexciter,extrastereo,aecho,alimiter chain and with anull; ratio is the
//     plug-in's filter time over the own chain's (each the median less the anull median).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "lv2/tests/lv2_test_host.h"
#include "tools/wavstat/wav_stats.h"

namespace {

constexpr int kRateHz = 44100;
constexpr int kSignalFrames = kRateHz * 10;

// Ten seconds of the tests' sounding signal, cycled through by the runs.
const std::vector<float>& signal() {
  static const std::vector<float> music = soundingSignal(kSignalFrames, 2, 3);
  return music;
}

void BM_Lv2Run(benchmark::State& state) {
  const int frames = static_cast<int>(state.range(0));
  Lv2TestPlugin plugin("urn:ryn:lv2:stereo", kRateHz, frames);
  if (!plugin.ok()) {
    state.SkipWithError(plugin.error().c_str());
    return;
  }
  plugin.load(signal().data(), frames);
  for (auto _ : state) plugin.runLoaded(frames);
  const double total = static_cast<double>(frames) * static_cast<double>(state.iterations());
  state.counters["ns_per_frame"] = benchmark::Counter(total, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["x_realtime"] = benchmark::Counter(total / kRateHz, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Lv2Run)->UseRealTime()->ArgName("block")->Arg(64)->Arg(512)->Arg(4096);

void BM_Lv2WrapperOverhead(benchmark::State& state) {
  constexpr int kFrames = 512;
  Lv2TestPlugin plugin("urn:ryn:lv2:stereo", kRateHz, kFrames);
  ReferenceCore core(2, kRateHz);
  if (!plugin.ok() || !core.ok()) {
    state.SkipWithError("the plug-in or the core could not be set up");
    return;
  }
  std::vector<float> out(2 * kFrames), block(2 * kFrames);
  using Clock = std::chrono::steady_clock;
  Clock::duration wrapperTime{}, chainTime{};
  int position = 0;
  for (auto _ : state) {
    const float* source = signal().data() + static_cast<size_t>(position) * 2;
    plugin.load(source, kFrames);
    const auto t0 = Clock::now();
    plugin.runLoaded(kFrames);
    const auto t1 = Clock::now();
    plugin.unload(out.data(), kFrames);
    benchmark::DoNotOptimize(out.data());
    std::copy(source, source + 2 * kFrames, block.begin());
    const auto t2 = Clock::now();
    core.process(block.data(), kFrames, kFrames);
    const auto t3 = Clock::now();
    benchmark::DoNotOptimize(block.data());
    wrapperTime += t1 - t0;
    chainTime += t3 - t2;
    position = (position + kFrames) % (kSignalFrames - kFrames);
  }
  const double iterations = static_cast<double>(state.iterations());
  const double wrapperNs = std::chrono::duration<double, std::nano>(wrapperTime).count() / iterations;
  const double chainNs = std::chrono::duration<double, std::nano>(chainTime).count() / iterations;
  state.counters["run_ns_per_frame"] = wrapperNs / kFrames;
  state.counters["chain_ns_per_frame"] = chainNs / kFrames;
  state.counters["overhead_pct"] = 100.0 * (wrapperNs - chainNs) / chainNs;
}
BENCHMARK(BM_Lv2WrapperOverhead)->UseRealTime();

double secondsOf(const std::string& command) {
  const auto start = std::chrono::steady_clock::now();
  const int status = std::system(command.c_str());
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return status == 0 ? seconds : -1.0;
}

// ffmpeg on a 60 s stereo 44.1 kHz float WAV of the sounding signal, written once, with a filter.
class FfmpegRun {
 public:
  FfmpegRun() {
    const std::string folder = RYN_LV2_BENCH_DIR;
    in_ = folder + "/60s.wav";
    out_ = folder + "/60s-out.wav";
    WavAudio audio;
    audio.channels = 2;
    audio.rateHz = kRateHz;
    for (int i = 0; i < 6; ++i) audio.samples.insert(audio.samples.end(), signal().begin(), signal().end());
    if (std::system(("mkdir -p '" + folder + "'").c_str()) != 0 || !wavWriteFloat(in_, audio, error_))
      error_ = "cannot write the input: " + error_;
    setenv("LV2_PATH", RYN_LV2_PATH, 1);
  }
  const std::string& error() const { return error_; }
  // Seconds of the whole ffmpeg process, or -1 when it failed.
  double seconds(const std::string& filter) const {
    return secondsOf("ffmpeg -nostdin -hide_banner -loglevel error -y -i '" + in_ + "' -af " + filter +
                     " -c:a pcm_f32le '" + out_ + "'");
  }

 private:
  std::string in_, out_, error_;
};

const std::string kPluginFilter = "'lv2=p=urn\\\\:ryn\\\\:lv2\\\\:stereo'";

void BM_FfmpegWholeProcess(benchmark::State& state) {
  const FfmpegRun ffmpeg;
  if (!ffmpeg.error().empty()) {
    state.SkipWithError(ffmpeg.error().c_str());
    return;
  }
  double withPlugin = 0.0, passing = 0.0;
  for (auto _ : state) {
    withPlugin = ffmpeg.seconds(kPluginFilter);
    passing = ffmpeg.seconds("anull");
  }
  if (withPlugin < 0.0 || passing < 0.0) {
    state.SkipWithError("ffmpeg failed (is it installed, with its lv2 filter?)");
    return;
  }
  state.counters["lv2_seconds"] = withPlugin;
  state.counters["anull_seconds"] = passing;
  state.counters["dsp_seconds"] = withPlugin - passing;
  state.counters["x_realtime"] = 60.0 / (withPlugin - passing);
}
BENCHMARK(BM_FfmpegWholeProcess)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

void BM_FfmpegAgainstItsOwnChain(benchmark::State& state) {
  const FfmpegRun ffmpeg;
  if (!ffmpeg.error().empty()) {
    state.SkipWithError(ffmpeg.error().c_str());
    return;
  }
  constexpr int kRounds = 7;
  std::vector<double> plugin, own, passing;
  for (auto _ : state) {
    for (int round = 0; round < kRounds; ++round) {
      plugin.push_back(ffmpeg.seconds(kPluginFilter));
      own.push_back(ffmpeg.seconds("aexciter,extrastereo,aecho,alimiter"));
      passing.push_back(ffmpeg.seconds("anull"));
    }
  }
  const auto failed = [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()) < 0.0; };
  if (failed(plugin) || failed(own) || failed(passing)) {
    state.SkipWithError("ffmpeg failed (is it installed, with its lv2 filter?)");
    return;
  }
  const double pluginDsp = median(plugin) - median(passing), ownDsp = median(own) - median(passing);
  state.counters["plugin_seconds"] = pluginDsp;
  state.counters["own_chain_seconds"] = ownDsp;
  state.counters["ratio"] = pluginDsp / ownDsp;
}
BENCHMARK(BM_FfmpegAgainstItsOwnChain)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();

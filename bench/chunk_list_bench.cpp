// The block handler's engine call as the player reaches it through the interface, against the
// direct call: stereo 44.1 kHz blocks of 512 and 4096 frames on a real processing handle.
//   BM_Handler/path:0/block:N  direct: the block copied into a buffer, rynpProcessBlock on it.
//   BM_Handler/path:1/block:N  through the chunk list: the block put into the host's chunk list,
//     one run_v2 of a DSP built on the component's chunk loop, whose on_chunk makes the same call
//     on the chunk's samples (through float_chunk_access, which converts in the 64-bit build).
// ns_per_frame is per frame of the stream.
//
// With --count direct|chunk_list --blocks N --block F the program runs N blocks through one path
// and exits: `./ryn bench` runs it under callgrind, counting the instructions of that path only
// (the two extern "C" functions below), for a comparison that does not swing with the machine.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/rynp_handle.h"
#include "sdk/dsp.h"
#include "sdk/host_side.h"

namespace {

constexpr int kChannels = 2;
constexpr int kRate = 44100;

// A DSP on the component's chunk loop whose work is the block handler's engine call.
class EngineDsp : public dsp_impl_base {
 public:
  explicit EngineDsp(RynpHandle* handle) : handle_(handle), samples_(static_cast<size_t>(kRynpMaxFrames) * 8) {}
  void flush() override {}
  double get_latency() override { return 0.0; }
  bool need_track_change_mark() override { return false; }

 protected:
  bool on_chunk(audio_chunk* chunk, abort_callback&) override {
    samples_.process(*chunk, kRynpMaxFrames, [&](float* samples, size_t frames) {
      rynpProcessBlock(handle_, samples, static_cast<int>(frames));
    });
    return true;
  }
  void on_endoftrack(abort_callback&) override {}
  void on_endofplayback(abort_callback&) override {}

 private:
  RynpHandle* handle_;
  float_chunk_access samples_;
};

struct Handle {
  Handle() {
    if (rynpInit(&handle, L"RynBench", 18, 0, 2000, 0, nullptr) == 0 &&
        rynpBeginProcess(handle, 32, kChannels, kRate) != 0)
      rynpDestroy(&handle);
  }
  ~Handle() { rynpDestroy(&handle); }
  RynpHandle* handle = nullptr;
};

std::vector<float> music(int frames) {
  std::vector<float> v(static_cast<size_t>(frames) * kChannels);
  for (size_t i = 0; i < v.size(); ++i) v[i] = 0.25f * static_cast<float>((i * 7919) % 1000) / 1000.0f - 0.125f;
  return v;
}

// One path, set up once and run block by block.
struct Path {
  explicit Path(int frames) : input(music(frames)), block(input.size()), dsp(handle.handle) {}
  Handle handle;
  std::vector<float> input;
  std::vector<float> block;
  dsp_chunk_list_impl list;
  service_impl_single_t<EngineDsp> dsp;
  abort_callback_never never;
};

}  // namespace

extern "C" __attribute__((noinline)) void ryn_bench_direct_block(Path* path) {
  std::memcpy(path->block.data(), path->input.data(), path->input.size() * sizeof(float));
  rynpProcessBlock(path->handle.handle, path->block.data(), static_cast<int>(path->input.size() / kChannels));
}

extern "C" __attribute__((noinline)) void ryn_bench_chunk_list_block(Path* path) {
  path->list.clear();
  static_cast<audio_chunk_impl*>(path->list.insert_item(0, path->input.size()))
      ->set_data_from_float(path->input.data(), path->input.size() / kChannels, kChannels, kRate);
  metadb_handle* const noTrack = nullptr;
  path->dsp.run_v2(&path->list, noTrack, 0, path->never);
}

namespace {

void runBlock(Path& path, bool chunkList) {
  if (chunkList)
    ryn_bench_chunk_list_block(&path);
  else
    ryn_bench_direct_block(&path);
}

void BM_Handler(benchmark::State& state) {
  const bool chunkList = state.range(0) != 0;
  const int frames = static_cast<int>(state.range(1));
  Path path(frames);
  if (!path.handle.handle) {
    state.SkipWithError("no processing handle");
    return;
  }
  for (auto _ : state) runBlock(path, chunkList);
  state.counters["ns_per_frame"] = benchmark::Counter(static_cast<double>(state.iterations()) * frames,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Handler)->ArgsProduct({{0, 1}, {512, 4096}})->ArgNames({"path", "block"})->UseRealTime();

// --count PATH --blocks N --block F: N blocks through one path, nothing else. 0 on success.
int countRun(int argc, char** argv) {
  std::string which;
  int blocks = 0, frames = 0;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--count") == 0) which = argv[i + 1];
    if (std::strcmp(argv[i], "--blocks") == 0) blocks = std::atoi(argv[i + 1]);
    if (std::strcmp(argv[i], "--block") == 0) frames = std::atoi(argv[i + 1]);
  }
  if ((which != "direct" && which != "chunk_list") || blocks <= 0 || frames <= 0) {
    std::fprintf(stderr, "chunk_list_bench: --count direct|chunk_list --blocks N --block FRAMES\n");
    return 2;
  }
  Path path(frames);
  if (!path.handle.handle) return 1;
  for (int i = 0; i < blocks; ++i) runBlock(path, which == "chunk_list");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--count") == 0) return countRun(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

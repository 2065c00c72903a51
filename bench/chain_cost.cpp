// The block handler's instructions, counted by callgrind (bench/chain_cost.py runs this under it):
//   chain_cost CHANNELS RATE HEADPHONES BLOCK_FRAMES BLOCKS
// sets up a processing handle at its defaults, lets one second of music settle the chain, then
// runs BLOCKS blocks of BLOCK_FRAMES frames through rynpProcessBlock with callgrind collecting
// only those calls (not the copies of the signal between them). Instruction counts do not depend on
// the machine's load, as times do.
#include <valgrind/callgrind.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench/bench_handle.h"

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(stderr, "usage: chain_cost CHANNELS RATE HEADPHONES BLOCK_FRAMES BLOCKS\n");
    return 2;
  }
  const int channels = std::atoi(argv[1]), rateHz = std::atoi(argv[2]), headphones = std::atoi(argv[3]);
  const int blockFrames = std::atoi(argv[4]), blocks = std::atoi(argv[5]);
  BenchHandle handle(channels, rateHz, headphones);
  if (handle.get() == nullptr || blockFrames <= 0 || blocks <= 0) {
    std::fprintf(stderr, "chain_cost: the processing handle could not be set up\n");
    return 1;
  }
  const int settleBlocks = (rateHz + blockFrames - 1) / blockFrames;
  const std::vector<float> signal = musicSignal((settleBlocks + blocks) * blockFrames, channels, rateHz);
  std::vector<float> block(static_cast<size_t>(blockFrames) * channels);
  for (int b = 0; b < settleBlocks + blocks; ++b) {
    std::memcpy(block.data(), signal.data() + static_cast<size_t>(b) * block.size(), block.size() * sizeof(float));
    const bool counted = b >= settleBlocks;
    if (counted) CALLGRIND_TOGGLE_COLLECT;
    const int status = rynpProcessBlock(handle.get(), block.data(), blockFrames);
    if (counted) CALLGRIND_TOGGLE_COLLECT;
    if (status != 0) {
      std::fprintf(stderr, "chain_cost: rynpProcessBlock failed\n");
      return 1;
    }
  }
  return 0;
}

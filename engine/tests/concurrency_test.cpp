// The two threads that meet in the processing handle, run against each other: a playback thread
// that processes blocks and changes the stream format between them, and a main thread that calls
// every setter of the processing state, runs the registry poll and reads the slider maps. Built with -DRYN_TSAN=ON this
// is the race check of the handle; in every build it checks that nothing fails or crashes and
// that the output stays finite.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "engine/parameter_mapping.h"
#include "engine/pipeline.h"
#include "engine/processing_state.h"
#include "engine/tests/engine_fixture.h"

namespace {

struct Format {
  int channels;
  int rateHz;
};

// Every layout and every decimation class, plus a format that passes through.
const Format kFormats[] = {{2, 44100}, {6, 48000}, {1, 22050}, {8, 96000}, {2, 192000},
                           {6, 176400}, {8, 32000}, {3, 44100}, {2, 16000}, {1, 88200}};
const int kBlockFrames[] = {512, 1, 4096, 37, 2048, 3, 1000, 16384};

// Both sides run until each has done this much (so the run means something on a slow or loaded
// machine, under ThreadSanitizer too), for at least kLeastRunTime and at most kLongestRunTime.
constexpr long kLeastFormatChanges = 40;
constexpr long kLeastSetterRounds = 40;
constexpr auto kLeastRunTime = std::chrono::milliseconds(1500);
constexpr auto kLongestRunTime = std::chrono::seconds(120);

// The window thread's side: every setter with values inside and outside its range, and the reads
// a fader refresh does. Returns the number of failed calls that should have succeeded.
int exerciseSetters(RynpHandle* handle, int round) {
  int failures = 0;
  const int faders[] = {kFaderFidelity, kFaderSurround, kFaderAmbience, kFaderDynamicBoost, kFaderBass};
  for (int id : faders) {
    failures += rynpSetFaderLevel(handle, id, (round * 37 + id * 11) % 128);
    failures += rynpSetFaderValue(handle, id, static_cast<float>((round + id) % 17) / 16.0f);
    float fraction = -1.0f;
    int level = -1;
    failures += rynpGetFaderValue(handle, id, &fraction);
    failures += rynpGetFaderLevel(handle, id, &level);
    failures += (fraction < 0.0f || fraction > 1.0f || level < 0 || level > 127) ? 1 : 0;
  }
  // Out of range: refused, nothing written.
  failures += rynpSetFaderLevel(handle, kFaderBass, 128) == 1 ? 0 : 1;
  failures += rynpSetFaderValue(handle, kFaderBass, 1.01f) == 1 ? 0 : 1;

  const int buttons[] = {kButtonFidelity, kButtonAmbience, kButtonSurround, kButtonDynamicBoost, kButtonBass,
                         kButtonHeadphones, kButtonRemixBypass};
  for (int id : buttons) {
    failures += rynpSetButtonValue(handle, id, (round + id) % 3 == 0 ? 0 : 1);
    int value = -1;
    failures += rynpGetButtonValue(handle, id, &value);
  }
  // Power and the tuned-track flag bypass the chain now and then only, so most blocks run it.
  failures += rynpSetButtonValue(handle, kButtonPower, round % 7 == 0 ? 1 : 0);
  failures += rynpSetRynTunedTrackPlaying(handle, round % 11 == 0 ? 1 : 0);
  failures += rynpSetButtonValue(handle, kButtonMode, 1 + round % 3);
  failures += rynpSetProcessingOverride(handle, round % 3);
  int value = 0;
  failures += rynpGetProcessingOverride(handle, &value);
  failures += rynpGetRynTunedTrackPlaying(handle, &value);
  failures += rynpGetPlaybackStopped(handle, &value);
  // The control window's registry poll: other writers' values into the snapshot, the recorded
  // longest block into the registry.
  failures += rynp_SynchroniseWithRegistry(handle, nullptr);

  for (int level = 0; level <= 127; level += 9) {
    float fraction = 0.0f;
    int back = -1;
    failures += rynp_LevelToFraction(handle, level, &fraction);
    failures += rynp_FractionToLevel(handle, fraction, &back);
    failures += back == level ? 0 : 1;
  }
  return failures;
}

}  // namespace

TEST_F(EngineTest, SettersOnTheMainThreadRaceBlocksAndFormatChangesOnThePlaybackThread) {
  std::atomic<bool> stop{false};
  std::atomic<int> playbackFailures{0};
  std::atomic<long> blocks{0}, formatChanges{0};

  std::thread playback([&] {
    std::vector<float> samples(static_cast<size_t>(16384) * 8);
    int format = 0;
    for (long i = 0; !stop.load(std::memory_order_relaxed); ++i) {
      if (i % 5 == 0) {
        const Format& f = kFormats[format++ % std::size(kFormats)];
        if (rynpBeginProcess(handle, 32, f.channels, f.rateHz) != 0) playbackFailures.fetch_add(1);
        formatChanges.fetch_add(1, std::memory_order_relaxed);
      }
      const Format& f = kFormats[(format + std::size(kFormats) - 1) % std::size(kFormats)];
      const int n = kBlockFrames[i % std::size(kBlockFrames)];
      std::vector<float> block = testSignal(n, f.channels, static_cast<unsigned>(i));
      if (rynpProcessBlock(handle, block.data(), n) != 0) playbackFailures.fetch_add(1);
      for (float v : block)
        if (!std::isfinite(v)) {
          playbackFailures.fetch_add(1);
          break;
        }
      blocks.fetch_add(1, std::memory_order_relaxed);
    }
  });

  int mainFailures = 0;
  long rounds = 0;
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    const auto elapsed = std::chrono::steady_clock::now() - start;
    const bool enough = rounds >= kLeastSetterRounds && formatChanges.load() >= kLeastFormatChanges;
    if ((enough && elapsed >= kLeastRunTime) || elapsed >= kLongestRunTime) break;
    mainFailures += exerciseSetters(handle, static_cast<int>(rounds++));
  }
  stop = true;
  playback.join();

  std::printf("%ld setter rounds against %ld blocks and %ld format changes\n", rounds, blocks.load(),
              formatChanges.load());
  EXPECT_EQ(0, mainFailures);
  EXPECT_EQ(0, playbackFailures.load());
  // Both sides must really have overlapped for the run to mean anything.
  EXPECT_GE(rounds, kLeastSetterRounds);
  EXPECT_GE(formatChanges.load(), kLeastFormatChanges);
}

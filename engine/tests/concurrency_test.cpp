// The two threads that meet in the processing handle, run against each other: a playback thread
// that processes blocks and changes the stream format between them, and a main thread that calls
// every setter of the processing state, runs the registry poll and reads the slider maps. Built with -DRYN_TSAN=ON this
// is the race check of the handle; in every build it checks that nothing fails or crashes and
// that the output stays finite, and that a change of several values reaches every block whole.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "dsp/com_dsp.h"
#include "dsp/dsp_words.h"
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

namespace {

// A whole processing state as a preset sets it: levels, effect switches (1 on), environment and
// mode. Power stays on and no tuned track plays, so every block runs the chain.
struct WholeState {
  int levels[5];
  int switches[5];
  int headphones;
  int mode;
};

const int kLevelFaders[5] = {kFaderFidelity, kFaderSurround, kFaderAmbience, kFaderDynamicBoost, kFaderBass};
const int kEffectButtons[5] = {kButtonFidelity, kButtonSurround, kButtonAmbience, kButtonDynamicBoost, kButtonBass};
const wchar_t* const kLevelNames[5] = {L"valFidelity", L"valSurround", L"valAmbience", L"valDynamicBoost",
                                       L"valBassBoost"};
const wchar_t* const kBypassNames[5] = {L"byFidelity", L"bySurround", L"byAmbience", L"byDynamicBoost",
                                        L"byBassBoost"};

// Two states that differ in every one of those values.
const WholeState kStates[2] = {
    {{100, 90, 80, 70, 110}, {1, 1, 1, 1, 1}, 1, kModeMusic1},
    {{20, 10, 30, 40, 5}, {0, 0, 0, 0, 0}, 0, kModeSpeech},
};

// Through the setters in one change, as a preset push does.
int pushThroughSetters(RynpHandle* handle, const WholeState& state) {
  RynpStateChange change(handle);
  int failures = 0;
  for (int i = 0; i < 5; ++i) failures += rynpSetButtonValue(handle, kEffectButtons[i], state.switches[i]);
  for (int i = 0; i < 5; ++i) failures += rynpSetFaderLevel(handle, kLevelFaders[i], state.levels[i]);
  failures += rynpSetButtonValue(handle, kButtonHeadphones, state.headphones);
  failures += rynpSetButtonValue(handle, kButtonMode, state.mode);
  return failures;
}

// Into the registry as another program writes it, then the control window's poll brings it in.
int pushThroughRegistryPoll(RynpHandle* handle, const WholeState& state) {
  int failures = 0;
  for (int i = 0; i < 5; ++i) {
    failures += rynp_WriteStateInt(handle, kLevelNames[i], state.levels[i]);
    failures += rynp_WriteStateInt(handle, kBypassNames[i], state.switches[i] != 0 ? 0 : 1);
  }
  failures += rynp_WriteStateInt(handle, L"byHeadphone", state.headphones != 0 ? 0 : 1);
  failures += rynp_WriteStateInt(handle, L"modeMusicMode", state.mode);
  return failures + rynp_SynchroniseWithRegistry(handle, nullptr);
}

using Push = int (*)(RynpHandle*, const WholeState&);

// The engine words each of the values above reaches, and the headphone stage's switch.
std::vector<uint32_t> appliedWords(RynpHandle* handle) {
  const int mainWords[] = {kPlySlotAural + kAuralDrive, kPlySlotWid + kWidWidth, kPlySlotLex + kLexDecay,
                           kPlySlotMax + kMaxBoost,     kPlyBassB0,              kPlyFidelityOn,
                           kPlyAmbienceOn,              kPlySurroundOn,          kPlyBassOn};
  std::vector<uint32_t> words;
  for (int word : mainWords) {
    uint32_t value = 0;
    comGetValue(handle->dspMain, word, &value);
    words.push_back(value);
  }
  words.push_back(static_cast<uint32_t>(handle->headphoneOn.load()));
  return words;
}

}  // namespace

// Writers publish the two whole states in turn while the playback thread processes short blocks
// and now and then sets the format up again: after every block the engines hold the words of one
// of the two states, never some values of one and some of the other.
TEST_F(EngineTest, ChangesOfSeveralValuesReachEveryBlockWhole) {
  const struct {
    const char* what;
    Push writers[2];  // the second writer thread, when there is one, publishes the other state
  } cases[] = {
      {"a preset pushed through the setters", {pushThroughSetters, nullptr}},
      {"the registry poll", {pushThroughRegistryPoll, nullptr}},
      {"two threads pushing presets", {pushThroughSetters, pushThroughSetters}},
  };
  constexpr long kLeastPushes = 300;
  constexpr long kLeastBlocks = 3000;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    beginProcess(2, 44100);
    std::vector<uint32_t> expected[2];
    for (int s = 0; s < 2; ++s) {
      ASSERT_EQ(0, pushThroughSetters(handle, kStates[s]));
      runBlock();
      expected[s] = appliedWords(handle);
    }
    ASSERT_NE(expected[0], expected[1]);

    std::atomic<bool> stop{false};
    std::atomic<long> pushes{0}, writerFailures{0};
    std::vector<std::thread> writers;
    for (int w = 0; w < 2; ++w) {
      if (!c.writers[w]) continue;
      const bool alone = !c.writers[1];
      writers.emplace_back([&, w, alone] {
        for (long i = 0; !stop.load(std::memory_order_relaxed); ++i) {
          writerFailures += c.writers[w](handle, kStates[alone ? i % 2 : w]);
          pushes.fetch_add(1, std::memory_order_relaxed);
        }
      });
    }

    long blocks = 0, mixed = 0, seen[2] = {0, 0};
    int playbackFailures = 0;
    std::vector<float> block;
    const auto start = std::chrono::steady_clock::now();
    while ((pushes.load() < kLeastPushes || blocks < kLeastBlocks || seen[0] == 0 || seen[1] == 0) &&
           std::chrono::steady_clock::now() - start < kLongestRunTime) {
      if (blocks % 50 == 49) playbackFailures += rynpBeginProcess(handle, 32, 2, 44100);
      block = testSignal(64, 2, static_cast<unsigned>(blocks));
      playbackFailures += rynpProcessBlock(handle, block.data(), 64);
      const std::vector<uint32_t> words = appliedWords(handle);
      if (words == expected[0]) {
        ++seen[0];
      } else if (words == expected[1]) {
        ++seen[1];
      } else {
        ++mixed;
      }
      ++blocks;
    }
    stop = true;
    for (std::thread& writer : writers) writer.join();

    std::printf("%s: %ld pushes against %ld blocks: %ld and %ld whole, %ld mixed\n", c.what, pushes.load(), blocks,
                seen[0], seen[1], mixed);
    EXPECT_EQ(0, mixed);
    EXPECT_EQ(0, writerFailures.load());
    EXPECT_EQ(0, playbackFailures);
    EXPECT_GT(seen[0], 0);
    EXPECT_GT(seen[1], 0);
  }
}

// Tests of the headphone binaural stage: the hold scheme, the rate window and set selection, the
// multichannel fold-down, and bit-exact agreement of the block kernel with a direct per-frame
// transcription of the algorithm, across block boundaries and channel-count changes.
#include "engine/binaural_syn.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "engine/binaural_ir_tables.h"

namespace {

// Deletes the state at the end of a test.
struct StateOwner {
  BinauralSyn* state = nullptr;
  // Checks with EXPECT because googletest's ASSERT macros return from the function and can't be
  // used in a constructor.
  explicit StateOwner(int taps = 96) { EXPECT_EQ(BinauralSynNew(&state, taps), 0); }
  ~StateOwner() { BinauralSynDelete(&state); }
};

const float* response(int set, int which) { return kBinauralIrSets[set][which]; }

// A direct transcription of the per-frame algorithm: circular histories, one frame at a time.
struct ReferenceStage {
  int taps;
  // The starting rate and set match a newly created stage, so a first setRate(44100) returns early
  // on both sides.
  int rate = 44100;
  int set = 0;
  // Slot the next computed frame is written to. It moves downwards, so reading upwards from it
  // goes back in time: slot position + k, wrapped, holds the frame computed k computations ago.
  int position = 0;
  // 0 means the next frame is computed, 1 that it repeats the last output.
  int holdCounter = 0;
  float lastLeft = 0.0f, lastRight = 0.0f;
  // One ring per filtered channel, left and right of a pair side by side. A pair absent from the
  // current layout is not written, so its old samples stay until a rate change clears them.
  float histories[6][kBinauralMaxTaps] = {};

  explicit ReferenceStage(int tapCount) : taps(tapCount) {}

  void setRate(int newRate) {
    // A change of channel count alone does not come through here, so the histories and the hold
    // carry over from one layout to the next.
    if (newRate == rate) return;
    rate = newRate;
    // The float constant decides the edge: 1.02f widens to about 1.01999998, so 44982 / 44100 =
    // 1.02 selects set 1, while 44981 gives about 1.01998 and set 0. With a double 1.02 the rate
    // 44982 would not compare greater.
    set = static_cast<double>(newRate) / 44100.0 > static_cast<double>(1.02f) ? 1 : 0;
    position = 0;
    holdCounter = 0;
    lastLeft = lastRight = 0.0f;
    std::memset(histories, 0, sizeof histories);
  }

  void frame(float* x, int channels) {
    static const int kChannel[6] = {0, 1, 4, 5, 6, 7};
    int pairs = channels == 2 ? 1 : channels == 6 ? 2 : 3;
    // A computed frame leaves the counter at 1; the next frame repeats the output, counts to 2 and
    // resets to 0. Every second frame is therefore computed, and the input of a held frame is
    // dropped without entering the histories.
    if (holdCounter != 0) {
      x[0] = lastLeft;
      x[1] = lastRight;
      for (int c = 2; c < channels; ++c) x[c] = 0.0f;
      if (++holdCounter > 1) holdCounter = 0;
      return;
    }
    // Stored before the sum, so tap 0 weighs the current frame, and before x[0] and x[1] are
    // overwritten with the output.
    for (int h = 0; h < 2 * pairs; ++h) histories[h][position] = x[kChannel[h]];
    float left = 0.0f, right = 0.0f;
    int j = position;
    for (int k = 0; k < taps; ++k) {
      for (int p = 0; p < pairs; ++p) {
        const float* same = response(set, 2 * p);
        const float* opposite = response(set, 2 * p + 1);
        float l = histories[2 * p][j];
        float r = histories[2 * p + 1][j];
        // The grouping and the loop order are part of the expected result: float addition is not
        // associative, so adding the two products one at a time could round differently and break
        // the bit comparison.
        left = left + (l * same[k] + r * opposite[k]);
        right = right + (r * same[k] + l * opposite[k]);
      }
      j = j == taps - 1 ? 0 : j + 1;
    }
    // With 96 taps, position 0 is followed by 95; the next sum then starts at slot 95 and finds
    // the previous frame at slot 0 as tap 1.
    position = position == 0 ? taps - 1 : position - 1;
    // Channels 2 and 3 skip the filters and reach both ears at half level. They are added after
    // the filter sum, which fixes the rounding, and read before the loop below clears them.
    if (channels != 2) {
      float middle = (x[2] + x[3]) * 0.5f;
      left = left + middle;
      right = right + middle;
    }
    x[0] = lastLeft = left;
    x[1] = lastRight = right;
    for (int c = 2; c < channels; ++c) x[c] = 0.0f;
    holdCounter = 1;
  }
};

std::vector<float> randomSignal(std::mt19937& rng, size_t count) {
  std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
  std::vector<float> v(count);
  for (float& x : v) x = dist(rng);
  return v;
}

int process(BinauralSyn* state, int channels, int rate, float* samples, int frames) {
  // The two entry points take the rate and the samples in a different order.
  return channels == 2 ? binauralSynProcessStereo(state, samples, rate, frames)
                       : binauralSynProcessMulti(state, channels, rate, samples, frames);
}

// Compares samples bit for bit (so -0.0 and 0.0 differ), reporting the first difference.
void expectSameBits(const std::vector<float>& expected, const std::vector<float>& actual, const char* what) {
  // A fatal failure here returns from this helper alone; the calling test goes on unless it checks
  // HasFailure itself.
  ASSERT_EQ(expected.size(), actual.size()) << what;
  for (size_t i = 0; i < expected.size(); ++i)
    if (std::memcmp(&expected[i], &actual[i], sizeof(float)) != 0) {
      ADD_FAILURE() << what << ": sample " << i << " expected " << expected[i] << " got " << actual[i];
      return;
    }
}

// Finds the tap of largest magnitude; the strict comparison keeps the earliest on a tie. Callers
// read the signed value at that tap.
int peakTap(const float* r) {
  int best = 0;
  for (int k = 1; k < kBinauralIrTaps; ++k)
    if (std::fabs(r[k]) > std::fabs(r[best])) best = k;
  return best;
}

TEST(BinauralIrTables, HoldTheReferenceRows) {
  struct Row {
    int set;
    int which;
    int tap;
    float value;
  } rows[] = {{0, kFrontSame, 0, 0.00354326f},     {0, kFrontSame, 1, -0.0156926f},     {0, kFrontSame, 2, -0.0273113f},
              {0, kFrontSame, 3, -0.0462122f},     {0, kFrontOpposite, 0, 0.00182843f}, {0, kFrontOpposite, 1, 0.00204217f},
              {0, kFrontOpposite, 2, 0.00221133f}};
  for (const Row& r : rows) EXPECT_EQ(response(r.set, r.which)[r.tap], r.value) << "set " << r.set << " tap " << r.tap;

  struct Peak {
    int set;
    int which;
    int tap;
    float value;
  } peaks[] = {{0, kFrontSame, 12, -0.474864f},
               {0, kFrontOpposite, 17, -0.331689f},
               {1, kFrontSame, 14, -0.413081f},
               {1, kFrontOpposite, 19, -0.297754f}};
  for (const Peak& p : peaks) {
    EXPECT_EQ(peakTap(response(p.set, p.which)), p.tap) << "set " << p.set << " response " << p.which;
    EXPECT_EQ(response(p.set, p.which)[p.tap], p.value) << "set " << p.set << " response " << p.which;
  }
  const float sideOppositePeak[2] = {-0.067f, -0.061f};
  for (int set = 0; set < 2; ++set) {
    EXPECT_NEAR(response(set, kSideOpposite)[peakTap(response(set, kSideOpposite))], sideOppositePeak[set], 0.002f);
    // The back direction reaches both ears strongly, unlike the side direction's far ear.
    EXPECT_GT(std::fabs(response(set, kBackOpposite)[peakTap(response(set, kBackOpposite))]), 0.2f) << "set " << set;
    // Stages may be created with up to 512 taps, so the rows must be zero past the real response
    // for the longer filters to add nothing.
    for (int which = 0; which < kBinauralResponseCount; ++which)
      for (int k = kBinauralIrTaps; k < kBinauralMaxTaps; ++k) ASSERT_EQ(response(set, which)[k], 0.0f);
  }
}

TEST(BinauralSynNew, AcceptsOneToFiveHundredTwelveTaps) {
  struct Case {
    int taps;
    int status;
  } cases[] = {{0, 1}, {1, 0}, {96, 0}, {512, 0}, {513, 1}};
  for (const Case& c : cases) {
    // A marker address that is never dereferenced: it shows whether a failed creation wrote to the
    // slot.
    BinauralSyn* state = reinterpret_cast<BinauralSyn*>(0x1);
    EXPECT_EQ(BinauralSynNew(&state, c.taps), c.status) << c.taps << " taps";
    if (c.status == 0) {
      ASSERT_NE(state, nullptr);
      EXPECT_EQ(state->tapCount, c.taps);
      EXPECT_EQ(state->rate, 44100);
      EXPECT_EQ(state->holdLength, 1);
      BinauralSynDelete(&state);
      EXPECT_EQ(state, nullptr);
    } else {
      EXPECT_EQ(state, reinterpret_cast<BinauralSyn*>(0x1)) << "slot must stay untouched";
    }
  }
}

TEST(BinauralSyn, RunsOnlyFrom32000To48000Hz) {
  struct Case {
    int rate;
    bool runs;
  } cases[] = {{31999, false}, {32000, true}, {44100, true}, {48000, true}, {48001, false}, {96000, false}};
  for (int channels : {2, 6, 8}) {
    for (const Case& c : cases) {
      StateOwner owner;
      std::vector<float> block(4 * channels, 0.0f);
      block[0] = 1.0f;
      std::vector<float> before = block;
      // A rate outside the window is not an error: the call still returns 0 and leaves the block
      // as it was.
      EXPECT_EQ(process(owner.state, channels, c.rate, block.data(), 4), 0);
      if (c.runs) {
        // Taken from the stage, since this test is about whether it runs; the choice of set has
        // its own test.
        int set = owner.state->highRateSet;
        EXPECT_EQ(block[0], response(set, kFrontSame)[0]) << c.rate << " Hz, " << channels << " channels";
        EXPECT_EQ(block[1], response(set, kFrontOpposite)[0]) << c.rate << " Hz, " << channels << " channels";
      } else {
        expectSameBits(before, block, "untouched block");
        EXPECT_EQ(owner.state->rate, 44100) << "a rejected rate must not reset the state";
      }
    }
  }
}

TEST(BinauralSyn, SelectsTheImpulseResponseSetByRate) {
  struct Case {
    int rate;
    int set;
  } cases[] = {{32000, 0}, {44100, 0}, {44981, 0}, {44982, 1}, {48000, 1}};
  for (const Case& c : cases) {
    StateOwner owner;
    float frame[2] = {1.0f, 0.0f};
    // Leave 44100 first so every case goes through the set-up.
    float warmUp[2] = {0.0f, 0.0f};
    // This frame also leaves a hold pending. The rate change in the next call must clear it, or
    // the impulse would land in a held frame and be lost.
    binauralSynProcessStereo(owner.state, warmUp, 40000, 1);
    binauralSynProcessStereo(owner.state, frame, c.rate, 1);
    EXPECT_EQ(owner.state->highRateSet, c.set) << c.rate << " Hz";
    EXPECT_EQ(frame[0], response(c.set, kFrontSame)[0]) << c.rate << " Hz";
  }
}

TEST(BinauralSyn, UnitImpulseGivesEachResponseTapHeldForOneFrame) {
  for (int rate : {44100, 48000}) {
    StateOwner owner;
    float warmUp[2] = {0.0f, 0.0f};
    binauralSynProcessStereo(owner.state, warmUp, 40000, 1);  // forces a set-up at `rate` below
    // Two frames per tap, because each computed frame is repeated once: frames 10 and 11 both
    // carry tap 5.
    const int frames = 2 * kBinauralIrTaps;
    std::vector<float> block(2 * frames, 0.0f);
    block[0] = 1.0f;
    binauralSynProcessStereo(owner.state, block.data(), rate, frames);
    int set = rate == 48000 ? 1 : 0;
    for (int f = 0; f < frames; ++f) {
      ASSERT_EQ(block[2 * f], response(set, kFrontSame)[f / 2]) << rate << " Hz, frame " << f;
      ASSERT_EQ(block[2 * f + 1], response(set, kFrontOpposite)[f / 2]) << rate << " Hz, frame " << f;
    }
  }
}

TEST(BinauralSyn, ImpulseInAHeldFrameIsNotSeen) {
  StateOwner owner;
  const int frames = 2 * kBinauralIrTaps + 2;
  std::vector<float> block(2 * frames, 0.0f);
  // Frame 0 is computed and starts the hold, so frame 1 is replaced by the repeated zero output
  // and its input must not surface later either.
  block[2] = 1.0f;  // channel 0 of the second frame
  block[3] = 0.5f;
  binauralSynProcessStereo(owner.state, block.data(), 44100, frames);
  for (int i = 0; i < 2 * frames; ++i) ASSERT_EQ(block[i], 0.0f) << "sample " << i;
}

TEST(BinauralSyn, CentreOnlyFiveOneGivesHalfTheCentreOnBothEars) {
  StateOwner owner;
  const int frames = 6;
  const float centre[frames] = {0.8f, -0.4f, 0.2f, 0.6f, -1.0f, 0.3f};
  std::vector<float> block(6 * frames, 0.0f);
  for (int f = 0; f < frames; ++f) block[6 * f + 2] = centre[f];
  ASSERT_EQ(binauralSynProcessMulti(owner.state, 6, 44100, block.data(), frames), 0);
  for (int f = 0; f < frames; ++f) {
    // Frames 4 and 5 both give -1.0 * 0.5 = -0.5. The centre is not filtered, so it appears
    // without delay.
    float expected = centre[f - f % 2] * 0.5f;  // held frames repeat the computed one
    EXPECT_EQ(block[6 * f], expected) << "frame " << f;
    EXPECT_EQ(block[6 * f + 1], expected) << "frame " << f;
    for (int c = 2; c < 6; ++c) EXPECT_EQ(block[6 * f + c], 0.0f) << "frame " << f << " channel " << c;
  }
}

TEST(BinauralSyn, MultiRejectsOtherChannelCounts) {
  StateOwner owner;
  // Stereo is refused here too, as it has its own entry point.
  for (int channels : {1, 2, 3, 4, 5, 7, 9}) {
    std::vector<float> block(channels * 4, 0.5f);
    EXPECT_EQ(binauralSynProcessMulti(owner.state, channels, 44100, block.data(), 4), 1) << channels;
    for (float x : block) ASSERT_EQ(x, 0.5f) << channels << " channels: block must stay untouched";
  }
}

// The block kernel against the per-frame transcription: random signals, random block lengths
// (odd ones, single frames and blocks longer than one kernel pass), channel counts changing at
// the same rate, a rejected rate in between, and rate changes that reset.
TEST(BinauralSyn, MatchesPerFrameReferenceAcrossBlocks) {
  // Fixed so that a failure can be repeated; it is printed with each mismatch.
  const unsigned seed = 20240611;
  std::mt19937 rng(seed);
  struct Step {
    int channels;
    int rate;
  } steps[] = {{2, 44100}, {6, 44100}, {8, 44100}, {2, 44100}, {2, 96000}, {8, 44100},
               {8, 48000}, {2, 48000}, {6, 48000}, {2, 32000}, {8, 44982}};
  // Both filter kernels where the processor has AVX (creation picks the AVX one then).
  std::vector<int> kernels = {0};
  if (binauralAvxKernelAvailable()) kernels.push_back(1);
  for (int avx : kernels) {
    // Besides the usual 96, these cover the smallest and largest accepted counts and 7, which is
    // no multiple of a vector width.
    for (int taps : {96, 7, 1, 512}) {
      SCOPED_TRACE(avx ? "AVX kernel" : "SSE kernel");
      StateOwner owner(taps);
      // Overrides the choice made at creation, so the SSE kernel is tested on AVX processors as
      // well.
      owner.state->avxKernel = avx;
      ReferenceStage reference(taps);
      std::uniform_int_distribution<int> lengths(0, 1300);
      for (const Step& step : steps) {
        for (int b = 0; b < 3; ++b) {
          // A single frame first flips the hold phase, so later blocks can start in the middle of
          // a hold. The random length may also be 0, which must succeed and change nothing.
          int frames = b == 0 ? 1 : lengths(rng);
          std::vector<float> input = randomSignal(rng, static_cast<size_t>(frames) * step.channels);
          std::vector<float> expected = input;
          // For a rejected rate the reference is not advanced and the input is expected back. The
          // following step at 44100 Hz then proves that the stage kept its histories and hold
          // across the rejected blocks.
          if (step.rate >= 32000 && step.rate <= 48000) {
            reference.setRate(step.rate);
            for (int f = 0; f < frames; ++f)
              reference.frame(&expected[static_cast<size_t>(f) * step.channels], step.channels);
          }
          std::vector<float> actual = input;
          ASSERT_EQ(process(owner.state, step.channels, step.rate, actual.data(), frames), 0);
          char what[128];
          std::snprintf(what, sizeof what, "seed %u, %d taps, %d channels at %d Hz, %d frames", seed, taps,
                        step.channels, step.rate, frames);
          expectSameBits(expected, actual, what);
          // Stops at the first mismatch, since an error in the carried state would spread into the
          // blocks after it.
          if (HasFailure()) return;
        }
        EXPECT_EQ(owner.state->position, reference.position);
        EXPECT_EQ(owner.state->holdCounter, reference.holdCounter);
        // Compares the rings of pairs the current layout does not use as well, which the output
        // alone would not reveal until a later step reads them.
        EXPECT_EQ(std::memcmp(owner.state->histories, reference.histories, sizeof reference.histories), 0)
            << "histories differ after " << step.channels << " channels at " << step.rate << " Hz";
      }
    }
  }
}

}  // namespace

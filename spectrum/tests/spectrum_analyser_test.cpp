// Tests of the spectrum analyser: band response to sines, decay, the latency ring, rate changes and
// stride, setters, the reset error, packing, and bit-exact agreement of the vectorised band loop
// with a direct per-frame transcription.
#include "spectrum/spectrum_analyser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "common/slout.h"

namespace {

// At 44100 Hz one interval is 1764 frames.
constexpr float kInterval = 0.04f;
constexpr double kPi = 3.14159265358979323846;
// These hold at an analysis rate of 44100 Hz only, because the resonator coefficients do not
// follow the rate.
const double kCentresHz[kSpectrumBands] = {54, 96, 170, 303, 538, 957, 1704, 3041, 5477, 10284};

// Records the lines the analyser reports.
class RecordingSlout : public CSlout {
 public:
  std::vector<std::string> lines;
  // Copies the text, since the analyser formats its messages in a buffer it reuses. The expected
  // lines begin with "Error: ", which is not part of the text spectrumReset formats.
  int writeNarrowLine(int, const char* text) override {
    lines.emplace_back(text);
    return 0;
  }
};

// Owns the analyser for one test. If creation fails, the pointer stays null and the destructor has
// nothing to free. Copies would free the same analyser twice, so pass the raw pointer around
// instead.
struct AnalyserOwner {
  SpectrumAnalyser* analyser = nullptr;
  explicit AnalyserOwner(float latency = 0.0f, CSlout* logger = nullptr) {
    EXPECT_EQ(spectrumCreate(kSpectrumBands, latency, kInterval, logger, nullptr, &analyser), 0);
  }
  ~AnalyserOwner() { spectrumDestroy(&analyser); }
};

// Stereo pairs of a sine on both channels.
std::vector<float> stereoSine(double frequencyHz, double rateHz, int frames, double amplitude, int startFrame = 0) {
  std::vector<float> v(2 * static_cast<size_t>(frames));
  for (int f = 0; f < frames; ++f) {
    // startFrame carries the phase over from block to block. Starting each block at phase 0 would
    // put a jump at the block edges and spread energy into other bands.
    float x = static_cast<float>(amplitude * std::sin(2.0 * kPi * frequencyHz * (startFrame + f) / rateHz));
    // The analyser sums the pair, so amplitude 1.0 reaches the resonators' input stage as 2.0.
    v[2 * f] = v[2 * f + 1] = x;
  }
  return v;
}

// Feeds `seconds` of a signal in blocks of 1024 frames.
template <typename Signal>
void feed(SpectrumAnalyser* a, double seconds, float rateHz, int notBypassed, Signal signal) {
  const int block = 1024;
  // Blocks are not shortened at the end, so the signal runs up to the next multiple of 1024: one
  // second at 44100 Hz becomes 44 blocks, or 45056 frames.
  int total = static_cast<int>(seconds * rateHz);
  for (int start = 0; start < total; start += block) {
    std::vector<float> samples = signal(start, block);
    // A failed ASSERT leaves only feed, and the calling test goes on.
    ASSERT_EQ(spectrumProcess(a, samples.data(), block, 2, rateHz, notBypassed), 0);
  }
}

// Reads the band records directly, which are current after each block. spectrumGetBands instead
// returns the delayed ring frame, which changes only when a frame is stored.
std::vector<float> levels(const SpectrumAnalyser* a) {
  std::vector<float> v;
  for (const SpectrumBand& band : a->bands) v.push_back(band.level);
  return v;
}

TEST(SpectrumAnalyser, FullScaleSineAtACentreDrivesItsBandToOne) {
  for (int band = 0; band < kSpectrumBands; ++band) {
    // A fresh analyser for each band keeps the ringing and smoothed power of the previous sine out
    // of the measurement.
    AnalyserOwner owner;
    feed(owner.analyser, 1.0, 44100.0f, 1,
         [&](int start, int frames) { return stereoSine(kCentresHz[band], 44100.0, frames, 1.0, start); });
    std::vector<float> l = levels(owner.analyser);
    // Exact equality is sound here because a smoothed power above 1 is clamped to a level of
    // exactly 1.
    EXPECT_EQ(l[band], 1.0f) << "band " << band;
    for (int other = 0; other < kSpectrumBands; ++other)
      // A full-scale sine saturates its neighbours too; four bands away the level has at least halved twice.
      if (std::abs(other - band) >= 4) {
        EXPECT_LT(l[other], 0.35f) << "band " << other << " with a sine at band " << band;
      }
  }
}

TEST(SpectrumAnalyser, ConstantSignalDecaysBelowThePackedFloor) {
  AnalyserOwner owner;
  // The resonators receive the difference between a sample and the one two frames earlier. The
  // pair sums to 1.0, so only the first two frames excite them, and from then on the difference is
  // 0.
  feed(owner.analyser, 2.0, 44100.0f, 1, [](int, int frames) { return std::vector<float>(2 * frames, 0.5f); });
  std::vector<float> l = levels(owner.analyser);
  // Starting from 1 proves that both words are written. A level below 0.025 packs to 0, because
  // level x 20 + 0.5 then stays below 1 and is truncated.
  uint32_t first = 1, second = 1;
  spectrumPackBands(l.data(), &first, &second);
  EXPECT_EQ(first, 0u);
  // The resonators' offset keeps a tiny floor: the levels pack to 0 but are not exactly 0, so no silence flag.
  EXPECT_EQ(second, 0u);
  for (float x : l) EXPECT_GT(x, 0.0f);
}

TEST(SpectrumAnalyser, BypassedInputDecaysWithTheSmoothingTimeConstant) {
  AnalyserOwner owner;
  SpectrumAnalyser* a = owner.analyser;
  feed(a, 1.0, 44100.0f, 1, [](int start, int frames) { return stereoSine(957.0, 44100.0, frames, 1.0, start); });
  ASSERT_EQ(a->bands[5].level, 1.0f);
  // The loud sine keeps coming, but bypassed blocks feed silence.
  float previous = a->bands[5].level;
  // 4410 frames are 0.1 s, one time constant of the power. The buffer can be repeated without
  // regard to its phase, because bypassed blocks do not pass it to the resonators.
  std::vector<float> loud = stereoSine(957.0, 44100.0, 4410, 1.0);
  for (int block = 0; block < 15; ++block) {  // 1.5 s
    ASSERT_EQ(spectrumProcess(a, loud.data(), 4410, 2, 44100.0f, 0), 0);
    // Equality is allowed because the level stays clamped at 1 until the power has fallen below 1.
    EXPECT_LE(a->bands[5].level, previous) << "block " << block;
    previous = a->bands[5].level;
  }
  // The power falls by e every 0.1 s, the level by e every 0.2 s: after 1.5 s far below 0.025.
  EXPECT_LT(previous, 0.01f);
  uint32_t first, second;
  std::vector<float> l = levels(a);
  spectrumPackBands(l.data(), &first, &second);
  EXPECT_EQ(first, 0u);
  EXPECT_EQ(second, 0u);
}

TEST(SpectrumAnalyser, LatencyShowsFramesFromFiveIntervalsAgo) {
  AnalyserOwner owner(0.2f);
  SpectrumAnalyser* a = owner.analyser;
  ASSERT_EQ(a->latencyFrames, 5);
  // 1764 frames are one interval at 44100 Hz: every block stores one frame.
  const int frames = 1764;
  std::vector<std::vector<float>> stored;
  for (int n = 0; n < 12; ++n) {
    // The growing amplitude makes the levels differ from block to block. With equal frames, a
    // wrong delay would go unnoticed.
    std::vector<float> samples = stereoSine(303.0, 44100.0, frames, 0.1 * (n + 1), n * frames);
    // The time accumulator starts one interval ahead and keeps about that much in hand: 0.04 +
    // 0.04 - 0.04 = 0.04. Rounding in the block's duration therefore cannot make a block miss its
    // frame.
    ASSERT_EQ(spectrumProcess(a, samples.data(), frames, 2, 44100.0f, 1), 0);
    stored.push_back(levels(a));
    std::vector<float> shown(kSpectrumBands);
    ASSERT_EQ(spectrumGetBands(a, shown.data(), kSpectrumBands), 0);
    // The first five reads land on ring values that the reset cleared. In block 0 the read
    // position is 0 - 50, which wraps to 74960; in block 5 it is 50 - 50 = 0, the frame stored by
    // block 0.
    std::vector<float> expected = n >= 5 ? stored[n - 5] : std::vector<float>(kSpectrumBands, 0.0f);
    EXPECT_EQ(shown, expected) << "block " << n;
  }
  EXPECT_NE(stored[6], stored[7]) << "the levels must change from frame to frame for the check to mean anything";
}

TEST(SpectrumAnalyser, BlocksShorterThanAnIntervalStoreAFrameOnlyWhenOneHasPassed) {
  AnalyserOwner owner;
  SpectrumAnalyser* a = owner.analyser;
  // Blocks of 400 frames last 9.07 ms: the first block yields a frame at once, then the remainder
  // reaches 0.04 s again in the fifth block (45.4 ms) and in the ninth (41.7 ms after the rest).
  std::vector<float> samples(2 * 400, 0.25f);
  // The position counts floats, ten per frame, so 10, 20 and 30 mean one, two and three stored
  // frames.
  const int expectedPositions[] = {10, 10, 10, 10, 20, 20, 20, 20, 30};
  for (int expected : expectedPositions) {
    ASSERT_EQ(spectrumProcess(a, samples.data(), 400, 2, 44100.0f, 1), 0);
    EXPECT_EQ(a->ringPosition, expected);
  }
}

TEST(SpectrumAnalyser, RingPositionWrapsAfterTheLastFrame) {
  AnalyserOwner owner;
  SpectrumAnalyser* a = owner.analyser;
  // 75000 is the start of the last of the 7501 frames. The block fills 75000 to 75009, and the
  // next position, 75010, would lie outside the ring.
  a->ringPosition = 75000;
  std::vector<float> samples(2 * 1764, 0.0f);
  ASSERT_EQ(spectrumProcess(a, samples.data(), 1764, 2, 44100.0f, 1), 0);
  EXPECT_EQ(a->ringPosition, 0);
}

TEST(SpectrumAnalyser, RateChangeResetsAndSetsTheStride) {
  // The rates sit on both sides of each limit: 48000 Hz still analyses every frame, and only
  // 192000 Hz itself gives a stride of 4.
  struct Case {
    float rate;
    int stride;
  } cases[] = {{32000.0f, 1}, {48000.0f, 1}, {48001.0f, 2}, {96000.0f, 2}, {191999.0f, 2}, {192000.0f, 4}};
  for (const Case& c : cases) {
    AnalyserOwner owner(0.2f);
    SpectrumAnalyser* a = owner.analyser;
    feed(a, 0.5, 44100.0f, 1, [](int start, int frames) { return stereoSine(538.0, 44100.0, frames, 0.5, start); });
    float shown[kSpectrumBands];
    ASSERT_EQ(spectrumGetBands(a, shown, kSpectrumBands), 0);
    // The display must show something before the reset, or finding it at zero afterwards would
    // prove nothing.
    ASSERT_GT(shown[4], 0.5f);
    // Every odd frame is loud, every even one silent: with a stride above 1 only silence is seen.
    std::vector<float> samples(2 * 64, 0.0f);
    for (int f = 1; f < 64; f += 2) samples[2 * f] = samples[2 * f + 1] = 1.0f;
    // A reset clears the ring's contents but leaves the position alone, so the next frame goes
    // where it would have gone anyway.
    const int position = a->ringPosition;
    // The 64 frames are far shorter than an interval. They still yield a frame, because the reset
    // sets the accumulator to a full interval.
    ASSERT_EQ(spectrumProcess(a, samples.data(), 64, 2, c.rate, 1), 0);
    EXPECT_EQ(a->stride, c.stride) << c.rate;
    EXPECT_EQ(a->analysisRate, c.rate / static_cast<float>(c.stride)) << c.rate;
    // The reset cleared the ring; the block then stored one frame at the old position.
    EXPECT_EQ(a->ringPosition, position + kSpectrumBands) << c.rate;
    for (int i = 0; i < kSpectrumRingFrames * kSpectrumBands; ++i) {
      if (i < position || i >= position + kSpectrumBands) {
        ASSERT_EQ(a->ring[i], 0.0f) << c.rate << " Hz, ring value " << i;
      }
    }
    ASSERT_EQ(spectrumGetBands(a, shown, kSpectrumBands), 0);
    for (float x : shown) EXPECT_EQ(x, 0.0f) << c.rate << ": the display history must be cleared";
    if (c.stride > 1) {
      // The comparison needs a second analyser fed with silence, since the resonator offset keeps
      // the levels slightly above zero even without input.
      AnalyserOwner silent;
      std::vector<float> zeros(2 * 64, 0.0f);
      ASSERT_EQ(spectrumProcess(silent.analyser, zeros.data(), 64, 2, c.rate, 1), 0);
      EXPECT_EQ(levels(a), levels(silent.analyser)) << c.rate << ": frames between the strides must be skipped";
    }
  }
}

TEST(SpectrumAnalyser, RejectsRatesAndChannelModesItCannotAnalyse) {
  AnalyserOwner owner;
  float samples[4] = {};
  // Each rate differs from the one stored before it, so each call reaches the reset that rejects
  // it. The rejected rate stays stored, and a later call with a valid rate resets again.
  for (float rate : {0.0f, -44100.0f, 192001.0f}) EXPECT_EQ(spectrumProcess(owner.analyser, samples, 2, 2, rate, 1), 1) << rate;
  // The channel mode is checked before the rate, so these calls fail without storing anything,
  // whatever rate the previous loop left behind.
  for (int mode : {0, 3}) EXPECT_EQ(spectrumProcess(owner.analyser, samples, 2, mode, 44100.0f, 1), 1) << mode;
}

TEST(SpectrumAnalyser, SettersRejectValuesOutOfRangeAndChangeNothing) {
  AnalyserOwner owner(0.2f);
  SpectrumAnalyser* a = owner.analyser;
  EXPECT_EQ(spectrumSetLatency(a, -0.01f), 1);
  EXPECT_EQ(spectrumSetLatency(a, 5.01f), 1);
  EXPECT_EQ(a->latency, 0.2f);
  EXPECT_EQ(spectrumSetLatency(a, 5.0f), 0);
  // 5 s / 0.04 s = 125 intervals, well inside the ring of 7501 frames.
  EXPECT_EQ(a->latencyFrames, 125);

  float bandZeroGain = a->bands[0].gain;
  EXPECT_EQ(spectrumSetGain(a, -0.1f), 1);
  EXPECT_EQ(spectrumSetGain(a, 10.1f), 1);
  EXPECT_EQ(a->overallGain, 4.5f);
  EXPECT_EQ(spectrumSetGain(a, 2.0f), 0);
  EXPECT_EQ(a->overallGain, 9.0f);
  // Doubling a float changes only its exponent, so the doubled setting carries through the gain
  // formula without rounding and can be compared exactly.
  EXPECT_EQ(a->bands[0].gain, 2.0f * bandZeroGain);

  float values[kSpectrumBands];
  EXPECT_EQ(spectrumGetBands(a, values, 9), 1);
  EXPECT_EQ(spectrumGetBands(a, values, kSpectrumBands), 0);
  // The slot passed here already holds the owner's analyser, which makes any write by a failed
  // create visible below. The count of 0 is refused before allocation, the latency of 6 s after
  // it.
  EXPECT_EQ(spectrumCreate(0, 0.0f, kInterval, nullptr, nullptr, &a), 1);
  EXPECT_EQ(spectrumCreate(kSpectrumBands, 6.0f, kInterval, nullptr, nullptr, &a), 1);
  EXPECT_EQ(a, owner.analyser) << "a failed create must leave the slot untouched";
}

TEST(SpectrumAnalyser, IllegalBandCountIsReportedAndFailsTheReset) {
  RecordingSlout logger;
  SpectrumAnalyser* a = nullptr;
  // Seven is positive and so passes the first check in spectrumCreate. It fails in the reset that
  // setting the initial gain triggers, which is also where the message comes from.
  EXPECT_EQ(spectrumCreate(7, 0.0f, kInterval, &logger, nullptr, &a), 1);
  EXPECT_EQ(a, nullptr);
  ASSERT_EQ(logger.lines.size(), 1u);
  EXPECT_EQ(logger.lines[0], "Error: Illegal number of bands (7) in spectrumReset");

  // An analyser whose band count went wrong fails the block that triggers a reset.
  AnalyserOwner owner(0.0f, &logger);
  owner.analyser->bandCount = 12;
  float samples[4] = {};
  // The new rate is essential: spectrumProcess checks the band count only through a reset, and a
  // block at the stored 44100 Hz would not cause one.
  EXPECT_EQ(spectrumProcess(owner.analyser, samples, 2, 2, 48000.0f, 1), 1);
  ASSERT_EQ(logger.lines.size(), 2u);
  EXPECT_EQ(logger.lines[1], "Error: Illegal number of bands (12) in spectrumReset");
}

TEST(SpectrumPack, PacksFiveBitsPerBandAndFlagsExactSilence) {
  float zeros[kSpectrumBands] = {};
  uint32_t first = 0, second = 0;
  spectrumPackBands(zeros, &first, &second);
  EXPECT_EQ(first, 0u);
  // Five bands of five bits fill bits 0 to 24 of each word, so bit 25 is the first one free for
  // the flag.
  EXPECT_EQ(second, 1u << 25);

  float ones[kSpectrumBands];
  for (float& x : ones) x = 1.0f;
  spectrumPackBands(ones, &first, &second);
  // A level of 1 becomes step 20, which fits in five bits. The first band of each word takes the
  // highest field, at bit 20, and the fifth takes bit 0.
  const uint32_t twenties = (20u << 20) | (20u << 15) | (20u << 10) | (20u << 5) | 20u;
  EXPECT_EQ(first, twenties);
  EXPECT_EQ(second, twenties);
  float unpacked[kSpectrumBands];
  int silent = -1;
  spectrumUnpackBands(first, second, unpacked, &silent);
  for (float x : unpacked) EXPECT_EQ(x, 1.0f);
  EXPECT_EQ(silent, 0);

  // Rounding to twentieths, one band at each position; 0.024 packs to 0 without the silence flag.
  const float mixed[kSpectrumBands] = {0.024f, 0.026f, 0.5f, 0.12f, 0.99f, 0.0f, 0.3f, 0.77f, 0.05f, 0.975f};
  const float expected[kSpectrumBands] = {0.0f, 0.05f, 0.5f, 0.1f, 1.0f, 0.0f, 0.3f, 0.75f, 0.05f, 1.0f};
  // Steps are rounded to the nearest: 0.026 gives 0.52 + 0.5 = 1.02, so step 1 and 0.05, while
  // 0.12 gives 2.4 + 0.5 = 2.9, so step 2 and 0.1.
  spectrumPackBands(mixed, &first, &second);
  EXPECT_EQ(second & (1u << 25), 0u);
  spectrumUnpackBands(first, second, unpacked, &silent);
  for (int i = 0; i < kSpectrumBands; ++i) EXPECT_NEAR(unpacked[i], expected[i], 1e-6f) << "band " << i;
  EXPECT_EQ(silent, 0);
  spectrumUnpackBands(0, 1u << 25, unpacked, &silent);
  EXPECT_EQ(silent, 1);
}

// A direct transcription of the per-frame steps, one band at a time, level taken every frame.
struct ReferenceBands {
  // The test copies these and the smoothing factors from the analyser, so the comparison covers
  // the loop and not the design values.
  float a1[kSpectrumBands], a2[kSpectrumBands], gain[kSpectrumBands];
  float y1[kSpectrumBands] = {}, y2[kSpectrumBands] = {}, power[kSpectrumBands] = {}, level[kSpectrumBands] = {};
  float previous = 0.0f, beforePrevious = 0.0f;
  float k, oneMinusK;

  // Halving the exponent is exact for even powers of two: 4.0 has the pattern 0x40800000, which
  // becomes 0x40000000 after the subtraction, 0x20000000 after the shift and 0x40000000 at the
  // end, the pattern of 2.0. An input of 0 gives a tiny positive number.
  static float bitSquareRoot(float x) {
    int32_t i;
    std::memcpy(&i, &x, 4);
    i -= 1 << 23;
    i >>= 1;
    i += 1 << 29;
    float r;
    std::memcpy(&r, &i, 4);
    return r;
  }

  // Handles stereo pairs only, reading two values per frame. Each block starts again at its frame
  // 0 whatever the stride, as the analyser does.
  void block(const float* s, int frames, int stride, bool notBypassed) {
    for (int i = 0; i < frames; i += stride) {
      float d = s[2 * i] + s[2 * i + 1];
      float x = notBypassed ? d - beforePrevious : 0.0f;
      for (int b = 0; b < kSpectrumBands; ++b) {
        // Keep the terms in the order analyseFrames uses. Float addition is not associative, and
        // another order could change the last bits and break the exact comparison.
        float y = a1[b] * y1[b] + x + a2[b] * y2[b] + 0.00001f;
        y2[b] = y1[b];
        y1[b] = y;
        float v = y * gain[b];
        power[b] = v * v * oneMinusK + power[b] * k;
        level[b] = power[b] > 1.0f ? 1.0f : bitSquareRoot(power[b]);
      }
      beforePrevious = previous;
      previous = d;
    }
  }
};

TEST(SpectrumAnalyser, MatchesPerFrameReferenceBitForBit) {
  const unsigned seed = 77;
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
  std::uniform_int_distribution<int> lengths(0, 3000);
  // Both band loops where the processor has AVX (creation picks the AVX one then).
  std::vector<int> loops = {0};
  if (spectrumAvxLoopAvailable()) loops.push_back(1);
  for (int avx : loops) {
    for (float rate : {44100.0f, 96000.0f}) {
      SCOPED_TRACE(avx ? "AVX loop" : "SSE loop");
      AnalyserOwner owner;
      SpectrumAnalyser* a = owner.analyser;
      a->avxLoop = avx;
      float warmUp[2] = {};
      ASSERT_EQ(spectrumProcess(a, warmUp, 0, 2, rate, 1), 0);  // the set-up at this rate
      ReferenceBands reference;
      for (int b = 0; b < kSpectrumBands; ++b) {
        reference.a1[b] = a->bands[b].a1;
        reference.a2[b] = a->bands[b].a2;
        reference.gain[b] = a->bands[b].gain;
      }
      reference.k = a->smoothingDecay;
      reference.oneMinusK = a->smoothingGain;
      for (int block = 0; block < 40; ++block) {
        int frames = lengths(rng);
        std::vector<float> s(2 * static_cast<size_t>(frames));
        for (float& x : s) x = dist(rng) * (block % 5 == 0 ? 0.01f : 1.0f);
        bool notBypassed = block % 7 != 3;
        reference.block(s.data(), frames, a->stride, notBypassed);
        ASSERT_EQ(spectrumProcess(a, s.data(), frames, 2, rate, notBypassed ? 1 : 0), 0);
        for (int b = 0; b < kSpectrumBands; ++b) {
          ASSERT_EQ(a->bands[b].y1, reference.y1[b]) << "seed " << seed << ", block " << block << ", band " << b;
          ASSERT_EQ(a->bands[b].power, reference.power[b]) << "seed " << seed << ", block " << block << ", band " << b;
          ASSERT_EQ(a->bands[b].level, reference.level[b]) << "seed " << seed << ", block " << block << ", band " << b;
        }
      }
    }
  }
}

}  // namespace

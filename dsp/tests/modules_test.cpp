// The modules of ply0 run on their own function indices (words relative to their slot): Fidelity
// (aural0), Ambience (lex0), 3D Surround (wid0) and Dynamic Boost (max0), against their behaviour and against direct
// transcriptions of their per-frame steps.
#include <algorithm>
#include <cstring>
#include <deque>
#include <limits>

#include "dsp/dsp_words.h"
#include "dsp/tests/dsp_test_support.h"

namespace {

class Module {
 public:
  Module(const char* name, float rate, int stereo) : stereo_(stereo) {
    EXPECT_EQ(comCreateDspHandle(nullptr, 1, &handle_), 0);
    EXPECT_EQ(comSelectFunction(handle_, name, rate, stereo, 32), 0);
  }
  ~Module() { comDestroyDspHandle(&handle_); }
  Module(const Module&) = delete;
  Module& operator=(const Module&) = delete;
  void setFloat(int word, float value) { ASSERT_EQ(comSetRealValue(handle_, word, value), 0); }
  void setInt(int word, int value) { ASSERT_EQ(comSetIntValue(handle_, word, value), 0); }
  int reinit(float rate, int flags) { return comSftwrInit(handle_->engine, rate, flags); }
  // Runs the selected function through the given routine instead of the installed one.
  void replaceRoutine(ComProcessRoutine routine) {
    handle_->engine->processTable[handle_->engine->functionIndex] = routine;
  }
  std::vector<float> run(std::vector<float> samples) {
    int frames = static_cast<int>(samples.size()) / (stereo_ ? 2 : 1);
    EXPECT_EQ(comProcessWaveBuffer(handle_, samples.data(), nullptr, frames, stereo_, stereo_, 1, kComFormatFloat), 0);
    return samples;
  }
  // Runs the samples in blocks of the given sizes, cycling through them.
  std::vector<float> runInBlocks(std::vector<float> samples, const std::vector<int>& blockFrames) {
    const int channels = stereo_ ? 2 : 1;
    const int frames = static_cast<int>(samples.size()) / channels;
    for (int done = 0, b = 0; done < frames; ++b) {
      int count = std::min(blockFrames[b % blockFrames.size()], frames - done);
      EXPECT_EQ(comProcessWaveBuffer(handle_, samples.data() + done * channels, nullptr, count, stereo_, stereo_, 1,
                                     kComFormatFloat),
                0);
      done += count;
    }
    return samples;
  }

 private:
  ComDspHandle* handle_ = nullptr;
  int stereo_;
};

void expectBitIdentical(const std::vector<float>& actual, const std::vector<float>& expected) {
  ASSERT_EQ(actual.size(), expected.size());
  for (size_t i = 0; i < actual.size(); ++i)
    ASSERT_EQ(std::bit_cast<uint32_t>(actual[i]), std::bit_cast<uint32_t>(expected[i]))
        << "value " << i << ": " << actual[i] << " expected " << expected[i];
}

// ---- Fidelity -------------------------------------------------------------------------------

TEST(AuralSine, MatchesTheSineAndStaysBoundedForHugeArguments) {
  float worst = 0.0f;
  for (float v = -2000.0f; v <= 2000.0f; v += 0.0137f)
    worst = std::max(worst, std::fabs(auralSine(v) - static_cast<float>(std::sin(static_cast<double>(v)))));
  EXPECT_LT(worst, 3e-6f);  // the argument's own rounding dominates at |v| = 2000
  for (float v = -3.2f; v <= 3.2f; v += 0.001f)
    ASSERT_NEAR(auralSine(v), std::sin(static_cast<double>(v)), 2.5e-7) << v;
  EXPECT_EQ(auralSine(0.0f), 0.0f);
  for (float v : {1e7f, -3e20f, 1e38f}) {
    float s = auralSine(v);
    // A NaN fails both comparisons, so this rejects it along with values out of range.
    EXPECT_TRUE(s >= -1.0f && s <= 1.0f) << v << " gave " << s;
  }
}

// Dry and wet sum to 1, which is what lets drive 0 pass the input through. The filter gain is (1 +
// a1 - a2) / 4 = 3.357639 / 4 = 0.839410, giving the high-pass a gain of 1 at the top of the
// spectrum. auralReference repeats these numbers and has to change with them.
void setChainFidelity(Module& m, float drive) {
  m.setFloat(kAuralDry, 0.622047f);
  m.setFloat(kAuralWet, 0.377953f);
  m.setFloat(kAuralDrive, drive);
  m.setFloat(kAuralHpG, 0.839410f);
  m.setFloat(kAuralHpA1, 1.652862f);
  m.setFloat(kAuralHpA2, -0.704777f);
}

TEST(Aural0, DriveZeroPassesTheInputUnchanged) {
  Module fidelity("aural0", 44100.0f, 1);
  setChainFidelity(fidelity, 0.0f);
  std::vector<float> in = musicSignal(3000, 2, 44100.0f, 11);
  std::vector<float> out = fidelity.run(in);
  for (size_t i = 0; i < in.size(); ++i) ASSERT_NEAR(out[i], in[i], std::fabs(in[i]) * 1.2e-7f) << "value " << i;
}

// Direct transcription of the per-frame steps, with the correctly rounded sine.
std::vector<float> auralReference(std::vector<float> x, int channels, float drive) {
  const float g = 0.839410f, a1 = 1.652862f, a2 = -0.704777f;
  float state[2][4] = {};  // y1, y2, x1, x2
  for (size_t i = 0; i < x.size(); ++i) {
    float* s = state[i % channels];
    float in = x[i];
    // A second-order high-pass: g * (x - 2 * x1 + x2) plus feedback from the last two outputs. The
    // order of the operations is part of the check, since regrouping the terms may change the last
    // bit.
    float y = g * (in + 1e-30f - 2.0f * s[2] + s[3]) + a1 * s[0] + a2 * s[1];
    s[1] = s[0], s[0] = y, s[3] = s[2], s[2] = in;
    float v = drive * y;
    float e = in + 0.0f * std::max(v, 0.0f) + 1.5f * static_cast<float>(std::sin(static_cast<double>(v)));
    x[i] = 0.622047f * in + 0.377953f * e;
  }
  return x;
}

// Bit for bit: the sine must be the correctly rounded one (a sine of its own, a few ulp off near
// the multiples of pi, changes the last bit of the output there). Through the routine installed
// for this processor and through the one built for every processor.
TEST(Aural0, MatchesItsPerFrameStepsBitForBitAtEveryDriveAndBlockSize) {
  for (ComProcessRoutine routine : {ComProcessRoutine{nullptr}, ComProcessRoutine{aural0Process}})
    for (int stereo : {1, 0})
      for (float drive : {0.5f, 1.76993f, 3.39292f}) {
        SCOPED_TRACE(::testing::Message() << "stereo " << stereo << " drive " << drive
                                          << (routine ? ", routine for every processor" : ""));
        Module fidelity("aural0", 44100.0f, stereo);
        if (routine) fidelity.replaceRoutine(routine);
        setChainFidelity(fidelity, drive);
        std::vector<float> in = musicSignal(5000, stereo ? 2 : 1, 44100.0f, 12);
        for (size_t i = 0; i < in.size(); ++i) in[i] *= 2.0f;  // full scale, so the sine folds over
        std::vector<float> out = fidelity.runInBlocks(in, {1, 255, 256, 257, 1000, 3});
        expectBitIdentical(out, auralReference(in, stereo ? 2 : 1, drive));
      }
}

// ---- 3D Surround ----------------------------------------------------------------------------

void setChainSurround(Module& m, float width) {
  m.setFloat(kWidWidth, width);
  m.setInt(kWidDelayA, 173);
  m.setInt(kWidDelayB, 218);
  m.setFloat(kWidHpG, 0.989976f);
  m.setFloat(kWidHpA1, 1.979852f);
  m.setFloat(kWidHpA2, -0.980053f);
}

TEST(Wid0, IdenticalChannelsPassUnchangedAtAnyWidth) {
  for (float width : {0.0f, 0.354331f, 0.7f}) {
    SCOPED_TRACE(width);
    Module surround("wid0", 44100.0f, 1);
    setChainSurround(surround, width);
    std::vector<float> mono = musicSignal(3000, 1, 44100.0f, 13);
    std::vector<float> in(6000);
    for (int i = 0; i < 3000; ++i) in[2 * i] = in[2 * i + 1] = mono[i];
    std::vector<float> out = surround.run(in);
    // Only the high-pass's denormal guard (1e-30) reaches the side path.
    for (size_t i = 0; i < in.size(); ++i) ASSERT_NEAR(out[i], in[i], 1e-25f) << "value " << i;
  }
}

TEST(Wid0, FirstChannelImpulseReachesEachChannelThroughItsDelayedTap) {
  Module surround("wid0", 44100.0f, 1);
  setChainSurround(surround, 0.7f);
  std::vector<float> in(2 * 600, 0.0f);
  in[2 * 100] = 1.0f;
  std::vector<float> out = surround.run(in);
  // With width 0.7 this is 1.732458. It appears in the first channel after delay B (100 + 218 =
  // 318) and inverted in the second after delay A (100 + 173 = 273); between the impulse and those
  // frames both channels must stay silent.
  const float tap = 3.5f * 0.5f * 0.989976f;  // width * 5, half the side, high-pass's first value
  EXPECT_FLOAT_EQ(out[2 * 100], 1.0f);
  EXPECT_NEAR(out[2 * 100 + 1], 0.0f, 1e-25f);
  EXPECT_NEAR(out[2 * 318], tap, 1e-5f);
  EXPECT_NEAR(out[2 * 273 + 1], -tap, 1e-5f);
  for (int i = 101; i < 318; ++i) ASSERT_NEAR(out[2 * i], 0.0f, 1e-20f) << "first channel, frame " << i;
  for (int i = 101; i < 273; ++i) ASSERT_NEAR(out[2 * i + 1], 0.0f, 1e-20f) << "second channel, frame " << i;
}

TEST(Wid0, FirstChannelToneGainsDelayedCopiesOfAboutPlusAndMinusOnePointSevenFive) {
  Module surround("wid0", 44100.0f, 1);
  setChainSurround(surround, 0.7f);
  const int frames = 44100;
  std::vector<float> in(2 * frames, 0.0f);
  for (int i = 0; i < frames; ++i) in[2 * i] = 0.25f * static_cast<float>(std::sin(2 * std::numbers::pi * 1000.0 * i / 44100.0));
  std::vector<float> out = surround.run(in);
  double added = 0, second = 0, input = 0;
  // The first 0.1 s is skipped so that the delays are filled and the high-pass has settled. Energy
  // sums are compared rather than samples because the copies are shifted in time; the expected
  // ratio is 0.7 * 5 * 0.5 = 1.75, as the high-pass barely touches 1000 Hz.
  for (int i = 4410; i < frames; ++i) {
    added += std::pow(out[2 * i] - in[2 * i], 2);
    second += std::pow(out[2 * i + 1], 2);
    input += std::pow(in[2 * i], 2);
  }
  EXPECT_NEAR(std::sqrt(added / input), 1.75, 0.01);
  EXPECT_NEAR(std::sqrt(second / input), 1.75, 0.01);
}

// ---- Ambience -------------------------------------------------------------------------------

// Direct transcription of the reverb with thirteen separate circular lines (deques, newest value
// first), for checking the shared-ring layout bit for bit.
class LexReference {
 public:
  LexReference(float fs, float size, int predelay) : predelay_(predelay) {
    float s = fs * size;
    auto len = [](float v) { return static_cast<int>(v); };
    int lengths[13] = {len(fs * 0.1f),     len(fs * 0.00477f), len(fs * 0.003595f), len(fs * 0.01273f),
                       len(fs * 0.00931f), len(s * 0.0226f),   len(s * 0.1496f),    len(s * 0.0605f),
                       len(s * 0.125f),    len(s * 0.0305f),   len(s * 0.1417f),    len(s * 0.0892f),
                       len(s * 0.1063f)};
    allpassDelay_[0] = lengths[5];
    allpassDelay_[1] = lengths[9];
    lengths[5] += len(fs * 0.002f) + 1;
    lengths[9] += len(fs * 0.002f) + 1;
    for (int i = 0; i < 13; ++i) lines_[i].assign(lengths[i], 0.0f);
    const float tapPositions[14] = {0.0101f, 0.0669f, 0.1219f, 0.00628f, 0.04126f, 0.0358f,   0.0898f,
                                    0.0101f, 0.0709f, 0.0999f, 0.01125f, 0.0643f,  0.004065f, 0.0671f};
    for (int t = 0; t < 14; ++t) taps_[t] = len(s * tapPositions[t]);
  }

  // One stereo frame with the parameters of setReverb (dry 0, wet 1).
  void frame(float xL, float xR, float& yL, float& yR) {
    const float decay = 0.8f, inDiff1 = 0.75f, inDiff2 = 0.625f, decayDiff1 = 0.7f, decayDiff2 = 0.45f;
    const float bwPole = 0.350108f, dampPole = 0.408288f;
    float pd = beforeWrite(0, predelay_);
    write(0, (xL + 1e-36f) + (xR + 1e-36f));
    bandwidth_ = (1 - bwPole) * pd + bwPole * bandwidth_;
    float diffused = bandwidth_;
    for (int n = 1; n <= 4; ++n) {
      float g = n <= 2 ? inDiff1 : inDiff2;
      float d = beforeWrite(n, length(n));
      float v = diffused - g * d;
      diffused = d + g * v;
      write(n, v);
    }
    float halfInput = feedback_;
    for (int half = 0; half < 2; ++half) {
      const int allpass1 = half == 0 ? 5 : 9, delay1 = allpass1 + 1, allpass2 = allpass1 + 2, delay2 = allpass1 + 3;
      float in = diffused + decay * halfInput;
      float d = beforeWrite(allpass1, allpassDelay_[half]);
      float v = in + decayDiff1 * d;
      float out = d - decayDiff1 * v;
      write(allpass1, v);
      float delayed = beforeWrite(delay1, length(delay1));
      write(delay1, out);
      damp_[half] = dampPole * damp_[half] + (1 - dampPole) * delayed;
      float d2 = beforeWrite(allpass2, length(allpass2));
      float v2 = decay * damp_[half] - decayDiff2 * d2;
      float out2 = d2 + decayDiff2 * v2;
      write(allpass2, v2);
      halfInput = beforeWrite(delay2, length(delay2));
      write(delay2, out2);
    }
    feedback_ = halfInput;
    auto tap = [&](int t, int line) { return afterWrite(line, taps_[t]); };
    float a = tap(0, 6), b = tap(1, 6), c = tap(2, 6), d = tap(3, 7), e = tap(4, 7), f = tap(5, 8), g = tap(6, 8);
    float h = tap(7, 10), i = tap(8, 10), j = tap(9, 10), k = tap(10, 11), l = tap(11, 11), m = tap(12, 12),
          n = tap(13, 12);
    yL = 0.0f * xL + 1.0f * (0.3f * (h + j - l + n - b - d - f));
    yR = 0.0f * xR + 1.0f * (0.3f * (a + c - e + g - i - k - m));
  }

 private:
  int length(int line) const { return static_cast<int>(lines_[line].size()); }
  float beforeWrite(int line, int samplesAgo) const { return lines_[line][samplesAgo - 1]; }
  float afterWrite(int line, int samplesAgo) const { return lines_[line][samplesAgo]; }
  void write(int line, float v) {
    lines_[line].pop_back();
    lines_[line].push_front(v);
  }

  std::deque<float> lines_[13];
  int predelay_, allpassDelay_[2], taps_[14];
  float bandwidth_ = 0, damp_[2] = {}, feedback_ = 0;
};

// Each filter's gain is 1 minus its pole, so a steady signal passes at its own level. The size is
// not set here; a test that changes it has to call reinit.
void setReverb(Module& m, float dry, float wet, float decay) {
  m.setFloat(kLexDry, dry);
  m.setFloat(kLexWet, wet);
  m.setFloat(kLexDecay, decay);
  m.setFloat(kLexDecayDiff2, 0.45f);
  m.setFloat(kLexBwPole, 0.350108f);
  m.setFloat(kLexBwGain, 1 - 0.350108f);
  m.setFloat(kLexDampPole, 0.408288f);
  m.setFloat(kLexDampGain, 1 - 0.408288f);
}

// The cases include layouts where the ring has only a few words to spare after the lines (the
// Ambience size steps 0.838583 at 44100 Hz and 0.515748 at 8000 Hz leave 19 and 32), short input
// lines (8000 Hz), and the shortest and longest predelays; each through the routine installed for
// this processor and through the one built for every processor.
TEST(Lex0, SharedRingMatchesSeparateDelayLinesBitForBit) {
  struct Case {
    float rate, size;
    int predelay;
  };
  for (ComProcessRoutine routine : {ComProcessRoutine{nullptr}, ComProcessRoutine{lex0Process}})
    for (Case c : {Case{44100.0f, 1.003937f, 1}, Case{48000.0f, 1.5f, 1}, Case{22050.0f, 0.5f, 1},
                   Case{44100.0f, 0.8385827f, 1}, Case{8000.0f, 0.5157480f, 1}, Case{44100.0f, 1.0f, 4410},
                   Case{32000.0f, 1.2f, 77}}) {
      SCOPED_TRACE(::testing::Message() << c.rate << " Hz, size " << c.size << ", predelay " << c.predelay
                                        << (routine ? ", routine for every processor" : ""));
      Module reverb("lex0", c.rate, 1);
      if (routine) reverb.replaceRoutine(routine);
      setReverb(reverb, 0.0f, 1.0f, 0.8f);
      reverb.setFloat(kLexSize, c.size);
      reverb.setInt(kLexPredelay, c.predelay);
      ASSERT_EQ(reverb.reinit(c.rate, kComInitDeriveDelays), 0);
      std::vector<float> in = musicSignal(2 * static_cast<int>(c.rate), 2, c.rate, 14);
      std::vector<float> expected = in;
      LexReference reference(c.rate, c.size, c.predelay);
      for (size_t i = 0; i < in.size(); i += 2) reference.frame(in[i], in[i + 1], expected[i], expected[i + 1]);
      expectBitIdentical(reverb.runInBlocks(in, {4096, 1, 63, 64, 65, 777}), expected);
    }
}

TEST(Lex0, DryOneWetZeroPassesTheInput) {
  Module reverb("lex0", 44100.0f, 1);
  setReverb(reverb, 1.0f, 0.0f, 0.9f);
  std::vector<float> in = musicSignal(5000, 2, 44100.0f, 15);
  expectBitIdentical(reverb.run(in), in);
}

// The reverb's input is the sum of the channels, so with the same sum the wet output is the
// same. Values on a 1/1024 grid keep every sum exact.
TEST(Lex0, WetOutputDependsOnlyOnTheChannelSum) {
  std::vector<float> mono = musicSignal(20000, 1, 44100.0f, 16);
  for (float& v : mono) v = std::round(v * 1024.0f) / 1024.0f;
  auto wet = [&](float firstShare) {
    Module reverb("lex0", 44100.0f, 1);
    setReverb(reverb, 0.0f, 0.273f, 0.7f);
    std::vector<float> in(2 * mono.size());
    for (size_t i = 0; i < mono.size(); ++i) {
      // With mono at 307/1024 and a share of 0.3, the first channel gets round(92.1) = 92 and the
      // second the remaining 215, so the pair sums to exactly 307/1024.
      in[2 * i] = std::round(mono[i] * firstShare * 1024.0f) / 1024.0f;
      in[2 * i + 1] = mono[i] - in[2 * i];
    }
    return reverb.run(in);
  };
  std::vector<float> leftOnly = wet(1.0f);
  expectBitIdentical(wet(0.0f), leftOnly);
  expectBitIdentical(wet(0.3f), leftOnly);
}

TEST(Lex0, MonoEqualsIdenticalStereoChannelsSummedAndHalved) {
  std::vector<float> mono = musicSignal(20000, 1, 44100.0f, 17);
  std::vector<float> stereo(2 * mono.size());
  for (size_t i = 0; i < mono.size(); ++i) stereo[2 * i] = stereo[2 * i + 1] = mono[i];
  Module monoReverb("lex0", 44100.0f, 0), stereoReverb("lex0", 44100.0f, 1);
  setReverb(monoReverb, 0.897f, 0.273f, 0.7f);
  setReverb(stereoReverb, 0.897f, 0.273f, 0.7f);
  std::vector<float> monoOut = monoReverb.run(mono);
  std::vector<float> stereoOut = stereoReverb.run(stereo);
  for (size_t i = 0; i < mono.size(); ++i)
    ASSERT_NEAR(monoOut[i], 0.5f * (stereoOut[2 * i] + stereoOut[2 * i + 1]), 1e-6f) << "frame " << i;
}

TEST(Lex0, TopDecayGivesALongTailThatDiesAway) {
  Module reverb("lex0", 44100.0f, 1);
  setReverb(reverb, 0.0f, 1.0f, 0.95f);
  std::vector<float> samples(2 * 44100 * 30, 0.0f);
  samples[0] = samples[1] = 1.0f;
  samples = reverb.run(samples);
  std::vector<double> energy(30, 0.0);  // per second
  for (size_t i = 0; i < samples.size(); ++i) {
    ASSERT_TRUE(std::isfinite(samples[i])) << "value " << i;
    // Values are interleaved, so 88200 of them make one second: value 200000 falls in slot 2.
    energy[i / (2 * 44100)] += static_cast<double>(samples[i]) * samples[i];
  }
  EXPECT_GT(energy[2], 1e-3 * energy[0]);  // still ringing after two seconds
  for (int second = 2; second < 30; ++second) EXPECT_LT(energy[second], energy[second - 1]) << second;
  EXPECT_LT(energy[29], 1e-6 * energy[0]);
}

// The widener's steps for one frame at a time, each delay line a ring read and written at its
// cursor: the reference of the module's chunked form.
class WidenerReference {
 public:
  WidenerReference(int stereo, float width) : stereo_(stereo), k_(width * 5.0f) {}
  void setDelays(int a, int b, int mid) {
    delay_[0] = a;
    delay_[1] = b;
    delay_[2] = mid;
  }
  std::vector<float> run(std::vector<float> samples) {
    const int channels = stereo_ ? 2 : 1;
    for (size_t f = 0; f < samples.size() / channels; ++f) {
      const float l = samples[channels * f];
      const float r = stereo_ ? samples[channels * f + 1] : l;
      const float m = (l + r) * 0.5f;
      const float sL = l - m, sR = r - m;
      const float dA = delayed(0, highPassStep(sL, left_, kG, kA1, kA2));
      const float dB = delayed(1, highPassStep(sR, right_, kG, kA1, kA2));
      const float mid = delay_[2] > 1 ? delayed(2, m) : m;
      const float outL = (kMidGain * mid + sL - (kCross1 * dB + kCross2 * dA) * k_) * kGain;
      const float outR = (kMidGain * mid + sR - (kCross1 * dA + kCross2 * dB) * k_) * kGain;
      if (stereo_) {
        samples[2 * f] = outL;
        samples[2 * f + 1] = outR;
      } else {
        samples[f] = outL * 0.5f + outR * 0.5f;
      }
    }
    return samples;
  }
  static void configure(Module& m, float width) {
    setChainSurround(m, width);
    m.setFloat(kWidGain, kGain);
    m.setFloat(kWidCross1, kCross1);
    m.setFloat(kWidCross2, kCross2);
    m.setFloat(kWidMidGain, kMidGain);
  }

  static constexpr float kG = 0.989976f, kA1 = 1.979852f, kA2 = -0.980053f;
  static constexpr float kGain = 0.9f, kCross1 = 0.8f, kCross2 = 0.3f, kMidGain = 0.7f;

 private:
  float delayed(int line, float value) {
    int& cursor = cursor_[line];
    const float out = lines_[line][cursor];
    lines_[line][cursor] = value;
    if (++cursor >= delay_[line]) cursor = 0;
    return out;
  }

  int stereo_;
  float k_;
  int delay_[3] = {173, 218, 1};
  int cursor_[3] = {};
  std::vector<float> lines_[3] = {std::vector<float>(kWidLineWords), std::vector<float>(kWidLineWords),
                                  std::vector<float>(kWidLineWords)};
  HighPassState left_{}, right_{};
};

// Stereo and mono, with and without the mid delay, in blocks of every kind of length; then the
// delays shortened below where their cursors stand (and one lengthened) while the lines hold sound.
TEST(Wid0, MatchesItsPerFrameStepsBitForBitAcrossBlocksAndDelayChanges) {
  for (int stereo : {1, 0})
    for (int midDelay : {1, 7}) {
      SCOPED_TRACE(::testing::Message() << "stereo " << stereo << " mid delay " << midDelay);
      const int channels = stereo ? 2 : 1;
      Module surround("wid0", 44100.0f, stereo);
      WidenerReference reference(stereo, 0.7f);
      WidenerReference::configure(surround, 0.7f);
      surround.setInt(kWidMidDelay, midDelay);
      reference.setDelays(173, 218, midDelay);
      std::vector<float> in = musicSignal(3000, channels, 44100.0f, 21);
      if (!stereo)
        for (size_t i = 0; i < in.size(); ++i) in[i] += 1e-3f * static_cast<float>(i % 5);
      expectBitIdentical(surround.runInBlocks(in, {1, 255, 256, 257, 1000, 3}), reference.run(in));
      // After 3000 frames the cursors stand at 59, 166 and 4 (mid delay 7).
      surround.setInt(kWidDelayA, 40);
      surround.setInt(kWidDelayB, 300);
      surround.setInt(kWidMidDelay, midDelay > 1 ? 3 : 1);
      reference.setDelays(40, 300, midDelay > 1 ? 3 : 1);
      in = musicSignal(2000, channels, 44100.0f, 22);
      expectBitIdentical(surround.runInBlocks(in, {700, 1, 299, 1000}), reference.run(in));
    }
}

// ---- Dynamic Boost --------------------------------------------------------------------------

TEST(Max0, SubnormalInputComesOutAsZeroNotSubnormal) {
  Module max("max0", 44100.0f, 0);
  max.setFloat(kMaxWet, 1.0f);
  std::vector<float> in(200, 0.0f);
  // 3e-39 lies below the smallest normal float, about 1.18e-38; the sign alternates so that both
  // signs are tried.
  for (size_t i = 0; i < 100; ++i) in[i] = (i % 2 ? 1.0f : -1.0f) * 3e-39f;
  // One normal sample keeps the test from passing on an output that is all zero. It is looked for
  // 33 frames later, which is 0.00075 s at 44100 Hz (33.075) cut to a whole number.
  in[150] = 0.25f;
  const std::vector<float> out = max.run(in);
  for (size_t i = 0; i < out.size(); ++i)
    EXPECT_TRUE(out[i] == 0.0f || std::fabs(out[i]) >= std::numeric_limits<float>::min()) << i << ": " << out[i];
  EXPECT_NE(0.0f, out[150 + 33]) << "normal samples still come through after the look-ahead";
}

// The limiter's steps for one frame at a time, the look-ahead line a ring read and written at its
// cursor: the reference of the module's chunked form. The level smoother's coefficients are set
// by the test, so the reference need not derive them.
class LimiterReference {
 public:
  explicit LimiterReference(int stereo) : stereo_(stereo) {}
  // As in the module, a cursor outside the new look-ahead restarts at the line's start.
  void setLookahead(int frames) {
    lookahead_ = frames;
    for (Channel& c : channels_)
      if (c.cursor >= frames) c.cursor = 0;
  }
  std::vector<float> run(std::vector<float> samples) {
    const int channels = stereo_ ? 2 : 1;
    for (size_t f = 0; f < samples.size() / channels; ++f) {
      const double square = static_cast<double>(samples[channels * f]) * samples[channels * f];
      meanSquare_ = kSmoothA * meanSquare_ + kSmoothB * square;
      const float level = static_cast<float>(std::sqrt(meanSquare_));
      const float gain = level * kBoost > kTarget ? std::max(kTarget / level, 1.06f) : kBoost;
      for (int c = 0; c < channels; ++c) {
        float& x = samples[channels * f + c];
        const float v = kDry * x + kWet * limit(x, gain, channels_[c]);
        x = std::fabs(v) < std::numeric_limits<float>::min() ? 0.0f : v;
      }
    }
    return samples;
  }
  static void configure(Module& m) {
    m.setFloat(kMaxDry, kDry);
    m.setFloat(kMaxWet, kWet);
    m.setFloat(kMaxBoost, kBoost);
    m.setFloat(kMaxCeiling, kCeiling);
    m.setFloat(kMaxRelease, kRelease);
    m.setFloat(kMaxTarget, kTarget);
    for (auto [word, value] : {std::pair{kMaxSmoothA, kSmoothA}, std::pair{kMaxSmoothB, kSmoothB}}) {
      const uint64_t bits = std::bit_cast<uint64_t>(value);
      m.setInt(word, static_cast<int>(static_cast<uint32_t>(bits)));
      m.setInt(word + 1, static_cast<int>(static_cast<uint32_t>(bits >> 32)));
    }
  }

  static constexpr float kDry = 0.2f, kWet = 0.9f, kBoost = 1.99526f, kCeiling = 0.8f, kRelease = 0.997776f;
  static constexpr float kTarget = 0.32f;
  static constexpr double kSmoothA = 0.9995, kSmoothB = 0.0005;

 private:
  struct Channel {
    std::vector<float> line = std::vector<float>(kMaxLineWords);
    int cursor = 0, hold = 0;
    float peak = 0.0f, step = 0.0f, envelope = 0.0f;
  };

  float limit(float x, float gain, Channel& c) const {
    const float old = c.line[c.cursor];
    const float scaled = x * gain * kCeiling;
    c.line[c.cursor] = scaled;
    const float incoming = std::fabs(scaled), outgoing = std::fabs(old);
    if (++c.cursor >= lookahead_) c.cursor = 0;
    const float ramp = static_cast<float>(lookahead_ + 1);
    if (c.hold == 0) {
      c.envelope = kRelease * c.envelope + 1e-24f;
      if (c.envelope < outgoing) c.envelope = outgoing;
      if (c.envelope < incoming) {
        c.peak = incoming;
        c.hold = lookahead_;
        c.step = (incoming - c.envelope) / ramp;
        c.envelope += c.step;
      }
    } else {
      if (c.envelope < outgoing) c.envelope = outgoing;
      if (incoming <= c.peak) {
        c.hold -= 1;
      } else {
        c.peak = incoming;
        c.hold = lookahead_;
        c.step = std::max(c.step, (incoming - c.envelope) / ramp);
      }
      c.envelope += c.step;
    }
    return c.envelope > kCeiling ? old * kCeiling / c.envelope : old;
  }

  int stereo_;
  int lookahead_ = 33;
  double meanSquare_ = 0.0;
  Channel channels_[2];
};

// Loud music, stereo and mono, in blocks of every kind of length; then the look-ahead shortened
// below where the cursors stand (the ring restarts at its start) and lengthened to the longest.
TEST(Max0, MatchesItsPerFrameStepsBitForBitAcrossBlocksAndLookAheadChanges) {
  for (int stereo : {1, 0}) {
    SCOPED_TRACE(::testing::Message() << "stereo " << stereo);
    const int channels = stereo ? 2 : 1;
    Module limiter("max0", 44100.0f, stereo);
    LimiterReference reference(stereo);
    LimiterReference::configure(limiter);
    limiter.setInt(kMaxLookahead, 33);
    std::vector<float> in = musicSignal(3000, channels, 44100.0f, 31);
    for (size_t i = 0; i < in.size(); ++i) in[i] *= i / channels % 700 < 100 ? 4.0f : 1.5f;
    expectBitIdentical(limiter.runInBlocks(in, {1, 255, 256, 257, 1000, 3}), reference.run(in));
    for (int lookahead : {20, kMaxLineWords}) {
      // After 3000 frames the cursors stand at 30 (33 frames), then at 0 (20 frames).
      limiter.setInt(kMaxLookahead, lookahead);
      reference.setLookahead(lookahead);
      in = musicSignal(2000, channels, 44100.0f, 32);
      for (size_t i = 0; i < in.size(); ++i) in[i] *= 3.0f;
      expectBitIdentical(limiter.runInBlocks(in, {700, 1, 299, 1000}), reference.run(in));
    }
  }
}

}  // namespace

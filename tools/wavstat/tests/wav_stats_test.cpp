// WAV reading and writing, levels, latency estimation, and the wavstat command line.
#include "tools/wavstat/wav_stats.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

// Builds the path from the running test's suite and name, so tests running at the same time do not
// overwrite each other's files. It must be called from inside a test body, because there is no
// current test info elsewhere. The same name asked for twice in one test gives the same path,
// which the loops below use to overwrite their file for each case.
std::string tempPath(const std::string& name) {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string test = std::string(info->test_suite_name()) + "_" + info->name();
  for (char& c : test) {
    // Parameterised test names contain slashes, which would otherwise be taken as directories that
    // do not exist.
    if (c == '/') c = '_';
  }
  return ::testing::TempDir() + "wavstat_" + test + "_" + name;
}

void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Appends the lowest `bytes` bytes of the value, least significant first: 0x1234 in 2 bytes
// becomes 0x34, 0x12. At most 4 bytes may be asked for, as shifting a 32-bit value by 32 or more
// is undefined.
void putLe(std::vector<uint8_t>& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// Exactly four characters are read, so shorter names need padding, as in "fmt " with its trailing
// space.
void putTag(std::vector<uint8_t>& out, const char* tag) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(tag[i]));
}

// A hand-made WAV file, independent of the library's writer.
struct RawWav {
  uint16_t formatTag;    // 1 PCM, 3 float, 0xFFFE extensible
  uint16_t subFormat;    // for extensible: 1 or 3
  int bits;
  int channels;
  int rateHz;
  std::vector<uint32_t> words;  // stored sample words, `bits` wide
  bool oddChunkBeforeData;      // a 3-byte chunk (padded to 4) before the data chunk
  bool oversizedDataSize;       // data size field 0xFFFFFFFF, as streaming writers leave it

  // Builds everything after the RIFF size field first, since that field must hold the length of
  // what follows it, the "WAVE" tag included. Only then are the eight leading bytes put in front.
  std::vector<uint8_t> bytes() const {
    std::vector<uint8_t> body;
    putTag(body, "WAVE");
    const bool extensible = formatTag == 0xFFFE;
    putTag(body, "fmt ");
    // The chunk size has to match the fields written below: 16 bytes for the basic ones, and for
    // extensible 2 more for the extension size and 22 for the extension itself.
    putLe(body, extensible ? 40 : 16, 4);
    putLe(body, formatTag, 2);
    putLe(body, channels, 2);
    putLe(body, rateHz, 4);
    // Bytes per second, then bytes per frame: 16-bit stereo at 44100 Hz gives 176400 and 4.
    putLe(body, rateHz * channels * bits / 8, 4);
    putLe(body, channels * bits / 8, 2);
    putLe(body, bits, 2);
    if (extensible) {
      putLe(body, 22, 2);    // extension size
      putLe(body, bits, 2);  // valid bits
      putLe(body, 0, 4);     // channel mask
      putLe(body, subFormat, 2);
      // Follows the two subFormat bytes to complete the 16-byte GUID. With the valid bits (2) and
      // the channel mask (4) this makes the 22 bytes announced above.
      const uint8_t guidTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
      body.insert(body.end(), guidTail, guidTail + 14);
    }
    if (oddChunkBeforeData) {
      putTag(body, "note");
      // The size field says 3 although 4 bytes follow, because RIFF does not count the pad byte. A
      // reader that skips only 3 bytes would look for the data chunk one byte too early.
      putLe(body, 3, 4);
      body.insert(body.end(), {'a', 'b', 'c', 0});
    }
    putTag(body, "data");
    // Only this field lies when oversizedDataSize is set; the RIFF size further down still gives
    // the real length, and the sample bytes are the same either way.
    putLe(body, oversizedDataSize ? 0xFFFFFFFFu : static_cast<uint32_t>(words.size() * bits / 8), 4);
    for (uint32_t word : words) putLe(body, word, bits / 8);
    std::vector<uint8_t> file;
    putTag(file, "RIFF");
    putLe(file, static_cast<uint32_t>(body.size()), 4);
    file.insert(file.end(), body.begin(), body.end());
    return file;
  }
};

// Copies the bit pattern so that putLe can store it as an IEEE float. A cast would convert the
// number instead, turning 0.25f into 0.
uint32_t floatWord(float value) {
  uint32_t word;
  std::memcpy(&word, &value, sizeof word);
  return word;
}

TEST(WavRead, DecodesEachSupportedFormat) {
  struct Case {
    const char* name;
    RawWav wav;
    std::vector<float> expected;
  };
  // Each RawWav lists format tag, sub-format, bits, channels, rate, words, odd chunk and oversized
  // size, in that order. PCM is scaled by half its range: 8-bit is unsigned around 0x80, so 0x40
  // is (64 - 128) / 128 = -0.5, while 24-bit 0xC00000 is -4194304 / 8388608 = -0.5. All the
  // expected values are exact in a float, so they can be compared for equality.
  const std::vector<Case> cases = {
      {"pcm8", {1, 0, 8, 2, 11025, {0x80, 0x40, 0xFF, 0x00}, false, false}, {0.0f, -0.5f, 127.0f / 128.0f, -1.0f}},
      {"pcm16", {1, 0, 16, 2, 44100, {0x4000, 0xC000, 0x7FFF, 0x8000}, false, false},
       {0.5f, -0.5f, 32767.0f / 32768.0f, -1.0f}},
      {"pcm24", {1, 0, 24, 1, 48000, {0x400000, 0xC00000, 0x800000}, false, false}, {0.5f, -0.5f, -1.0f}},
      {"pcm32", {1, 0, 32, 2, 96000, {0x40000000, 0xC0000000, 0x80000000, 0x00000000}, false, false},
       {0.5f, -0.5f, -1.0f, 0.0f}},
      {"float32", {3, 0, 32, 2, 22050, {floatWord(0.25f), floatWord(-1.5f)}, false, false}, {0.25f, -1.5f}},
      {"extensible pcm24", {0xFFFE, 1, 24, 2, 44100, {0x200000, 0xE00000}, false, false}, {0.25f, -0.25f}},
      {"extensible float", {0xFFFE, 3, 32, 1, 44100, {floatWord(0.125f)}, false, false}, {0.125f}},
      {"odd chunk before data", {1, 0, 16, 1, 8000, {0x4000, 0x2000}, true, false}, {0.5f, 0.25f}},
      {"empty data chunk", {1, 0, 16, 2, 44100, {}, false, false}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = tempPath("in.wav");
    writeBytes(path, c.wav.bytes());
    WavAudio audio;
    std::string error;
    ASSERT_TRUE(wavRead(path, audio, error)) << error;
    EXPECT_EQ(audio.channels, c.wav.channels);
    EXPECT_EQ(audio.rateHz, c.wav.rateHz);
    EXPECT_EQ(audio.frames(), c.expected.size() / c.wav.channels);
    EXPECT_EQ(audio.samples, c.expected);
  }
}

TEST(WavRead, RejectsWhatThePlayerDoesNotPlay) {
  RawWav pcm16{1, 0, 16, 1, 8000, {0x4000, 0x2000}, false, false};
  // Without words the data chunk is just its 4-byte tag and 4-byte size at the very end of the
  // file, so cutting 8 bytes removes exactly that chunk.
  std::vector<uint8_t> noData = RawWav{1, 0, 16, 1, 8000, {}, false, false}.bytes();
  noData.resize(noData.size() - 8);  // drop the empty data chunk header
  std::vector<uint8_t> notRiff = pcm16.bytes();
  // Changes the tag in place and leaves the rest of the file valid, so the tag alone must cause
  // the rejection.
  std::memcpy(notRiff.data(), "RIFX", 4);
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* reasonContains;
  };
  const std::vector<Case> cases = {
      {"no data chunk", noData, "missing data chunk"},
      {"not RIFF", notRiff, "not a RIFF"},
      {"truncated header", {'R', 'I', 'F', 'F'}, "not a RIFF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = tempPath("bad.wav");
    writeBytes(path, c.bytes);
    WavAudio audio;
    std::string error;
    EXPECT_FALSE(wavRead(path, audio, error));
    // Looks for a part of the message only, because wavSummarise puts the path in front of the
    // reader's own text.
    EXPECT_NE(error.find(c.reasonContains), std::string::npos) << "got: " << error;
  }
  WavAudio audio;
  std::string error;
  EXPECT_FALSE(wavRead(tempPath("missing.wav"), audio, error));
  EXPECT_NE(error.find("cannot open"), std::string::npos) << "got: " << error;
}

// A streaming writer's data size (0xFFFFFFFF): the data runs to the end of the file.
TEST(WavRead, ReadsAStreamedDataSizeToTheEnd) {
  RawWav streamed{1, 0, 16, 1, 8000, {0x4000, 0x2000}, false, true};
  const std::string path = tempPath("streamed.wav");
  writeBytes(path, streamed.bytes());
  WavAudio audio;
  std::string error;
  ASSERT_TRUE(wavRead(path, audio, error)) << error;
  EXPECT_EQ(audio.samples, (std::vector<float>{0.5f, 0.25f}));
}

TEST(WavWriteFloat, RoundTripsBitExactly) {
  WavAudio audio;
  audio.channels = 3;
  audio.rateHz = 48000;
  audio.samples = {0.0f, -1.0f, 1.0f, 1e-30f, -0.333333f, 2.5f, 0.125f, -0.0f, 0.999f};
  const std::string path = tempPath("out.wav");
  std::string error;
  ASSERT_TRUE(wavWriteFloat(path, audio, error)) << error;
  WavAudio back;
  ASSERT_TRUE(wavRead(path, back, error)) << error;
  EXPECT_EQ(back.channels, 3);
  EXPECT_EQ(back.rateHz, 48000);
  ASSERT_EQ(back.samples.size(), audio.samples.size());
  // Compares bytes, since -0.0f == 0.0f would hide a lost sign. The 2.5f sample also shows that
  // values beyond full scale are not clipped.
  EXPECT_EQ(std::memcmp(back.samples.data(), audio.samples.data(), audio.samples.size() * sizeof(float)), 0);

  // Eight samples do not divide into frames of three channels. wavWriteFloat refuses this before
  // it opens the file, so the one written above stays as it was.
  audio.samples.pop_back();  // no longer a whole number of frames
  EXPECT_FALSE(wavWriteFloat(path, audio, error));
}

// Fills interleaved stereo from two functions of the frame index. They are plain function
// pointers, so the lambdas passed in must not capture anything.
WavAudio makeStereo(size_t frames, double (*left)(size_t), double (*right)(size_t)) {
  WavAudio audio;
  audio.channels = 2;
  audio.rateHz = 44100;
  for (size_t i = 0; i < frames; ++i) {
    audio.samples.push_back(static_cast<float>(left(i)));
    audio.samples.push_back(static_cast<float>(right(i)));
  }
  return audio;
}

TEST(WavMeasureLevels, KnownSignals) {
  auto square = [](size_t i) { return (i / 50) % 2 == 0 ? 1.0 : -1.0; };
  // 441 Hz at 44100 Hz has a period of exactly 100 frames, so sample 25 hits the true peak: 20
  // log10(0.5) = -6.0206 dB. The RMS is 0.5 / sqrt(2), or -9.0309 dB; with one channel silent the
  // mean square halves, which takes off another 3.0103 dB.
  auto halfSine = [](size_t i) { return 0.5 * std::sin(2.0 * kPi * 441.0 * i / 44100.0); };  // whole periods
  auto silence = [](size_t) { return 0.0; };
  struct Case {
    const char* name;
    WavAudio audio;
    double peakDb;
    double rmsDb;
  };
  const std::vector<Case> cases = {
      {"full-scale square", makeStereo(44100, square, square), 0.0, 0.0},
      {"sine of amplitude 0.5", makeStereo(44100, halfSine, halfSine), -6.0206, -9.0309},
      {"sine on one channel only (RMS over all samples)", makeStereo(44100, halfSine, silence), -6.0206, -12.0412},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const WavLevels levels = wavMeasureLevels(c.audio);
    EXPECT_NEAR(levels.peakDb, c.peakDb, 0.001);
    EXPECT_NEAR(levels.rmsDb, c.rmsDb, 0.001);
  }
  const WavLevels quiet = wavMeasureLevels(makeStereo(100, silence, silence));
  // toDb returns minus infinity for a level of zero, so the test checks for infinity and its sign
  // rather than for a distance.
  EXPECT_TRUE(std::isinf(quiet.peakDb) && quiet.peakDb < 0);
  EXPECT_TRUE(std::isinf(quiet.rmsDb) && quiet.rmsDb < 0);
}

// Low-passed noise with a slow level change: broadband enough to give one clear correlation peak.
std::vector<double> testSignal(size_t frames, uint32_t seed) {
  std::vector<double> signal(frames);
  uint32_t state = seed;
  double smooth = 0.0;
  for (size_t i = 0; i < frames; ++i) {
    // A linear congruential generator that relies on uint32_t wrapping at 2^32. The same seed
    // gives the same signal on every run, so a failure can be repeated.
    state = state * 1664525u + 1013904223u;
    // The top 24 bits, divided by 2^23 and shifted down by 1, lie in [-1, 1).
    const double white = static_cast<double>(state >> 8) / 8388608.0 - 1.0;
    smooth += 0.3 * (white - smooth);
    // The level swings between 0.2 and 1.0 every 20000 frames, and the samples stay below 0.6 in
    // magnitude.
    signal[i] = 0.6 * smooth * (0.6 + 0.4 * std::sin(2.0 * kPi * i / 20000.0));
  }
  return signal;
}

// Stereo audio whose channels are the signal and its negated half (so the mono sum is not trivial).
WavAudio stereoFrom(const std::vector<double>& signal, size_t delayFrames, double gain) {
  WavAudio audio;
  audio.channels = 2;
  audio.rateHz = 44100;
  // The audio grows by the delay, so no signal is cut off at the end and the first delayFrames
  // frames stay silent.
  audio.samples.assign(2 * (signal.size() + delayFrames), 0.0f);
  for (size_t i = 0; i < signal.size(); ++i) {
    audio.samples[2 * (i + delayFrames)] = static_cast<float>(gain * signal[i]);
    // The mono sum becomes (1 - 0.5) / 2 = 0.25 of the scaled signal. Negating at full size would
    // cancel both channels to silence and leave nothing to correlate.
    audio.samples[2 * (i + delayFrames) + 1] = static_cast<float>(-0.5 * gain * signal[i]);
  }
  return audio;
}

TEST(WavEstimateLatency, FindsKnownDelays) {
  std::printf("test signal seed 12345\n");
  // Long enough for the window of 44100 plus the largest lag of 4096 (48196 frames), so a full
  // window is compared at every lag.
  const std::vector<double> signal = testSignal(60000, 12345);
  const WavAudio reference = stereoFrom(signal, 0, 1.0);
  // 4096 is also the largest lag allowed below, which checks that the limit is inclusive. The gain
  // must not matter, as the correlation is normalised by both energies.
  for (int delay : {0, 1, 33, 1000, 4096}) {
    for (double gain : {1.0, 0.25}) {
      SCOPED_TRACE("delay " + std::to_string(delay) + ", gain " + std::to_string(gain));
      const WavLatency latency = wavEstimateLatency(reference, stereoFrom(signal, delay, gain), 44100, 4096);
      EXPECT_EQ(latency.lagFrames, delay);
      EXPECT_NEAR(latency.correlation, 1.0, 1e-4);
    }
  }
}

// The sum the FFT replaces, lag by lag.
WavLatency directLatency(const WavAudio& reference, const WavAudio& delayed, size_t window, int maxLag) {
  // Expects stereo. One operand is widened before the addition so that the sum is made in double,
  // as monoSum does.
  auto mono = [](const WavAudio& a, size_t f) { return (a.samples[2 * f] + static_cast<double>(a.samples[2 * f + 1])) / 2; };
  WavLatency best{0, 0.0};
  for (int lag = 0; lag <= maxLag; ++lag) {
    // Needs a reference of at least `window` frames and a delayed signal longer than maxLag;
    // otherwise the index or the unsigned subtraction would run out of range.
    const size_t count = std::min(window, delayed.frames() - lag);
    double dot = 0.0, refEnergy = 0.0, delEnergy = 0.0;
    for (size_t i = 0; i < count; ++i) {
      dot += mono(reference, i) * mono(delayed, i + lag);
      refEnergy += mono(reference, i) * mono(reference, i);
      delEnergy += mono(delayed, i + lag) * mono(delayed, i + lag);
    }
    // The strict comparison keeps the earliest of equal lags, and the energy check avoids dividing
    // by zero. Negative correlations never beat the starting value of 0.
    if (refEnergy * delEnergy > 0.0 && dot / std::sqrt(refEnergy * delEnergy) > best.correlation)
      best = {lag, dot / std::sqrt(refEnergy * delEnergy)};
  }
  return best;
}

TEST(WavEstimateLatency, MatchesTheDirectSumAndReportsTheEarliestOfEqualLags) {
  const std::vector<double> signal = testSignal(12000, 31337);
  const std::vector<double> noise = testSignal(12500, 5);
  std::vector<double> delayed(12500);
  // The signal starts at frame 271 and is used up at 12271, leaving only noise up to 12500.
  // Testing i >= 271 first keeps the unsigned subtraction from wrapping.
  for (size_t i = 0; i < delayed.size(); ++i)
    delayed[i] = (i >= 271 && i - 271 < signal.size() ? 0.7 * signal[i - 271] : 0.0) + 0.4 * noise[i];
  const WavAudio reference = stereoFrom(signal, 0, 1.0), other = stereoFrom(delayed, 0, 1.0);
  const WavLatency direct = directLatency(reference, other, 10000, 400);
  const WavLatency byFft = wavEstimateLatency(reference, other, 10000, 400);
  EXPECT_EQ(byFft.lagFrames, direct.lagFrames);
  EXPECT_NEAR(byFft.correlation, direct.correlation, 1e-9);

  // A signal of period 100 delayed by 30 correlates fully at lags 30, 130, 230 and 330.
  std::vector<double> periodic(5000);
  for (size_t i = 0; i < periodic.size(); ++i) periodic[i] = static_cast<double>(i % 100) / 50.0 - 1.0;
  const WavLatency repeated = wavEstimateLatency(stereoFrom(periodic, 0, 1.0), stereoFrom(periodic, 30, 1.0), 4000, 400);
  // FFT rounding could make lag 130 come out a hair above lag 30; kCorrelationTieMargin keeps such
  // a difference from winning.
  EXPECT_EQ(repeated.lagFrames, 30);
  EXPECT_NEAR(repeated.correlation, 1.0, 1e-9);
}

TEST(WavEstimateLatency, ToleratesAddedNoiseAndReportsLowCorrelationForUnrelatedSignals) {
  const std::vector<double> signal = testSignal(60000, 777);
  const std::vector<double> noise = testSignal(60033, 4242);
  std::vector<double> noisyDelayed(60033, 0.0);
  for (size_t i = 0; i < noisyDelayed.size(); ++i) noisyDelayed[i] = (i >= 33 ? signal[i - 33] : 0.0) + 0.5 * noise[i];
  const WavAudio reference = stereoFrom(signal, 0, 1.0);

  const WavLatency noisy = wavEstimateLatency(reference, stereoFrom(noisyDelayed, 0, 1.0), 44100, 4096);
  EXPECT_EQ(noisy.lagFrames, 33);
  // Noise of half the signal's amplitude adds about a quarter of its energy, so the correlation
  // should be near 1 / sqrt(1.25) = 0.89.
  EXPECT_GT(noisy.correlation, 0.8);
  EXPECT_LT(noisy.correlation, 0.99);

  const WavLatency unrelated = wavEstimateLatency(reference, stereoFrom(noise, 0, 1.0), 44100, 4096);
  // The lag is not checked: among unrelated signals the best match may fall anywhere.
  EXPECT_LT(unrelated.correlation, 0.1);

  const WavLatency silent = wavEstimateLatency(reference, stereoFrom(std::vector<double>(50000, 0.0), 0, 1.0), 44100, 4096);
  // With no energy in the delayed audio both the norm and its floor are 0, so every lag is skipped
  // and the initial result comes back unchanged. That makes an exact comparison with 0.0 valid.
  EXPECT_EQ(silent.lagFrames, 0);
  EXPECT_EQ(silent.correlation, 0.0);
}

struct RunResult {
  // -1 when the command could not be started or did not exit normally.
  int exitCode;
  std::string output;
};

// Runs the tool through the shell and collects stdout and stderr together, so error messages can
// be checked too. The arguments are not quoted: spaces separate them, and paths must not contain
// any.
RunResult runWavstat(const std::string& args) {
  const std::string command = std::string(WAVSTAT_PATH) + " " + args + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  RunResult result{-1, ""};
  if (pipe == nullptr) return result;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) result.output += buffer;
  // The pipe has been read to its end by now, so the tool cannot be stuck writing to it. The exit
  // code is only meaningful in the wait status if the process exited normally.
  const int status = pclose(pipe);
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

TEST(WavstatCommand, PrintsLevelsLatencyAndLengths) {
  const std::vector<double> signal = testSignal(44100, 99);
  const std::string input = tempPath("input.wav");
  const std::string output = tempPath("output.wav");
  std::string error;
  ASSERT_TRUE(wavWriteFloat(input, stereoFrom(signal, 0, 1.0), error)) << error;
  ASSERT_TRUE(wavWriteFloat(output, stereoFrom(signal, 33, 0.5), error)) << error;
  // The float file keeps the samples exactly, so levels measured in memory must print the same as
  // those the tool reads back.
  const WavLevels inLevels = wavMeasureLevels(stereoFrom(signal, 0, 1.0));
  char expectedInput[200];
  std::snprintf(expectedInput, sizeof expectedInput,
                "input: 44100 frames, 2 ch, 44100 Hz, 1.00 s, peak %.2f dBFS, rms %.1f dBFS\n", inLevels.peakDb,
                inLevels.rmsDb);

  const RunResult one = runWavstat(input);
  EXPECT_EQ(one.exitCode, 0);
  // Compares the whole output: with a single file there must be no latency or lengths line.
  EXPECT_EQ(one.output, expectedInput);

  const RunResult two = runWavstat(input + " " + output);
  EXPECT_EQ(two.exitCode, 0);
  EXPECT_NE(two.output.find(expectedInput), std::string::npos) << two.output;
  // 44100 + 33 frames last 1.0007 s, which still prints as 1.00.
  EXPECT_NE(two.output.find("output: 44133 frames, 2 ch, 44100 Hz, 1.00 s"), std::string::npos) << two.output;
  EXPECT_NE(two.output.find("latency: 33 frames (correlation 1.000)\n"), std::string::npos) << two.output;
  EXPECT_NE(two.output.find("lengths: differ (44100 vs 44133 frames)\n"), std::string::npos) << two.output;

  const RunResult same = runWavstat(input + " " + input);
  EXPECT_NE(same.output.find("latency: 0 frames"), std::string::npos) << same.output;
  EXPECT_NE(same.output.find("lengths: equal\n"), std::string::npos) << same.output;

  const RunResult json = runWavstat("--json " + input + " " + output);
  EXPECT_EQ(json.exitCode, 0);
  // As stderr is merged in, this also shows that nothing is printed ahead of the JSON.
  EXPECT_EQ(json.output.front(), '{');
  EXPECT_NE(json.output.find("\"input\": {\"frames\": 44100, \"channels\": 2, \"rate_hz\": 44100"), std::string::npos)
      << json.output;
  EXPECT_NE(json.output.find("\"latency_frames\": 33,"), std::string::npos) << json.output;
  EXPECT_NE(json.output.find("\"lengths_equal\": false}"), std::string::npos) << json.output;

  WavAudio otherRate = stereoFrom(signal, 0, 1.0);
  // Only the stated rate changes. The frame counts still match, so the lengths are equal while the
  // latency is left out, and the run still succeeds.
  otherRate.rateHz = 48000;
  const std::string resampled = tempPath("48k.wav");
  ASSERT_TRUE(wavWriteFloat(resampled, otherRate, error)) << error;
  const RunResult rates = runWavstat(input + " " + resampled);
  EXPECT_EQ(rates.exitCode, 0);
  EXPECT_NE(rates.output.find("latency: not estimated (sample rates differ)\n"), std::string::npos) << rates.output;
  EXPECT_NE(rates.output.find("lengths: equal\n"), std::string::npos) << rates.output;
  const RunResult ratesJson = runWavstat("--json " + input + " " + resampled);
  EXPECT_NE(ratesJson.output.find("\"latency_frames\": null,"), std::string::npos) << ratesJson.output;
}

// --known-latency reports the latency it is given, or the component's look-ahead at the input's
// rate, whatever the signal (a pure tone matches itself every period); the correlation at that
// lag checks it, and a clearly better match elsewhere is told beside it.
TEST(WavstatCommand, ReportsAKnownLatencyAndChecksIt) {
  std::vector<double> tone(44100);
  for (size_t i = 0; i < tone.size(); ++i) tone[i] = 0.5 * std::sin(2.0 * kPi * 440.0 * static_cast<double>(i) / 44100.0);
  const std::vector<double> noise = testSignal(44100, 7);
  struct Case {
    const char* name;
    // Refers to the vectors above instead of copying them, so they must outlive the cases.
    const std::vector<double>& signal;
    int rateHz;
    size_t delay;
    const char* known;
    const char* expected;
  };
  // Expected texts ending in "\nlengths" prove that no note stands between the two lines. The
  // component's delay scales with the rate: 33 frames at 44100 Hz are 35.9 at 48000 Hz, hence 36.
  // The last case is really 200 frames late, so the match at the component's own lag is poor and
  // the note must name 200.
  const Case cases[] = {
      {"tone, 44.1 kHz", tone, 44100, 33, "component", "latency: 33 frames (the component's; correlation 1.000 at that lag)\nlengths"},
      {"noise, 48 kHz", noise, 48000, 36, "component", "latency: 36 frames (the component's; correlation 1.000 at that lag)\nlengths"},
      {"power off", noise, 44100, 0, "0", "latency: 0 frames (the component's; correlation 1.000 at that lag)\nlengths"},
      {"another delay", noise, 44100, 200, "component",
       "note: the output matches the input better 200 frames late (correlation 1.000)\n"},
  };
  std::string error;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WavAudio in = stereoFrom(c.signal, 0, 1.0), out = stereoFrom(c.signal, c.delay, 0.8);
    in.rateHz = out.rateHz = c.rateHz;
    const std::string input = tempPath("known-in.wav"), output = tempPath("known-out.wav");
    ASSERT_TRUE(wavWriteFloat(input, in, error) && wavWriteFloat(output, out, error)) << error;
    const RunResult run = runWavstat(std::string("--known-latency ") + c.known + " " + input + " " + output);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_NE(run.output.find(c.expected), std::string::npos) << run.output;
  }
  // Uses the valid files left by the last case, so only the unreadable latency value can cause the
  // exit code 2.
  const RunResult wrong = runWavstat("--known-latency soon " + tempPath("known-in.wav") + " " + tempPath("known-out.wav"));
  EXPECT_EQ(wrong.exitCode, 2) << wrong.output;
}

TEST(WavstatCommand, ReportsEightBitAndEmptyFiles) {
  const std::string eightBit = tempPath("8bit.wav");
  // A constant 0xC0 decodes to (192 - 128) / 128 = 0.5, so peak and RMS are both -6.02 dB and
  // differ only in the decimals printed.
  writeBytes(eightBit, RawWav{1, 0, 8, 1, 8000, std::vector<uint32_t>(8000, 0xC0), false, false}.bytes());
  const RunResult levels = runWavstat(eightBit);
  EXPECT_EQ(levels.exitCode, 0) << levels.output;
  EXPECT_EQ(levels.output, "input: 8000 frames, 1 ch, 8000 Hz, 1.00 s, peak -6.02 dBFS, rms -6.0 dBFS\n");

  const std::string empty = tempPath("empty.wav");
  writeBytes(empty, RawWav{1, 0, 16, 2, 44100, {}, false, false}.bytes());
  const RunResult both = runWavstat(empty + " " + empty);
  EXPECT_EQ(both.exitCode, 0) << both.output;
  EXPECT_EQ(both.output,
            "input: 0 frames, 2 ch, 44100 Hz, 0.00 s, peak -inf dBFS, rms -inf dBFS\n"
            "output: 0 frames, 2 ch, 44100 Hz, 0.00 s, peak -inf dBFS, rms -inf dBFS\n"
            "note: the input holds no audio, so there is no latency to estimate\n"
            "lengths: equal\n");
  const RunResult json = runWavstat("--json " + empty + " " + empty);
  // The levels of an empty file are infinite and its latency unknown; the JSON gives null for the
  // latency and its correlation, not 0, which would read as a measured result.
  EXPECT_NE(json.output.find("\"latency_frames\": null, \"latency_correlation\": null, \"lengths_equal\": true}"),
            std::string::npos)
      << json.output;
}

TEST(WavstatCommand, FailsOnBadArguments) {
  struct Case {
    std::string args;
    int exitCode;
  };
  // Wrong usage gives 2, a file that cannot be read gives 1. The three-file case names files this
  // test never creates and still expects 2, so the argument count has to be checked before any
  // file is opened.
  const std::vector<Case> cases = {
      {"", 2},
      {"--bogus x.wav", 2},
      {"a.wav b.wav c.wav", 2},
      {tempPath("missing.wav"), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("args: " + c.args);
    const RunResult result = runWavstat(c.args);
    EXPECT_EQ(result.exitCode, c.exitCode) << result.output;
    EXPECT_FALSE(result.output.empty());
  }
}

}  // namespace

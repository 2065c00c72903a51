// The software DSP engine: function table, setters, initialisation and memory, decimation.
#include <cstring>

#include "dsp/tests/dsp_test_support.h"

namespace {

// Tests the engine's C-style interface at three levels: choosing a function by name, writing and
// reading data words, and processing buffers. The fixture gives each of its tests a fresh handle
// with the software DSP on, and the tests look straight into the engine's fields to see what a
// call changed or left alone. Processing needs an earlier successful selection, which also sets up
// the large memory. The decimation tests go through Ply0Engine instead and compare whole output
// frames.
class HandleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    nativeTakeMessageBoxes();
    ASSERT_EQ(comCreateDspHandle(nullptr, 1, &handle), 0);
  }
  // GoogleTest runs this even when SetUp fails; destroying a null handle then just returns 1.
  void TearDown() override { comDestroyDspHandle(&handle); }
  ComDspHandle* handle = nullptr;
};

TEST_F(HandleTest, FunctionNamesSelectTheirIndexAndLargeMemory) {
  struct Case {
    const char* name;
    int wordLength;
    int index;
    int32_t largeWords;
  };
  // The two ply0 rows differ only in word length and must give different indices, so the lookup
  // has to use both name and length.
  const Case cases[] = {
      {"ply0", 32, 135, 409598}, {"ply0", 16, 134, 409598}, {"aural0", 32, 127, 0}, {"max0", 32, 129, 0},
      {"lex0", 32, 131, 140226}, {"wid0", 32, 139, 7228},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + "/" + std::to_string(c.wordLength));
    ASSERT_EQ(comSftwrSetFunctionIndex(handle->engine, c.name, c.wordLength), 0);
    EXPECT_EQ(handle->engine->functionIndex, c.index);
    EXPECT_EQ(handle->engine->requiredLargeWords, c.largeWords);
    EXPECT_EQ(handle->engine->wordLength, c.wordLength);
  }
  EXPECT_TRUE(nativeTakeMessageBoxes().empty());
}

// The engine runs on the playback thread: a refusal is a status, never a message box.
TEST_F(HandleTest, UnknownOrUninstalledNamesAreRefusedWithoutAMessageBox) {
  // A successful selection first gives the refusals a known state to preserve: index 139 and 7228
  // words.
  ASSERT_EQ(comSftwrSetFunctionIndex(handle->engine, "wid0", 32), 0);
  // Names compare exactly; the table's other names have no routines in this system.
  for (const char* name : {"PLY0", "ply", "ply0 ", "", "dly1", "peq1", "R1s44r20", "apt0", "proto10"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(comSftwrSetFunctionIndex(handle->engine, name, 32), 1);
    EXPECT_EQ(handle->engine->functionIndex, 139);
    EXPECT_EQ(handle->engine->requiredLargeWords, 7228);
  }
  // The 16-bit variant of a module has no routine either.
  EXPECT_EQ(comSelectFunction(handle, "aural0", 44100.0f, 1, 16), 1);
  EXPECT_TRUE(nativeTakeMessageBoxes().empty());
}

// A large memory that cannot be had gives its own status, leaves no memory, and shows nothing.
TEST_F(HandleTest, LargeMemoryFailureIsReportedAsOutOfMemory) {
  // Selecting first allocates the memory, so the null pointer below shows that a failed layout
  // drops the old block, not merely that none existed.
  ASSERT_EQ(comSelectFunction(handle, "ply0", 44100.0f, 1, 32), 0);
  handle->engine->requiredLargeWords = -1;  // a size no allocation gives
  EXPECT_EQ(comSftwrInit(handle->engine, 44100.0f, kComInitLayoutMemory), kComOutOfMemory);
  EXPECT_EQ(handle->engine->large, nullptr);
  // Count and pointer must fall together; a count left at 409598 beside a null pointer would
  // describe memory that is gone.
  EXPECT_EQ(handle->engine->allocatedLargeWords, 0);
  EXPECT_TRUE(nativeTakeMessageBoxes().empty());
}

TEST_F(HandleTest, SettersRefuseWordsOutsideTheMemoryAndKeepBitsExactly) {
  // 16384 is the first word past the end, since 16383 is accepted below.
  for (int word : {16384, -1, 100000}) {
    EXPECT_EQ(comSetIntValue(handle, word, 7), 1);
    EXPECT_EQ(comSetLongValue(handle, word, 7), 1);
    EXPECT_EQ(comSetRealValue(handle, word, 7.0f), 1);
    EXPECT_EQ(comSftwrSetValue(handle->engine, word, 7), 1);
  }
  // Scanning the whole memory catches a refused write that landed elsewhere, such as 16384 wrapped
  // to word 0. It relies on no function having been selected, so the words are still zero.
  for (int word = 0; word < kComDataWords; ++word)
    ASSERT_EQ(handle->engine->data[word].load(), 0u) << "word " << word << " was written";

  uint32_t value = 0;
  // A NaN never compares equal to itself, so the payload 0x1234 is checked as bits.
  const float quietNan = std::bit_cast<float>(0x7fc01234u);
  ASSERT_EQ(comSetIntValue(handle, 16383, -123), 0);
  ASSERT_EQ(comGetValue(handle, 16383, &value), 0);
  // -123 in two's complement is 2^32 - 123, which is 0xffffff85.
  EXPECT_EQ(value, 0xffffff85u);
  ASSERT_EQ(comSetRealValue(handle, 16383, quietNan), 0);
  ASSERT_EQ(comGetValue(handle, 16383, &value), 0);
  EXPECT_EQ(value, 0x7fc01234u);
  ASSERT_EQ(comSetLongValue(handle, 0, 0x7fffffffL), 0);
  ASSERT_EQ(comSetRealValue(handle, 0, -0.0f), 0);
  ASSERT_EQ(comGetValue(handle, 0, &value), 0);
  // Only the bits tell -0.0f from +0.0f, as the two compare equal as floats.
  EXPECT_EQ(value, 0x80000000u);
}

TEST(ComDspHandle, AbsentHandleOrSoftwareDspOffFails) {
  ComDspHandle* off = nullptr;
  ASSERT_EQ(comCreateDspHandle(nullptr, 0, &off), 0);
  EXPECT_EQ(off->engine, nullptr);
  EXPECT_EQ(comSetIntValue(off, 4, 1), 1);
  EXPECT_EQ(comSetRealValue(off, 4, 1.0f), 1);
  float samples[4] = {};
  EXPECT_EQ(comProcessWaveBuffer(off, samples, nullptr, 2, 1, 1, 1, kComFormatFloat), 1);
  EXPECT_EQ(comSelectFunction(off, "ply0", 44100.0f, 1, 32), 1);
  EXPECT_EQ(comDestroyDspHandle(&off), 0);
  EXPECT_EQ(off, nullptr);
  // The first destroy nulled the pointer, so a repeated one is refused instead of freeing twice.
  EXPECT_EQ(comDestroyDspHandle(&off), 1);

  EXPECT_EQ(comSetIntValue(nullptr, 4, 1), 1);
  EXPECT_EQ(comProcessWaveBuffer(nullptr, samples, nullptr, 2, 1, 1, 1, kComFormatFloat), 1);
  EXPECT_EQ(comSftwrInit(nullptr, 44100.0f, 3), 1);
  EXPECT_EQ(comSftwrProcess(nullptr, samples, 2, kComFormatFloat), 1);
}

TEST_F(HandleTest, ProcessingFailsBeforeSelectionAndForTheSixteenBitFormat) {
  float samples[8] = {0.1f, 0.2f, 0.3f, 0.4f};
  EXPECT_EQ(comProcessWaveBuffer(handle, samples, nullptr, 2, 1, 1, 1, kComFormatFloat), 1);
  ASSERT_EQ(comSelectFunction(handle, "ply0", 44100.0f, 1, 32), 0);
  EXPECT_EQ(comProcessWaveBuffer(handle, samples, nullptr, 2, 1, 1, 1, kComFormatFloat), 0);
  // The same call has just succeeded with floats, so only the format can cause this failure.
  EXPECT_EQ(comProcessWaveBuffer(handle, samples, nullptr, 2, 1, 1, 1, kComFormatInt16), 1);
}

TEST_F(HandleTest, ReselectionKeepsTheLargeMemoryButClearsEveryLine) {
  ASSERT_EQ(comSelectFunction(handle, "ply0", 44100.0f, 1, 32), 0);
  float* large = handle->engine->large;
  ASSERT_NE(large, nullptr);
  EXPECT_EQ(handle->engine->allocatedLargeWords, 409598);
  // Without sound run through first, the zero check below could pass on memory that nothing had
  // written.
  std::vector<float> noise = musicSignal(20000, 2, 44100.0f, 1);
  ASSERT_EQ(comProcessWaveBuffer(handle, noise.data(), nullptr, 20000, 1, 1, 1, kComFormatFloat), 0);

  ASSERT_EQ(comSelectFunction(handle, "ply0", 48000.0f, 1, 32), 0);
  EXPECT_EQ(handle->engine->large, large);
  // The range is the large words of lex0 plus those of wid0, 147454 of the 409598 allocated.
  for (int32_t i = 0; i < 140226 + 7228; ++i) ASSERT_EQ(large[i], 0.0f) << "large word " << i;
  // Nothing of the earlier signal is heard: silence in gives silence out.
  std::vector<float> silence(2 * 20000, 0.0f);
  ASSERT_EQ(comProcessWaveBuffer(handle, silence.data(), nullptr, 20000, 1, 1, 1, kComFormatFloat), 0);
  // A bound rather than equality, because stages add tiny constants against denormals.
  for (size_t i = 0; i < silence.size(); ++i) ASSERT_LT(std::fabs(silence[i]), 1e-20f) << "sample " << i;
  EXPECT_TRUE(nativeTakeMessageBoxes().empty());
}

TEST_F(HandleTest, ReverbSizeThatDoesNotFitFailsTheReinitialisation) {
  ASSERT_EQ(comSelectFunction(handle, "ply0", 48000.0f, 1, 32), 0);
  ASSERT_EQ(comSetRealValue(handle, kWLexSize, 1.5f), 0);
  EXPECT_EQ(comSftwrInit(handle->engine, 48000.0f, kComInitDeriveDelays), 0);
  // The setter stores any of these; only the reinitialisation rejects them. NaN needs its own case
  // because every ordered comparison with it is false, so a plain "size <= 0" test would miss it.
  for (float size : {4.0f, 0.0f, -1.0f, NAN}) {
    ASSERT_EQ(comSetRealValue(handle, kWLexSize, size), 0);
    EXPECT_EQ(comSftwrInit(handle->engine, 48000.0f, kComInitDeriveDelays), 1) << size;
  }
  EXPECT_TRUE(nativeTakeMessageBoxes().empty());
}

// Decimation, seen through a bypassed chain (which leaves the processed frames untouched).
class DecimationTest : public ::testing::Test {
 protected:
  static std::vector<float> ramp(int frames, int channels) {
    std::vector<float> v(static_cast<size_t>(frames) * channels);
    // Each value is distinct, nonzero and exact in a float, so a frame copied from the wrong
    // place, or silence, cannot match by chance.
    for (size_t i = 0; i < v.size(); ++i) v[i] = static_cast<float>(i + 1) / 4096.0f;
    return v;
  }
};

TEST_F(DecimationTest, CompactsAndHoldsWithTheTailRepeatingTheLastProcessedFrame) {
  struct Case {
    int frames, decimation, stereo;
  };
  for (Case c : {Case{1001, 2, 1}, Case{1001, 2, 0}, Case{1003, 4, 1}, Case{1000, 4, 0}, Case{1000, 3, 1}}) {
    SCOPED_TRACE(::testing::Message() << c.frames << " frames, d=" << c.decimation << " stereo=" << c.stereo);
    Ply0Engine dsp(48000.0f, c.stereo);
    dsp.setInt(kWBypass, 1);
    const int channels = c.stereo ? 2 : 1;
    std::vector<float> in = ramp(c.frames, channels);
    std::vector<float> out = in;
    ASSERT_EQ(dsp.process(out, c.stereo, c.decimation), 0);
    const int processed = c.frames / c.decimation;
    for (int frame = 0; frame < c.frames; ++frame) {
      // With 1001 frames and a factor of 2, 500 are processed; frame 1000 gives index 500, is
      // clamped to 499 and so expects input frame 998.
      int source = std::min(frame / c.decimation, processed - 1) * c.decimation;
      for (int ch = 0; ch < channels; ++ch)
        ASSERT_EQ(out[frame * channels + ch], in[source * channels + ch]) << "frame " << frame;
    }
  }
}

TEST_F(DecimationTest, BlockShorterThanTheFactorRepeatsTheLastProcessedFrame) {
  Ply0Engine dsp(48000.0f, 1);
  std::vector<float> single = {0.25f, -0.25f};
  // Right after initialisation nothing was processed yet: silence.
  ASSERT_EQ(dsp.process(single, 1, 2), 0);
  EXPECT_EQ(single, (std::vector<float>{0.0f, 0.0f}));

  // After a block, the short block's frames receive that block's last processed frame.
  std::vector<float> block = musicSignal(11, 2, 48000.0f, 3);
  ASSERT_EQ(dsp.process(block, 1, 2), 0);
  // 11 frames at factor 2 process 5, and the leftover frame 10 (values 20 and 21) repeats the last
  // of them. The chain is not bypassed, so the expectation comes from the output.
  std::vector<float> last = {block[20], block[21]};
  std::vector<float> three = {0.5f, 0.5f, 0.1f, 0.1f, -0.3f, -0.3f};
  ASSERT_EQ(dsp.process(three, 1, 4), 0);
  EXPECT_EQ(three, (std::vector<float>{last[0], last[1], last[0], last[1], last[0], last[1]}));

  // Reinitialisation clears the held frame.
  ASSERT_EQ(comSelectFunction(dsp.handle(), "ply0", 48000.0f, 1, 32), 0);
  // Refilled because the buffer already holds zeros, which would let a call that writes nothing
  // pass.
  single = {0.25f, -0.25f};
  ASSERT_EQ(dsp.process(single, 1, 2), 0);
  EXPECT_EQ(single, (std::vector<float>{0.0f, 0.0f}));
}

}  // namespace

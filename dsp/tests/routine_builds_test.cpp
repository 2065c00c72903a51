// The chain's routines built for AVX against the ones built for every processor, bit for bit.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "dsp/dsp_words.h"
#include "dsp/qnt.h"
#include "dsp/tests/dsp_test_support.h"

namespace {

// Every stage on, the bass filter a real peaking filter, and a mid delay when asked.
void setUpChain(Ply0Engine& dsp, float rate, bool midDelayed) {
  for (int word : {kWFidelityOn, kWAmbienceOn, kWSurroundOn, kWBassOn}) dsp.setInt(word, 1);
  const FilterDesign bass = designPeakingFilter(rate, 80.0f, 9.0f, 1.0f);
  dsp.setFloat(kPlyBassB0, bass.b0);
  dsp.setFloat(kPlyBassB1, bass.b1);
  dsp.setFloat(kPlyBassB2, bass.b2);
  dsp.setFloat(kPlyBassA2, bass.a2);
  dsp.setFloat(kWDrive, 3.0f);
  if (midDelayed) dsp.setInt(kPlySlotWid + kWidMidDelay, 5);
}

}  // namespace

TEST(ChainRoutineBuilds, AvxRoutinesGiveTheBitsOfTheOthers) {
  if (!comAvxRoutinesAvailable()) GTEST_SKIP() << "this processor has no AVX";
  const int blockFrames[] = {4096, 1, 333, 7, 2048, 64};
  for (int stereo : {1, 0}) {
    for (float rate : {44100.0f, 16000.0f}) {
      for (bool midDelayed : {false, true}) {
        SCOPED_TRACE(testing::Message() << (stereo ? "stereo " : "mono ") << rate << " Hz"
                                        << (midDelayed ? ", mid delayed" : ""));
        Ply0Engine avx(rate, stereo), everyProcessor(rate, stereo);
        const int selected = avx.engine()->functionIndex;
        // Not the routine built for every processor: the AVX one is installed.
        ASSERT_NE(avx.engine()->processTable[selected], &ply0Process);
        everyProcessor.engine()->processTable[selected] = ply0Process;
        setUpChain(avx, rate, midDelayed);
        setUpChain(everyProcessor, rate, midDelayed);
        for (int b = 0; b < 12; ++b) {
          const int frames = blockFrames[b % 6];
          std::vector<float> expected = musicSignal(frames, stereo ? 2 : 1, rate, 40u + b);
          for (float& v : expected) v *= 3.0f;  // loud enough for the limiter
          std::vector<float> actual = expected;
          ASSERT_EQ(everyProcessor.process(expected, stereo), 0);
          ASSERT_EQ(avx.process(actual, stereo), 0);
          ASSERT_EQ(0, std::memcmp(expected.data(), actual.data(), expected.size() * sizeof(float))) << "block " << b;
        }
      }
    }
  }
}

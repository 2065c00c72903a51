// foo_ryn.dll inside the stand-in player: the first run puts the DSP at the head of the chain
// once, blocks are processed, odd files pass or fail cleanly.
#include <windows.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "common/platform_testing.h"
#include "player/tests/player_harness.h"

namespace {

// Matched as a prefix of a chain entry, so whatever an entry holds after the id does not affect
// the test.
const std::string kRynDsp = "{ECB380C3-BAAF-4688-B5F7-E05DDC998C84}";
const wchar_t kFirstTimeEnable[] = L"SOFTWARE\\Ryn\\10\\18\\first_time_enable";

class ComponentInPlayerTest : public PlayerFixture {
 protected:
  void SetUp() override {
    PlayerFixture::SetUp();
    // Clears the first-run flag as well, so every test starts as a first run whatever ran before
    // it.
    nativeRegistryReset();
    installComponent(RYN_COMPONENT_DLL, L"foo_ryn.dll");
  }
  void TearDown() override { nativeRegistryReset(); }
};

}  // namespace

TEST_F(ComponentInPlayerTest, FirstRunInsertsTheDspAtTheHeadOnlyOnce) {
  RunResult r = run(L"");
  EXPECT_EQ(0u, r.exit_code) << r.stderr_text;
  ASSERT_FALSE(chainFile().empty());
  EXPECT_EQ(kRynDsp, chainFile().front().substr(0, kRynDsp.size()));
  std::wstring flag;
  ASSERT_TRUE(nativeRegistryGet(kRootCurrentUser, kFirstTimeEnable, &flag));
  EXPECT_EQ(L"1", flag);

  // Only the chain entry is taken out here. The flag stays at 1, and the next start has to respect
  // it instead of inserting the DSP again.
  r = run(L"--remove-dsp " + wide(kRynDsp));
  EXPECT_EQ(0u, r.exit_code) << r.stderr_text;
  EXPECT_TRUE(chainFile().empty());
  r = run(L"");
  EXPECT_TRUE(chainFile().empty()) << "a later start must leave the chain as the user made it";
  EXPECT_TRUE(nativeTakeMessageBoxes().empty());
}

TEST_F(ComponentInPlayerTest, ProcessesStereoAndPassesTwelveChannelsUntouched) {
  const std::vector<float> stereo = music(20000, 2);
  writeFloatWav(L"stereo.wav", 2, 44100, stereo);
  const std::vector<float> twelve = music(5000, 12);
  writeFloatWav(L"twelve.wav", 12, 48000, twelve);

  RunResult r = run(L"--block 1024 --out out.wav stereo.wav");
  ASSERT_EQ(0u, r.exit_code) << r.stderr_text;
  WavFormat format;
  std::vector<float> out = readWav(L"out.wav", format);
  ASSERT_EQ(stereo.size(), out.size());
  EXPECT_NE(stereo, out);
  float peak = 0;
  for (float v : out) peak = std::max(peak, std::fabs(v));
  // Silence would also differ from the input and stay under the ceiling, so a lower bound on the
  // peak is needed too.
  EXPECT_GT(peak, 0.1f);
  EXPECT_LE(peak, 0.966052f) << "the limiter keeps every sample below its ceiling";

  // This run reuses out.wav. The channel count below would expose a stereo file left from the
  // first run.
  r = run(L"--block 1024 --out out.wav twelve.wav");
  ASSERT_EQ(0u, r.exit_code) << r.stderr_text;
  out = readWav(L"out.wav", format);
  EXPECT_EQ(12u, format.channels);
  // Exact float equality: even a tiny gain change or a delay of one frame would fail.
  EXPECT_EQ(twelve, out);
  EXPECT_TRUE(nativeTakeMessageBoxes().empty());
}

TEST_F(ComponentInPlayerTest, BrokenFilesGetAOneLineErrorAndPlaybackGoesOn) {
  // A RIFF header whose size, 4, covers just the WAVE tag: the container is valid but has no
  // format or data chunk.
  writeBytes(L"broken.wav", {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V', 'E'});
  std::vector<float> good = music(4096, 2);
  writeFloatWav(L"good.wav", 2, 44100, good);
  RunResult r = run(L"--out out.wav broken.wav good.wav");
  // The exit code reports the broken file even though the good one after it is still played.
  EXPECT_EQ(1u, r.exit_code);
  EXPECT_NE(std::string::npos, r.stderr_text.find("broken.wav")) << r.stderr_text;
  WavFormat format;
  // 4096 stereo frames make 8192 samples, so the broken file adds nothing to the output.
  EXPECT_EQ(good.size(), readWav(L"out.wav", format).size());
}

// The component validator: foo_ryn.dll in the stand-in player between the two taps of
// validator.dll, each scenario in a player process of its own.
//
// - RandomScenarios: seeded generated streams whose rate, channel count and block size change
//   from block to block, with hostile bursts, while validator.dll's timer changes every level,
//   switch, mode and the listening environment from the main thread. The taps check every
//   block; the test sums up their reports. RYN_VALIDATOR_SCENARIOS, RYN_VALIDATOR_BLOCKS and
//   RYN_VALIDATOR_SEED make a longer run (defaults 4, 500, 1).
// - BlockPartitionIsBitExact: one stream played in one pass and cut into random blocks gives the
//   same output bit for bit (44100 and 48000 Hz).
// - ImpulseComesOutAfterTheLookAhead: at every rate of the table (and a few drawn ones) an
//   impulse comes out exactly d x J input frames later, held for d frames, where d is the
//   decimation factor and J = trunc(0.00075 x rate / d) the limiter's look-ahead at the
//   processing rate. The impulse sits on the decimation grid: off it, decimation drops it.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "common/platform_testing.h"
#include "player/tests/player_harness.h"

namespace {

const std::string kRynDsp = "{ECB380C3-BAAF-4688-B5F7-E05DDC998C84}";
const std::string kTapIn = "{62A59A8A-63A7-4FC0-8F90-BDAFDEADAAB4}";
const std::string kTapOut = "{D1475D00-0936-424B-8A3D-BFBD73BC36D2}";
const wchar_t kStateKey[] = L"SOFTWARE\\Ryn\\10\\18\\LASTUSED_RYNP\\";

unsigned long long environmentNumber(const char* name, unsigned long long fallback) {
  const char* text = std::getenv(name);
  return text != nullptr && *text != '\0' ? std::strtoull(text, nullptr, 10) : fallback;
}

struct Report {
  std::map<std::string, double> figures;
  std::vector<std::string> violations;
  double operator[](const std::string& name) const {
    auto it = figures.find(name);
    return it == figures.end() ? -1.0 : it->second;
  }
};

Report parseReport(const std::string& text) {
  Report report;
  for (const std::string& line : lines(text)) {
    const size_t space = line.find(' ');
    if (space == std::string::npos) continue;
    const std::string name = line.substr(0, space);
    if (name == "violation") report.violations.push_back(line.substr(space + 1));
    else report.figures[name] = std::strtod(line.c_str() + space + 1, nullptr);
  }
  return report;
}

class ValidatorTest : public PlayerFixture {
 protected:
  void SetUp() override {
    PlayerFixture::SetUp();
    nativeRegistryReset();
    nativeTakeMessageBoxes();
    installComponent(RYN_COMPONENT_DLL, L"foo_ryn.dll");
    installComponent(RYN_VALIDATOR_DLL, L"validator.dll");
    SetEnvironmentVariableW(L"RYN_VALIDATOR_REPORT", path(L"report.txt").c_str());
  }
  void TearDown() override {
    SetEnvironmentVariableW(L"RYN_VALIDATOR_MUTATE", nullptr);
    SetEnvironmentVariableW(L"RYN_VALIDATOR_REPORT", nullptr);
    nativeRegistryReset();
  }

  void writeChain(const std::vector<std::string>& owners) {
    std::string text;
    for (const std::string& owner : owners) text += owner + "\n";
    writeBytes(L"chain.txt", std::vector<unsigned char>(text.begin(), text.end()));
  }

  void setState(const wchar_t* name, int value) {
    const std::wstring text = std::to_wstring(value);
    const std::wstring key = std::wstring(kStateKey) + name;
    ASSERT_EQ(ERROR_SUCCESS, RegSetKeyValueW(HKEY_CURRENT_USER, key.c_str(), nullptr, REG_SZ, text.c_str(),
                                             static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t))));
  }

  // Plays a generated stream through foo_ryn alone and returns the output file's samples.
  std::vector<float> render(const std::wstring& stream, unsigned block, WavFormat& format) {
    DeleteFileW(path(L"out.wav").c_str());
    const RunResult r = run(L"--block " + std::to_wstring(block) + L" --out out.wav " + stream);
    EXPECT_EQ(0u, r.exit_code) << r.stderr_text;
    return readWav(L"out.wav", format);
  }
};

TEST_F(ValidatorTest, RandomScenarios) {
  const unsigned long long scenarios = environmentNumber("RYN_VALIDATOR_SCENARIOS", 4);
  const unsigned long long blocks = environmentNumber("RYN_VALIDATOR_BLOCKS", 500);
  const unsigned long long firstSeed = environmentNumber("RYN_VALIDATOR_SEED", 1);
  writeChain({kTapIn, kRynDsp, kTapOut});
  std::map<std::string, double> total;
  double maxAbs = 0.0;
  for (unsigned long long seed = firstSeed; seed < firstSeed + scenarios; ++seed) {
    nativeRegistryReset();
    DeleteFileW(path(L"report.txt").c_str());
    SetEnvironmentVariableW(L"RYN_VALIDATOR_MUTATE", std::to_wstring(seed).c_str());
    const std::wstring stream = L"synth:seed=" + std::to_wstring(seed) + L",blocks=" + std::to_wstring(blocks);
    const RunResult r = run(L"--block 32768 " + stream);
    EXPECT_EQ(0u, r.exit_code) << "seed " << seed << ": " << r.stderr_text;
    const Report report = parseReport(readText(path(L"report.txt")));
    ASSERT_EQ(static_cast<double>(blocks), report["blocks"]) << "seed " << seed << ": every block reaches the tap in";
    EXPECT_EQ(0.0, report["violations"]) << "seed " << seed;
    for (const std::string& v : report.violations) ADD_FAILURE() << "seed " << seed << ": " << v;
    for (const NativeMessageBox& box : nativeTakeMessageBoxes())
      ADD_FAILURE() << "seed " << seed << ": message box " << std::string(box.text.begin(), box.text.end());
    EXPECT_GT(report["setting_writes"], 0.0) << "seed " << seed << ": the settings changed during playback";
    for (const auto& [name, value] : report.figures) total[name] += value;
    maxAbs = std::max(maxAbs, report["max_abs"]);
  }
  EXPECT_GT(total["chain_blocks"], 0.0);
  EXPECT_GT(total["untouched_blocks"], 0.0);
  EXPECT_GT(total["guard_blocks"], 0.0);
  std::printf("validator: %llu runs (seeds %llu..%llu), %.0f blocks, %.0f frames, %.0f format changes, "
              "%.0f processed, %.0f guard only, %.0f untouched, %.0f with switches moving, "
              "%.0f while a switch settled (%.0f of them unchecked), %.0f setting writes, %.0f violations, "
              "largest |output| %.9g\n",
              scenarios, firstSeed, firstSeed + scenarios - 1, total["blocks"], total["frames"], total["format_changes"],
              total["chain_blocks"], total["guard_blocks"], total["untouched_blocks"],
              total["ambiguous_blocks"], total["settling_blocks"], total["unchecked_blocks"], total["setting_writes"], total["violations"], maxAbs);
  std::fflush(stdout);
}

// Another program (this test process) writes the processing state into the registry while the
// player plays in real time: levels, switches and the mode every 30 ms, the power switch every
// 800 ms and the tuned-track flag every 1300 ms. The taps accept either outcome only for 400 ms
// after they see a switch change; after that every block must follow the registry exactly.
TEST_F(ValidatorTest, ValuesWrittenByAnotherProgramReachTheAudio) {
  writeChain({kTapIn, kRynDsp, kTapOut});
  nativeRegistryReset();
  DeleteFileW(path(L"report.txt").c_str());
  unsigned long long random = 99;
  const auto draw = [&random](unsigned bound) {
    random = random * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<int>((random >> 33) % bound);
  };
  int writes = 0;
  const RunResult r = run(L"--realtime --block 1024 synth:seed=5,rate=44100,channels=2,frames=176400", false, [&] {
    const ULONGLONG start = GetTickCount64();
    while (GetTickCount64() - start < 15000) {
      const ULONGLONG elapsed = GetTickCount64() - start;
      static const wchar_t* const kLevels[] = {L"valFidelity", L"valSurround", L"valAmbience", L"valDynamicBoost",
                                               L"valBassBoost"};
      setState(kLevels[draw(5)], draw(128));
      setState(L"modeMusicMode", 1 + draw(3));
      setState(L"byAll", static_cast<int>(elapsed / 800 % 2));
      setState(L"rynTunedTrackPlaying", static_cast<int>(elapsed / 1300 % 2));
      writes += 4;
      Sleep(30);
      if (elapsed > 1000 && FindWindowW(L"RynPlayerMain", nullptr) == nullptr) break;
    }
  });
  EXPECT_EQ(0u, r.exit_code) << r.stderr_text;
  const Report report = parseReport(readText(path(L"report.txt")));
  EXPECT_EQ(0.0, report["violations"]);
  for (const std::string& v : report.violations) ADD_FAILURE() << v;
  EXPECT_GT(report["chain_blocks"], 0.0) << "blocks checked as processed";
  EXPECT_GT(report["untouched_blocks"], 0.0) << "blocks checked as bypassed by power or the tuned-track flag";
  EXPECT_GT(writes, 100);
  std::printf("validator: another program wrote %d values; %.0f blocks: %.0f processed, %.0f untouched, %.0f while a "
              "switch settled, %.0f violations\n",
              writes, report["blocks"], report["chain_blocks"], report["untouched_blocks"], report["settling_blocks"],
              report["violations"]);
  std::fflush(stdout);
}

// Chunks longer than the block handler's 16384-frame pieces, in every layout from 1 to 8
// channels: the handler restarts the value guard at each piece, as if the host had sent the
// pieces, and the validator expects exactly that. Values beyond +-100 and NaN sit on the first
// samples of the second and third pieces, where the two rules part, and inside a piece.
TEST_F(ValidatorTest, LongChunksOfEveryLayoutFollowThePiecesRule) {
  writeChain({kTapIn, kRynDsp, kTapOut});
  constexpr unsigned kFrames = 40000, kRate = 44100;
  for (unsigned channels = 1; channels <= 8; ++channels) {
    SCOPED_TRACE(::testing::Message() << channels << " channels");
    nativeRegistryReset();
    DeleteFileW(path(L"report.txt").c_str());
    std::vector<float> samples(static_cast<size_t>(kFrames) * channels);
    for (unsigned frame = 0; frame < kFrames; ++frame)
      for (unsigned c = 0; c < channels; ++c)
        samples[static_cast<size_t>(frame) * channels + c] =
            0.5f * static_cast<float>(std::sin(0.01 * frame + c)) + 0.25f;  // never 0: no silent group
    const struct {
      unsigned frame;
      float value;
    } hostile[] = {{16384, std::nanf("")}, {32768, 1e30f}, {32769, -250.0f}, {20000, 100.5f}};
    for (const auto& h : hostile)
      for (unsigned c = 0; c < channels; ++c) samples[static_cast<size_t>(h.frame) * channels + c] = h.value;
    writeFloatWav(L"long.wav", channels, kRate, samples);
    const RunResult r = run(L"--block " + std::to_wstring(kFrames) + L" " + path(L"long.wav"));
    EXPECT_EQ(0u, r.exit_code) << r.stderr_text;
    const Report report = parseReport(readText(path(L"report.txt")));
    EXPECT_EQ(1.0, report["blocks"]);
    EXPECT_EQ(static_cast<double>(kFrames), report["largest_block"]);
    const bool chain = channels == 1 || channels == 2 || channels == 6 || channels == 8;
    EXPECT_EQ(chain ? 1.0 : 0.0, report["chain_blocks"]);
    EXPECT_EQ(chain ? 0.0 : 1.0, report["guard_blocks"]);
    EXPECT_EQ(0.0, report["violations"]);
    for (const std::string& v : report.violations) ADD_FAILURE() << v;
  }
  EXPECT_TRUE(nativeTakeMessageBoxes().empty());
}

TEST_F(ValidatorTest, BlockPartitionIsBitExact) {
  writeChain({kRynDsp});
  struct Case {
    unsigned rate, channels, frames, onePassBlock;
    int headphones;  // the stored byHeadphone: 0 = headphones
  };
  const Case cases[] = {{44100, 2, 16384, 16384, 1}, {48000, 2, 16384, 16384, 0}, {44100, 2, 120000, 4096, 0},
                        {48000, 6, 60000, 4096, 1},  {44100, 8, 60000, 4096, 0},  {48000, 1, 60000, 4096, 1}};
  for (const Case& c : cases) {
    nativeRegistryReset();
    for (const wchar_t* level : {L"valFidelity", L"valSurround", L"valAmbience", L"valDynamicBoost", L"valBassBoost"})
      setState(level, 110);
    setState(L"byHeadphone", c.headphones);
    setState(L"modeMusicMode", 1);
    const std::wstring stream = L"synth:seed=7,rate=" + std::to_wstring(c.rate) + L",channels=" +
                                std::to_wstring(c.channels) + L",frames=" + std::to_wstring(c.frames);
    const std::string name = std::to_string(c.rate) + " Hz, " + std::to_string(c.channels) + " channels, " +
                             std::to_string(c.frames) + " frames, " + (c.headphones == 0 ? "headphones" : "speakers");
    WavFormat format;
    const std::vector<float> onePass = render(stream, c.onePassBlock, format);
    ASSERT_EQ(static_cast<size_t>(c.frames) * c.channels, onePass.size()) << name;
    for (int cut : {3, 11}) {
      const std::vector<float> cutUp = render(stream + L",cut=" + std::to_wstring(cut), 16384, format);
      ASSERT_EQ(onePass.size(), cutUp.size()) << name;
      const bool same = std::memcmp(onePass.data(), cutUp.data(), onePass.size() * sizeof(float)) == 0;
      EXPECT_TRUE(same) << name << ": blocks of " << c.onePassBlock << " frames against random cut " << cut;
      std::printf("validator: partition %s: blocks of %u frames and random cut %d %s\n", name.c_str(),
                  c.onePassBlock, cut, same ? "agree bit for bit" : "DIFFER");
    }
  }
  EXPECT_TRUE(nativeTakeMessageBoxes().empty());
  std::fflush(stdout);
}

TEST_F(ValidatorTest, ImpulseComesOutAfterTheLookAhead) {
  writeChain({kRynDsp});
  std::vector<unsigned> rates = {16000, 22050, 32000, 44100, 48000, 88200, 96000, 176400, 192000};
  unsigned long long state = 12345;
  for (int i = 0; i < 4; ++i) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    rates.push_back(16000 + static_cast<unsigned>((state >> 33) % (192000 - 16000 + 1)));
  }
  constexpr unsigned kImpulseAt = 4088;  // a multiple of 4, so on every decimation grid; J ends in the next block
  for (unsigned rate : rates) {
    nativeRegistryReset();
    for (const wchar_t* effect : {L"byFidelity", L"byAmbience", L"bySurround", L"byBassBoost", L"byDynamicBoost"})
      setState(effect, 1);
    const unsigned d = rate <= 48000 ? 1 : rate < 192000 ? 2 : 4;
    // trunc(0.00075 x rate / d) in exact arithmetic.
    const unsigned lookAhead = static_cast<unsigned>(static_cast<unsigned long long>(rate) * 75 / (100000ull * d));
    const unsigned first = kImpulseAt + d * lookAhead;
    WavFormat format;
    const std::vector<float> out = render(L"synth:rate=" + std::to_wstring(rate) + L",channels=2,frames=8192,impulse=" +
                                              std::to_wstring(kImpulseAt),
                                          4096, format);
    ASSERT_EQ(8192u * 2, out.size()) << rate;
    std::vector<unsigned> sounding;
    for (unsigned frame = 0; frame < 8192; ++frame)
      if (out[frame * 2] != 0.0f || out[frame * 2 + 1] != 0.0f) sounding.push_back(frame);
    std::vector<unsigned> expected;
    for (unsigned j = 0; j < d; ++j) expected.push_back(first + j);
    EXPECT_EQ(expected, sounding) << rate << " Hz: decimation " << d << ", look-ahead " << lookAhead;
    if (!sounding.empty()) {
      EXPECT_EQ(out[sounding[0] * 2], out[sounding[0] * 2 + 1]) << rate << " Hz: both channels alike";
    }
    std::printf("validator: latency %u Hz: decimation %u, look-ahead %u, impulse at frame %u came out at %s\n", rate, d,
                lookAhead, kImpulseAt,
                sounding.empty() ? "(nothing)"
                                 : (std::to_string(sounding.front()) + ".." + std::to_string(sounding.back())).c_str());
  }
  EXPECT_TRUE(nativeTakeMessageBoxes().empty());
  std::fflush(stdout);
}

}  // namespace

// The mapping operations against five real engines running ply0: which words each operation
// writes, into which engines, with which values, how failures stop it, and the safe replacement
// of the rate-dependent maps while another thread reads them.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <cwchar>
#include <memory>
#include <thread>
#include <vector>

#include "common/settings_store.h"
#include "dsp/com_dsp.h"
#include "dsp/dsp_words.h"
#include "dsp/qnt.h"
#include "engine/parameter_mapping.h"
#include "engine/parameter_mapping_internal.h"
#include "engine/processing_state.h"
#include "engine/rynp_handle.h"

namespace {

// Written into a word before an operation runs: if the pattern is still there afterwards, the
// operation left that word alone, and if it is gone, the value found was really written and not
// left over.
constexpr uint32_t kPoison = 0xdeadbeefu;
// The order carries meaning: tests use e <= kSide for the three stereo pairs and e <= kCentre for
// all engines but the LFE. kEngineNames and engineSlots() must keep the same order.
constexpr int kMain = 0, kRear = 1, kSide = 2, kCentre = 3, kLfe = 4;
const char* const kEngineNames[] = {"dspMain", "dspRear", "dspSide", "dspCenter", "dspLfe"};

// Absolute word numbers of the words the mapping writes.
constexpr int kWordDrive = kPlySlotAural + kAuralDrive;              // 20
constexpr int kWordFidelityHpG = kPlySlotAural + kAuralHpG;          // 23
constexpr int kWordAmbienceDry = kPlySlotLex + kLexDry;              // 266
constexpr int kWordAmbienceWet = kPlySlotLex + kLexWet;              // 267
constexpr int kWordReverbSize = kPlySlotLex + kLexSize;              // 276
constexpr int kWordReverbDecay = kPlySlotLex + kLexDecay;            // 277
constexpr int kWordDecayDiffusion = kPlySlotLex + kLexDecayDiff2;    // 281
// The word after each of the two poles holds its complement, 1 - pole.
constexpr int kWordBandwidthPole = kPlySlotLex + kLexBwPole;         // 282
constexpr int kWordDampingPole = kPlySlotLex + kLexDampPole;         // 284
constexpr int kWordWidth = kPlySlotWid + kWidWidth;                  // 532
constexpr int kWordDelayA = kPlySlotWid + kWidDelayA;                // 535
constexpr int kWordDelayB = kPlySlotWid + kWidDelayB;                // 536
constexpr int kWordSurroundHpG = kPlySlotWid + kWidHpG;              // 539
constexpr int kWordBoost = kPlySlotMax + kMaxBoost;                  // 1044
constexpr int kWordRelease = kPlySlotMax + kMaxRelease;              // 1046
constexpr int kWordLookahead = kPlySlotMax + kMaxLookahead;          // 1049
constexpr int kWordTarget = kPlySlotMax + kMaxTarget;                // 1051

// Six-digit reference values come from exact arithmetic; the tables are single-precision running
// products, which moves the sixth decimal by up to 2e-6.
constexpr float kReferenceTolerance = 2e-6f;

// Fills in a handle by hand instead of calling rynpInit. A test sets a state value, which travels
// through the registry and the settings snapshot to the mapping; it then calls one operation and
// reads the resulting words straight from the five engines.
class ParameterMappingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    handle = std::make_unique<RynpHandle>();
    // Product name, vendor 18 and major version 10 must agree with the RegistryScope in setState,
    // or the values written there would not be the ones loaded back.
    std::wcscpy(handle->productName, L"Ryn");
    handle->vendorCode = 18;
    handle->majorVersion = 10;
    handle->initialised = 1;
    handle->processingRate = 44100.0f;
    handle->processingPeriod = 1.0f / 44100.0f;
    handle->channelCount = 2;
    for (ComDspHandle** engine : engineSlots()) ASSERT_EQ(comCreateDspHandle(nullptr, 1, engine), 0);
    ASSERT_EQ(rynp_InitAllQnts(handle.get()), 0);
    selectFormat(2, 44100.0f);
    writeDefaultState();
  }

  // Maps and engines are released while the handle still exists; the unique_ptr deletes the handle
  // itself only after this.
  void TearDown() override {
    rynp_FreeAllQnts(handle.get());
    for (ComDspHandle** engine : engineSlots()) comDestroyDspHandle(engine);
  }

  // Every state value the mapping reads, at its default, so no test depends on what an earlier
  // run left in the registry.
  void writeDefaultState() {
    // The "by" values are bypass flags: 0 leaves an effect running. So every effect starts on,
    // while byHeadphone at 1 keeps the headphone stage off.
    const struct {
      const wchar_t* name;
      int value;
    } defaults[] = {{L"valFidelity", 51}, {L"valSurround", 26},   {L"valAmbience", 51},    {L"valDynamicBoost", 51},
                    {L"valBassBoost", 68}, {L"byAll", 0},         {L"byFidelity", 0},      {L"byAmbience", 0},
                    {L"bySurround", 0},    {L"byDynamicBoost", 0}, {L"byBassBoost", 0},     {L"byHeadphone", 1},
                    {L"modeMusicMode", 2}};
    for (const auto& d : defaults) setState(d.name, d.value);
  }

  // Returns the addresses of the handle's slots, not the engines, so that SetUp can create into
  // them and TearDown can clear them through the same list.
  std::array<ComDspHandle**, 5> engineSlots() {
    return {&handle->dspMain, &handle->dspRear, &handle->dspSide, &handle->dspCenter, &handle->dspLfe};
  }
  ComDspHandle* engine(int index) { return *engineSlots()[index]; }

  // What rynpBeginProcess does for a supported format: new rate maps, ply0 reselected.
  void selectFormat(int channels, float rateHz) {
    // The rate fields come first because the rebuild makes its maps for the processingRate it
    // finds in the handle.
    handle->channelCount = channels;
    handle->processingRate = rateHz;
    handle->processingPeriod = 1.0f / rateHz;
    ASSERT_EQ(rynp_RebuildRateQnts(handle.get()), 0);
    // Main, rear and side each process a stereo pair; centre and LFE carry one channel.
    const int stereo[] = {1, 1, 1, 0, 0};
    for (int e = 0; e < 5; ++e) ASSERT_EQ(comSelectFunction(engine(e), "ply0", rateHz, stereo[e], 32), 0);
  }

  // Stores a value as the component does, brings it into the settings snapshot and takes the
  // snapshot as a block would, for the mapping to read.
  void setState(const wchar_t* name, int value) {
    // All three steps are needed: the registry write alone changes nothing the mapping sees, and
    // neither does the loaded snapshot until takeSettings has taken it.
    ASSERT_EQ(regWriteUserInt(RegistryScope{L"Ryn", 10, 18}, kSectionProcessing, name, value), 0);
    ASSERT_EQ(rynp_LoadStateFromRegistry(handle.get(), nullptr), 0);
    takeSettings();
  }
  void setOverride(int value) {
    // The override skips the registry and goes directly into the settings, but it too has to be
    // taken before an operation sees it.
    handle->settings.setProcessingOverride(value);
    takeSettings();
  }
  void takeSettings() {
    uint32_t generation = 0;
    ASSERT_TRUE(rynp_TakeSettings(handle.get(), &generation));
  }

  uint32_t bits(int e, int word) {
    uint32_t value = 0;
    // EXPECT and not ASSERT, because ASSERT can only be used in a function that returns void.
    EXPECT_EQ(comGetValue(engine(e), word, &value), 0);
    return value;
  }
  // Reinterprets the word's 32 bits without converting them; a word that holds an integer must be
  // read with integer() instead.
  float real(int e, int word) { return std::bit_cast<float>(bits(e, word)); }
  int32_t integer(int e, int word) { return static_cast<int32_t>(bits(e, word)); }
  void poison(int e, int word) { ASSERT_EQ(comSetLongValue(engine(e), word, static_cast<long>(kPoison)), 0); }
  void poisonAll(int word) {
    for (int e = 0; e < 5; ++e) poison(e, word);
  }

  std::unique_ptr<RynpHandle> handle;
};

TEST_F(ParameterMappingTest, FixedAndRateWordsAtBothCommonRates) {
  struct Case {
    float rateHz;
    int32_t delayA, delayB, lookahead;
  };
  // Delays and lookahead are counted in samples, so they grow with the rate while the times stay
  // nearly the same: 173 / 44100 and 188 / 48000 are both about 3.92 ms, and 33 and 36 samples are
  // both about 0.75 ms.
  const Case cases[] = {{44100.0f, 173, 218, 33}, {48000.0f, 188, 238, 36}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rateHz);
    selectFormat(2, c.rateHz);
    // Only words that must stay untouched are poisoned. The centre is left out here because it
    // does take the fidelity words, though not the surround ones poisoned in the next line.
    for (int word : {kWordFidelityHpG, kWordDelayA, kWordSurroundHpG}) poison(kLfe, word);
    for (int word : {kWordDelayA, kWordSurroundHpG}) poison(kCentre, word);
    ASSERT_EQ(applyAllParameters(handle.get()), 0);
    for (int e = 0; e < 5; ++e) {
      SCOPED_TRACE(kEngineNames[e]);
      const bool pair = e <= kSide;
      const bool fullRange = e <= kCentre;
      EXPECT_EQ(integer(e, kWordLookahead), c.lookahead);
      EXPECT_EQ(real(e, kWordTarget), 0.32f);
      // Release time is 0.1 * 1000^(85/127) = 10.18 ms. At 44100 Hz that is about 449 samples,
      // which gives a coefficient of exp(-1/449) = 0.99778.
      EXPECT_NEAR(real(e, kWordRelease), std::exp(-1.0 / (0.1 * std::pow(1000.0, 85.0 / 127.0) * 1e-3 * c.rateHz)),
                  kReferenceTolerance);
      if (fullRange) {
        // This is 0.5 + 64/127, the same size that the ambience test uses as the exponent of its
        // decay.
        EXPECT_NEAR(real(e, kWordReverbSize), 1.003937f, 1e-6f);
        const float bandwidthPole = real(e, kWordBandwidthPole);
        const float dampingPole = real(e, kWordDampingPole);
        // Exact equality holds only if the complement is computed in single precision from the
        // very pole that was written.
        EXPECT_EQ(real(e, kWordBandwidthPole + 1), 1.0f - bandwidthPole);
        EXPECT_EQ(real(e, kWordDampingPole + 1), 1.0f - dampingPole);
        // The reference decimals apply to 44100 Hz alone; at 48000 Hz the sample counts, release,
        // size and complements are still checked. The three filter words belong together: (1 +
        // 1.652862 + 0.704777) / 4 = 0.839410, and the surround set below obeys the same relation.
        if (c.rateHz == 44100.0f) {
          EXPECT_NEAR(real(e, kWordFidelityHpG), 0.839410f, kReferenceTolerance);
          EXPECT_NEAR(real(e, kWordFidelityHpG + 1), 1.652862f, kReferenceTolerance);
          EXPECT_NEAR(real(e, kWordFidelityHpG + 2), -0.704777f, kReferenceTolerance);
          EXPECT_NEAR(bandwidthPole, 0.350108f, kReferenceTolerance);
          EXPECT_NEAR(dampingPole, 0.408288f, kReferenceTolerance);
        }
      } else {
        EXPECT_EQ(bits(e, kWordFidelityHpG), kPoison);
      }
      if (pair) {
        EXPECT_EQ(integer(e, kWordDelayA), c.delayA);
        EXPECT_EQ(integer(e, kWordDelayB), c.delayB);
        if (c.rateHz == 44100.0f) {
          EXPECT_NEAR(real(e, kWordSurroundHpG), 0.989976f, kReferenceTolerance);
          EXPECT_NEAR(real(e, kWordSurroundHpG + 1), 1.979852f, kReferenceTolerance);
          EXPECT_NEAR(real(e, kWordSurroundHpG + 2), -0.980053f, kReferenceTolerance);
        }
      } else {
        EXPECT_EQ(bits(e, kWordDelayA), kPoison);
        EXPECT_EQ(bits(e, kWordSurroundHpG), kPoison);
      }
    }
  }
}

// Runs the switch operation alone and compares five switch words in all five engines, so each row
// shows both what a setting turns off and which engines it concerns.
TEST_F(ParameterMappingTest, SwitchWordsPerEngine) {
  struct Case {
    const char* what;
    int channels;
    // Inputs as stored, where 1 in a "by" field means bypassed. The arrays below are the expected
    // words in engine order, where 1 means on, except in bypass.
    int byAll, byFidelity, byAmbience, bySurround, byBass, ambienceLevel, override;
    int bypass[5], fidelity[5], ambience[5], surround[5], bass[5];
  };
  // Stereo bypasses every engine but main, and bass reaches the LFE only with more than two
  // channels. byAll sets the bypass words and leaves the effect switches as they were, whereas
  // override 2 clears the effect switches and leaves bypass at 0. The last two rows run in the
  // default mode 2, where the level is scaled down for the decay, so the limit between 12 and 13
  // applies to the stored level.
  const Case cases[] = {
      {"stereo defaults", 2, 0, 0, 0, 0, 0, 51, 0,
       {0, 1, 1, 1, 1}, {1, 1, 1, 1, 0}, {1, 1, 1, 1, 0}, {1, 1, 1, 0, 0}, {1, 0, 0, 0, 0}},
      {"5.1 defaults", 6, 0, 0, 0, 0, 0, 51, 0,
       {0, 0, 0, 0, 0}, {1, 1, 1, 1, 0}, {1, 1, 1, 1, 0}, {1, 1, 1, 0, 0}, {1, 0, 0, 0, 1}},
      {"7.1 all bypassed", 8, 1, 0, 0, 0, 0, 51, 0,
       {1, 1, 1, 1, 1}, {1, 1, 1, 1, 0}, {1, 1, 1, 1, 0}, {1, 1, 1, 0, 0}, {1, 0, 0, 0, 1}},
      {"5.1 override 2", 6, 0, 0, 0, 0, 0, 51, 2,
       {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}},
      {"5.1 override 1 keeps effects", 6, 0, 0, 0, 0, 0, 51, 1,
       {0, 0, 0, 0, 0}, {1, 1, 1, 1, 0}, {1, 1, 1, 1, 0}, {1, 1, 1, 0, 0}, {1, 0, 0, 0, 1}},
      {"5.1 effects off", 6, 0, 1, 1, 1, 1, 51, 0,
       {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}},
      {"ambience level 12 keeps the reverb off", 2, 0, 0, 0, 0, 0, 12, 0,
       {0, 1, 1, 1, 1}, {1, 1, 1, 1, 0}, {0, 0, 0, 0, 0}, {1, 1, 1, 0, 0}, {1, 0, 0, 0, 0}},
      {"ambience level 13 runs it", 2, 0, 0, 0, 0, 0, 13, 0,
       {0, 1, 1, 1, 1}, {1, 1, 1, 1, 0}, {1, 1, 1, 1, 0}, {1, 1, 1, 0, 0}, {1, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    handle->channelCount = c.channels;
    setOverride(c.override);
    setState(L"byAll", c.byAll);
    handle->powerFade.reset(0, 1, c.byAll == 0);  // at rest, as after the switch's fade
    setState(L"byFidelity", c.byFidelity);
    setState(L"byAmbience", c.byAmbience);
    setState(L"bySurround", c.bySurround);
    setState(L"byBassBoost", c.byBass);
    setState(L"valAmbience", c.ambienceLevel);
    // With every switch word poisoned, an expected 0 must have been written by this call and
    // cannot be left from the previous row. The loop relies on the switch words lying next to each
    // other.
    for (int word = kPlyBypass; word <= kPlyBassOn; ++word) poisonAll(word);
    ASSERT_EQ(rynp_ApplySwitches(handle.get()), 0);
    for (int e = 0; e < 5; ++e) {
      SCOPED_TRACE(kEngineNames[e]);
      EXPECT_EQ(integer(e, kPlyBypass), c.bypass[e]);
      EXPECT_EQ(integer(e, kPlyFidelityOn), c.fidelity[e]);
      EXPECT_EQ(integer(e, kPlyAmbienceOn), c.ambience[e]);
      EXPECT_EQ(integer(e, kPlySurroundOn), c.surround[e]);
      EXPECT_EQ(integer(e, kPlyBassOn), c.bass[e]);
    }
  }
}

// Power off reaches the engines' words only once its fade rests off: while it fades, the engines
// run as with power on (not bypassed, the boost kept), so the fade mixes the chain's output.
TEST_F(ParameterMappingTest, PowerOffWaitsForTheFadeToRest) {
  // With six channels no engine is bypassed for lack of input, as four of them are in stereo, so
  // the bypass words show the power state alone.
  handle->channelCount = 6;
  setState(L"byAll", 1);
  setState(L"byDynamicBoost", 0);
  setState(L"valDynamicBoost", 127);
  handle->powerFade.reset(0, 441, true);  // still at rest on: the fade has yet to run
  ASSERT_EQ(rynp_ApplySwitches(handle.get()), 0);
  for (int e = 0; e < 5; ++e) EXPECT_EQ(integer(e, kPlyBypass), 0) << kEngineNames[e];
  // Level 127 gives a gain well above 1, so this tells a boost that is kept from one already
  // switched off.
  EXPECT_GT(real(0, kWordBoost), 1.0f);
  handle->powerFade.reset(0, 441, false);
  ASSERT_EQ(rynp_ApplySwitches(handle.get()), 0);
  for (int e = 0; e < 5; ++e) EXPECT_EQ(integer(e, kPlyBypass), 1) << kEngineNames[e];
  EXPECT_EQ(real(0, kWordBoost), 1.0f);
  setState(L"byAll", 0);
}

TEST_F(ParameterMappingTest, HeadphoneStageFollowsTheEnvironmentUnlessOverridden) {
  setState(L"byHeadphone", 0);
  ASSERT_EQ(rynp_ApplySwitches(handle.get()), 0);
  EXPECT_EQ(handle->headphoneOn, 1);
  // byHeadphone is still 0 here, so the override alone turns the stage off.
  setOverride(2);
  ASSERT_EQ(rynp_ApplySwitches(handle.get()), 0);
  EXPECT_EQ(handle->headphoneOn, 0);
  setOverride(0);
  setState(L"byHeadphone", 1);
  ASSERT_EQ(rynp_ApplySwitches(handle.get()), 0);
  EXPECT_EQ(handle->headphoneOn, 0);
}

TEST_F(ParameterMappingTest, FidelityDriveScalesInSpeechModeAndSkipsTheLfe) {
  struct Case {
    int level, mode, index;
  };
  // Mode 3 raises index 51 to 81, so the drive goes from 3.39292 * 51 / 127 = 1.3625 to 3.39292 *
  // 81 / 127 = 2.1640. Levels 127 and 0 show that the scaled index stops at the end of the table
  // and that zero stays zero.
  const Case cases[] = {{127, 3, 127}, {51, 1, 51}, {51, 2, 51}, {51, 3, 81}, {0, 3, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "level " << c.level << " mode " << c.mode);
    setState(L"valFidelity", c.level);
    setState(L"modeMusicMode", c.mode);
    poison(kLfe, kWordDrive);
    ASSERT_EQ(rynp_ApplyFidelityLevel(handle.get()), 0);
    for (int e = kMain; e <= kCentre; ++e) EXPECT_NEAR(real(e, kWordDrive), 3.39292f * c.index / 127.0f, 1e-6f);
    EXPECT_EQ(bits(kLfe, kWordDrive), kPoison);
  }
  // Depends on the last row being level 0, whose drive is still in the engine.
  EXPECT_EQ(static_cast<double>(real(kMain, kWordDrive)), 0.0);
  setState(L"valFidelity", 127);
  setState(L"modeMusicMode", 3);
  ASSERT_EQ(rynp_ApplyFidelityLevel(handle.get()), 0);
  // Widening to double compares the top table entry bit for bit, where the loop above allows 1e-6.
  EXPECT_EQ(static_cast<double>(real(kCentre, kWordDrive)), 3.3929200172424316);
}

TEST_F(ParameterMappingTest, SurroundWidthGoesToThePairsOnly) {
  setState(L"valSurround", 127);
  // Centre and LFE have no left and right to widen, so their width words must keep the poison.
  poison(kCentre, kWordWidth);
  poison(kLfe, kWordWidth);
  ASSERT_EQ(rynp_ApplySurroundLevel(handle.get()), 0);
  for (int e = kMain; e <= kSide; ++e) EXPECT_FLOAT_EQ(real(e, kWordWidth), 0.7f);
  EXPECT_EQ(bits(kCentre, kWordWidth), kPoison);
  EXPECT_EQ(bits(kLfe, kWordWidth), kPoison);
}

TEST_F(ParameterMappingTest, AmbienceMixDecayAndSwitchByLevelAndMode) {
  struct Case {
    int level, mode;
    int scaled;  // the level after mode scaling
    float dry, wet;
    int reverbOn;
  };
  // Modes 2 and 3 bring the level down to roughly a third for the decay: 127 becomes 43, 20
  // becomes 6 and 35 becomes 11. The switch goes by the stored level: 20 in mode 2 runs the reverb
  // although it scales to 6, while 12 in mode 1 does not. With the reverb off the mix is plain
  // dry, 1.0 and 0.0.
  const Case cases[] = {
      {127, 2, 43, 0.897f, 0.273f, 1}, {20, 2, 6, 1.0221f, -0.0585f, 1}, {127, 1, 127, 0.897f, 0.273f, 1},
      {40, 1, 40, 0.897f, 0.273f, 1},  {12, 1, 12, 1.0f, 0.0f, 0},        {35, 3, 11, 1.00368f, -0.00975f, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "level " << c.level << " mode " << c.mode);
    setState(L"valAmbience", c.level);
    setState(L"modeMusicMode", c.mode);
    ASSERT_EQ(rynp_ApplyAmbienceLevel(handle.get()), 0);
    const double size = 0.5 + 64.0 / 127.0;
    // For a scaled level of 6 this is (0.095 * 10^(6/127))^1.003937 = 0.105, so the diffusion is
    // 0.255. For 127 the decay is about 0.95, and the diffusion is held at its upper limit of 0.5.
    const double decay = std::pow(0.095 * std::pow(10.0, c.scaled / 127.0), size);
    const double diffusion = std::fmin(std::fmax(decay + 0.15, 0.25), 0.5);
    for (int e = kMain; e <= kCentre; ++e) {
      SCOPED_TRACE(kEngineNames[e]);
      EXPECT_NEAR(real(e, kWordAmbienceDry), c.dry, 1e-4f);
      EXPECT_NEAR(real(e, kWordAmbienceWet), c.wet, 1e-4f);
      EXPECT_NEAR(real(e, kWordReverbDecay), decay, 2e-5);
      EXPECT_NEAR(real(e, kWordDecayDiffusion), diffusion, 2e-5);
      EXPECT_EQ(integer(e, kPlyAmbienceOn), c.reverbOn);
    }
    EXPECT_EQ(integer(kLfe, kPlyAmbienceOn), 0);
  }
}

TEST_F(ParameterMappingTest, BoostGainIndexAndLookahead) {
  struct Case {
    const char* what;
    int level, mode, byBoost, byAll, override, remixPresent;
    double gainDb;
  };
  // The same stored level picks a different table index per mode: 51 becomes 35 in mode 1 and 63
  // in mode 2. Each of the last five rows changes one condition of the first, and any one of them
  // is enough to bring the gain to 0 dB.
  const Case cases[] = {
      {"full boost, mode 1", 127, 1, 0, 0, 0, 0, 11.6},  {"mode 2 scales and limits", 127, 2, 0, 0, 0, 0, 11.6},
      {"51 in mode 2: index 63", 51, 2, 0, 0, 0, 0, 6.6}, {"51 in mode 1: index 35", 51, 1, 0, 0, 0, 0, 3.5},
      {"boost off", 127, 1, 1, 0, 0, 0, 0.0},            {"all bypassed", 127, 1, 0, 1, 0, 0, 0.0},
      {"override 1", 127, 1, 0, 0, 1, 0, 0.0},           {"override 2", 127, 1, 0, 0, 2, 0, 0.0},
      {"remix feature", 127, 1, 0, 0, 0, 1, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    setState(L"valDynamicBoost", c.level);
    setState(L"modeMusicMode", c.mode);
    setState(L"byDynamicBoost", c.byBoost);
    setState(L"byAll", c.byAll);
    // The fade has to rest off for the bypassed row: while it rests on, byAll alone leaves the
    // boost in place.
    handle->powerFade.reset(0, 1, c.byAll == 0);
    setOverride(c.override);
    handle->remixPresent = c.remixPresent;
    // The boost operation also writes the lookahead, and must do so even when the gain is 0 dB,
    // hence the fresh poison for each row.
    poisonAll(kWordLookahead);
    ASSERT_EQ(rynp_ApplyBoostLevel(handle.get()), 0);
    for (int e = 0; e < 5; ++e) {
      SCOPED_TRACE(kEngineNames[e]);
      EXPECT_NEAR(20.0 * std::log10(real(e, kWordBoost)), c.gainDb, 1e-4);
      EXPECT_EQ(integer(e, kWordLookahead), 33);
    }
  }
  setState(L"byDynamicBoost", 0);
  setState(L"byAll", 0);
  setOverride(0);
  // The last row leaves this set, and it would hold the gain at 1.0 in the checks that follow.
  handle->remixPresent = 0;
  setState(L"valDynamicBoost", 127);
  setState(L"modeMusicMode", 1);
  ASSERT_EQ(rynp_ApplyBoostLevel(handle.get()), 0);
  // 11.6 dB is 10^(11.6/20) = 3.802 as a factor; the LFE gets the boost like the other engines.
  EXPECT_NEAR(real(kLfe, kWordBoost), 3.802f, 5e-4f);
  setState(L"byDynamicBoost", 1);
  ASSERT_EQ(rynp_ApplyBoostLevel(handle.get()), 0);
  EXPECT_EQ(real(kLfe, kWordBoost), 1.0f);
}

TEST_F(ParameterMappingTest, BassFilterRecordGoesToMainAndToTheLfeOfMultichannelStreams) {
  struct Case {
    int channels, level, mode;
    float gainDb;
  };
  // Gain is index * 15 / 127 dB. Mode 3 cuts level 64 to index 16, which is 1.89 dB; mode 2 keeps
  // 68, which is 8.03 dB; and 127 in mode 1 gives the full 15 dB.
  const Case cases[] = {{2, 0, 1, 0.0f}, {2, 64, 3, 16.0f * (15.0f / 127.0f)}, {6, 68, 2, 68.0f * (15.0f / 127.0f)},
                        {8, 127, 1, 15.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.channels << " channels, level " << c.level << " mode " << c.mode);
    // Only the channel count changes, so the maps stay at SetUp's 44100 Hz, the rate used for the
    // expected design below.
    handle->channelCount = c.channels;
    setState(L"valBassBoost", c.level);
    setState(L"modeMusicMode", c.mode);
    for (int word : {kPlyBassB0, kPlyBassB1, kPlyBassB2, kPlyBassA2}) poisonAll(word);
    ASSERT_EQ(rynp_ApplyBassLevel(handle.get()), 0);
    // The expected record comes from the engine's own design function, so the words can be
    // compared exactly. What is tested is the gain chosen and the engines reached, not the design
    // formula.
    const FilterDesign expected = designPeakingFilter(44100.0f, 90.0f, c.gainDb, 2.5f);
    for (int e = 0; e < 5; ++e) {
      SCOPED_TRACE(kEngineNames[e]);
      const bool isWritten = e == kMain || (e == kLfe && c.channels > 2);
      if (isWritten) {
        EXPECT_EQ(real(e, kPlyBassB0), expected.b0);
        EXPECT_EQ(real(e, kPlyBassB1), expected.b1);
        EXPECT_EQ(real(e, kPlyBassB2), expected.b2);
        EXPECT_EQ(real(e, kPlyBassA2), expected.a2);
      } else {
        EXPECT_EQ(bits(e, kPlyBassB0), kPoison);
        EXPECT_EQ(bits(e, kPlyBassA2), kPoison);
      }
    }
    // Level 0 must give the exact pass-through record, 1 followed by zeros, and not just a filter
    // that is nearly flat.
    if (c.level == 0) {
      EXPECT_EQ(real(kMain, kPlyBassB0), 1.0f);
      EXPECT_EQ(real(kMain, kPlyBassB1), 0.0f);
      EXPECT_EQ(real(kMain, kPlyBassB2), 0.0f);
      EXPECT_EQ(real(kMain, kPlyBassA2), 0.0f);
    }
  }
}

TEST_F(ParameterMappingTest, SixChannelStreamRunsRizezIradInMainAndLfe) {
  selectFormat(6, 48000.0f);
  setState(L"valBassBoost", 100);
  ASSERT_EQ(applyAllParameters(handle.get()), 0);
  for (int e : {kMain, kLfe}) {
    SCOPED_TRACE(kEngineNames[e]);
    EXPECT_EQ(integer(e, kPlyBassOn), 1);
    // A first coefficient other than 1.0 shows that a real boost was loaded, not the pass-through
    // record of level 0.
    EXPECT_NE(real(e, kPlyBassB0), 1.0f);
    EXPECT_EQ(bits(e, kPlyBassB0), bits(kMain, kPlyBassB0));
    EXPECT_EQ(integer(e, kWordLookahead), 36);
  }
  EXPECT_EQ(integer(kCentre, kPlyBassOn), 0);
}

// A stored level outside 0..127 (a hand edit, another program) applies as the nearest level, so
// one bad value cannot fail the start-up and every block.
TEST_F(ParameterMappingTest, StoredLevelOutsideTheRangeAppliesAsTheNearestLevel) {
  // Pairs a stored value and its nearest valid level with the operation that reads it and one word
  // that shows the result.
  struct Case {
    const wchar_t* name;
    int value, nearest;
    int (*apply)(RynpHandle*);
    int word;
  };
  const Case cases[] = {
      {L"valFidelity", 200, 127, rynp_ApplyFidelityLevel, kWordDrive},
      {L"valFidelity", -5, 0, rynp_ApplyFidelityLevel, kWordDrive},
      {L"valSurround", 128, 127, rynp_ApplySurroundLevel, kWordWidth},
      {L"valAmbience", 128, 127, rynp_ApplyAmbienceLevel, kWordAmbienceDry},
      {L"valDynamicBoost", -1, 0, rynp_ApplyBoostLevel, kWordBoost},
      {L"valBassBoost", 128, 127, rynp_ApplyBassLevel, kPlyBassB0},
  };
  setState(L"modeMusicMode", 3);  // the mode scaling must not hide the level
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << testing::PrintToString(std::wstring(c.name)) << " = " << c.value);
    // The nearest valid level is applied first and its word becomes the expectation, so the table
    // needs no engine values.
    setState(c.name, c.nearest);
    ASSERT_EQ(c.apply(handle.get()), 0);
    const uint32_t expected = bits(kMain, c.word);
    setState(c.name, c.value);
    // Without the poison, the word left by the first apply would pass the check even if the second
    // wrote nothing.
    poison(kMain, c.word);
    EXPECT_EQ(c.apply(handle.get()), 0);
    EXPECT_EQ(bits(kMain, c.word), expected);
    EXPECT_EQ(applyAllParameters(handle.get()), 0);
    // Back in range, so the next row's applyAllParameters meets only one level that is out of
    // range.
    setState(c.name, 64);
  }
}

TEST_F(ParameterMappingTest, FirstFailingWriteEndsTheOperationAndKeepsEarlierWrites) {
  setState(L"valSurround", 127);
  for (int e = kMain; e <= kSide; ++e) poison(e, kWordWidth);
  ComDspHandle* rear = handle->dspRear;
  // A missing rear engine makes the second of three writes fail: main has been written before it,
  // and side must not be written after it.
  handle->dspRear = nullptr;
  EXPECT_EQ(rynp_ApplySurroundLevel(handle.get()), 1);
  // Put back before anything else reads the engines, and so that TearDown can destroy this one
  // through its slot.
  handle->dspRear = rear;
  EXPECT_FLOAT_EQ(real(kMain, kWordWidth), 0.7f);
  EXPECT_EQ(bits(kSide, kWordWidth), kPoison);

  // A software DSP that is off refuses every write.
  engine(kLfe)->softwareDspOn = 0;
  EXPECT_EQ(rynp_ApplyBoostLevel(handle.get()), 1);
  EXPECT_EQ(applyAllParameters(handle.get()), 1);
  engine(kLfe)->softwareDspOn = 1;
  // Shows that a refused write leaves no lasting error: once the DSP is on again, the same call
  // succeeds.
  EXPECT_EQ(applyAllParameters(handle.get()), 0);
}

TEST_F(ParameterMappingTest, SliderMaps) {
  float fraction = -1.0f;
  ASSERT_EQ(rynp_LevelToFraction(handle.get(), 51, &fraction), 0);
  EXPECT_NEAR(fraction, 0.4016f, 1e-4f);
  ASSERT_EQ(rynp_LevelToFraction(handle.get(), 127, &fraction), 0);
  EXPECT_EQ(fraction, 1.0f);
  fraction = -1.0f;
  EXPECT_EQ(rynp_LevelToFraction(handle.get(), 128, &fraction), 1);
  EXPECT_EQ(rynp_LevelToFraction(handle.get(), -1, &fraction), 1);
  // Both refused calls must leave the output alone, so the -1 set before them is still there.
  EXPECT_EQ(fraction, -1.0f);
  int level = -1;
  // 0.5 * 127 = 63.5 goes to 64, and 0.0039 * 127 = 0.495 goes to 0: the level is rounded to the
  // nearest, not cut off.
  ASSERT_EQ(rynp_FractionToLevel(handle.get(), 0.5f, &level), 0);
  EXPECT_EQ(level, 64);
  ASSERT_EQ(rynp_FractionToLevel(handle.get(), 1.0f, &level), 0);
  EXPECT_EQ(level, 127);
  ASSERT_EQ(rynp_FractionToLevel(handle.get(), 0.0039f, &level), 0);
  EXPECT_EQ(level, 0);
}

TEST_F(ParameterMappingTest, RebuildPublishesASetForTheNewRate) {
  const RynpRateQnts* before = rynp_AcquireRateQnts(handle.get());
  ASSERT_NE(before, nullptr);
  EXPECT_EQ(before->processingRateHz, 44100.0f);
  // Each acquire by hand needs its release. The pointer must not be used after this, since the
  // rebuild below replaces the set.
  rynp_ReleaseRateQnts(handle.get(), before);
  handle->processingRate = 48000.0f;
  ASSERT_EQ(rynp_RebuildRateQnts(handle.get()), 0);
  RynpRateQntsReader reader(handle.get());
  ASSERT_NE(reader.set(), nullptr);
  EXPECT_EQ(reader.set()->processingRateHz, 48000.0f);
  int32_t longest = 0;
  ASSERT_EQ(qntLookupInt(&reader.set()->surroundDelay, 127, &longest), 0);
  // The longest surround delay is 25 ms, and 0.025 * 48000 = 1200 samples.
  EXPECT_EQ(longest, 1200);
}

// Run under ThreadSanitizer (and AddressSanitizer) to catch a set freed while read: the playback
// side rebuilds the rate maps for changing rates while the main side keeps reading them.
TEST_F(ParameterMappingTest, RebuildWhileAnotherThreadReadsTheMaps) {
  constexpr int kRebuilds = 300;
  const float rates[] = {44100.0f, 48000.0f, 22050.0f, 96000.0f};
  std::atomic<bool> done{false};
  std::atomic<int> inconsistentReads{0};
  std::atomic<int> failedApplies{0};
  std::atomic<long> reads{0};

  std::thread reader([&] {
    while (!done.load(std::memory_order_acquire)) {
      {
        // The inner braces end this guard before rynp_ApplyBassLevel runs, so the set is not held
        // across that call.
        RynpRateQntsReader guard(handle.get());
        const RynpRateQnts* set = guard.set();
        int32_t longest = 0;
        FilterDesign bass{};
        // Every part of a set must agree on one rate. At 44100 Hz the longest delay is 0.025 *
        // 44100 = 1102.5, cut to 1102, and the bass filter must name the same rate; a set mixed
        // from two rebuilds fails here.
        if (set == nullptr || qntLookupInt(&set->surroundDelay, 127, &longest) != 0 ||
            qntLookupFilter(&set->bassFilters, 100, &bass) != 0 ||
            longest != static_cast<int32_t>(0.025f * set->processingRateHz) ||
            bass.sampleRateHz != set->processingRateHz) {
          inconsistentReads.fetch_add(1);
        }
      }
      if (rynp_ApplyBassLevel(handle.get()) != 0) failedApplies.fetch_add(1);
      reads.fetch_add(1, std::memory_order_relaxed);
    }
  });

  // The playback side changes only what a format change changes before the rebuild; the reader
  // never touches the handle's rate fields.
  int failedRebuilds = 0;
  for (int i = 0; i < kRebuilds; ++i) {
    // Neighbouring rates differ, so each rebuild publishes a set for a different rate from the one
    // before, and a mixture would show.
    handle->processingRate = rates[i % 4];
    // Counted, not asserted: returning from the test while the reader is still joinable would end
    // the program through std::terminate.
    if (rynp_RebuildRateQnts(handle.get()) != 0) ++failedRebuilds;
  }
  // Let the reader see the last set at least once.
  const long readsAtEnd = reads.load();
  while (reads.load() < readsAtEnd + 2) std::this_thread::yield();
  // Must follow the wait above, which only ends while the reader is still counting up its reads.
  done.store(true, std::memory_order_release);
  reader.join();

  EXPECT_EQ(failedRebuilds, 0);
  EXPECT_EQ(inconsistentReads.load(), 0);
  EXPECT_EQ(failedApplies.load(), 0);
  EXPECT_GT(reads.load(), 0);
  // Checked after the join, when no reader can be active: a count other than zero would mean an
  // acquire without its release.
  for (const auto& readers : handle->fixedQnts->rateReaders) EXPECT_EQ(readers.load(), 0);
}

}  // namespace

// The processing state: defaults, stored forms, inversions and the setters' checks.
#include <gtest/gtest.h>

#include "dsp/com_dsp.h"
#include "engine/parameter_mapping.h"
#include "engine/processing_state.h"
#include "engine/tests/engine_fixture.h"

// No setting is written beforehand, so the getters have to supply the defaults. A fraction is the
// level over 127: the default fidelity level 51 reads as 51/127, about 0.4016.
TEST_F(EngineTest, DefaultsWithNoKeysPresent) {
  float fraction = -1;
  ASSERT_EQ(0, rynpGetFaderValue(handle, kFaderFidelity, &fraction));
  EXPECT_NEAR(51.0f / 127.0f, fraction, 1e-6f);
  // The last row asks for fader id 3 and still expects success, with level 0.
  struct {
    int id, level;
  } levels[] = {{kFaderFidelity, 51}, {kFaderSurround, 26}, {kFaderAmbience, 51}, {kFaderDynamicBoost, 51},
                {kFaderBass, 68},     {kFaderConstant, 5},  {3, 0}};
  for (auto& l : levels) {
    // Starting at -1, which no row expects, exposes a getter that returns 0 without writing its
    // result.
    int level = -1;
    ASSERT_EQ(0, rynpGetFaderLevel(handle, l.id, &level));
    EXPECT_EQ(l.level, level) << "fader " << l.id;
  }
  struct {
    int id, value;
  } buttons[] = {{kButtonFidelity, 1}, {kButtonHeadphones, 0}, {kButtonMode, 2}, {kButtonPower, 0},
                 {kButtonConstantOff, 0}, {kButtonConstantOn, 1}, {kButtonRemixBypass, 0}};
  for (auto& b : buttons) {
    int value = -1;
    ASSERT_EQ(0, rynpGetButtonValue(handle, b.id, &value));
    EXPECT_EQ(b.value, value) << "button " << b.id;
  }
  int value;
  // Button id 13 is refused with 1, whereas fader id 3 above reads as level 0 with success.
  EXPECT_EQ(1, rynpGetButtonValue(handle, 13, &value));
}

// The key holds the inverse of what the button reports, so a stored "0" reads as on. That makes "
// 0" telling: taken as zero it would report 1, but 0 is expected, the same as with no key. "-0"
// does count as zero.
TEST_F(EngineTest, StoredTextsCountOnlyWhenTheyAreNumbers) {
  struct {
    const wchar_t* stored;
    int reported;
  } cases[] = {{L"abc", 0}, {L"0", 1}, {L"1", 0}, {L"", 0}, {L" 0", 0}, {L"007", 0}, {L"-0", 1}};
  for (auto& c : cases) {
    setState(L"byHeadphone", c.stored);
    int headphones = -1;
    ASSERT_EQ(0, rynpGetButtonValue(handle, kButtonHeadphones, &headphones));
    EXPECT_EQ(c.reported, headphones) << "byHeadphone = \"" << testing::PrintToString(std::wstring(c.stored)) << "\"";
  }
}

TEST_F(EngineTest, EffectSwitchesAreStoredInvertedOthersAsGiven) {
  // A stored "1" means off here, and switching the button on writes "0". The remix bypass and the
  // mode below are stored as passed.
  setState(L"byFidelity", L"1");
  int on = -1;
  ASSERT_EQ(0, rynpGetButtonValue(handle, kButtonFidelity, &on));
  EXPECT_EQ(0, on);
  ASSERT_EQ(0, rynpSetButtonValue(handle, kButtonFidelity, 1));
  EXPECT_EQ(L"0", state(L"byFidelity"));
  ASSERT_EQ(0, rynpSetButtonValue(handle, kButtonRemixBypass, 1));
  EXPECT_EQ(L"1", state(L"remixBypassAll"));
  ASSERT_EQ(0, rynpSetButtonValue(handle, kButtonMode, 3));
  EXPECT_EQ(L"3", state(L"modeMusicMode"));
  ASSERT_EQ(0, rynpSetButtonValue(handle, kButtonHeadphones, 1));
  EXPECT_EQ(L"0", state(L"byHeadphone"));
  // The setter only changes the stored state; headphoneOn is checked after a block has run,
  // because that is when the engine side takes it over.
  runBlock();
  EXPECT_EQ(1, handle->headphoneOn);
  // Setting this button succeeds but leaves nothing stored under the key "none".
  ASSERT_EQ(0, rynpSetButtonValue(handle, kButtonConstantOn, 0));
  EXPECT_EQ(L"<missing>", state(L"none"));
}

// The level is the fraction times 127, rounded to nearest: 0.5 gives 63.5 and is stored as 64,
// while 0.0039 gives about 0.495 and is stored as 0.
TEST_F(EngineTest, FaderFractionsRoundToLevels) {
  struct {
    float fraction;
    const wchar_t* stored;
  } cases[] = {{0.5f, L"64"}, {1.0f, L"127"}, {0.0039f, L"0"}, {0.0f, L"0"}};
  for (auto& c : cases) {
    ASSERT_EQ(0, rynpSetFaderValue(handle, kFaderAmbience, c.fraction));
    EXPECT_EQ(c.stored, state(L"valAmbience")) << c.fraction;
  }
  // A level of 33 tells a refusal from a clamp: clamping the bad values would leave 0 or 127 here.
  setState(L"valAmbience", L"33");
  for (float bad : {-0.01f, 1.01f}) {
    EXPECT_EQ(1, rynpSetFaderValue(handle, kFaderAmbience, bad));
    EXPECT_EQ(L"33", state(L"valAmbience"));
  }
  EXPECT_EQ(1, rynpSetFaderLevel(handle, kFaderAmbience, 128));
  EXPECT_EQ(1, rynpSetFaderLevel(handle, kFaderAmbience, -1));
  EXPECT_EQ(L"33", state(L"valAmbience"));
}

// Reading clamps to 0..127 without writing back: "200" reads as level 127 and fraction 1.0, yet
// the key still holds "200". The setters differ, refusing such levels outright.
TEST_F(EngineTest, StoredLevelsOutsideTheRangeReadAsTheNearestLevelAndStayStored) {
  const struct {
    const wchar_t* stored;
    int level;
  } cases[] = {{L"200", 127}, {L"128", 127}, {L"-5", 0}, {L"127", 127}, {L"0", 0}};
  for (const auto& c : cases) {
    setState(L"valFidelity", c.stored);
    int level = -1;
    ASSERT_EQ(0, rynpGetFaderLevel(handle, kFaderFidelity, &level)) << c.stored;
    EXPECT_EQ(c.level, level) << c.stored;
    float fraction = -1;
    EXPECT_EQ(0, rynpGetFaderValue(handle, kFaderFidelity, &fraction)) << c.stored;
    EXPECT_FLOAT_EQ(c.level / 127.0f, fraction) << c.stored;
    EXPECT_EQ(0, rynp_ApplyFidelityLevel(handle)) << c.stored << ": the mapping applies it";
    EXPECT_EQ(c.stored, state(L"valFidelity"));
  }
}

TEST_F(EngineTest, SettingALevelStoresItAtOnceAndTheEnginesTakeItAtTheNextBlock) {
  beginProcess(2, 44100);
  uint32_t before = 0, between = 0, after = 0;
  // Word 20 of the main engine follows the fidelity level, so it shows when a new level reaches
  // the engine.
  ASSERT_EQ(0, comGetValue(handle->dspMain, 20, &before));
  ASSERT_EQ(0, rynpSetFaderLevel(handle, kFaderFidelity, 127));
  EXPECT_EQ(L"127", state(L"valFidelity"));
  int level = 0;
  ASSERT_EQ(0, rynpGetFaderLevel(handle, kFaderFidelity, &level));
  EXPECT_EQ(127, level);
  // The engines have one writer, the playback thread: the word changes with the next block.
  ASSERT_EQ(0, comGetValue(handle->dspMain, 20, &between));
  EXPECT_EQ(before, between);
  runBlock();
  ASSERT_EQ(0, comGetValue(handle->dspMain, 20, &after));
  EXPECT_NE(before, after);
}

// A block that starts while a change of several values is open keeps the engine words it has,
// also across a format change; the first block after the change ends takes all of it. A change
// that stores nothing new is no change.
TEST_F(EngineTest, BlocksDuringAnOpenChangeKeepTheirWordsAndTheNextBlockTakesTheWholeChange) {
  beginProcess(2, 44100);
  // This block brings the engine up to date with the stored state, so the word read next is a
  // settled baseline.
  runBlock();
  const auto drive = [&] {
    uint32_t word = 0;
    EXPECT_EQ(0, comGetValue(handle->dspMain, 20, &word));
    return word;
  };
  const uint32_t before = drive();
  {
    // The change stays open for the lifetime of this object and ends at the closing brace, so the
    // scope decides which blocks fall inside it.
    RynpStateChange change(handle);
    ASSERT_EQ(0, rynpSetFaderLevel(handle, kFaderFidelity, 127));
    ASSERT_EQ(0, rynpSetButtonValue(handle, kButtonMode, kModeSpeech));
    int level = 0;
    ASSERT_EQ(0, rynpGetFaderLevel(handle, kFaderFidelity, &level));
    EXPECT_EQ(127, level) << "the getters read what was written";
    runBlock();
    EXPECT_EQ(before, drive());
    beginProcess(2, 48000);
    EXPECT_EQ(before, drive()) << "a format change during the change sets the engines up as before";
    runBlock();
    EXPECT_EQ(before, drive());
  }
  runBlock();
  const uint32_t after = drive();
  EXPECT_NE(before, after);

  // The level is already 127 from the change above, so storing it again must leave the generation
  // count where it is.
  const uint32_t generation = handle->settings.generation();
  {
    RynpStateChange change(handle);
    ASSERT_EQ(0, rynpSetFaderLevel(handle, kFaderFidelity, 127));
  }
  EXPECT_EQ(generation, handle->settings.generation());
}

TEST_F(EngineTest, SettersRefuseValuesOutsideTheirRange) {
  for (int mode : {0, 4, 7}) EXPECT_EQ(1, rynpSetButtonValue(handle, kButtonMode, mode)) << mode;
  EXPECT_EQ(1, rynpSetButtonValue(handle, kButtonPower, 2));
  EXPECT_EQ(1, rynpSetRynTunedTrackPlaying(handle, -1));
  // Missing keys show that the refused calls stored nothing, so the mode below still reads as its
  // default.
  EXPECT_EQ(L"<missing>", state(L"modeMusicMode"));
  EXPECT_EQ(L"<missing>", state(L"byAll"));
  int mode = 0;
  ASSERT_EQ(0, rynpGetButtonValue(handle, kButtonMode, &mode));
  EXPECT_EQ(kModeMusic2, mode);
}

// With the tuned-track flag at 1 and the override at 2, the next block leaves word 37 at 0,
// although the fidelity button is on by default.
TEST_F(EngineTest, TunedTrackFlagAndOverride) {
  ASSERT_EQ(0, rynpSetRynTunedTrackPlaying(handle, 1));
  int flag = 0;
  ASSERT_EQ(0, rynpGetRynTunedTrackPlaying(handle, &flag));
  EXPECT_EQ(1, flag);
  EXPECT_EQ(0, rynpSetProcessingOverride(handle, 0));
  ASSERT_EQ(0, rynpSetProcessingOverride(handle, 2));
  int overrideValue = 0;
  ASSERT_EQ(0, rynpGetProcessingOverride(handle, &overrideValue));
  EXPECT_EQ(2, overrideValue);
  runBlock();
  // Starts at 1 so that the expected 0 must come from the engine.
  uint32_t fidelityOn = 1;
  ASSERT_EQ(0, comGetValue(handle->dspMain, 37, &fidelityOn));
  EXPECT_EQ(0u, fidelityOn);
}

// The null check comes before the range checks: level 300 and fraction 2.0, refused with 1 on a
// real handle, return 0 here. The result variables keep their starting values, so a caller can't
// tell from the return code that nothing was read.
TEST(ProcessingStateNullHandle, EveryAccessorDoesNothing) {
  int value = 42;
  float fraction = 4.2f;
  EXPECT_EQ(0, rynpGetFaderLevel(nullptr, 1, &value));
  EXPECT_EQ(0, rynpSetFaderLevel(nullptr, 1, 300));
  EXPECT_EQ(0, rynpGetFaderValue(nullptr, 1, &fraction));
  EXPECT_EQ(0, rynpSetFaderValue(nullptr, 1, 2.0f));
  EXPECT_EQ(0, rynpGetButtonValue(nullptr, 99, &value));
  EXPECT_EQ(0, rynpSetButtonValue(nullptr, 20, 1));
  EXPECT_EQ(42, value);
  EXPECT_EQ(4.2f, fraction);
}

// The factory presets the build writes: every file is a preset the store finds and can load, and
// 3.fac holds the default settings.
#include <gtest/gtest.h>

#include "engine/processing_state.h"
#include "presets/preset_file.h"
#include "presets/tests/preset_store_fixture.h"

// Walks the 99 factory slots of a store opened on the built presets folder, loads each present one
// into fresh settings, then loads slot 2 by itself and compares the processing state and the
// settings with the defaults.
TEST_F(PresetStoreTest, FactoryPresetsLoadAndThreeHoldsTheDefaultSettings) {
  ASSERT_EQ(0, presetStore_Create(&store, &sink, RYN_FACTORY_PRESETS_DIR, user->path().c_str(), kPresetFactoryCount,
                                  kPresetHighestSlot));
  int factoryPresets = 0;
  for (int slot = 0; slot < kPresetFactoryCount; ++slot) {
    // Gaps in the numbering are allowed, and loading an absent slot would fail.
    if (!present(slot)) continue;
    ++factoryPresets;
    PresetSettings settings;
    EXPECT_EQ(0, presetStore_Load(store, slot, &settings, rynp, scope)) << "slot " << slot;
  }
  EXPECT_GE(factoryPresets, 16);
  std::vector<PresetListLine> lines;
  int selected = -1;
  ASSERT_EQ(0, presetStore_BuildSelectList(store, scope, &lines, &selected));
  // The list covers user slots too, so the counts agree only while the user folder holds no
  // presets.
  EXPECT_EQ(static_cast<size_t>(factoryPresets), lines.size()) << "every factory preset has a name";

  PresetSettings settings;
  // Loaded again because the loop left the last present preset in the processing state.
  ASSERT_EQ(0, presetStore_Load(store, kPresetDefaultSlot, &settings, rynp, scope));
  struct {
    int id, level;
  } faders[] = {{kFaderFidelity, 51}, {kFaderSurround, 26}, {kFaderAmbience, 51}, {kFaderDynamicBoost, 51},
                {kFaderBass, 68}};
  for (auto& f : faders) {
    int level = -1;
    ASSERT_EQ(0, rynpGetFaderLevel(rynp, f.id, &level));
    EXPECT_EQ(f.level, level) << "fader " << f.id;
  }
  EXPECT_EQ((std::array<int32_t, 5>{0, 0, 0, 0, 0}), settings.off);
  EXPECT_EQ(0, settings.headphones);
  EXPECT_EQ(2, settings.mode);
  EXPECT_TRUE(sink.lines.empty());
}

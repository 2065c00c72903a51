// A preset store over scratch factory and user folders, a processing handle on a fresh registry and
// a recording sink, for the store's and the archives' tests.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "common/platform_testing.h"
#include "common/settings_store.h"
#include "common/tests/recording_slout.h"
#include "common/tests/scratch_folder.h"
#include "engine/rynp_handle.h"
#include "presets/preset_store.h"

class PresetStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    nativeRegistryReset();
    ASSERT_EQ(0, rynpInit(&rynp, L"Ryn", 18, 0, 2000, 0, nullptr));
    factory = std::make_unique<ScratchFolder>(L"presets_factory");
    user = std::make_unique<ScratchFolder>(L"presets_user");
  }
  void TearDown() override {
    presetStore_Destroy(&store);
    rynpDestroy(&rynp);
  }

  // (Re)creates the store, scanning the folders.
  void openStore() {
    presetStore_Destroy(&store);
    ASSERT_EQ(0, presetStore_Create(&store, &sink, factory->path().c_str(), user->path().c_str(), kPresetFactoryCount,
                                    kPresetHighestSlot));
  }
  int present(int slot) {
    int flag = -1;
    EXPECT_EQ(0, presetStore_IsPresent(store, slot, &flag));
    return flag;
  }
  std::wstring currentPresetNum() {
    std::wstring text;
    return nativeRegistryGet(kRootCurrentUser, L"SOFTWARE\\Ryn\\10\\18\\LASTUSED_RYNG\\currentPresetNum", &text)
               ? text
               : L"<missing>";
  }

  const RegistryScope scope{L"Ryn", 10, 18};
  RynpHandle* rynp = nullptr;
  PresetStore* store = nullptr;
  RecordingSlout sink;
  std::unique_ptr<ScratchFolder> factory, user;
};

// The preset store: the scan, slots and ordinals, save, load, delete and the Select Preset list,
// with the processing state and the registry they change.
#include "presets/preset_store.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "engine/processing_state.h"
#include "presets/preset_file.h"
#include "presets/tests/preset_store_fixture.h"

namespace {

// A preset file of the given version and values, written as bytes.
std::string presetBytes(const char* version, const char* name, const int main[6], const std::vector<int>& integers) {
  std::string out = std::string("CLASS1 : Effect Type\r\n") + version + ": Version\r\n" + name +
                    "\r\n0: Double Params Flag\r\n1: Total number of elements\r\n";
  for (int i = 0; i < 6; ++i) out += std::to_string(main[i]) + ": Main " + std::to_string(i) + "\r\n";
  out += "0: Element Number\r\n";
  for (int i = 0; i < 7; ++i) out += "   0: Param " + std::to_string(i) + "\r\n";
  // The count is taken from the vector, so it agrees with the lines that follow. A test for too
  // few integers passes a shorter vector and gets a file that is consistent in itself but too
  // short for its version.
  out += std::to_string(integers.size()) + ": Number of Application Dependent Integers\r\n";
  out += "0: Number of Application Dependent Reals\r\n0: Number of Application Dependent Strings\r\n";
  for (size_t j = 0; j < integers.size(); ++j)
    out += std::to_string(integers[j]) + ": Integer[" + std::to_string(j) + "]\r\n";
  return out;
}

// Reads the level back from the engine rather than from the settings. The start value of -1 lies
// outside 0..127, so a getter that writes nothing cannot pass for a real level.
int faderLevel(RynpHandle* rynp, int id) {
  int level = -1;
  EXPECT_EQ(0, rynpGetFaderLevel(rynp, id, &level));
  return level;
}

int button(RynpHandle* rynp, int id) {
  int value = -1;
  EXPECT_EQ(0, rynpGetButtonValue(rynp, id, &value));
  return value;
}

// The values in use all differ, so two faders swapped on the way from file to engine show up.
// Index 2 is 0 because Main 2 feeds none of the five positions the load test checks.
const int kMainLevels[6] = {10, 20, 0, 30, 40, 50};

// Every line after the "CLASS1" line in lower case.
std::string lowerCase(std::string bytes) {
  // Starting at the first line break keeps "CLASS1" in upper case. That matters because a file
  // opening with "class1" does not count as a preset. The cast to unsigned char is needed since
  // tolower is undefined for negative values.
  for (size_t i = bytes.find('\n'); i < bytes.size(); ++i)
    bytes[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(bytes[i])));
  return bytes;
}

// Every numbered line cut to its number.
std::string withoutLabels(std::string bytes) {
  // Erases from ": " up to the line end, so "7: Version" becomes "7" and the search goes on from
  // there. The first line matches too and is left as "CLASS1 " with its trailing space. The erase
  // must stop before "\r\n", or lines would join and shift the numbering.
  for (size_t at = 0; (at = bytes.find(": ", at)) != std::string::npos;) bytes.erase(at, bytes.find("\r\n", at) - at);
  return bytes;
}

std::vector<int> slotsOf(const std::vector<PresetListLine>& lines) {
  std::vector<int> slots;
  for (const PresetListLine& line : lines) slots.push_back(line.slot);
  return slots;
}

// The name a preset file holds, as the reader gives it.
std::wstring presetName(const std::wstring& path) {
  PresetRecord* record = nullptr;
  // The reader is called directly, without a store or a sink, so the result depends on the reader
  // alone. The marker text returned here is what the load test uses to tell which files the list
  // should leave out.
  if (presetFile_Read(&record, path.c_str(), nullptr) != 0) return L"<unreadable>";
  // The name is copied out first because the record is destroyed before the return. A record
  // without a name gives its own marker, distinct from an unreadable file and from an empty name.
  std::wstring name = record->name.value_or(L"<no name>");
  presetFile_Destroy(&record);
  return name;
}

}  // namespace

// Saves into empty folders and compares the whole file. Slots count from 0 and file names from 1,
// so the first user slot, 99, is 100.usr, while the registry holds the slot number and not the
// file number.
TEST_F(PresetStoreTest, FirstSaveWritesTheRockExampleByteForByteInto100usr) {
  openStore();
  PresetSettings rock;
  // Position 0.5 becomes level 64 in the file: 0.5 * 127 is 63.5, rounded up.
  rock.position = {0.5f, 0.0f, 0.0f, 0.0f, 0.0f};
  // The file stores "on" flags, the reverse of these: off {0, 1, 1, 1, 1} is written as Integer[0]
  // = 1 and Integer[1] to Integer[4] = 0. Integer[5] then takes headphones and Integer[6] the
  // mode.
  rock.off = {0, 1, 1, 1, 1};
  rock.headphones = 0;
  rock.mode = 1;
  int slot = -1;
  ASSERT_EQ(0, presetStore_Save(store, L"Rock", rock, scope, &slot));
  EXPECT_EQ(99, slot);
  EXPECT_EQ(1, present(99));
  EXPECT_EQ(L"99", currentPresetNum());
  EXPECT_EQ(
      "CLASS1 : Effect Type\r\n7: Version\r\nRock\r\n0: Double Params Flag\r\n1: Total number of elements\r\n"
      "64: Main 0\r\n0: Main 1\r\n0: Main 2\r\n0: Main 3\r\n0: Main 4\r\n0: Main 5\r\n"
      "0: Element Number\r\n   0: Param 0\r\n   0: Param 1\r\n   0: Param 2\r\n   0: Param 3\r\n   0: Param 4\r\n"
      "   0: Param 5\r\n   0: Param 6\r\n"
      "7: Number of Application Dependent Integers\r\n0: Number of Application Dependent Reals\r\n"
      "0: Number of Application Dependent Strings\r\n"
      "1: Integer[0]\r\n0: Integer[1]\r\n0: Integer[2]\r\n0: Integer[3]\r\n0: Integer[4]\r\n0: Integer[5]\r\n"
      "1: Integer[6]\r\n",
      ScratchFolder::read(*user / L"100.usr"));
  // Listing the folder, rather than testing for one name, catches a leftover file whatever it is
  // called.
  std::vector<PlatformFolderEntry> entries;
  ASSERT_EQ(0, platformListFolder(user->path().c_str(), &entries));
  EXPECT_EQ(1u, entries.size()) << "no temporary file is left";
  EXPECT_TRUE(sink.lines.empty());
}

// Follows the slot table through a run of saves and a delete. 100.usr lacks the "CLASS1" opening
// and so leaves slot 99 free, while 102.usr, though it stops after its name line, is enough to
// occupy slot 101.
TEST_F(PresetStoreTest, SaveFillsTheLowestFreeUserSlotAndTreatsForeignFilesAsFree) {
  ScratchFolder::write(*user / L"100.usr", "not a preset\r\n");
  ScratchFolder::write(*user / L"102.usr", "CLASS1 : Effect Type\r\n7: Version\r\nKept\r\n");
  openStore();
  EXPECT_EQ(0, present(99));
  EXPECT_EQ(1, present(101));
  PresetSettings settings;
  int slot = -1;
  ASSERT_EQ(0, presetStore_Save(store, L"First", settings, scope, &slot));
  EXPECT_EQ(99, slot);  // the foreign 100.usr is overwritten
  EXPECT_TRUE(presetFile_IsPresetFile((*user / L"100.usr").c_str(), nullptr));
  ASSERT_EQ(0, presetStore_Save(store, L"Second", settings, scope, &slot));
  EXPECT_EQ(100, slot);
  ASSERT_EQ(0, presetStore_Save(store, L"Third", settings, scope, &slot));
  EXPECT_EQ(102, slot);  // 102.usr was taken
  EXPECT_EQ(L"102", currentPresetNum());

  // Deleting 100.usr while 101.usr exists: the next save reuses slot 99.
  ASSERT_EQ(0, presetStore_Delete(store, 99));
  // Delete has to clear both the table entry and the file. With only the file gone, the next save
  // would pass over slot 99.
  EXPECT_EQ(0, present(99));
  EXPECT_FALSE(file_Exists((*user / L"100.usr").c_str()));
  EXPECT_EQ(L"102", currentPresetNum()) << "delete leaves currentPresetNum alone";
  ASSERT_EQ(0, presetStore_Save(store, L"Again", settings, scope, &slot));
  // The search starts again from the lowest user slot instead of going on after the last save,
  // which was slot 102.
  EXPECT_EQ(99, slot);
  EXPECT_TRUE(sink.lines.empty());
}

// Two programs scanned the same free slots: a preset the other one saved since the scan is kept,
// and this save takes the next free slot.
TEST_F(PresetStoreTest, SaveKeepsAPresetAnotherProgramSavedSinceTheScan) {
  // Both stores must be open before either one saves. Each table then shows slot 99 as free, which
  // is the stale state under test.
  openStore();
  PresetStore* other = nullptr;
  // This second store has no sink and belongs to the test, since TearDown destroys only the
  // fixture's own store.
  ASSERT_EQ(0, presetStore_Create(&other, nullptr, factory->path().c_str(), user->path().c_str(), kPresetFactoryCount,
                                  kPresetHighestSlot));
  PresetSettings settings;
  int slot = -1;
  ASSERT_EQ(0, presetStore_Save(other, L"FromA2", settings, scope, &slot));
  EXPECT_EQ(99, slot);
  // The table of this store still calls slot 99 free, but 100.usr now holds a preset, so the save
  // moves on to slot 100. A file that is not a preset would have been overwritten instead.
  ASSERT_EQ(0, presetStore_Save(store, L"FromB", settings, scope, &slot));
  EXPECT_EQ(100, slot);
  EXPECT_EQ(L"FromA2", presetName(*user / L"100.usr"));
  EXPECT_EQ(L"FromB", presetName(*user / L"101.usr"));
  EXPECT_EQ(1, present(99)) << "the other program's preset is listed";
  presetStore_Destroy(&other);
  EXPECT_TRUE(sink.lines.empty());
}

TEST_F(PresetStoreTest, AFullStoreGivesTheTwoMessagesAndWritesNothing) {
  openStore();
  // Fills only the table and creates no files, so the user folder stays empty and a stray write
  // would be seen at the end. kPresetFactoryCount doubles as the first user slot because factory
  // slots are 0 to 98.
  for (int slot = kPresetFactoryCount; slot <= kPresetHighestSlot; ++slot) ASSERT_EQ(0, presetStore_MarkPresent(store, slot));
  int free = -1;
  ASSERT_EQ(0, presetStore_FirstFreeUserSlot(store, &free));
  // A full store is not an error code here: the call returns 0 and gives 1024, one past the
  // highest slot. A caller has to compare the slot with the limit before using it.
  EXPECT_EQ(1024, free);
  EXPECT_EQ((std::vector<std::wstring>{L"Error: No available preset locations.", L"   You must delete a preset."}),
            sink.take());

  PresetSettings settings;
  int slot = -1;
  // Save, unlike the search, does return 1 when there is no room. It leaves the caller's slot
  // untouched, gives the same two messages again and does not record a current preset.
  EXPECT_EQ(1, presetStore_Save(store, L"No room", settings, scope, &slot));
  EXPECT_EQ(-1, slot);
  EXPECT_EQ(2u, sink.take().size());
  EXPECT_EQ(L"<missing>", currentPresetNum());
  std::vector<PlatformFolderEntry> entries;
  ASSERT_EQ(0, platformListFolder(user->path().c_str(), &entries));
  EXPECT_TRUE(entries.empty());
}

// The scan finds two presets, slot 2 (3.fac) and slot 1023 (1024.usr). 5.fac is passed over for
// its lower-case "class1", so slot 4 stays absent and takes no ordinal.
TEST_F(PresetStoreTest, SlotsNamesOrdinalsAndTheirLimits) {
  ScratchFolder::write(*factory / L"3.fac", presetBytes("7", "Default", kMainLevels, {1, 1, 1, 1, 1, 0, 2}));
  ScratchFolder::write(*factory / L"5.fac", "class1 : lower case\r\n");
  ScratchFolder::write(*user / L"1024.usr", presetBytes("7", "Last", kMainLevels, {1, 1, 1, 1, 1, 0, 2}));
  openStore();
  EXPECT_EQ(1, present(2));
  EXPECT_EQ(0, present(4));
  EXPECT_EQ(1, present(1023));

  // The rows are the edges of both ranges: slots 0 and 98 are the first and last factory files, 99
  // and 1023 the first and last user files. Names and paths are given for absent slots as well.
  struct {
    int slot;
    const wchar_t* name;
    int factory;
  } names[] = {{0, L"1.fac", 1}, {98, L"99.fac", 1}, {99, L"100.usr", 0}, {1023, L"1024.usr", 0}};
  for (auto& c : names) {
    std::wstring name, path;
    int factoryFlag = -1;
    ASSERT_EQ(0, presetStore_FileName(store, c.slot, &name));
    ASSERT_EQ(0, presetStore_FilePath(store, c.slot, &path));
    ASSERT_EQ(0, presetStore_IsFactory(store, c.slot, &factoryFlag));
    EXPECT_EQ(c.name, name);
    EXPECT_EQ((c.factory ? *factory : *user) / c.name, path);
    EXPECT_EQ(c.factory, factoryFlag);
  }
  std::wstring name;
  int flag;
  // These calls refuse a slot on either side of 0..1023 with 1 instead of indexing the table with
  // it.
  EXPECT_EQ(1, presetStore_FileName(store, 1024, &name));
  EXPECT_EQ(1, presetStore_IsPresent(store, -1, &flag));
  EXPECT_EQ(1, presetStore_MarkPresent(store, 1024));
  EXPECT_EQ(1, presetStore_MarkAbsent(store, -1));

  // Ordinals count present slots from 0. Slot 2 is ordinal 0 and slot 1023 is ordinal 1, so
  // ordinal 2 is past the end and fails.
  int slot = -1, n = -1;
  ASSERT_EQ(0, presetStore_SlotFromOrdinal(store, 1, &slot));
  EXPECT_EQ(1023, slot);
  EXPECT_EQ(1, presetStore_SlotFromOrdinal(store, 2, &slot));
  ASSERT_EQ(0, presetStore_OrdinalFromSlot(store, 1023, &n));
  EXPECT_EQ(1, n);
  EXPECT_EQ(1, presetStore_OrdinalFromSlot(store, 4, &n)) << "absent slot";
}

TEST_F(PresetStoreTest, LoadAppliesInOrderPushesToTheProcessingStateAndRecordsTheSlot) {
  ScratchFolder::write(*user / L"100.usr", presetBytes("7", "Late", kMainLevels, {1, 0, 1, 0, 1, 1, 3}));
  openStore();
  PresetSettings settings;
  // One call has three effects, each checked below: it fills the settings, pushes them to the
  // engine and writes the slot to the registry.
  ASSERT_EQ(0, presetStore_Load(store, 99, &settings, rynp, scope));
  EXPECT_EQ(L"99", currentPresetNum());
  // SkinEffect order: Fidelity (Main 0), Ambience (Main 3), 3D Surround (Main 1), Boost (Main 4), RizezIrad (Main 5).
  EXPECT_EQ((std::array<float, 5>{10.0f / 127, 30.0f / 127, 20.0f / 127, 40.0f / 127, 50.0f / 127}), settings.position);
  // The flags are inverted and reordered. The file has {1, 0, 1, 0, 1} with 3D Surround second and
  // Ambience third, and the settings have Ambience second. Inverting alone would give {0, 1, 0, 1,
  // 0}.
  EXPECT_EQ((std::array<int32_t, 5>{0, 0, 1, 1, 0}), settings.off);
  EXPECT_EQ(1, settings.headphones);
  EXPECT_EQ(3, settings.mode);

  struct {
    int id, level;
  } faders[] = {{kFaderFidelity, 10}, {kFaderSurround, 20}, {kFaderAmbience, 30}, {kFaderDynamicBoost, 40},
                {kFaderBass, 50}};
  // The level has to survive the trip through a float: 10 is read as 10/127 and must come back
  // from the engine as 10.
  for (auto& f : faders) EXPECT_EQ(f.level, faderLevel(rynp, f.id)) << "fader " << f.id;
  struct {
    int id, value;
  } buttons[] = {{kButtonFidelity, 1}, {kButtonSurround, 0}, {kButtonAmbience, 1}, {kButtonDynamicBoost, 0},
                 {kButtonBass, 1},     {kButtonHeadphones, 1}, {kButtonMode, 3}};
  for (auto& b : buttons) EXPECT_EQ(b.value, button(rynp, b.id)) << "button " << b.id;
}

TEST_F(PresetStoreTest, OlderVersionsLeaveRizezIradAloneAndChooseSpeakersAndMusicOne) {
  ScratchFolder::write(*user / L"100.usr", presetBytes("2", "Version two", kMainLevels, {1, 1, 1, 1}));
  ScratchFolder::write(*user / L"101.usr", presetBytes("3.5", "Version three", kMainLevels, {1, 1, 1, 1, 0}));
  openStore();
  PresetSettings settings;
  // These four values differ from what the file holds or the load chooses, except the off flag, so
  // a value that was kept can be told from one that was set. The file's own Main 5 is 50, not
  // 0.25.
  settings.position[kPresetRizezIrad] = 0.25f;
  settings.off[kPresetRizezIrad] = 1;
  settings.headphones = 1;
  settings.mode = 3;
  ASSERT_EQ(0, presetStore_Load(store, 99, &settings, rynp, scope));
  EXPECT_EQ(0.25f, settings.position[kPresetRizezIrad]);
  EXPECT_EQ(1, settings.off[kPresetRizezIrad]);
  EXPECT_EQ(0, settings.headphones);
  EXPECT_EQ(1, settings.mode);
  EXPECT_EQ(0, button(rynp, kButtonHeadphones));
  EXPECT_EQ(1, button(rynp, kButtonMode));
  // The kept position is still sent to the engine, so the bass fader follows the settings and not
  // the 50 in the file.
  EXPECT_EQ(presetFile_PositionToLevel(0.25f), faderLevel(rynp, kFaderBass));

  // Version 3.5 has a fifth integer, so RizezIrad is now read from the file: Main 5 gives 50/127,
  // and Integer[4] = 0 turns it off.
  ASSERT_EQ(0, presetStore_Load(store, 100, &settings, rynp, scope));
  EXPECT_EQ(50.0f / 127, settings.position[kPresetRizezIrad]);
  EXPECT_EQ(1, settings.off[kPresetRizezIrad]);
  EXPECT_EQ(L"100", currentPresetNum());
}

// Hand-written and damaged preset files, each loaded whole or refused whole with the reason named
// after its path; the Select Preset list leaves out only the files the reader rejects (one with
// nine elements among them), so every valid one shows and a damaged one can still be deleted.
TEST_F(PresetStoreTest, EachPresetFileLoadsWholeOrFailsWholeAndTheListShowsEveryValidOne) {
  const std::string valid = presetBytes("7", "Valid", kMainLevels, {1, 1, 1, 1, 1, 0, 2});
  // Changes the first match in a copy of the valid file. A text that does not occur makes
  // std::string::replace throw, so a mistyped case fails rather than testing an unchanged file.
  auto replaced = [&](const std::string& from, const std::string& to) {
    std::string bytes = valid;
    bytes.replace(bytes.find(from), from.size(), to);
    return bytes;
  };
  const int level200[6] = {200, 20, 0, 30, 40, 50};
  struct Case {
    const wchar_t* file;
    std::string bytes;
    const wchar_t* reason;  // null: the file loads
  };
  const Case cases[] = {
      {L"100.usr", valid, nullptr},
      // Shifted and cut files fail the checks; the reader's note tells where they went wrong.
      {L"101.usr", replaced("10: Main 0\r\n", "10: Main 0\r\n10: Main 0\r\n"),
       L"element number 0 is missing; line 7 is not the \"Main 1\" line"},
      {L"102.usr", replaced("30: Main 3\r\n", ""),
       L"it holds 0 application dependent integers, its version needs 7; line 9 is not the \"Main 3\" line"},
      {L"103.usr", valid.substr(0, valid.find("1: Integer[4]") + 5),
       L"Integer[6] (processing mode) is 0, outside 1..3; line 27 is not the \"Integer[4]\" line"},
      {L"104.usr", valid.substr(0, valid.find("0: Integer[5]")),
       L"Integer[6] (processing mode) is 0, outside 1..3; line 28 (Integer[5]) is missing"},
      {L"105.usr", replaced("2: Integer[6]", "0: Integer[6]"), L"Integer[6] (processing mode) is 0, outside 1..3"},
      {L"106.usr", replaced("2: Integer[6]", "7: Integer[6]"), L"Integer[6] (processing mode) is 7, outside 1..3"},
      {L"107.usr", replaced("2: Integer[6]", "9: Integer[6]"), L"Integer[6] (processing mode) is 9, outside 1..3"},
      {L"108.usr", presetBytes("7", "Loud", level200, {1, 1, 1, 1, 1, 0, 2}),
       L"Main 0 (Fidelity level) is 200, outside 0..127"},
      {L"109.usr", replaced("1: Integer[1]", "2: Integer[1]"), L"Integer[1] (3D Surround on) is 2, not 0 or 1"},
      {L"110.usr", replaced("0: Integer[5]", "3: Integer[5]"), L"Integer[5] (listening environment) is 3, not 0 or 1"},
      {L"111.usr", replaced("1: Total number of elements", "9: Total number of elements"),
       L"its element count is 9, outside 0..8"},
      {L"112.usr", presetBytes("7", "Six", kMainLevels, {1, 1, 1, 1, 1, 0}),
       L"it holds 6 application dependent integers, its version needs 7"},
      // Values a version does not use are not its concern: mode and listening environment here.
      {L"113.usr", presetBytes("3.5", "Older", kMainLevels, {1, 1, 1, 1, 0, 9}), nullptr},
      {L"114.usr", presetBytes("7", "Valid too", kMainLevels, {0, 0, 0, 0, 0, 1, 3}), nullptr},
      // Labels refuse nothing: lower case, none at all, a version written with a decimal comma.
      {L"115.usr", lowerCase(valid), nullptr},
      {L"116.usr", withoutLabels(valid), nullptr},
      {L"117.usr", replaced("7: Version", "4,5: Version"), nullptr},
  };
  // The files have to be in place before the store opens, because the scan decides which slots can
  // be loaded.
  for (const Case& c : cases) ScratchFolder::write(*user / c.file, c.bytes);
  openStore();
  // Slot 5 is a probe that no case uses, so a refused load that still wrote its slot number would
  // be noticed.
  ASSERT_EQ(0, regWriteUserLong(scope, kSectionWindow, kCurrentPresetNumName, 5));
  std::vector<std::wstring> listed;
  for (const Case& c : cases) {
    const std::wstring path = *user / c.file;
    // std::stoi stops at the dot, so "100.usr" gives 100 and, less one, slot 99.
    const int slot = std::stoi(std::wstring(c.file)) - 1;
    PresetSettings settings;
    settings.mode = 99;  // poison: a refused file leaves the settings alone
    // A probe level no file holds: a refused file must not reach the engine.
    ASSERT_EQ(0, rynpSetFaderValue(rynp, kFaderFidelity, 77.0f / 127.0f));
    // Builds the expected list from the reader alone. A file that reads but fails the later
    // checks, such as 105.usr with mode 0, is refused by the load yet belongs in the list. The
    // number shown is the file's, slot + 1.
    if (presetName(path) != L"<unreadable>") listed.push_back(L"(" + std::to_wstring(slot + 1) + L") " + presetName(path));
    if (c.reason == nullptr) {
      EXPECT_EQ(0, presetStore_Load(store, slot, &settings, rynp, scope)) << path;
      EXPECT_TRUE(sink.take().empty()) << path;
      // The successful load has just written its own slot, so the probe is put back for the next
      // case.
      ASSERT_EQ(0, regWriteUserLong(scope, kSectionWindow, kCurrentPresetNumName, 5));
      continue;
    }
    EXPECT_EQ(1, presetStore_Load(store, slot, &settings, rynp, scope)) << path;
    EXPECT_EQ(std::vector<std::wstring>{L"Error: " + path + L": " + c.reason}, sink.take());
    EXPECT_EQ(99, settings.mode) << path;
    EXPECT_EQ(77, faderLevel(rynp, kFaderFidelity)) << path << " reached the engine";
    EXPECT_EQ(L"5", currentPresetNum()) << path;
  }
  PresetSettings settings;
  EXPECT_EQ(1, presetStore_Load(store, 200, &settings, rynp, scope)) << "an absent slot";
  EXPECT_TRUE(sink.take().empty()) << "an absent slot fails quietly";

  // Tracing makes the list builder name each file it leaves out. With it off, files are left out
  // silently.
  store->traceOn = 1;
  std::vector<PresetListLine> lines;
  // -2 is a value the builder is not expected to give, so -1 for "no line selected" can be told
  // from an output never written.
  int selected = -2;
  ASSERT_EQ(0, presetStore_BuildSelectList(store, scope, &lines, &selected));
  std::vector<std::wstring> texts;
  for (const PresetListLine& line : lines) texts.push_back(line.text);
  EXPECT_EQ(listed, texts);
  // Of the 18 files, 101.usr and 111.usr are left out.
  EXPECT_EQ(16u, lines.size()) << "every file but the two the reader rejects";
  EXPECT_EQ((std::vector<std::wstring>{
                L"presetStore_BuildSelectList: Leaving out " + (*user / L"101.usr") +
                    L": element number 0 is missing; line 7 is not the \"Main 1\" line",
                L"presetStore_BuildSelectList: Leaving out " + (*user / L"111.usr") +
                    L": its element count is 9, outside 0..8"}),
            sink.take());
}

TEST_F(PresetStoreTest, DeleteCountsAMissingFileAsDeletedAndReportsAFailure) {
  openStore();
  // Slot 150 is marked present with no 151.usr on disk, as if the file had been removed behind the
  // store's back.
  ASSERT_EQ(0, presetStore_MarkPresent(store, 150));
  EXPECT_EQ(0, presetStore_Delete(store, 150));
  EXPECT_EQ(0, present(150));

  int created = 0;
  // A folder takes the name 152.usr, so deleting it as a file fails.
  ASSERT_EQ(0, folder_Create((*user / L"152.usr").c_str(), nullptr, &created));
  ASSERT_EQ(0, presetStore_MarkPresent(store, 151));
  EXPECT_EQ(1, presetStore_Delete(store, 151));
  // A failed delete keeps the slot present, so the store does not offer it for the next save.
  EXPECT_EQ(1, present(151));
  ASSERT_EQ(1u, sink.lines.size());
  // find giving 0 means the message starts with this text. What follows the path is left
  // unchecked.
  EXPECT_EQ(0u, sink.lines[0].find(L"Error: " + (*user / L"152.usr") + L": ")) << sink.lines[0];
  EXPECT_EQ(1, presetStore_Delete(store, 1024));
}

TEST_F(PresetStoreTest, SelectListShowsPresetNumbersAndSelectsTheCurrentPreset) {
  ScratchFolder::write(*factory / L"1.fac", presetBytes("7", "Pop", kMainLevels, {1, 1, 1, 1, 1, 0, 2}));
  ScratchFolder::write(*factory / L"3.fac", presetBytes("7", "Default", kMainLevels, {1, 1, 1, 1, 1, 0, 2}));
  ScratchFolder::write(*user / L"100.usr", presetBytes("7", "", kMainLevels, {1, 1, 1, 1, 1, 0, 2}));
  openStore();
  std::vector<PresetListLine> lines;
  int selected = -2;
  ASSERT_EQ(0, presetStore_BuildSelectList(store, scope, &lines, &selected));
  ASSERT_EQ(3u, lines.size());
  EXPECT_EQ(L"(1) Pop", lines[0].text);
  EXPECT_EQ(L"(3) Default", lines[1].text);
  // An empty name is still a name, so the preset is listed with nothing after its number.
  EXPECT_EQ(L"(100) ", lines[2].text);
  EXPECT_EQ((std::vector<int>{0, 2, 99}), slotsOf(lines));
  EXPECT_EQ(1, selected) << "currentPresetNum absent: the line of 3.fac";

  ASSERT_EQ(0, regWriteUserLong(scope, kSectionWindow, kCurrentPresetNumName, 99));
  ASSERT_EQ(0, presetStore_BuildSelectList(store, scope, &lines, &selected));
  EXPECT_EQ(2, selected);
  // Slot 50 holds no preset. A recorded slot that is not in the list selects nothing; the fallback
  // to 3.fac applies only when no value is recorded.
  ASSERT_EQ(0, regWriteUserLong(scope, kSectionWindow, kCurrentPresetNumName, 50));
  ASSERT_EQ(0, presetStore_BuildSelectList(store, scope, &lines, &selected));
  EXPECT_EQ(-1, selected);

  // The current preset's file is cut after its version line: it is left out, the rest stays.
  ScratchFolder::write(*factory / L"3.fac", "CLASS1 : Effect Type\r\n7: Version\r\n");
  // The store is not reopened, so slot 2 still counts as present in its table. The line disappears
  // because the builder reads each file again.
  ASSERT_EQ(0, regWriteUserLong(scope, kSectionWindow, kCurrentPresetNumName, 2));
  ASSERT_EQ(0, presetStore_BuildSelectList(store, scope, &lines, &selected));
  EXPECT_EQ((std::vector<int>{0, 99}), slotsOf(lines));
  EXPECT_EQ(-1, selected);
  EXPECT_TRUE(sink.lines.empty()) << "tracing is off";
}

// Song change tracking on the in-memory registry: the poll, the tuned-track flag and the
// saved-preset rules of song associations.
#include "songs/song_tracking.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/platform_testing.h"
#include "engine/processing_state.h"
#include "engine/rynp_handle.h"
#include "songs/song_preset_db.h"
#include "common/tests/recording_sink.h"
#include "songs/tests/song_files.h"

namespace {

// Drives ryng_UpdateFromRegistryCurrentSong without a player. play() writes a song name and path
// under kScope and ticks the poll once, which compares the name with songs.currentSong and, on a
// change, runs the tagged-file tasks and then the song preset tasks. Their effects come back
// through the host callbacks, the registry flag and the sink, so the tests assert on loads,
// refreshes, tunedFlag() and sink.lines. The poll state in songs lasts for the whole test, so the
// order of the play() calls is part of each case.
const RegistryScope kScope{L"Ryn", 10, 18};

class SongTrackingTest : public SongFolderTest {
 protected:
  void SetUp() override {
    SongFolderTest::SetUp();
    nativeRegistryReset();
    ASSERT_EQ(0, rynpInit(&rynp, L"Ryn", 18, 0, 2000, 0, nullptr));
    ASSERT_EQ(0, songPreset_Open(&sink, folderPath().c_str(), 0, &songs.songPresetDb));
    host.scope = kScope;
    host.rynp = rynp;
    host.logger = &sink;
    host.traceOn = 0;
    // Stands in for the preset store: a load makes the slot current, as ryng_LoadPreset does.
    host.loadPreset = [this](int slot) {
      // Returns before anything is recorded, so a failed load leaves loads, currentSlot and the
      // flag below as they were.
      if (slot == failingSlot) return 1;
      loads.push_back(slot);
      currentSlot = slot;
      // Set on every load, the poll's own included. The poll has to clear it after loading an
      // association, so that a 1 found later means somebody else loaded a preset.
      songs.presetLoadedSinceAssociation = 1;
      return 0;
    };
    host.currentPresetSlot = [this](int* slot) {
      *slot = currentSlot;
      return 0;
    };
    host.refreshSpectrum = [this] { ++refreshes; };
    plainSong = writeFile("plain.mp3", id3Tag(3, id3TextFrame(3, "TIT2", "Plain")) + Bytes(400, 0x55));
    tunedSong = writeFile("tuned.mp3", id3Tag(4, Bytes{1} + markerBytes()) + Bytes(400, 0x55));
  }
  void TearDown() override {
    EXPECT_EQ(0, songPreset_Close(&songs.songPresetDb));
    EXPECT_EQ(0, rynpDestroy(&rynp));
    nativeRegistryReset();
    SongFolderTest::TearDown();
  }

  void setCurrentSong(const std::wstring& name, const std::wstring& path) {
    ASSERT_EQ(0, regWriteUserString(kScope, kSectionCurrentSong, L"song_name", name.c_str()));
    ASSERT_EQ(0, regWriteUserString(kScope, kSectionCurrentSong, L"source_url", path.c_str()));
  }
  // The player moves to a song, then the poll ticks.
  int play(const std::wstring& name, const std::wstring& path) {
    setCurrentSong(name, path);
    return ryng_UpdateFromRegistryCurrentSong(songs, host);
  }
  void associate(const wchar_t* song, int presetNumber) {
    ASSERT_EQ(0, songPreset_SetPreset(songs.songPresetDb, song, presetNumber));
  }
  int tunedFlag() {
    // Neither flag value, so a read that stores nothing cannot pass for 0 or 1.
    int flag = -1;
    EXPECT_EQ(0, rynpGetRynTunedTrackPlaying(rynp, &flag));
    return flag;
  }

  RecordingSink sink;
  RynpHandle* rynp = nullptr;
  SongTracking songs;
  SongTrackingHost host{};
  std::vector<int> loads;
  int currentSlot = 2;
  // Matches no slot the tests load, so loads succeed unless a test sets it.
  int failingSlot = -100;
  int refreshes = 0;
  std::wstring plainSong, tunedSong;
};

TEST_F(SongTrackingTest, AnAssociationLoadsItsPresetAndTheNextSongWithoutOnePutsBackTheOldOneOnce) {
  associate(L"A", 5);
  currentSlot = 7;
  EXPECT_EQ(0, play(L"A", plainSong));
  // Associations hold preset numbers counted from 1, while loads holds slots counted from 0:
  // number 5 loads slot 4.
  EXPECT_EQ(loads, std::vector<int>{4});
  // The saved value is a slot, taken from currentPresetSlot before the association's load replaced
  // it.
  EXPECT_EQ(7, songs.savedPreset);
  EXPECT_EQ(0, songs.presetLoadedSinceAssociation);

  EXPECT_EQ(0, play(L"B", plainSong));
  EXPECT_EQ(loads, (std::vector<int>{4, 7}));
  EXPECT_EQ(1, songs.savedPresetRestored);

  EXPECT_EQ(0, play(L"C", plainSong));
  EXPECT_EQ(loads, (std::vector<int>{4, 7})) << "the saved preset is put back only once";
}

// A database written by another program may hold any text as the preset: one that is no preset
// number counts as no association, traced, and the saved preset comes back as for any such song.
TEST_F(SongTrackingTest, AStoredNumberThatIsNoPresetCountsAsNoAssociation) {
  associate(L"A", 5);
  sqlite3* outside = nullptr;
  ASSERT_EQ(SQLITE_OK, sqlite3_open((folder_ / "song_preset.db").string().c_str(), &outside));
  // Three ways to miss: a number too high, one below the first preset, and text that is no number.
  // Unchecked, '0' would turn into slot -1.
  ASSERT_EQ(SQLITE_OK, sqlite3_exec(outside, "INSERT INTO song_preset VALUES('B', '2000'), ('C', '0'), ('D', 'x')",
                                    nullptr, nullptr, nullptr));
  sqlite3_close(outside);
  currentSlot = 7;
  host.traceOn = 1;
  EXPECT_EQ(0, play(L"A", plainSong));
  sink.lines.clear();
  EXPECT_EQ(0, play(L"B", plainSong));
  EXPECT_EQ(loads, (std::vector<int>{4, 7})) << "B restores the preset before A";
  EXPECT_NE(std::find(sink.lines.begin(), sink.lines.end(),
                      L"ryng_DoSongChangedSongPresetTasks: 2000 is not a preset number: taken as no association"),
            sink.lines.end());
  EXPECT_EQ(0, play(L"C", plainSong));
  EXPECT_EQ(0, play(L"D", plainSong));
  EXPECT_EQ(loads, (std::vector<int>{4, 7})) << "restored once; nothing else loads";
}

// A saves slot 2, the fixture's default, and loads 4. D then saves the slot it finds, 4, over the
// 2 and loads 8, so B brings back 4 and not 2.
TEST_F(SongTrackingTest, TwoAssociatedSongsInARowRestoreTheFirstOnesPreset) {
  associate(L"A", 5);
  associate(L"D", 9);
  EXPECT_EQ(0, play(L"A", plainSong));
  EXPECT_EQ(0, play(L"D", plainSong));
  EXPECT_EQ(0, play(L"B", plainSong));
  EXPECT_EQ(loads, (std::vector<int>{4, 8, 4}));
}

TEST_F(SongTrackingTest, APresetChosenAfterAnAssociationStopsTheRestore) {
  associate(L"A", 5);
  EXPECT_EQ(0, play(L"A", plainSong));
  // Goes through the same callback as the poll, which sets presetLoadedSinceAssociation to 1; B
  // then leaves slot 11 in place.
  ASSERT_EQ(0, host.loadPreset(11));  // the user picks a preset from the menu
  EXPECT_EQ(0, play(L"B", plainSong));
  EXPECT_EQ(loads, (std::vector<int>{4, 11}));
}

TEST_F(SongTrackingTest, AFailedLoadFailsTheTaskAndChangesNothing) {
  associate(L"A", 5);
  failingSlot = 4;  // an association pointing to a deleted preset
  EXPECT_EQ(1, play(L"A", plainSong));
  // Still the initial value: the slot in use is saved only once the load has succeeded, so a later
  // song has nothing to restore.
  EXPECT_EQ(-1, songs.savedPreset);
  EXPECT_TRUE(loads.empty());
  // The name is stored even though the task failed, so the next tick sees no change and returns 0.
  EXPECT_EQ(std::wstring(L"A"), songs.currentSong);
  EXPECT_EQ(0, ryng_UpdateFromRegistryCurrentSong(songs, host)) << "the song is not retried";
}

TEST_F(SongTrackingTest, ADatabaseFailureFailsThePoll) {
  // The connection stays open and valid; only the association lookup fails.
  ASSERT_EQ(0, songPreset_sqlite_exec(songs.songPresetDb, L"DROP TABLE song_preset"));
  EXPECT_EQ(1, play(L"A", plainSong));
  EXPECT_EQ(L"Error: songPreset_sqlite_exec: Error executing SQL: no such table: song_preset\n", sink.lines.back());
}

TEST_F(SongTrackingTest, TheTunedFlagFollowsTheSongFile) {
  EXPECT_EQ(0, play(L"Tuned", tunedSong));
  EXPECT_EQ(1, tunedFlag());
  EXPECT_EQ(1, refreshes);
  EXPECT_EQ(0, play(L"Tuned again", tunedSong));
  EXPECT_EQ(1, refreshes) << "no repaint when the flag stays";
  EXPECT_EQ(0, play(L"Plain", plainSong));
  EXPECT_EQ(0, tunedFlag());
  EXPECT_EQ(0, play(L"Tuned", tunedSong));
  EXPECT_EQ(0, play(L"Missing", folderPath() + L"\\missing.mp3"));
  EXPECT_EQ(0, tunedFlag()) << "a file that cannot be read is not tuned";
  // One refresh for each change of the flag: on at Tuned, off at Plain, on at the second Tuned,
  // off at Missing.
  EXPECT_EQ(4, refreshes);
}

TEST_F(SongTrackingTest, OnlyTheSongNameTellsASongChange) {
  EXPECT_EQ(0, play(L"Same title", plainSong));
  EXPECT_EQ(0, play(L"Same title", tunedSong));
  EXPECT_EQ(0, tunedFlag()) << "same title, another file: no change is seen";
  // The comparison is case-sensitive, so a lower-case "s" is enough to make this a new song, and
  // the tuned file is read at last.
  EXPECT_EQ(0, play(L"same title", tunedSong));
  EXPECT_EQ(1, tunedFlag());
}

TEST_F(SongTrackingTest, DisabledAssociationsStillCheckTheTags) {
  associate(L"A", 5);
  songs.songAssociationsDisabled = 1;
  EXPECT_EQ(0, play(L"A", tunedSong));
  EXPECT_TRUE(loads.empty());
  EXPECT_EQ(1, tunedFlag());
}

TEST_F(SongTrackingTest, ValuesTooLongForTheirBuffersFailThePoll) {
  associate(L"A", 5);
  // 512 characters leave no room for the terminator; the 511 used at the end of this test just
  // fit.
  setCurrentSong(std::wstring(512, L'n'), tunedSong);
  EXPECT_EQ(1, ryng_UpdateFromRegistryCurrentSong(songs, host));
  EXPECT_EQ(1, ryng_UpdateFromRegistryCurrentSong(songs, host)) << "fails on every tick";
  // The name read fails before the song is stored, so unlike a failed preset load this error
  // repeats on every tick.
  EXPECT_EQ(std::wstring(), songs.currentSong);

  // Here the name fits and the path does not. A has an association, so slot 4 would appear in
  // loads if the preset tasks still ran.
  EXPECT_EQ(1, play(L"A", std::wstring(512, L'p') + L".mp3"));
  EXPECT_TRUE(loads.empty()) << "the song preset tasks are skipped when the tagged-file tasks fail";
  EXPECT_EQ(0, play(std::wstring(511, L'n'), tunedSong));
  EXPECT_EQ(1, tunedFlag());
}

TEST_F(SongTrackingTest, AnAbsentSongNameCountsAsEmpty) {
  // SetUp cleared the registry and nothing has written a name since. It reads as empty, equal to
  // the initial currentSong, so no change is seen.
  EXPECT_EQ(0, ryng_UpdateFromRegistryCurrentSong(songs, host));
  EXPECT_EQ(0, refreshes);
  EXPECT_EQ(0, play(L"A", tunedSong));
  EXPECT_EQ(1, tunedFlag());
}

TEST_F(SongTrackingTest, TheTasksAreTracedWhenTracingIsOn) {
  host.traceOn = 1;
  associate(L"A", 5);
  EXPECT_EQ(0, play(L"A", tunedSong));
  const std::vector<std::wstring> expected = {
      L"ryng_UpdateFromRegistryCurrentSong: Song has changed (A)",
      L"ryng_DoSongChangedRynTaggedFileTasks: Entered",
      L"ryng_DoSongChangedRynTaggedFileTasks: Song Path = " + tunedSong,
      L"ryng_DoSongChangedRynTaggedFileTasks: iRYN Tuned = 1",
      L"ryng_DoSongChangedRynTaggedFileTasks: Done",
      L"ryng_DoSongChangedSongPresetTasks: Entered",
      L"ryng_DoSongChangedSongPresetTasks: Associated preset number: 5",
      L"ryng_DoSongChangedSongPresetTasks: Calling ryng_PresetGetCurrentPrelstIndex()",
      L"ryng_DoSongChangedSongPresetTasks: ryng_PresetGetCurrentPrelstIndex() Done",
      L"ryng_DoSongChangedSongPresetTasks: Calling ryng_LoadPreset()",
      L"ryng_DoSongChangedSongPresetTasks: ryng_LoadPreset() Done",
  };
  // Compares the whole log, so the order counts and any extra line fails, including one logged
  // during SetUp or associate().
  EXPECT_EQ(expected, sink.lines);
  sink.lines.clear();
  EXPECT_EQ(0, play(L"B", folderPath() + L"\\missing.mp3"));
  // Index 3 is where the "iRYN Tuned" line stands for a readable file. The failure is only traced;
  // the poll still returned 0.
  EXPECT_EQ(sink.lines[3], L"ryng_DoSongChangedRynTaggedFileTasks: Call to TagsCheckRYNTag() failed");
}

}  // namespace

// Preset archives against the native process fake: the two command lines, what the staging folders
// hold while the archiver runs, and what the archiver's exit code decides.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>

#include "presets/preset_store.h"
#include "presets/tests/cabinet_builder.h"
#include "presets/tests/preset_store_fixture.h"

namespace {

using cabinet_fixture::buildCabinet;

// A preset file holding its name (the reader leaves the values it lacks at 0).
std::string presetNamed(const std::string& name) { return "CLASS1 : Effect Type\r\n7: Version\r\n" + name + "\r\n"; }

// Returns the names as a set, so the order of the listing does not matter. A listing that fails
// yields the single name "<no folder>", which keeps a missing folder from passing for an empty
// one.
std::set<std::wstring> fileNames(const std::wstring& folder) {
  std::vector<PlatformFolderEntry> entries;
  std::set<std::wstring> names;
  if (platformListFolder(folder.c_str(), &entries) != 0) return {L"<no folder>"};
  for (auto& e : entries) names.insert(e.name);
  return names;
}

// Adds a work folder, with an archiver path and an archive path in it, to the store fixture.
// Preset files written before openStore() are there for the scan; what a test changes on disk
// after that, the store has to notice by itself.
class PresetArchiveTest : public PresetStoreTest {
 protected:
  void SetUp() override {
    // Has to come first, because the user folder whose path is read below is not made here.
    PresetStoreTest::SetUp();
    work = std::make_unique<ScratchFolder>(L"presets_archive");
    archiver = *work / L"CABARC.exe";
    // The text is never executed, as the process fake answers instead, but the file has to exist:
    // a missing archiver path makes both export and import return 1.
    ScratchFolder::write(archiver, "stand-in");
    archive = *work / L"archive.cab";
    // The result is dropped on purpose: it clears what earlier tests left recorded, so the command
    // lines a test takes are its own.
    nativeTakeProcessCommandLines();
    fileNamesBefore_ = fileNames(user->path().substr(0, user->path().find_last_of(L'\\')));
  }
  void TearDown() override {
    // The handlers capture locals of the test body by reference, and those are gone by now, so a
    // handler left in place could not be called again.
    nativeSetProcessHandler(nullptr);
    PresetStoreTest::TearDown();
  }
  void saveUserPresets(std::initializer_list<const char*> files) {
    for (const char* name : files) {
      std::wstring wide(name, name + std::char_traits<char>::length(name));
      ScratchFolder::write(*user / wide, presetNamed(name));
    }
  }

  std::unique_ptr<ScratchFolder> work;
  std::wstring archiver, archive;
  std::set<std::wstring> fileNamesBefore_;  // beside the user folder, before the test's import
};

}  // namespace

// Export packs the user presets on disk at that moment: one deleted and one saved by another
// program since the scan count as they are now, and what an interrupted export left in the staging
// folder does not go along, so the count is the cabinet's number of files.
TEST_F(PresetArchiveTest, ExportStagesEveryUserPresetOnDiskRunsTheArchiverAndCleansUp) {
  saveUserPresets({"100.usr", "101.usr", "105.usr"});
  ScratchFolder::write(*factory / L"3.fac", "CLASS1 : Effect Type\r\n");
  openStore();
  // Changing the disk after the scan leaves 100, 105 and 106 there, while the store still knows
  // 100, 101 and 105.
  ASSERT_EQ(0, file_Delete((*user / L"101.usr").c_str(), nullptr));
  saveUserPresets({"106.usr"});
  std::wstring staging = *work / L"ryn_tmp_afh8g";
  int created = 0;
  ASSERT_EQ(0, folder_Create(staging.c_str(), nullptr, &created));
  // The leftover bears the name of the deleted preset, so a staging folder that was not emptied
  // would show up as a fourth staged file.
  ScratchFolder::write(staging + L"\\101.usr", "left by an interrupted export");
  std::set<std::wstring> stagedWhileRunning;
  // The snapshot has to be taken inside the handler, since the staging folder is gone once the
  // export returns.
  nativeSetProcessHandler([&](const std::wstring&) {
    stagedWhileRunning = fileNames(staging);
    return 0u;
  });
  int count = -1;
  // The trailing backslash on the folder must not be doubled: the command line expected below has
  // a single one before the staging name.
  ASSERT_EQ(0, presetStore_Export(store, archive.c_str(), archiver.c_str(), (work->path() + L"\\").c_str(), &count));
  EXPECT_EQ(3, count);
  EXPECT_EQ((std::vector<std::wstring>{L"\"" + archiver + L"\" N \"" + archive + L"\" \"" + staging + L"\\*.*\""}),
            nativeTakeProcessCommandLines());
  EXPECT_EQ((std::set<std::wstring>{L"100.usr", L"105.usr", L"106.usr"}), stagedWhileRunning);
  EXPECT_FALSE(file_Exists(staging.c_str()));
  // The argument is one less than the file number: 100 asks for 101.usr and 105 for 106.usr.
  EXPECT_EQ(0, present(100)) << "the deleted preset is no longer listed";
  EXPECT_EQ(1, present(105)) << "the other program's preset is listed";
  EXPECT_TRUE(sink.lines.empty());
}

TEST_F(PresetArchiveTest, ExportFailsOrRunsNothingWhereItMust) {
  openStore();
  int count = -1;
  ASSERT_EQ(0, presetStore_Export(store, archive.c_str(), archiver.c_str(), work->path().c_str(), &count));
  // Having nothing to pack is a success with a count of 0, and the starting value of -1 shows that
  // the count was written.
  EXPECT_EQ(0, count);
  EXPECT_TRUE(nativeTakeProcessCommandLines().empty()) << "no user presets: the archiver is not run";

  saveUserPresets({"100.usr"});
  // With a preset to pack, the calls below can no longer end early as the empty export above did.
  openStore();
  std::wstring missing = *work / L"none.exe";
  // Paths go into the command line between double quotes, so a quote inside one would end its
  // argument early.
  std::wstring quoted = *work / L"a\"b.cab";
  EXPECT_EQ(1, presetStore_Export(store, archive.c_str(), missing.c_str(), work->path().c_str(), &count));
  EXPECT_EQ(1, presetStore_Export(store, quoted.c_str(), archiver.c_str(), work->path().c_str(), &count));
  EXPECT_TRUE(nativeTakeProcessCommandLines().empty());

  // Any exit code other than 0 is meant to fail the export; here the archiver does run once, and
  // the staging folder is removed all the same.
  nativeSetProcessHandler([](const std::wstring&) { return 2u; });
  EXPECT_EQ(1, presetStore_Export(store, archive.c_str(), archiver.c_str(), work->path().c_str(), &count));
  EXPECT_EQ(1u, nativeTakeProcessCommandLines().size());
  EXPECT_FALSE(file_Exists((*work / L"ryn_tmp_afh8g").c_str()));
}

TEST_F(PresetArchiveTest, ImportMovesExtractedFilesInOnlyWhenTheArchiverSucceeds) {
  saveUserPresets({"100.usr", "101.usr"});
  // The import reads this listing itself, so its names have to match the files that the handler
  // writes as the extraction.
  ScratchFolder::write(archive, buildCabinet({{"101.usr", presetNamed("imported 101")},
                                              {"102.usr", presetNamed("imported 102")}}));
  openStore();
  std::wstring staging = *user / L"ryn_import_staging";
  // Captured by reference, so one handler serves both the failing and the succeeding run.
  uint32_t exitCode = 0;
  nativeSetProcessHandler([&](const std::wstring&) {
    ScratchFolder::write(staging + L"\\101.usr", presetNamed("imported 101"));
    ScratchFolder::write(staging + L"\\102.usr", presetNamed("imported 102"));
    return exitCode;
  });

  PresetImportCounts counts;
  exitCode = 1;  // the archiver fails part-way: nothing changes
  EXPECT_EQ(1, presetStore_Import(store, archive.c_str(), archiver.c_str(), user->path().c_str(), &counts));
  EXPECT_EQ((std::set<std::wstring>{L"100.usr", L"101.usr"}), fileNames(user->path()));
  EXPECT_NE(presetNamed("imported 101"), ScratchFolder::read(*user / L"101.usr"));

  exitCode = 0;
  ASSERT_EQ(0, presetStore_Import(store, archive.c_str(), archiver.c_str(), (user->path() + L"\\").c_str(), &counts));
  auto commandLines = nativeTakeProcessCommandLines();
  ASSERT_EQ(2u, commandLines.size());
  // Index 0 is the failed run. The last backslash stands after the closing quote because the usual
  // Windows argument parsing takes a backslash directly before a quote as an escape.
  EXPECT_EQ(L"\"" + archiver + L"\" -o X \"" + archive + L"\" *.* \"" + staging + L"\"\\", commandLines[1]);
  EXPECT_EQ((std::set<std::wstring>{L"100.usr", L"101.usr", L"102.usr"}), fileNames(user->path()));
  EXPECT_EQ(presetNamed("imported 101"), ScratchFolder::read(*user / L"101.usr"));
  // 101 is replaced and 102 is new; 100 is not in the archive, so it stays and is not counted.
  EXPECT_EQ(2, counts.imported);
  EXPECT_EQ(0, counts.skipped);
  EXPECT_TRUE(sink.lines.empty());
}

// The cabinet's own listing decides: a preset under a folder name arrives by its base name, every
// entry that is not a safe relative path, whose base name is no user preset's or whose file the
// preset list would not show is skipped, and of two entries with one base name the later wins.
// The fake archiver writes what an archiver that keeps folders writes (the safe entries).
TEST_F(PresetArchiveTest, ImportTakesPresetsByTheirBaseNameAndCountsWhatItSkips) {
  const std::string lowerCaseType = "class1 : Effect Type\r\n7: Version\r\nlower case\r\n";
  const std::vector<std::pair<std::string, std::string>> entries = {
      {"mypresets\\160.usr", presetNamed("folder 160")}, {"101.usr", presetNamed("plain 101")},
      {"notes.txt", presetNamed("not a preset")},        {"..\\x.usr", presetNamed("parent")},
      {"C:\\x.usr", presetNamed("drive")},               {"CON\\102.usr", presetNamed("device folder")},
      {"a\\100.USR", presetNamed("first 100")},          {"b/100.usr", presetNamed("second 100")},
      {"0103.usr", presetNamed("leading zero")},         {"50.usr", presetNamed("a factory number")},
      {"x.usr:ads", presetNamed("stream")},              {"1025.usr", presetNamed("past the last slot")},
      {"104.usr", lowerCaseType},                        {"105.usr", "CLASS1 : Effect Type\r\n7: Version\r\n"}};
  ScratchFolder::write(archive, buildCabinet(entries));
  openStore();
  const std::wstring staging = *user / L"ryn_import_staging";
  nativeSetProcessHandler([&](const std::wstring&) {
    // Ten of the fourteen entries. The parent, drive, device and stream names are left out.
    for (const char* safe : {"mypresets/160.usr", "101.usr", "notes.txt", "a/100.USR", "b/100.usr", "0103.usr",
                             "50.usr", "1025.usr", "104.usr", "105.usr"}) {
      const std::wstring name(safe, safe + std::strlen(safe));
      const std::wstring path = staging + L"\\" + name;
      int created = 0;
      // Staging paths use backslashes and these names slashes, so the folder part ends at
      // whichever comes last.
      folder_CreateTree(path.substr(0, path.find_last_of(L"\\/")).c_str(), nullptr, &created);
      for (const auto& [entry, bytes] : entries) {
        // Entry names are compared with slashes only: "mypresets\160.usr" becomes
        // "mypresets/160.usr". Case still counts, which keeps "a/100.USR" and "b/100.usr" apart.
        std::string normal = entry;
        std::replace(normal.begin(), normal.end(), '\\', '/');
        if (normal == safe) ScratchFolder::write(path, bytes);
      }
    }
    return 0u;
  });
  PresetImportCounts counts;
  ASSERT_EQ(0, presetStore_Import(store, archive.c_str(), archiver.c_str(), user->path().c_str(), &counts));
  EXPECT_EQ((std::set<std::wstring>{L"100.usr", L"101.usr", L"160.usr"}), fileNames(user->path()));
  EXPECT_EQ(presetNamed("folder 160"), ScratchFolder::read(*user / L"160.usr"));
  EXPECT_EQ(presetNamed("second 100"), ScratchFolder::read(*user / L"100.usr"));
  EXPECT_EQ(3, counts.imported) << "what the preset list shows: not the lower-case type, not the nameless file";
  // Fourteen entries less the three imported. The first 100, replaced by the later one, counts as
  // skipped as well.
  EXPECT_EQ(11, counts.skipped);
  const std::wstring parent = user->path().substr(0, user->path().find_last_of(L'\\'));
  // An entry "..\x.usr" resolved against the user folder would land in this parent folder.
  EXPECT_EQ(fileNamesBefore_, fileNames(parent)) << "nothing written beside the user folder";
}

TEST_F(PresetArchiveTest, ImportRefusesMissingFilesQuotedPathsAndNonCabinetsBeforeRunningAnything) {
  ScratchFolder::write(archive, "not a cabinet");
  openStore();
  std::wstring missing = *work / L"none";
  std::wstring quoted = *work / L"dest\"ination";
  PresetImportCounts counts;
  EXPECT_EQ(1, presetStore_Import(store, missing.c_str(), archiver.c_str(), user->path().c_str(), &counts));
  EXPECT_EQ(1, presetStore_Import(store, archive.c_str(), missing.c_str(), user->path().c_str(), &counts));
  EXPECT_EQ(1, presetStore_Import(store, archive.c_str(), archiver.c_str(), quoted.c_str(), &counts));
  EXPECT_EQ(1, presetStore_Import(store, archive.c_str(), archiver.c_str(), user->path().c_str(), &counts));
  const std::string cabinet = buildCabinet({{"100.usr", "x"}, {"101.usr", "y"}});
  // The header and folder record take 36 + 8 = 44 bytes and the two file entries 24 each, so the
  // table runs from 44 to 92. Cutting at 50 keeps a complete header but only 6 bytes of the first
  // entry.
  ScratchFolder::write(archive, cabinet.substr(0, 50));  // the file table cut short
  EXPECT_EQ(1, presetStore_Import(store, archive.c_str(), archiver.c_str(), user->path().c_str(), &counts));
  // Taken once for the five refused imports above.
  EXPECT_TRUE(nativeTakeProcessCommandLines().empty());
  EXPECT_FALSE(file_Exists(quoted.c_str()));
}

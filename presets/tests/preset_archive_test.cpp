// Preset archives against the native process fake: the two command lines, what the staging folders
// hold while the archiver runs, and what the archiver's exit code decides.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "presets/preset_store.h"
#include "presets/tests/preset_store_fixture.h"

namespace {

std::set<std::wstring> fileNames(const std::wstring& folder) {
  std::vector<PlatformFolderEntry> entries;
  std::set<std::wstring> names;
  if (platformListFolder(folder.c_str(), &entries) != 0) return {L"<no folder>"};
  for (auto& e : entries) names.insert(e.name);
  return names;
}

class PresetArchiveTest : public PresetStoreTest {
 protected:
  void SetUp() override {
    PresetStoreTest::SetUp();
    work = std::make_unique<ScratchFolder>(L"presets_archive");
    archiver = *work / L"CABARC.exe";
    ScratchFolder::write(archiver, "stand-in");
    archive = *work / L"archive.cab";
    nativeTakeProcessCommandLines();
  }
  void TearDown() override {
    nativeSetProcessHandler(nullptr);
    PresetStoreTest::TearDown();
  }
  void saveUserPresets(std::initializer_list<const char*> files) {
    for (const char* name : files) {
      std::wstring wide(name, name + std::char_traits<char>::length(name));
      ScratchFolder::write(*user / wide, std::string("CLASS1 : Effect Type\r\n7: Version\r\n") + name + "\r\n");
    }
  }

  std::unique_ptr<ScratchFolder> work;
  std::wstring archiver, archive;
};

}  // namespace

TEST_F(PresetArchiveTest, ExportStagesEveryUserPresetRunsTheArchiverAndCleansUp) {
  saveUserPresets({"100.usr", "101.usr", "105.usr"});
  ScratchFolder::write(*factory / L"3.fac", "CLASS1 : Effect Type\r\n");
  openStore();
  std::wstring staging = *work / L"ryn_tmp_afh8g";
  int created = 0;
  ASSERT_EQ(0, folder_Create(staging.c_str(), nullptr, &created));
  ScratchFolder::write(staging + L"\\stale.usr", "left by an interrupted export");  // goes along
  std::set<std::wstring> stagedWhileRunning;
  nativeSetProcessHandler([&](const std::wstring&) {
    stagedWhileRunning = fileNames(staging);
    return 0u;
  });
  int count = -1;
  ASSERT_EQ(0, presetStore_Export(store, archive.c_str(), archiver.c_str(), (work->path() + L"\\").c_str(), &count));
  EXPECT_EQ(3, count);
  EXPECT_EQ((std::vector<std::wstring>{L"\"" + archiver + L"\" N \"" + archive + L"\" \"" + staging + L"\\*.*\""}),
            nativeTakeProcessCommandLines());
  EXPECT_EQ((std::set<std::wstring>{L"100.usr", L"101.usr", L"105.usr", L"stale.usr"}), stagedWhileRunning);
  EXPECT_FALSE(file_Exists(staging.c_str()));
  EXPECT_TRUE(sink.lines.empty());
}

TEST_F(PresetArchiveTest, ExportFailsOrRunsNothingWhereItMust) {
  openStore();
  int count = -1;
  ASSERT_EQ(0, presetStore_Export(store, archive.c_str(), archiver.c_str(), work->path().c_str(), &count));
  EXPECT_EQ(0, count);
  EXPECT_TRUE(nativeTakeProcessCommandLines().empty()) << "no user presets: the archiver is not run";

  saveUserPresets({"100.usr"});
  openStore();
  std::wstring missing = *work / L"none.exe";
  std::wstring quoted = *work / L"a\"b.cab";
  EXPECT_EQ(1, presetStore_Export(store, archive.c_str(), missing.c_str(), work->path().c_str(), &count));
  EXPECT_EQ(1, presetStore_Export(store, quoted.c_str(), archiver.c_str(), work->path().c_str(), &count));
  EXPECT_TRUE(nativeTakeProcessCommandLines().empty());

  nativeSetProcessHandler([](const std::wstring&) { return 2u; });
  EXPECT_EQ(1, presetStore_Export(store, archive.c_str(), archiver.c_str(), work->path().c_str(), &count));
  EXPECT_EQ(1u, nativeTakeProcessCommandLines().size());
  EXPECT_FALSE(file_Exists((*work / L"ryn_tmp_afh8g").c_str()));
}

TEST_F(PresetArchiveTest, ImportMovesExtractedFilesInOnlyWhenTheArchiverSucceeds) {
  saveUserPresets({"100.usr", "101.usr"});
  ScratchFolder::write(archive, "cabinet");
  openStore();
  std::wstring staging = *user / L"ryn_import_staging";
  uint32_t exitCode = 0;
  nativeSetProcessHandler([&](const std::wstring&) {
    ScratchFolder::write(staging + L"\\101.usr", "imported 101");
    ScratchFolder::write(staging + L"\\102.usr", "imported 102");
    return exitCode;
  });

  exitCode = 1;  // the archiver fails part-way: nothing changes
  EXPECT_EQ(1, presetStore_Import(store, archive.c_str(), archiver.c_str(), user->path().c_str()));
  EXPECT_EQ((std::set<std::wstring>{L"100.usr", L"101.usr"}), fileNames(user->path()));
  EXPECT_NE("imported 101", ScratchFolder::read(*user / L"101.usr"));

  exitCode = 0;
  ASSERT_EQ(0, presetStore_Import(store, archive.c_str(), archiver.c_str(), (user->path() + L"\\").c_str()));
  auto commandLines = nativeTakeProcessCommandLines();
  ASSERT_EQ(2u, commandLines.size());
  EXPECT_EQ(L"\"" + archiver + L"\" -o X \"" + archive + L"\" *.* \"" + staging + L"\"\\", commandLines[1]);
  EXPECT_EQ((std::set<std::wstring>{L"100.usr", L"101.usr", L"102.usr"}), fileNames(user->path()));
  EXPECT_EQ("imported 101", ScratchFolder::read(*user / L"101.usr"));
  EXPECT_TRUE(sink.lines.empty());
}

TEST_F(PresetArchiveTest, ImportRefusesMissingFilesAndQuotedPathsBeforeRunningAnything) {
  ScratchFolder::write(archive, "cabinet");
  openStore();
  std::wstring missing = *work / L"none";
  std::wstring quoted = *work / L"dest\"ination";
  EXPECT_EQ(1, presetStore_Import(store, missing.c_str(), archiver.c_str(), user->path().c_str()));
  EXPECT_EQ(1, presetStore_Import(store, archive.c_str(), missing.c_str(), user->path().c_str()));
  EXPECT_EQ(1, presetStore_Import(store, archive.c_str(), archiver.c_str(), quoted.c_str()));
  EXPECT_TRUE(nativeTakeProcessCommandLines().empty());
  EXPECT_FALSE(file_Exists(quoted.c_str()));
}

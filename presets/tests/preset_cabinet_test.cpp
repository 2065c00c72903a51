// Preset archives through the real archiver (CABARC.exe on the system's cabinet.dll) under Wine:
// export, the cabinet's own listing, import on a fresh folder, hostile entry names and broken
// archives.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>

#include "presets/preset_file.h"
#include "presets/preset_store.h"
#include "presets/tests/cabinet_builder.h"
#include "presets/tests/preset_store_fixture.h"

namespace {

using cabinet_fixture::buildCabinet;

// Cabinet numbers are little-endian. Each byte goes through uint8_t first, so that a char of 0x80
// or more is not sign-extended over the other bytes, and the top byte is widened to uint32_t
// before its shift by 24. Neither reader checks bounds, so the caller must.
uint32_t read32(const std::string& b, size_t at) {
  return static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8 | static_cast<uint8_t>(b[at + 2]) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(b[at + 3])) << 24;
}
uint16_t read16(const std::string& b, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8);
}
// What a cabinet file says about itself, read straight from its header, folder and file entries.
struct CabinetListing {
  bool valid = false;
  uint16_t compression = 0xffff;  // of the first folder: 0 none, 1 MSZIP
  std::set<std::string> names;
};

CabinetListing listCabinet(const std::string& b) {
  CabinetListing listing;
  // 44 bytes are the fixed 36-byte header plus one 8-byte folder entry. The size stored at offset
  // 8 must equal the real one. Nonzero flags at offset 30 would announce optional header fields,
  // which move the folder entry away from offset 36, so such cabinets count as invalid.
  if (b.size() < 44 || b.compare(0, 4, "MSCF") != 0 || read32(b, 8) != b.size() || read16(b, 30) != 0) return listing;
  listing.compression = read16(b, 36 + 6);
  size_t at = read32(b, 16);
  // A file entry is 16 fixed bytes and then a NUL-terminated name. With an entry at 44 named
  // "100.usr", the name starts at 60, its NUL is at 67 and the next entry starts at 68.
  for (int i = 0; i < read16(b, 28) && at + 16 < b.size(); ++i) {
    size_t end = b.find('\0', at + 16);
    // A name that runs to the end of the file without its NUL leaves valid false.
    if (end == std::string::npos) return listing;
    listing.names.insert(b.substr(at + 16, end - at - 16));
    at = end + 1;
  }
  listing.valid = true;
  return listing;
}

std::set<std::wstring> entriesOf(const std::wstring& folder) {
  std::vector<PlatformFolderEntry> entries;
  std::set<std::wstring> names;
  // A folder that cannot be listed must not look like an empty one, because one import case
  // expects an empty set. No Windows file name can contain the angle brackets.
  if (platformListFolder(folder.c_str(), &entries) != 0) return {L"<no folder>"};
  for (auto& e : entries) names.insert(e.name);
  return names;
}

// The archive lives in its own scratch folder, apart from the user presets, so it never shows up
// when a test lists the user folder.
class PresetCabinetTest : public PresetStoreTest {
 protected:
  void SetUp() override {
    PresetStoreTest::SetUp();
    work = std::make_unique<ScratchFolder>(L"presets_cabinet");
    archive = *work / L"archive.cab";
    // A fatal failure in SetUp keeps the test body from running, so a missing archiver is reported
    // once and not as a failed export or import.
    ASSERT_TRUE(file_Exists(archiver.c_str())) << "CABARC.exe is not built";
  }

  std::unique_ptr<ScratchFolder> work;
  std::wstring archive;
  const std::wstring archiver = RYN_CABARC_PATH;
};

}  // namespace

TEST_F(PresetCabinetTest, ExportedPresetsListAndImportOnAFreshFolder) {
  openStore();
  PresetSettings settings;
  for (const wchar_t* name : {L"Mine", L"Yours", L"Ours"})
    ASSERT_EQ(0, presetStore_Save(store, name, settings, scope, nullptr));
  // Starts at a value no export can report, so a count that was never stored is noticed.
  int count = -1;
  ASSERT_EQ(0, presetStore_Export(store, archive.c_str(), archiver.c_str(), work->path().c_str(), &count));
  EXPECT_EQ(3, count);
  EXPECT_FALSE(file_Exists((*work / L"ryn_tmp_afh8g").c_str())) << "the staging folder is removed";

  CabinetListing listing = listCabinet(ScratchFolder::read(archive));
  ASSERT_TRUE(listing.valid);
  EXPECT_EQ(1, listing.compression) << "MSZIP";
  EXPECT_EQ((std::set<std::string>{"100.usr", "101.usr", "102.usr"}), listing.names);

  ScratchFolder fresh(L"presets_fresh_user");
  PresetImportCounts counts;
  // The destination is passed separately from the store: the files go to the fresh folder although
  // this store was opened on the user folder.
  ASSERT_EQ(0, presetStore_Import(store, archive.c_str(), archiver.c_str(), fresh.path().c_str(), &counts));
  EXPECT_EQ(3, counts.imported);
  EXPECT_EQ(0, counts.skipped);
  EXPECT_EQ((std::set<std::wstring>{L"100.usr", L"101.usr", L"102.usr"}), entriesOf(fresh.path()));
  for (const wchar_t* name : {L"100.usr", L"101.usr", L"102.usr"})
    EXPECT_EQ(ScratchFolder::read(*user / name), ScratchFolder::read(fresh / name)) << name;

  // A second store over the imported files shows that they are usable presets and not just equal
  // bytes. The factory folder is empty, so the list holds the three user presets alone.
  PresetStore* rebuilt = nullptr;
  ASSERT_EQ(0, presetStore_Create(&rebuilt, &sink, factory->path().c_str(), fresh.path().c_str(), kPresetFactoryCount,
                                  kPresetHighestSlot));
  std::vector<PresetListLine> lines;
  int selected = -1;
  ASSERT_EQ(0, presetStore_BuildSelectList(rebuilt, scope, &lines, &selected));
  std::vector<std::wstring> texts;
  for (const PresetListLine& line : lines) texts.push_back(line.text);
  EXPECT_EQ((std::vector<std::wstring>{L"(100) Mine", L"(101) Yours", L"(102) Ours"}), texts);
  presetStore_Destroy(&rebuilt);
  EXPECT_TRUE(sink.lines.empty());
}

// Cabinets made by other tools keep folders in their entry names: a preset arrives by its base name
// from any folder; hostile names and names that are no user preset's are skipped, counted, and
// nothing is written outside the user presets folder.
TEST_F(PresetCabinetTest, PresetsArriveByTheirBaseNameAndHostileEntriesAreSkipped) {
  const std::string good = "CLASS1 : Effect Type\r\n7: Version\r\nGood\r\n";
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> entries;
    // Names as they must stand in the folder. The comparison is case-sensitive, so "sets\102.USR"
    // has to arrive as "102.usr".
    std::set<std::wstring> landed;
    // Together they account for each entry of the cabinet: 2 + 0, 0 + 8 and 2 + 3.
    int imported, skipped;
  };
  // An entry with ".." in its path is skipped even where the path would resolve to a plain name,
  // as "sub\..\100.usr" does. The mixed case shows that skipped entries do not stop the good ones
  // beside them.
  const Case cases[] = {
      {"folder-named entries", {{"mypresets\\160.usr", good}, {"deep\\er\\161.usr", good}},
       {L"160.usr", L"161.usr"}, 2, 0},
      {"hostile entries",
       {{"..\\evil.usr", "evil"}, {"sub\\..\\100.usr", "up and down"}, {"C:drive.usr", "drive"},
        {"\\rooted.usr", "rooted"}, {"\\\\srv\\share\\100.usr", "share"}, {"CON", "console"},
        {"NUL\\100.usr", "device folder"}, {"100.usr:ads", "stream"}},
       {}, 0, 8},
      {"mixed", {{"100.usr", good}, {"notes.txt", "text"}, {"sub\\..\\x.usr", "x"}, {"sets\\102.USR", good},
                 {"50.fac", "factory"}},
       {L"100.usr", L"102.usr"}, 2, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new folder for each case, so files of an earlier case cannot appear in this listing.
    ScratchFolder destination(L"presets_cabinet_user");
    ScratchFolder::write(archive, buildCabinet(c.entries));
    openStore();
    PresetImportCounts counts;
    ASSERT_EQ(0, presetStore_Import(store, archive.c_str(), archiver.c_str(), destination.path().c_str(), &counts));
    EXPECT_EQ(c.landed, entriesOf(destination.path()));
    for (const std::wstring& name : c.landed) EXPECT_EQ(good, ScratchFolder::read(destination / name));
    EXPECT_EQ(c.imported, counts.imported);
    EXPECT_EQ(c.skipped, counts.skipped);
    // The folder above the destination is where "..\evil.usr" would land if its path were
    // followed.
    const std::wstring parent = destination.path().substr(0, destination.path().find_last_of(L'\\'));
    for (const wchar_t* outside : {L"evil.usr", L"100.usr", L"x.usr", L"rooted.usr"})
      EXPECT_FALSE(file_Exists((parent + L"\\" + outside).c_str())) << outside;
    EXPECT_FALSE(file_Exists(L"C:\\rooted.usr"));
    // A drive letter without a backslash means the current folder of that drive, so this looks in
    // a different place from the check above.
    EXPECT_FALSE(file_Exists(L"C:drive.usr"));
  }
}

TEST_F(PresetCabinetTest, ABrokenArchiveChangesNoPreset) {
  ScratchFolder::write(*user / L"100.usr", "original");
  std::string cabinet = buildCabinet({{"100.usr", "replacement"}, {"101.usr", "added"}});
  ScratchFolder::write(archive, cabinet.substr(0, cabinet.size() - 6));  // data block cut short
  openStore();
  PresetImportCounts counts;
  // The target already holds a 100.usr, so a partial import would show either as replaced contents
  // or as a new 101.usr.
  EXPECT_EQ(1, presetStore_Import(store, archive.c_str(), archiver.c_str(), user->path().c_str(), &counts));
  ScratchFolder::write(archive, "not a cabinet at all");
  EXPECT_EQ(1, presetStore_Import(store, archive.c_str(), archiver.c_str(), user->path().c_str(), &counts));
  // The exact set also rules out temporary files left in the user folder.
  EXPECT_EQ(std::set<std::wstring>{L"100.usr"}, entriesOf(user->path()));
  EXPECT_EQ("original", ScratchFolder::read(*user / L"100.usr"));
}

TEST_F(PresetCabinetTest, NoUserPresetsMeansNoArchive) {
  openStore();
  int count = -1;
  // Nothing to export is a success with a count of 0, not an error.
  ASSERT_EQ(0, presetStore_Export(store, archive.c_str(), archiver.c_str(), work->path().c_str(), &count));
  EXPECT_EQ(0, count);
  EXPECT_FALSE(file_Exists(archive.c_str()));
}

// The catalogue, the default names, selecting by name, the selection files and deletion.
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "skins/skin_catalogue.h"
#include "skins/tests/skin_test_support.h"

namespace {

using skintest::fixturePath;
using skintest::readText;
using skintest::TempSkinsFolder;
using skintest::writeText;

TEST(SkinCatalogueTest, ListsFoldersWithoutDotNamesInCaseInsensitiveOrder) {
  TempSkinsFolder skins;
  // The names mix upper and lower case on purpose: ordered by character code, "Zeta" would come
  // before "beta".
  for (const char* name : {"beta", "Zeta", ".hidden", "Alpha", "gamma", "mixed", "MIXED"})
    std::filesystem::create_directories(skins.root() / name);
  writeText(skins.root() / "notes.txt", "a file, not a skin");
  writeText(skins.root() / "ryn_skin.txt", "beta\n");

  // On a file system that ignores case "MIXED" is the folder "mixed" again.
  bool caseSensitive = !std::filesystem::equivalent(skins.root() / "mixed", skins.root() / "MIXED");

  std::vector<std::wstring> names;
  ASSERT_EQ(skinListCatalogue(skins.folder(), &names), 0);
  // Seven names are created and ".hidden" is left out, which gives six, or five where "mixed" and
  // "MIXED" are one folder. The two text files must not be counted.
  ASSERT_EQ(names.size(), caseSensitive ? 6u : 5u);
  EXPECT_EQ(names[0], L"Alpha");
  EXPECT_EQ(names[1], L"beta");
  EXPECT_EQ(names[2], L"gamma");
  // Names equal but for case sit next to each other (in the system's order).
  EXPECT_TRUE(names[3] == L"mixed" || names[3] == L"MIXED");
  if (caseSensitive) {
    EXPECT_TRUE(names[4] == L"mixed" || names[4] == L"MIXED");
  }
  // Holds on both kinds of file system: index 4 is either the other spelling of "mixed" or already
  // "Zeta".
  EXPECT_NE(names[3], names[4]);
  EXPECT_EQ(names.back(), L"Zeta");
}

TEST(SkinCatalogueTest, EmptyOrMissingFolderFails) {
  TempSkinsFolder skins;
  // A folder that holds only dot names counts as empty.
  std::filesystem::create_directories(skins.root() / ".only_hidden");
  // The old entry shows that the list is cleared even when the call fails.
  std::vector<std::wstring> names = {L"stale"};
  EXPECT_EQ(skinListCatalogue(skins.folder(), &names), 1);
  EXPECT_TRUE(names.empty());
  EXPECT_EQ(skinListCatalogue(skins.skinFolder("missing"), &names), 1);
}

// A name must be one plain folder name. Empty names, a leading dot, either slash and a colon are
// refused, and so is ".." anywhere, even inside "x..y". Spaces, brackets and a single inner dot
// are allowed.
TEST(SkinNameTest, SafeNames) {
  struct Case {
    const wchar_t* name;
    bool safe;
  };
  const Case cases[] = {
      {L"default_foobar2000", true}, {L"My Skin (blue)", true}, {L"a.b", true},
      {L"", false},                  {L".hidden", false},       {L"..", false},
      {L"..\\Windows", false},       {L"sub\\skin", false},     {L"sub/skin", false},
      {L"C:skin", false},            {L"x..y", false},          {L"\\\\server\\share", false},
  };
  // Copying wide characters one by one into a narrow string works for the message because the
  // names are plain ASCII.
  for (const Case& c : cases) EXPECT_EQ(skinNameIsSafe(c.name), c.safe) << "name \"" << std::string(c.name, c.name + wcslen(c.name)) << "\"";
}

// The "default_" prefix protects a skin whatever its case, but only at the start of the name and
// only when something follows it: "default_" alone and "my_default_skin" can be deleted. Names
// that are not safe cannot be deleted either.
TEST(SkinNameTest, DeleteButtonRule) {
  struct Case {
    const wchar_t* entry;
    bool deletable;
  };
  const Case cases[] = {
      {L"default_foobar2000", false}, {L"DEFAULT_Other", false}, {L"SKIN REMOVED", false},
      {L"default_", true},            {L"default", true},        {L"Neon", true},
      {L"my_default_skin", true},     {L"..\\default", false},   {L".git", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(skinCanDelete(c.entry), c.deletable) << std::string(c.entry, c.entry + wcslen(c.entry));
}

TEST(SkinNameTest, DeleteRemovesOnlyDeletableSkinFolders) {
  TempSkinsFolder skins;
  skins.addSkin("Neon", readText(fixturePath("v6")), {"main.bmp", "slider.bmp"});
  // The nested folder with a file in it shows that deletion goes through the whole tree.
  std::filesystem::create_directories(skins.root() / "Neon" / "extras");
  writeText(skins.root() / "Neon" / "extras" / "readme.txt", "x");
  skins.addSkin("default_foobar2000", "", {"main.bmp"});

  EXPECT_EQ(skinDelete(skins.folder(), L"Neon"), 0);
  EXPECT_FALSE(std::filesystem::exists(skins.root() / "Neon"));
  // The folder is gone by now, and deleting a missing skin is a failure.
  EXPECT_EQ(skinDelete(skins.folder(), L"Neon"), 1);
  // The rule is applied by skinDelete itself, so protection does not depend on the dialog's button
  // being disabled.
  EXPECT_EQ(skinDelete(skins.folder(), L"default_foobar2000"), 1);
  EXPECT_TRUE(std::filesystem::exists(skins.root() / "default_foobar2000" / "main.bmp"));
  // A name that climbs out of the skins folder is refused before any path is built.
  std::filesystem::create_directories(skins.root() / "inner");
  // Joined to this folder, ".." would name the skins folder itself and take every skin with it.
  EXPECT_EQ(skinDelete(skins.folder() + L"\\inner", L".."), 1);
  EXPECT_TRUE(std::filesystem::exists(skins.root() / "inner"));
}

// A skins folder with the default skins, a plain skin and one with a mini companion.
class SkinSelectionTest : public ::testing::Test {
 protected:
  // The folders must exist before skinInitDefaultNames runs, because it looks on disk for the mini
  // companion. Neon is a skin without a definition file and without a companion, while Solo has
  // its own.
  void SetUp() override {
    std::string v12 = readText(fixturePath("v12"));
    skins_.addSkin("default_foobar2000", v12, {"master.bmp"});
    skins_.addSkin("default_foobar2000_mini", readText(fixturePath("v8")), {"master.bmp"});
    skins_.addSkin("Neon", "", {"main.bmp"});
    skins_.addSkin("Solo", v12, {"master.bmp"});
    skins_.addSkin("Solo_mini", v12, {"master.bmp"});
    skinInitDefaultNames(skins_.folder(), L"foobar2000", &selection_);
  }

  TempSkinsFolder skins_;
  SkinSelection selection_;
};

TEST_F(SkinSelectionTest, DefaultNames) {
  EXPECT_EQ(selection_.defaultFull, L"default_foobar2000");
  EXPECT_EQ(selection_.defaultSmall, L"default_foobar2000_mini");
  // Setting the default names selects nothing yet.
  EXPECT_TRUE(selection_.selectedFull.empty());

  std::filesystem::remove_all(skins_.root() / "default_foobar2000_mini");
  // A new selection is used so that the small default set up earlier cannot hide the fallback to
  // the full skin.
  SkinSelection withoutMini;
  skinInitDefaultNames(skins_.folder(), L"foobar2000", &withoutMini);
  EXPECT_EQ(withoutMini.defaultSmall, L"default_foobar2000");

  // The result depends on the two numbers as well as the name. With 15, the value 220 gives
  // another host's name and 250 keeps the given one; 18 with 0 keeps it too.
  EXPECT_EQ(skinDefaultHostName(L"foobar2000", 18, 0), L"foobar2000");
  EXPECT_EQ(skinDefaultHostName(L"foobar2000", 15, 220), L"Yahoo");
  EXPECT_EQ(skinDefaultHostName(L"foobar2000", 15, 250), L"foobar2000");
}

// A name ending in "_mini" turns mini mode on and the part before it names the full skin. A half
// that has no folder is replaced by its default: "Neon_mini" keeps Neon as the full skin, takes
// the default mini skin, stays in mini mode and is reported as rejected.
TEST_F(SkinSelectionTest, SelectByName) {
  struct Case {
    const wchar_t* name;
    const wchar_t* full;
    const wchar_t* small;
    bool miniMode;
    const wchar_t* rejected;  // the name asked for when a default took its place
  };
  const Case cases[] = {
      {L"Neon", L"Neon", L"default_foobar2000_mini", false, L""},
      {L"Solo", L"Solo", L"Solo_mini", false, L""},
      {L"Solo_mini", L"Solo", L"Solo_mini", true, L""},
      {L"Neon_mini", L"Neon", L"default_foobar2000_mini", true, L"Neon_mini"},
      {L"Ghost", L"default_foobar2000", L"default_foobar2000_mini", false, L"Ghost"},
      {L"Ghost_mini", L"default_foobar2000", L"default_foobar2000_mini", true, L"Ghost_mini"},
      {L"Ghost_MINI", L"default_foobar2000", L"default_foobar2000_mini", false, L"Ghost_MINI"},  // the suffix test keeps case
      {L"..\\Skins\\Solo", L"default_foobar2000", L"default_foobar2000_mini", false, L"..\\Skins\\Solo"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name, c.name + wcslen(c.name)));
    // All rows work on one selection without a reset, so a call must replace what the row before
    // it left: mini mode, on after "Neon_mini", has to be off again after "Ghost".
    skinSelectByName(skins_.folder(), c.name, &selection_);
    EXPECT_EQ(selection_.selectedFull, c.full);
    EXPECT_EQ(selection_.selectedSmall, c.small);
    EXPECT_EQ(selection_.miniMode, c.miniMode);
    // The current name is the small skin in mini mode and the full skin otherwise.
    EXPECT_EQ(skinCurrentName(selection_), c.miniMode ? c.small : c.full);
    EXPECT_EQ(selection_.rejected, c.rejected);
  }
}

// A single existing file is taken without looking at the times. With both present the newer one
// wins and equal times go to the global file. When the times are not known the local file is
// taken, even in the row where the numbers 20 and 10 favour the global one.
TEST(SkinSelectionFileTest, ChoiceBetweenTheTwoFiles) {
  using S = SkinSelectionSource;
  struct Case {
    bool global, local, timesKnown;
    uint64_t globalTime, localTime;
    S expected;
  };
  const Case cases[] = {
      {false, false, true, 0, 0, S::kNone},  {true, false, false, 0, 0, S::kGlobal},
      {false, true, false, 0, 0, S::kLocal}, {true, true, true, 20, 10, S::kGlobal},
      {true, true, true, 10, 10, S::kGlobal}, {true, true, true, 10, 20, S::kLocal},
      {true, true, false, 20, 10, S::kLocal},
  };
  for (const Case& c : cases)
    EXPECT_EQ(skinChooseSelectionFile(c.global, c.local, c.timesKnown, c.globalTime, c.localTime), c.expected)
        << c.global << c.local << c.timesKnown << " " << c.globalTime << " " << c.localTime;
}

TEST_F(SkinSelectionTest, StoredSelectionNewerFileWins) {
  std::filesystem::path userFolder = skins_.root() / "user";
  std::filesystem::create_directories(userFolder);
  std::wstring globalFile = skins_.folder() + L"\\" + kSkinSelectionFileName;
  std::wstring localFile = (userFolder / "ryn_skin.txt").wstring();

  // With neither file there, the selection is left as it was, here still empty.
  EXPECT_EQ(skinReadStoredSelection(globalFile, localFile, skins_.folder(), &selection_), SkinSelectionSource::kNone);
  EXPECT_TRUE(selection_.selectedFull.empty());

  ASSERT_EQ(skinWriteSelectionFile(localFile, L"Solo_mini"), 0);
  writeText(skins_.root() / "ryn_skin.txt", "Neon\r\n");
  // The times are set by hand because files written one after the other could end up with equal
  // times.
  auto now = std::filesystem::file_time_type::clock::now();
  // The local file is two hours old and the global one a single hour, so the global file wins
  // although both can be read.
  std::filesystem::last_write_time(userFolder / "ryn_skin.txt", now - std::chrono::hours(2));
  std::filesystem::last_write_time(skins_.root() / "ryn_skin.txt", now - std::chrono::hours(1));
  EXPECT_EQ(skinReadStoredSelection(globalFile, localFile, skins_.folder(), &selection_), SkinSelectionSource::kGlobal);
  EXPECT_EQ(skinCurrentName(selection_), L"Neon");

  // Touching the local file (a skin load rewrites it) makes it the newer one.
  std::filesystem::last_write_time(userFolder / "ryn_skin.txt", now);
  EXPECT_EQ(skinReadStoredSelection(globalFile, localFile, skins_.folder(), &selection_), SkinSelectionSource::kLocal);
  EXPECT_EQ(selection_.selectedFull, L"Solo");
  // "Solo_mini" was stored, so reading it back restores mini mode along with the full skin.
  EXPECT_TRUE(selection_.miniMode);
}

TEST_F(SkinSelectionTest, SelectionFileContent) {
  std::filesystem::path file = skins_.root() / "choice.txt";
  std::wstring path = file.wstring();
  // This value must survive the reads that fail below: they may not touch the caller's string.
  std::wstring name = L"untouched";

  ASSERT_EQ(skinWriteSelectionFile(path, L"Solo"), 0);
  EXPECT_TRUE(skinReadSelectionFile(path, &name));
  EXPECT_EQ(name, L"Solo");

  // Only the first line counts, and all the line-end characters after the name are cut off, also a
  // doubled CR.
  writeText(file, "Neon\r\r\n\nsecond line\n");
  EXPECT_TRUE(skinReadSelectionFile(path, &name));
  EXPECT_EQ(name, L"Neon");

  name = L"untouched";
  // A file whose first line is empty holds no choice and is treated like a missing file.
  for (const char* empty : {"", "\r\n", "\n"}) {
    writeText(file, empty);
    EXPECT_FALSE(skinReadSelectionFile(path, &name));
  }
  EXPECT_FALSE(skinReadSelectionFile((skins_.root() / "missing.txt").wstring(), &name));
  EXPECT_EQ(name, L"untouched");

  // A stored name that is a path is no skin name: the selection falls back to the defaults.
  std::wstring globalFile = skins_.folder() + L"\\" + kSkinSelectionFileName;
  writeText(skins_.root() / "ryn_skin.txt", "..\\..\\Solo\n");
  // Solo is selected first, so finding the defaults afterwards proves that the stored name was
  // handled and did not just leave the old selection in place.
  skinSelectByName(skins_.folder(), L"Solo", &selection_);
  skinReadStoredSelection(globalFile, (skins_.root() / "no_local.txt").wstring(), skins_.folder(), &selection_);
  EXPECT_EQ(selection_.selectedFull, L"default_foobar2000");
  EXPECT_EQ(selection_.selectedSmall, L"default_foobar2000_mini");
}

}  // namespace

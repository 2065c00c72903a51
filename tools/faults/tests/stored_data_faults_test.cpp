// Fault scenarios of what the component reads at start-up and while it plays, each in a player
// process of its own rendering a test file offline: a damaged, missing-in-action or locked song
// preset database, damaged skins, hostile registry values and a trace file another process holds.
#include <windows.h>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/faults/tests/fault_fixture.h"

namespace faults {
namespace {

// Plants one damaged, locked or out-of-range piece of stored state at a time, runs a render, then
// checks the output, the messages shown and what became of that state. StoredDataFaultTest adds a
// check of the rendered samples; DatabaseFaultTest and SkinFaultTest build on it and put back the
// folder or skin choice they touch, so the order of the tests does not matter to them. The order
// inside a test does matter: the state is written before the render, and out.wav and the recorded
// messages are read before the next render replaces them. Results go out as report rows through
// expectPlayedThroughAndReport. The key below ends in a backslash so that a setting's name can be
// appended directly.
const wchar_t kStateKey[] = L"SOFTWARE\\Ryn\\10\\18\\LASTUSED_RYNP\\";

class StoredDataFaultTest : public FaultTest {
 protected:
  // Call it after the render whose out.wav is to be judged. A NaN never becomes the peak, because
  // std::max keeps its first argument when the comparison is false; the separate finite flag is
  // what catches it. An infinity fails both checks. The returned text is meant for the report row.
  std::string outputRange() {
    WavFormat format;
    const std::vector<float> out = readWav(L"out.wav", format);
    float largest = 0.0f;
    bool finite = true;
    for (float v : out) {
      finite = finite && std::isfinite(v);
      largest = std::max(largest, std::fabs(v));
    }
    EXPECT_TRUE(finite);
    EXPECT_LE(largest, 0.966052f) << "the limiter's ceiling";
    return "peak " + std::to_string(largest);
  }
};

// ---- the song preset database ----

class DatabaseFaultTest : public StoredDataFaultTest {
 protected:
  // The base SetUp runs first, and the folder is emptied last, so a database from an earlier test
  // cannot be taken for one this test planted.
  void SetUp() override {
    StoredDataFaultTest::SetUp();
    folder_ = folderPath(kPathSongPresetFolder);
    database_ = folder_ + L"\\song_preset.db";
    clearFolder();
  }
  void TearDown() override {
    clearFolder();
    StoredDataFaultTest::TearDown();
  }
  // Uses remove_all because an entry can itself be a folder, as in the test that puts a directory
  // where the database file belongs. If the SongPreset folder does not exist, the iterator starts
  // at its end and nothing happens.
  void clearFolder() {
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(folder_), ignored))
      std::filesystem::remove_all(entry.path(), ignored);
  }
  std::vector<std::wstring> folderNames() {
    std::vector<std::wstring> names;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(folder_), ignored))
      names.push_back(entry.path().filename().wstring());
    // Directory iteration has no defined order, so sorting keeps the names in the report row the
    // same from run to run.
    std::sort(names.begin(), names.end());
    return names;
  }
  std::string namesRow() {
    std::string out = "SongPreset holds:";
    for (const std::wstring& name : folderNames()) out += " " + narrow(name);
    return out;
  }
  // A database the component made, with one association stored by this test.
  std::string workingDatabase() {
    // The render is what creates the database and its table; the INSERT relies on both. The bytes
    // are read after the connection closes, so they are the finished file and can be written back
    // later as a sound starting point.
    render();
    sqlite3* db = nullptr;
    EXPECT_EQ(SQLITE_OK, sqlite3_open(narrow(database_).c_str(), &db));
    EXPECT_EQ(SQLITE_OK, sqlite3_exec(db, "INSERT INTO song_preset VALUES('C:\\\\music\\\\a.mp3', 3)", nullptr,
                                      nullptr, nullptr));
    sqlite3_close(db);
    return readText(database_);
  }

  // Whether the output differs from the input: the chain processed it.
  bool outputProcessed() {
    WavFormat format;
    const std::vector<float> out = readWav(L"out.wav", format);
    // Compares samples exactly, so a single differing sample is enough. The size check comes
    // first, so a shortened output does not pass merely for being different.
    return out.size() == input_.size() && out != input_;
  }
  // The song name the player publishes for in.wav (a render with a working database).
  std::wstring publishedSongName() {
    // Runs a whole render for its side effect on the registry. Returns an empty string when the
    // name cannot be read, which the caller has to check.
    render();
    std::wstring song;
    nativeRegistryGet(kRootCurrentUser, L"SOFTWARE\\Ryn\\10\\18\\CURRENT_SONG\\song_name", &song);
    return song;
  }
  std::wstring currentPresetNum() {
    std::wstring text;
    // The placeholder keeps an absent value apart from any stored preset number, so a test can
    // assert that no preset was applied.
    return nativeRegistryGet(kRootCurrentUser, L"SOFTWARE\\Ryn\\10\\18\\LASTUSED_RYNG\\currentPresetNum", &text)
               ? text
               : L"<missing>";
  }

  std::wstring folder_, database_;
};

TEST_F(DatabaseFaultTest, DamagedDatabasesAreSetAsideOnceAndAFreshOneServes) {
  const std::string working = workingDatabase();
  // Makes sure the truncation case means something: with more than 1024 bytes, half the file still
  // holds SQLite's complete 100-byte header but has lost later content.
  ASSERT_GT(working.size(), 1024u);
  struct Case {
    const char* name;
    std::string bytes;
  };
  std::string random(4096, '\0');
  // The fixed seed gives the same bytes on every run. The unsigned product wraps at 32 bits, and
  // the shift with the cast keeps bits 23 to 30: from 99 the state becomes 1873839200, and the
  // first byte is 0xDF, which already differs from the "S" that opens an SQLite file.
  unsigned state = 99;
  for (char& c : random) c = static_cast<char>((state = state * 1103515245u + 12345u) >> 23);
  for (const Case& c : {Case{"empty", ""}, Case{"random bytes", random},
                        Case{"truncated to half", working.substr(0, working.size() / 2)}}) {
    clearFolder();
    writeFile(database_, c.bytes);
    const RunResult first = render();
    // SQLite takes a zero-length file for a new, empty database, so the empty case is not required
    // to show a message.
    if (!c.bytes.empty()) {
      EXPECT_TRUE(shownMentions(L"Can't open database")) << c.name << ": " << shownTexts();
    }
    expectPlayedThroughAndReport(("song_preset.db " + std::string(c.name)).c_str(), first,
                                 namesRow() + "; the next start shows nothing");
    // Nothing is cleaned between the two renders: the second start has to meet exactly what the
    // first one left behind.
    const RunResult second = render();
    EXPECT_TRUE(boxes_.empty() && messages_.empty()) << c.name << ": the next start is quiet: " << shownTexts();
    // Starts true for the empty case, which needs no copy set aside. For the others, a file whose
    // name begins with the damaged prefix must hold the planted bytes unchanged; rfind with
    // position 0 is a starts-with test.
    bool kept = c.bytes.empty();
    for (const std::wstring& name : folderNames())
      if (name.rfind(L"song_preset.db.damaged-", 0) == 0) kept = kept || readText(folder_ + L"\\" + name) == c.bytes;
    EXPECT_TRUE(kept) << c.name << ": the damaged file is kept aside";
    EXPECT_EQ(0u, second.exit_code);
  }
}

// A database that is not damaged but cannot be used (a folder in its place, locked by another
// connection past the 2 s busy timeout) is reported once with the opening message; the component
// starts without song associations, processes every frame and leaves the database alone; the
// next start uses it again.
TEST_F(DatabaseFaultTest, AnUnusableDatabaseStartsTheComponentWithoutAssociationsAndIsLeftAlone) {
  const std::string working = workingDatabase();
  {  // a folder where the file should be
    clearFolder();
    ASSERT_TRUE(CreateDirectoryW(database_.c_str(), nullptr));
    const RunResult r = render();
    EXPECT_TRUE(std::filesystem::is_directory(std::filesystem::path(database_))) << "the folder is left alone";
    // Comparing the whole vector checks the count as well as the text: a second copy of the
    // message would fail.
    EXPECT_EQ(std::vector<std::wstring>{L"Can't open database: unable to open database file\n\n"}, messages_)
        << shownTexts();
    EXPECT_TRUE(boxes_.empty()) << shownTexts();
    EXPECT_TRUE(outputProcessed());
    expectPlayedThroughAndReport("song_preset.db is a folder", r, namesRow() + "; processed, no associations");
  }
  // Locked for the whole render; the song the player publishes has an association.
  clearFolder();
  writeFile(database_, working);
  // The title is the key of an association, so the name the player publishes has to be learnt from
  // a render before the row can be inserted.
  const std::wstring song = publishedSongName();
  ASSERT_FALSE(song.empty()) << "the player published no song";
  sqlite3* db = nullptr;
  ASSERT_EQ(SQLITE_OK, sqlite3_open(narrow(database_).c_str(), &db));
  const std::string associate = "INSERT INTO song_preset VALUES('" + narrow(song) + "', '5')";
  ASSERT_EQ(SQLITE_OK, sqlite3_exec(db, associate.c_str(), nullptr, nullptr, nullptr));
  // Taken after the INSERT has committed and before the lock, so the later comparison covers the
  // new row too. The ROLLBACK undoes nothing, as the exclusive transaction writes nothing.
  const std::string associated = readText(database_);
  ASSERT_EQ(SQLITE_OK, sqlite3_exec(db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr));
  const DWORD start = GetTickCount();
  RunResult r = render();
  const DWORD took = GetTickCount() - start;
  // The lock has to outlast the whole render above and be gone before the next one, which expects
  // to use the database.
  sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(db);
  EXPECT_EQ(associated, readText(database_)) << "the database is unchanged";
  EXPECT_EQ(std::vector<std::wstring>{L"Can't open database: database is locked\n\n"}, messages_) << shownTexts();
  EXPECT_TRUE(boxes_.empty()) << shownTexts();
  EXPECT_TRUE(outputProcessed());
  EXPECT_EQ(L"<missing>", currentPresetNum()) << "no association without the database";
  expectPlayedThroughAndReport("song_preset.db locked by another connection (BEGIN EXCLUSIVE)", r,
                               "processed, no associations; database unchanged; render took " + std::to_string(took) +
                                   " ms");

  // The next start, unlocked: the association loads preset 5 (slot 4).
  r = render([&](HWND) {
    // Polls while the player is still running, since the preset number appears at some point
    // during playback. It stops at "4" or after 200 sleeps of 50 ms; a timeout is not reported
    // here but by the check after the render.
    for (int waited = 0; waited < 10000 && currentPresetNum() != L"4"; waited += 50) Sleep(50);
  });
  EXPECT_EQ(L"4", currentPresetNum()) << "the association is back at the next start";
  EXPECT_TRUE(messages_.empty() && boxes_.empty()) << shownTexts();
  expectPlayedThroughAndReport("song_preset.db unlocked again, the next start", r,
                               "association applied (currentPresetNum " + narrow(currentPresetNum()) + ")");
}

TEST_F(DatabaseFaultTest, AReadOnlyDatabaseServesAndStaysAsItIs) {
  if (!mountsAllowed()) GTEST_SKIP() << kNoMounts;
  // The database is made and written back before the mount, because nothing can be written to the
  // folder afterwards. Clearing in between leaves the database as its only file. The mount object
  // is local to the test, so it is gone before TearDown empties the folder.
  const std::string working = workingDatabase();
  clearFolder();
  writeFile(database_, working);
  auto readOnly = FaultMount::readOnly(folder_);
  ASSERT_NE(nullptr, readOnly);
  const RunResult r = render();
  EXPECT_EQ(working, readText(database_)) << "the database is unchanged";
  expectPlayedThroughAndReport("song_preset.db read-only (the whole SongPreset folder a read-only mount)", r,
                               "database unchanged; " + namesRow());
}

// ---- skins ----

class SkinFaultTest : public StoredDataFaultTest {
 protected:
  void SetUp() override {
    StoredDataFaultTest::SetUp();
    skins_ = std::filesystem::path(folders_.programFilesAllVendors) / L"Skins";
    damaged_ = skins_ / L"fault_skin";
    selection_ = folderPath(kPathUserSkinChoice);
    // Read before copyDefaultSkin overwrites the choice; TearDown writes this text back.
    keptSelection_ = readText(selection_);
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(damaged_, ignored);
    writeFile(selection_, keptSelection_);
    StoredDataFaultTest::TearDown();
  }
  // A copy of the default skin, chosen as the user's skin.
  void copyDefaultSkin() {
    std::error_code ignored;
    // The old copy has to go first: without an overwrite option, copy throws on a file that
    // already exists, and the damage of the previous case would carry over. The copy is not
    // recursive, so it takes the files directly in the skin folder.
    std::filesystem::remove_all(damaged_, ignored);
    std::filesystem::copy(skins_ / L"default_foobar2000", damaged_);
    writeFile(selection_, "fault_skin\n");
  }
  std::filesystem::path skins_, damaged_;
  std::wstring selection_;
  std::string keptSelection_;
};

TEST_F(SkinFaultTest, DamagedSkinsFallBackAndThePlayerPlaysOn) {
  struct Case {
    const char* name;
    std::function<void(const std::filesystem::path&)> damage;
  };
  const Case cases[] = {
      {"skin without its master bitmap", [](const std::filesystem::path& skin) { std::filesystem::remove(skin / "master.bmp"); }},
      {"skin without its slider and digit bitmaps",
       [](const std::filesystem::path& skin) {
         std::filesystem::remove(skin / "slider.bmp");
         // The range includes 10, so eleven bitmaps go, number_0.bmp to number_10.bmp. Removing a
         // file that is not there is no error.
         for (int d = 0; d <= 10; ++d) std::filesystem::remove(skin / ("number_" + std::to_string(d) + ".bmp"));
       }},
      {"skin with undecodable bitmaps",
       [](const std::filesystem::path& skin) {
         // The two files fail differently: this one carries the "BM" signature of a bitmap
         // followed by plain text instead of a header, while the slider file lacks even the
         // signature.
         writeFile((skin / "master.bmp").wstring(), "BM this is not a bitmap");
         writeFile((skin / "slider.bmp").wstring(), std::string(3000, '\xff'));
       }},
      {"skin definition that ends early",
       [](const std::filesystem::path& skin) {
         const std::wstring definition = (skin / "skin_definition.txt").wstring();
         const std::string text = readText(definition);
         // Cuts by size and not by line, so the definition may stop in the middle of an entry: 900
         // bytes would leave the first 300.
         writeFile(definition, text.substr(0, text.size() / 3));
       }},
  };
  for (const Case& c : cases) {
    copyDefaultSkin();
    c.damage(damaged_);
    const RunResult r = render();
    expectPlayedThroughAndReport(c.name, r, "user's skin choice now \"" + lines(readText(selection_)).front() + "\"");
  }
}

// ---- the registry ----

TEST_F(StoredDataFaultTest, HostileRegistryValuesNeitherCrashNorEscapeTheirRanges) {
  struct Case {
    const char* name;
    const wchar_t* value;
    DWORD type;
    std::vector<BYTE> data;
  };
  // Builds the raw bytes of a REG_SZ value with or without its closing null. With two-byte
  // characters, "77" gives 4 bytes unterminated and 6 terminated. The registry stores the length
  // it is given, so a reader cannot count on finding a null.
  auto text = [](const std::wstring& s, bool terminated) {
    std::vector<BYTE> bytes(reinterpret_cast<const BYTE*>(s.c_str()),
                            reinterpret_cast<const BYTE*>(s.c_str() + s.size() + (terminated ? 1 : 0)));
    return bytes;
  };
  const DWORD number = 90;
  // The long strings lie on both sides of 512 characters once the null is counted: 511 sevens take
  // 512 characters (1024 bytes), 512 eights take 513 (1026 bytes).
  const std::vector<Case> cases = {
      {"valFidelity of type REG_DWORD", L"valFidelity", REG_DWORD,
       std::vector<BYTE>(reinterpret_cast<const BYTE*>(&number), reinterpret_cast<const BYTE*>(&number + 1))},
      {"valAmbience without terminator", L"valAmbience", REG_SZ, text(L"77", false)},
      {"valSurround of 511 characters", L"valSurround", REG_SZ, text(std::wstring(511, L'7'), true)},
      {"valDynamicBoost of 512 characters", L"valDynamicBoost", REG_SZ, text(std::wstring(512, L'8'), true)},
      {"valBassBoost of 600 characters", L"valBassBoost", REG_SZ, text(std::wstring(600, L'9'), true)},
      {"valFidelity \"200\"", L"valFidelity", REG_SZ, text(L"200", true)},
      {"valAmbience \"-5\"", L"valAmbience", REG_SZ, text(L"-5", true)},
      {"byAll of type REG_BINARY", L"byAll", REG_BINARY, {0xff, 0x00, 0x13}},
  };
  for (const Case& c : cases) {
    nativeRegistryReset();
    const std::wstring key = std::wstring(kStateKey) + c.value;
    // The setting's name is the last part of the key path, and the null value name writes that
    // key's default value. RegSetKeyValueW creates the key if it is missing, and the same path
    // serves for reading it back.
    ASSERT_EQ(ERROR_SUCCESS, RegSetKeyValueW(HKEY_CURRENT_USER, key.c_str(), nullptr, c.type, c.data.data(),
                                             static_cast<DWORD>(c.data.size())));
    const RunResult r = render();
    std::wstring after;
    const bool readable = nativeRegistryGet(kRootCurrentUser, key.c_str(), &after);
    // Shortens long values for the report: 511 sevens appear as twelve sevens and an ellipsis. The
    // text describes what was found and is not itself checked.
    std::string stored = readable ? "value now \"" + narrow(after.substr(0, 12)) + (after.size() > 12 ? "...\"" : "\"")
                                  : "value now unreadable as text (left as written)";
    expectPlayedThroughAndReport(c.name, r, outputRange() + "; " + stored);
  }
}

// ---- the trace file ----

TEST_F(StoredDataFaultTest, ATraceFileHeldOpenByAnotherProcessDoesNotStallThePlayer) {
  const std::wstring tmp = folderPath(kPathTmpFolder);
  const std::wstring switchFile = folderPath(kPathTraceSwitchFile);
  const std::wstring trace = tmp + L"\\trace_ui.txt";
  folders_CreateTree(tmp.c_str());
  // The switch file is empty, so only its presence can matter; it has to exist before the player
  // starts.
  writeFile(switchFile, "");
  // The file must already exist, because the handle below is opened with OPEN_EXISTING.
  writeFile(trace, "an earlier trace\n");
  // Held as an editor or a virus scanner holds a file: no sharing at all.
  HANDLE held = CreateFileW(trace.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, held);
  const DWORD start = GetTickCount();
  const RunResult r = render();
  const DWORD took = GetTickCount() - start;
  // Closed before the deletions: the handle does not share delete access, so DeleteFileW on the
  // trace would fail while it is open.
  CloseHandle(held);
  DeleteFileW(switchFile.c_str());
  DeleteFileW(trace.c_str());
  expectPlayedThroughAndReport("trace switched on, trace file held open by another process", r,
                               "render took " + std::to_string(took) + " ms");
}

}  // namespace
}  // namespace faults

// The settings store: number forms, registry reads and writes, buffer limits, the folder store.
// Runs on the in-memory registry natively and on the real registry under Wine.
#include <gtest/gtest.h>

#include <string>

#include "common/platform.h"
#include "common/settings_store.h"
#include "common/text_utils.h"

namespace {

// Writes settings into a registry tree of the tests' own and reads them back, once by section and
// name and once by the full path that regBuildUserPath makes of them. The fixture clears
// everything below kTestRoot around each of its tests, so they can expect an empty store and reuse
// names. kTestRoot has to stay the root of the paths built from kScope, or values would outlive
// the cleanup. Status 0 goes with a missing or unusable value as well, so the tests look at the
// status, the exists flag and the value separately. The folder store test stands outside the
// fixture and removes its own file.
const RegistryScope kScope{L"RynTest", 10, 18};
const wchar_t* const kTestRoot = L"SOFTWARE\\RynTest";

// Every test owns its values: the whole test key is removed before each test.
class RegValues : public ::testing::Test {
 protected:
  // Clears here as well as in TearDown, because a run that was broken off can leave values behind.
  // The status is not looked at: the tree is normally absent at this point.
  void SetUp() override { platformRegDeleteTree(kRootCurrentUser, kTestRoot); }
  void TearDown() override { platformRegDeleteTree(kRootCurrentUser, kTestRoot); }
};

}  // namespace

TEST(RegIsNumber, AcceptsDigitsWithOptionalLeadingMinus) {
  struct {
    const wchar_t* text;
    int isNumber;
    // Compared only where isNumber is 1; the zeros of the other rows are fillers.
    long value;
  } cases[] = {{L"007", 1, 7},  {L"-12", 1, -12}, {L"-", 1, 0},     {L"0", 1, 0},  {L"1.5", 0, 0},
               {L" 1", 0, 0},   {L"+1", 0, 0},    {L"", 0, 0},      {L"1-", 0, 0}, {L"--1", 0, 0},
               {L"99999999999", 1, 2147483647},   {L"-99999999999", 1, -2147483647 - 1}};
  // The rows fix the edges of the number form: a lone minus counts as a number of value 0, while a
  // plus, a blank, a point or a second minus makes the text no number. Values out of range stop at
  // the 32-bit limits, so 99999999999 gives 2147483647.
  for (auto& c : cases) {
    // Starts at a value that is neither 0 nor 1, so a call that leaves the flag untouched fails
    // the comparison.
    int flag = -1;
    ASSERT_EQ(0, regIsNumber(c.text, &flag));
    EXPECT_EQ(c.isNumber, flag) << testing::PrintToString(std::wstring(c.text));
    if (flag) {
      EXPECT_EQ(c.value, regNumberValue(c.text));
    }
  }
  int flag;
  // A null text is a failed call (status 1), unlike the empty text above, which is a good call
  // with the answer "no number".
  EXPECT_EQ(1, regIsNumber(nullptr, &flag));
}

TEST_F(RegValues, WriteCreatesTheKeyPathAndReadsBack) {
  std::wstring name = L"roundtrip";
  ASSERT_EQ(0, regWriteUserInt(kScope, kSectionProcessing, name.c_str(), -42));
  long value = 0;
  // The default 5 differs from the stored -42, so a read that fell back to it would show.
  ASSERT_EQ(0, regReadUserInt(kScope, kSectionProcessing, name.c_str(), 5, &value));
  EXPECT_EQ(-42, value);

  wchar_t path[kPathUnits];
  ASSERT_EQ(0, regBuildUserPath(kScope, kSectionProcessing, name.c_str(), path));
  // The setting's name is the last key of the path, not the name of a value inside the section's
  // key: each setting has a key of its own.
  EXPECT_EQ(std::wstring(L"SOFTWARE\\RynTest\\10\\18\\LASTUSED_RYNP\\") + name, path);
  int exists = 0;
  wchar_t text[kRegBufferUnits];
  ASSERT_EQ(0, regReadValue(kRootCurrentUser, path, &exists, text, kRegBufferBytes));
  EXPECT_EQ(1, exists);
  // Numbers are stored as decimal text, which is why the integer reads have to deal with texts
  // that are no numbers.
  EXPECT_STREQ(L"-42", text);
}

TEST_F(RegValues, MissingKeysAndNonNumbersGiveTheDefault) {
  std::wstring name = L"missing";
  long value = 0;
  ASSERT_EQ(0, regReadUserInt(kScope, kSectionWindow, name.c_str(), 77, &value));
  EXPECT_EQ(77, value);
  // Starts at 1 so that the call has to clear it.
  int exists = 1;
  ASSERT_EQ(0, regReadUserIntExists(kScope, kSectionWindow, name.c_str(), &exists, &value));
  EXPECT_EQ(0, exists);

  // These texts are present in the registry but are no numbers; the integer read answers them with
  // the default and status 0, just as it does a missing value.
  for (const wchar_t* text : {L"", L"1.5", L" 1"}) {
    ASSERT_EQ(0, regWriteUserString(kScope, kSectionWindow, name.c_str(), text));
    ASSERT_EQ(0, regReadUserInt(kScope, kSectionWindow, name.c_str(), 77, &value));
    EXPECT_EQ(77, value);
  }
}

// Another writer creates a value's key before it sets the value: a reader in between must see a
// missing value, not a failure (the playback thread would otherwise fail the block).
TEST_F(RegValues, KeyWithoutItsValueReadsAsMissing) {
  wchar_t path[kPathUnits];
  ASSERT_EQ(0, regBuildUserPath(kScope, kSectionProcessing, L"fresh", path));
  PlatformKey key;
  // Creates the key and sets nothing in it, which is the state a reader meets between the two
  // steps of a writer.
  ASSERT_EQ(0, platformRegCreate(kRootCurrentUser, path, &key));
  platformRegClose(key);
  int exists = 1;
  wchar_t text[kRegBufferUnits];
  EXPECT_EQ(0, regReadValue(kRootCurrentUser, path, &exists, text, kRegBufferBytes));
  EXPECT_EQ(0, exists);
  long value = 0;
  EXPECT_EQ(0, regReadUserInt(kScope, kSectionProcessing, L"fresh", 26, &value));
  EXPECT_EQ(26, value);
}

TEST_F(RegValues, TextLongerThan511CharactersFailsTheTextReadAndIsNoNumber) {
  std::wstring name = L"long";
  // The lengths lie on both sides of the limit: 511 characters and the terminator take 512 units,
  // 512 characters need one more.
  for (size_t length : {511u, 512u, 600u}) {
    std::wstring text(length, L'7');
    ASSERT_EQ(0, regWriteUserString(kScope, kSectionWindow, name.c_str(), text.c_str()));
    int exists = 0;
    wchar_t buffer[kRegBufferUnits];
    int status = regReadUserString(kScope, kSectionWindow, name.c_str(), &exists, buffer);
    long number = 0;
    // The integer read reports success for all three lengths; a text too long to read counts as
    // missing there, not as a failure.
    EXPECT_EQ(0, regReadUserInt(kScope, kSectionWindow, name.c_str(), 26, &number)) << length;
    if (length == 511) {
      EXPECT_EQ(0, status);
      EXPECT_EQ(text, buffer);
    } else {
      EXPECT_EQ(1, status) << length << " characters must not be truncated into the buffer";
      wchar_t path[kPathUnits];
      ASSERT_EQ(0, regBuildUserPath(kScope, kSectionWindow, name.c_str(), path));
      EXPECT_EQ(1, regReadValue(kRootCurrentUser, path, &exists, buffer, kRegBufferBytes)) << "status 0 or 1 only";
      EXPECT_EQ(0, exists);
      // The text consists of sevens only, so getting 26 shows that no cut-off part of it was taken
      // for a number.
      EXPECT_EQ(26, number) << length << " characters read as a missing number";
    }
  }
}

TEST_F(RegValues, BadArgumentsFail) {
  int exists = 1;
  wchar_t buffer[kRegBufferUnits];
  EXPECT_EQ(1, regReadValue(0, L"SOFTWARE\\RynTest", &exists, buffer, kRegBufferBytes));
  // A failed read clears the flag too, so a caller that looks only at exists does not use the
  // buffer.
  EXPECT_EQ(0, exists);
  EXPECT_EQ(1, regReadValue(5, L"SOFTWARE\\RynTest", &exists, buffer, kRegBufferBytes));
  EXPECT_EQ(1, regReadValue(kRootCurrentUser, nullptr, &exists, buffer, kRegBufferBytes));
  EXPECT_EQ(1, regWriteValue(kRootCurrentUser, kTestRoot, nullptr));
  EXPECT_EQ(1, regWriteValue(0, kTestRoot, L"x"));
}

TEST(FolderStore, WritesDefaultTxtAndReadsItsFirstLine) {
  wchar_t base[kPathUnits];
  ASSERT_EQ(0, platformGetSpecialFolder(kFolderLocalAppData, true, base, kPathUnits));
  std::wstring folder = std::wstring(base) + L"\\RynTestStore";
  // A file left by an earlier run would make the first read below find a value.
  platformDeleteFile((folder + L"\\value\\Default.txt").c_str());
  int exists = 1;
  wchar_t text[kPathUnits];
  // A missing file is no error: status 0 with exists cleared.
  ASSERT_EQ(0, regReadKey((folder + L"\\value").c_str(), &exists, text));
  EXPECT_EQ(0, exists);
  // The folder is given with a trailing backslash here and the key with one in the read below;
  // both forms must lead to the same file.
  ASSERT_EQ(0, regWriteKey((folder + L"\\").c_str(), L"value", L"1234567890"));
  ASSERT_EQ(0, regReadKey((folder + L"\\value\\").c_str(), &exists, text));
  EXPECT_EQ(1, exists);
  EXPECT_STREQ(L"1234567890", text);
}

// The preset file format: exact bytes, round trips through writer and reader, version-dependent
// lines, rejected files, the store's type check, failures and locale independence.
#include "presets/preset_file.h"

#include <gtest/gtest.h>

#include <cctype>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <string>

#include "common/platform.h"
#include "common/tests/recording_slout.h"
#include "common/tests/scratch_folder.h"

namespace {

// Destroys the record when a test leaves its scope, also when an ASSERT returns early. Tests pass
// the address of the pointer to Create and Read; where those fail or the test has already
// destroyed the record, Destroy is called with a null record. Do not copy an owner, or two of them
// would destroy the same record.
struct RecordOwner {
  PresetRecord* record = nullptr;
  ~RecordOwner() { presetFile_Destroy(&record); }
};

// A record with every kind of content: name, Main and Param values, and the three lists.
void fill(PresetRecord* r, const wchar_t* name) {
  // A failed ASSERT leaves only this helper, not the calling test, which goes on with a partly
  // filled record. A null name is allowed and gives the record no name.
  ASSERT_EQ(0, presetFile_SetName(r, name));
  for (int i = 0; i < kPresetMainCount; ++i) {
    // Main counts up from 10 and Main_2 down from -20, so a value read into the wrong field or the
    // wrong set differs from the expected one.
    r->main[i] = 10 + i;
    r->main2[i] = -20 - i;
  }
  for (int e = 0; e < r->elementCount; ++e)
    for (int i = 0; i < kPresetParamCount; ++i) {
      r->param[e][i] = 100 * e + i;
      // The extra -1 keeps the second value of element 0, Param 0 at -1 rather than 0, which could
      // not be told from a field that was never read.
      r->param2[e][i] = -(100 * e + i) - 1;
    }
  // The sizes have to match the lists assigned below. String 0 keeps what SetListSizes gave it, so
  // the round trip also covers a string that was never set.
  ASSERT_EQ(0, presetFile_SetListSizes(r, 2, 3, 2));
  r->integers = {5, -7};
  // The last two values are small and large enough to be written with an exponent, as 1e-05 and
  // -2.5e+07.
  r->reals = {0.5f, 0.00001f, -2.5e7f};
  r->strings[1] = std::wstring(L"second string");
}

// The order of the arguments matters: a is the record that was written and b the one read back.
// The second value set goes to the file only when the flag is 1, so without the flag b must hold 0
// there, whatever a holds. A record that was read starts with set 1 active.
void expectSameContent(const PresetRecord& a, const PresetRecord& b) {
  EXPECT_EQ(a.version, b.version);
  EXPECT_EQ(a.elementCount, b.elementCount);
  EXPECT_EQ(a.doubleParamsFlag, b.doubleParamsFlag);
  EXPECT_EQ(1, b.activeSet);
  EXPECT_EQ(a.name, b.name);
  for (int i = 0; i < kPresetMainCount; ++i) {
    EXPECT_EQ(a.main[i], b.main[i]) << "Main " << i;
    EXPECT_EQ(a.doubleParamsFlag ? a.main2[i] : 0, b.main2[i]) << "Main_2 " << i;
  }
  for (int e = 0; e < a.elementCount; ++e)
    for (int i = 0; i < kPresetParamCount; ++i) {
      EXPECT_EQ(a.param[e][i], b.param[e][i]) << "element " << e << " Param " << i;
      EXPECT_EQ(a.doubleParamsFlag ? a.param2[e][i] : 0, b.param2[e][i]) << "element " << e << " Param_2 " << i;
    }
  EXPECT_EQ(a.integers, b.integers);
  EXPECT_EQ(a.strings, b.strings);
  // Has to stop on unequal sizes, since the loop below indexes both lists. The reals are compared
  // with a small tolerance because their short decimal text need not give back the last bits.
  ASSERT_EQ(a.reals.size(), b.reals.size());
  for (size_t j = 0; j < a.reals.size(); ++j) EXPECT_FLOAT_EQ(a.reals[j], b.reals[j]) << "Real " << j;
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

}  // namespace

TEST(PresetFileRoundTrip, WriterAndReaderAgreeForEveryShapeOfRecord) {
  ScratchFolder scratch(L"preset_round_trip");
  // 126 characters is the longest name that is kept whole.
  std::wstring name126(126, L'n');
  // The versions 1.0 and 1.01 lie on either side of the change in the format: the first has no
  // Double Params Flag line, the second has one. The element counts include both ends of the
  // allowed range, 0 and 8.
  struct {
    const char* what;
    float version;
    int elements, flag;
    const wchar_t* name;
  } cases[] = {{"version 7, one element", 7.0f, 1, 0, L"Rock"},
               {"second value set", 7.0f, 2, 1, L"Twin"},
               {"no elements", 7.0f, 0, 0, L"Empty"},
               {"eight elements with the second set", 5.0f, 8, 1, L"Full"},
               {"version 1.0 without a flag line", 1.0f, 1, 0, L"Old"},
               {"version 1.01 with its flag line", 1.01f, 1, 1, L"Newer"},
               {"126-character name", 7.0f, 1, 0, name126.c_str()},
               {"characters up to 255", 7.0f, 1, 0, L"Caf\xe9 \xff \x01"}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    // New owners for each case, so nothing read earlier can hide a field that the reader leaves
    // out. The file 1.usr is overwritten each time.
    RecordOwner written, read;
    ASSERT_EQ(0, presetFile_Create(&written.record, nullptr, c.elements, c.version, c.flag));
    fill(written.record, c.name);
    ASSERT_EQ(0, presetFile_Write(written.record, scratch.path().c_str(), L"1.usr"));
    ASSERT_EQ(0, presetFile_Read(&read.record, (scratch / L"1.usr").c_str(), nullptr));
    expectSameContent(*written.record, *read.record);
    EXPECT_EQ(L"", read.record->lineNote) << "every line the writer writes is the line the reader expects";
  }
}

TEST(PresetFileWriter, WritesCrLfLinesGFormsAndVersionDependentLines) {
  ScratchFolder scratch(L"preset_lines");
  RecordOwner r;
  ASSERT_EQ(0, presetFile_Create(&r.record, nullptr, 1, 1.0f, 0));
  fill(r.record, nullptr);
  ASSERT_EQ(0, presetFile_Write(r.record, scratch.path().c_str(), L"a.usr"));
  std::string bytes = ScratchFolder::read(scratch / L"a.usr");
  // Finding the text at 0 pins the start of the file. The element count follows the name directly,
  // because version 1.0 has no flag line.
  EXPECT_EQ(0u, bytes.find("CLASS1 : Effect Type\r\n1: Version\r\n\r\n1: Total number of elements\r\n10: Main 0\r\n"))
      << bytes;
  EXPECT_FALSE(contains(bytes, "Double Params Flag"));
  // Param lines are indented by three spaces, the element number is not.
  EXPECT_TRUE(contains(bytes, "0: Element Number\r\n   0: Param 0\r\n   1: Param 1\r\n"));
  EXPECT_TRUE(contains(bytes, "0.5: Real[0]\r\n1e-05: Real[1]\r\n-2.5e+07: Real[2]\r\n"));
  // A string takes two lines, a header and its text, so the unset string 0 still leaves an empty
  // text line.
  EXPECT_TRUE(contains(bytes, "String[0]:\r\n\r\nString[1]:\r\nsecond string\r\n"));
  // "string\r\n" is 8 characters long, so the search for another line end starts just behind the
  // last line.
  EXPECT_EQ(std::string::npos, bytes.find('\n', bytes.find("string\r\n") + 8)) << "nothing after the last line";

  // The same record now has a version with a flag line, and flag 1 puts each second value right
  // after its first: 10, -20, then 11.
  r.record->version = 1.01f;
  r.record->doubleParamsFlag = 1;
  ASSERT_EQ(0, presetFile_Write(r.record, scratch.path().c_str(), L"a.usr"));
  bytes = ScratchFolder::read(scratch / L"a.usr");
  EXPECT_TRUE(contains(bytes, "1.01: Version\r\n\r\n1: Double Params Flag\r\n"));
  EXPECT_TRUE(contains(bytes, "10: Main 0\r\n-20: Main_2 0\r\n11: Main 1\r\n"));
  EXPECT_TRUE(contains(bytes, "   0: Param 0\r\n   -1: Param_2 0\r\n   1: Param 1\r\n"));
}

TEST(PresetFileWriter, CutsLongNamesAndReplacesCharactersItCannotStore) {
  ScratchFolder scratch(L"preset_names");
  RecordOwner written, read;
  ASSERT_EQ(0, presetFile_Create(&written.record, nullptr, 1, 7.0f, 0));
  // 126 + 7 = 133 characters, of which the last 7 must be dropped.
  std::wstring name(126, L'x');
  name += L"cut off";
  ASSERT_EQ(0, presetFile_SetName(written.record, name.c_str()));
  ASSERT_EQ(0, presetFile_SetListSizes(written.record, 1, 0, 0));
  // The integer comes late in the file, so it reads back as 42 only if the long name still took up
  // exactly one line.
  written.record->integers[0] = 42;
  ASSERT_EQ(0, presetFile_Write(written.record, scratch.path().c_str(), L"long.usr"));
  ASSERT_EQ(0, presetFile_Read(&read.record, (scratch / L"long.usr").c_str(), nullptr));
  EXPECT_EQ(std::wstring(126, L'x'), *read.record->name);
  EXPECT_EQ(std::vector<int32_t>{42}, read.record->integers) << "later lines are not shifted";

  // The escape \x0100 ends before the s, as s is no hex digit. That character is 256, the first
  // one past the 255 that can be stored, and becomes a question mark like \x20ac. The line break
  // is replaced too, since it would split the name over two lines and shift what follows.
  ASSERT_EQ(0, presetFile_SetName(written.record, L"\x0100sterreich\x20ac line\nbreak"));
  ASSERT_EQ(0, presetFile_Write(written.record, scratch.path().c_str(), L"odd.usr"));
  std::string bytes = ScratchFolder::read(scratch / L"odd.usr");
  EXPECT_TRUE(contains(bytes, "\r\n?sterreich? line?break\r\n")) << bytes;
}

TEST(PresetFileReader, ReadsTheFormAndRejectsWhatItCannotHold) {
  ScratchFolder scratch(L"preset_reader");
  RecordingSlout sink;
  // The accepted file has no elements, so its six Main lines are followed at once by three list
  // counts of 0, under labels that mean nothing. The count cases, 9 and -1, lie just outside 0 to
  // 8. In the last case the first element carries number 1 where 0 is due.
  struct {
    const char* what;
    std::string bytes;
    int status;
  } cases[] = {
      {"LF line ends, empty name, no lists",
       "CLASS1 : Effect Type\n7: Version\n\n0: Double Params Flag\n0: Total number of elements\n1: Main 0\n2: Main 1\n"
       "3: Main 2\n4: Main 3\n5: Main 4\n6: Main 5\n0: a\n0: b\n0: c\n",
       0},
      {"nine elements",
       "CLASS1 : Effect Type\r\n7: Version\r\nx\r\n0: Double Params Flag\r\n9: Total number of elements\r\n", 1},
      {"negative element count",
       "CLASS1 : Effect Type\r\n7: Version\r\nx\r\n0: Double Params Flag\r\n-1: Total number of elements\r\n", 1},
      {"element number out of sequence",
       "CLASS1 : Effect Type\r\n7: Version\r\nx\r\n0: flag\r\n1: count\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n1: Element "
       "Number\r\n",
       1},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchFolder::write(scratch / L"f.usr", c.bytes);
    RecordOwner r;
    EXPECT_EQ(c.status, presetFile_Read(&r.record, (scratch / L"f.usr").c_str(), &sink));
    EXPECT_EQ(c.status == 0, r.record != nullptr);
    // Rejected cases end here, as they have no record for the checks below.
    if (r.record == nullptr) continue;
    ASSERT_TRUE(r.record->name.has_value()) << "an empty line 3 is an empty name, not none";
    EXPECT_EQ(L"", *r.record->name);
    EXPECT_EQ(6, r.record->main[5]);
    EXPECT_TRUE(r.record->integers.empty());
  }
  // A file rejected for its content is reported by the status alone; the sink stays empty even
  // though it was passed.
  EXPECT_TRUE(sink.lines.empty());
}

TEST(PresetFileReader, UnparsableOrMissingLinesLeaveFieldsAsTheyWere) {
  ScratchFolder scratch(L"preset_unparsable");
  // Main 1 holds no number; the file ends before line 3 so there is no name at all.
  ScratchFolder::write(scratch / L"a.usr", "CLASS1 : Effect Type\r\n7: Version\r\n");
  RecordOwner shortFile;
  ASSERT_EQ(0, presetFile_Read(&shortFile.record, (scratch / L"a.usr").c_str(), nullptr));
  EXPECT_FALSE(shortFile.record->name.has_value());
  EXPECT_EQ(7.0f, shortFile.record->version);

  // A line without a number is still used up. "abc" leaves Main 1 at 0 and Main 2 still gets its
  // 9, from a line with a leading blank and a plus sign; in the same way "four" leaves Integer[1]
  // at 0.
  ScratchFolder::write(scratch / L"b.usr",
                       "CLASS1\r\n7: Version\r\nN\r\n0: flag\r\n0: count\r\n5: Main 0\r\nabc: Main 1\r\n +9: Main 2\r\n"
                       "1\r\n1\r\n1\r\n2: ints\r\n0\r\n0\r\n-3: Integer[0]\r\nfour: Integer[1]\r\n");
  RecordOwner r;
  ASSERT_EQ(0, presetFile_Read(&r.record, (scratch / L"b.usr").c_str(), nullptr));
  EXPECT_EQ(5, r.record->main[0]);
  EXPECT_EQ(0, r.record->main[1]);
  EXPECT_EQ(9, r.record->main[2]);
  EXPECT_EQ((std::vector<int32_t>{-3, 0}), r.record->integers);
}

// The reader reads a file whatever its labels say and notes the first odd line, which only
// explains a rejection; a file it rejects says why, with that note.
TEST(PresetFileReader, LabelsRefuseNothingAndTheFirstOddLineIsNoted) {
  ScratchFolder scratch(L"preset_line_notes");
  const std::string head = "CLASS1 : Effect Type\r\n7: Version\r\n";
  const std::string body = "0: Double Params Flag\r\n0: Total number of elements\r\n1: Main 0\r\n2: Main 1\r\n"
                           "3: Main 2\r\n4: Main 3\r\n5: Main 4\r\n6: Main 5\r\n"
                           "0: Number of Application Dependent Integers\r\n0: Number of Application Dependent Reals\r\n"
                           "1: Number of Application Dependent Strings\r\nString[0]:\r\ntext\r\n";
  // The lines count from 1: type, version, name, flag and element count are 1 to 5, Main 0 to 5
  // are 6 to 11, the three list counts 12 to 14, and the string takes 15 and 16. The notes below
  // use these numbers, so a line added here changes them.
  const std::string whole = head + "Name\r\n" + body;
  // Replaces the first occurrence only. The text to replace has to be in the file, since replace
  // throws when find returns npos.
  auto withLine = [&](const std::string& from, const std::string& to) {
    std::string bytes = whole;
    bytes.replace(bytes.find(from), from.size(), to);
    return bytes;
  };
  std::string bare = whole;  // every numbered line without its label
  // Erases from the colon up to the line end, so "7: Version" becomes "7". The position then
  // stands on the line end, where the next search goes on. "String[0]:" has no blank after its
  // colon and stays as it is.
  for (size_t at = 0; (at = bare.find(": ", at)) != std::string::npos;) bare.erase(at, bare.find("\r\n", at) - at);
  std::string lowerCase = whole;
  // This also turns the first line into "class1", which the reader accepts; only
  // presetFile_IsPresetFile insists on the capitals. The cast matters because tolower is undefined
  // for negative values other than EOF.
  for (char& c : lowerCase) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  struct {
    const char* what;
    std::string bytes;
    int status;
    const wchar_t* note;  // or, for a rejected file, the rejection
  } cases[] = {
      {"whole, LF line ends, blanks around the colon", withLine("4: Main 3\r\n", "  4 :  Main 3  \n"), 0, L""},
      {"labels in lower case", lowerCase, 0, L""},
      {"bare numbers without labels", bare, 0, L""},
      {"a decimal comma in the version", withLine("7: Version", "4,5: Version"), 0, L"line 2 is not the \"Version\" line"},
      {"a label of another line", withLine("2: Main 1", "2: Main 2"), 0, L"line 7 is not the \"Main 1\" line"},
      {"no number", withLine("5: Main 4", "five: Main 4"), 0, L"line 10 is not the \"Main 4\" line"},
      {"the string header", withLine("String[0]:", "String[1]:"), 0, L"line 15 is not the \"String[0]:\" line"},
      {"ends before the string", whole.substr(0, whole.size() - 6), 0, L"line 16 (a string) is missing"},
      {"a 127-character name", head + std::string(127, 'n') + "\r\n" + body, 0,
       L"line 3 (the name) is longer than 126 characters"},
      {"nine elements", withLine("0: Total number of elements", "9: Total number of elements"), 1,
       L"its element count is 9, outside 0..8"},
      {"a shifted line before a rejection",
       withLine("0: Total number of elements\r\n", "9: Extra\r\n0: Total number of elements\r\n"), 1,
       L"its element count is 9, outside 0..8; line 5 is not the \"Total number of elements\" line"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchFolder::write(scratch / L"d.usr", c.bytes);
    RecordOwner r;
    // The old text shows that Read sets the rejection on success as well, to an empty string.
    std::wstring rejection = L"poison";
    ASSERT_EQ(c.status, presetFile_Read(&r.record, (scratch / L"d.usr").c_str(), nullptr, &rejection));
    EXPECT_EQ(c.note, c.status == 0 ? r.record->lineNote : rejection);
    if (c.status == 0) {
      EXPECT_EQ(L"", rejection);
    }
    // Only files read without a note are compared by value, since an odd line may have cost a
    // value, as "five" does for Main 4.
    if (c.status == 0 && c.note[0] == 0) {
      EXPECT_EQ((std::vector<int32_t>{1, 2, 3, 4, 5, 6}), std::vector<int32_t>(r.record->main, r.record->main + 6));
      ASSERT_EQ(1u, r.record->strings.size());
      EXPECT_EQ(L"text", r.record->strings[0].value_or(L"<none>"));
    }
  }
}

TEST(PresetFileFailures, OpenAndWriteFailuresReachTheSinkAndKeepTheOldFile) {
  ScratchFolder scratch(L"preset_failures");
  RecordingSlout sink;
  RecordOwner r;
  EXPECT_EQ(1, presetFile_Read(&r.record, (scratch / L"none.usr").c_str(), &sink));
  EXPECT_EQ(nullptr, r.record);
  // take() hands over the lines and empties the sink, so each comparison sees only what came since
  // the one before.
  EXPECT_EQ(std::vector<std::wstring>{L"Error: " + (scratch / L"none.usr") + L": No such file or directory"},
            sink.take());
  EXPECT_EQ(1, presetFile_Read(&r.record, nullptr, &sink));
  EXPECT_EQ(std::vector<std::wstring>{L"Unable to open file with no name."}, sink.take());

  ASSERT_EQ(0, presetFile_Create(&r.record, &sink, 1, 7.0f, 0));
  ASSERT_EQ(0, presetFile_SetName(r.record, L"New"));
  // The writer does not create a missing folder; it fails and names the full file path.
  std::wstring missingFolder = scratch / L"none";
  EXPECT_EQ(1, presetFile_Write(r.record, missingFolder.c_str(), L"100.usr"));
  EXPECT_EQ(std::vector<std::wstring>{L"Error: " + missingFolder + L"\\100.usr: No such file or directory"},
            sink.take());
  EXPECT_EQ(1, presetFile_Write(nullptr, scratch.path().c_str(), L"100.usr"));
  EXPECT_EQ(1, presetFile_Write(r.record, nullptr, L"100.usr"));

  // The temporary file cannot be made (a folder holds its name): the old preset stays whole.
  ScratchFolder::write(scratch / L"100.usr", "old preset");
  int created = 0;
  // Repeats the writer's own naming, the file name, ".tmp" and the process id, and has to change
  // along with it.
  const std::wstring temporaryName = L"100.usr.tmp" + std::to_wstring(platformProcessId());
  ASSERT_EQ(0, folder_Create((scratch / temporaryName).c_str(), nullptr, &created));
  EXPECT_EQ(1, presetFile_Write(r.record, scratch.path().c_str(), L"100.usr"));
  // The two calls with a null argument above come after the last take(), so a count of one also
  // shows that they report nothing.
  EXPECT_EQ(1u, sink.take().size());
  EXPECT_EQ("old preset", ScratchFolder::read(scratch / L"100.usr"));
}

// Writing a new preset never replaces a file another program put under that name meanwhile.
TEST(PresetFileFailures, WriteNewLeavesATakenNameAlone) {
  ScratchFolder scratch(L"preset_write_new");
  RecordingSlout sink;
  RecordOwner r;
  ASSERT_EQ(0, presetFile_Create(&r.record, &sink, 1, 7.0f, 0));
  ASSERT_EQ(0, presetFile_SetName(r.record, L"Mine"));
  ScratchFolder::write(scratch / L"100.usr", "the other program's preset");
  // Starts at neither 0 nor 1, so both answers are seen to be written.
  int taken = -1;
  // A taken name is not an error: the call returns 0, and a caller learns only from taken that
  // nothing was saved.
  EXPECT_EQ(0, presetFile_WriteNew(r.record, scratch.path().c_str(), L"100.usr", &taken));
  EXPECT_EQ(1, taken);
  EXPECT_EQ("the other program's preset", ScratchFolder::read(scratch / L"100.usr"));
  EXPECT_EQ(0, presetFile_WriteNew(r.record, scratch.path().c_str(), L"101.usr", &taken));
  EXPECT_EQ(0, taken);
  EXPECT_TRUE(contains(ScratchFolder::read(scratch / L"101.usr"), "\r\nMine\r\n"));
  std::vector<PlatformFolderEntry> entries;
  ASSERT_EQ(0, platformListFolder(scratch.path().c_str(), &entries));
  EXPECT_EQ(2u, entries.size()) << "no temporary file is left";
  EXPECT_TRUE(sink.take().empty());
}

TEST(PresetFileIsPresetFile, OnlyAFirstWordOfExactlyClass1Counts) {
  ScratchFolder scratch(L"preset_type");
  RecordingSlout sink;
  struct {
    const char* bytes;
    bool expected;
  } cases[] = {{"CLASS1 : Effect Type\r\n", true}, {"CLASS1\n", true},         {"  CLASS1\t: x\r\n", true},
               {"class1 : Effect Type\r\n", false}, {"CLASS12 : x\r\n", false}, {"", false},
               {"\r\nCLASS1\r\n", false},           {"CLASS2 : Other\r\n", false}};
  for (auto& c : cases) {
    ScratchFolder::write(scratch / L"t.usr", c.bytes);
    EXPECT_EQ(c.expected, presetFile_IsPresetFile((scratch / L"t.usr").c_str(), &sink)) << '"' << c.bytes << '"';
  }
  EXPECT_FALSE(presetFile_IsPresetFile((scratch / L"none.usr").c_str(), &sink));
  // A folder path is answered like a missing file: false, and silently.
  EXPECT_FALSE(presetFile_IsPresetFile(scratch.path().c_str(), &sink));
  EXPECT_TRUE(sink.lines.empty()) << "a missing file is no error for the scan";
}

TEST(PresetFileRecord, CreateChecksItsLimitsAndAccessorsTheirIndexes) {
  RecordOwner r;
  // Allowed are 0 to 8 elements and a flag of 0 or 1; the three calls break one limit each, and
  // the pointer stays null.
  EXPECT_EQ(1, presetFile_Create(&r.record, nullptr, 9, 7.0f, 0));
  EXPECT_EQ(1, presetFile_Create(&r.record, nullptr, -1, 7.0f, 0));
  EXPECT_EQ(1, presetFile_Create(&r.record, nullptr, 1, 7.0f, 2));
  EXPECT_EQ(nullptr, r.record);
  ASSERT_EQ(0, presetFile_Create(&r.record, nullptr, 8, 7.0f, 1));
  EXPECT_EQ(1, r.record->activeSet);
  // Starts as a real string to show that GetName succeeds for a record without a name and sets the
  // pointer to null.
  const wchar_t* name = L"poison";
  ASSERT_EQ(0, presetFile_GetName(r.record, &name));
  EXPECT_EQ(nullptr, name);

  // A negative size counts as 0 and does not fail the call.
  ASSERT_EQ(0, presetFile_SetListSizes(r.record, 3, -1, 0));
  EXPECT_EQ((std::vector<int32_t>{0, 0, 0}), r.record->integers);
  EXPECT_TRUE(r.record->reals.empty());
  int value = -1;
  EXPECT_EQ(0, presetFile_SetInteger(r.record, 2, 9));
  EXPECT_EQ(0, presetFile_GetInteger(r.record, 2, &value));
  EXPECT_EQ(9, value);
  // Three integers have the indexes 0 to 2, so 3 is the first one refused; for Main it is 6.
  EXPECT_EQ(1, presetFile_GetInteger(r.record, 3, &value));
  EXPECT_EQ(1, presetFile_SetInteger(r.record, -1, 0));
  EXPECT_EQ(1, presetFile_GetMain(r.record, 6, &value));

  // Main reads and writes the second set only when the flag is 1 and the active set is 2.
  ASSERT_EQ(0, presetFile_SetMain(r.record, 4, 11));
  // The record was created with flag 1, so from here on both accessors use main2, and the 11 in
  // the first set must survive.
  r.record->activeSet = 2;
  ASSERT_EQ(0, presetFile_SetMain(r.record, 4, 22));
  EXPECT_EQ(11, r.record->main[4]);
  EXPECT_EQ(22, r.record->main2[4]);
  ASSERT_EQ(0, presetFile_GetMain(r.record, 4, &value));
  EXPECT_EQ(22, value);

  // Destroy also clears the pointer, so the owner's destructor does not free the record a second
  // time.
  ASSERT_EQ(0, presetFile_Destroy(&r.record));
  EXPECT_EQ(nullptr, r.record);
}

TEST(PresetFileLevels, PositionsRoundHalfUpAndLevelsOutsideTheRangeFail) {
  // The position is scaled by 127 and rounded: 0.5 gives 63.5 and so 64, 0.003 gives 0.381 and so
  // 0, 0.004 gives 0.508 and so 1.
  struct {
    float position;
    int level;
  } toLevel[] = {{0.0f, 0}, {0.5f, 64}, {1.0f, 127}, {0.003f, 0}, {0.004f, 1}};
  for (auto& c : toLevel) EXPECT_EQ(c.level, presetFile_PositionToLevel(c.position)) << c.position;
  float position = -1;
  ASSERT_EQ(0, presetFile_LevelToPosition(127, &position));
  EXPECT_EQ(1.0f, position);
  ASSERT_EQ(0, presetFile_LevelToPosition(51, &position));
  EXPECT_EQ(51.0f / 127.0f, position);
  // 128 and -1 are the nearest levels outside 0 to 127.
  EXPECT_EQ(1, presetFile_LevelToPosition(128, &position));
  EXPECT_EQ(1, presetFile_LevelToPosition(-1, &position));
}

TEST(PresetFileLocale, ADecimalCommaLocaleChangesNothing) {
  ScratchFolder scratch(L"preset_locale");
  // Locale names differ between systems, so several spellings are tried until one is installed.
  const char* candidates[] = {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "German_Germany.1252", "German", "fr_FR.UTF-8"};
  // A null name only asks for the current locale. The answer is copied, because a later setlocale
  // may overwrite the returned text.
  std::string previous = std::setlocale(LC_NUMERIC, nullptr);
  const char* chosen = nullptr;
  for (const char* name : candidates) {
    // A name that is accepted does not have to bring a decimal comma, so the separator itself is
    // checked.
    if (std::setlocale(LC_NUMERIC, name) != nullptr && std::strcmp(std::localeconv()->decimal_point, ",") == 0) {
      chosen = name;
      break;
    }
  }
  if (chosen == nullptr) {
    // A candidate may have been set and then turned down, so the old locale is put back before
    // skipping.
    std::setlocale(LC_NUMERIC, previous.c_str());
    GTEST_SKIP() << "no decimal-comma locale on this system";
  }
  char localeForm[16];
  // Proves that the comma is in force; otherwise the test would pass without showing anything.
  std::snprintf(localeForm, sizeof localeForm, "%g", 0.5);
  EXPECT_STREQ("0,5", localeForm) << chosen << ": the C runtime's own forms follow the locale";
  RecordOwner written, read;
  // Version 1.01 and the real 0.5 both have a fraction, so a writer that followed the locale would
  // give "1,01" and "0,5".
  ASSERT_EQ(0, presetFile_Create(&written.record, nullptr, 1, 1.01f, 0));
  fill(written.record, L"Komma");
  ASSERT_EQ(0, presetFile_Write(written.record, scratch.path().c_str(), L"k.usr"));
  std::string bytes = ScratchFolder::read(scratch / L"k.usr");
  ASSERT_EQ(0, presetFile_Read(&read.record, (scratch / L"k.usr").c_str(), nullptr));
  // Writing and reading both had to happen under the comma locale; the checks below only compare
  // results already in memory.
  std::setlocale(LC_NUMERIC, previous.c_str());
  EXPECT_TRUE(contains(bytes, "1.01: Version\r\n")) << chosen << ": " << bytes;
  EXPECT_TRUE(contains(bytes, "0.5: Real[0]\r\n")) << chosen;
  expectSameContent(*written.record, *read.record);
}

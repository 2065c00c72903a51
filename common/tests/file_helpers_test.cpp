// File helpers on real files in a scratch folder: results, what they create and remove, and the
// messages that reach the sink.
#include "common/file_helpers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "common/tests/recording_slout.h"
#include "common/tests/scratch_folder.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

// Searching backwards from position 0 can match only at the very start, so the rest of the text is
// not scanned. An empty prefix matches any text.
bool startsWith(const std::wstring& text, const std::wstring& prefix) { return text.rfind(prefix, 0) == 0; }

}  // namespace

TEST(FileOpen, ReportsPathAndRuntimeTextOrTheNamelessCase) {
  ScratchFolder scratch(L"open");
  RecordingSlout sink;
  std::wstring missing = scratch / L"missing.txt";
  EXPECT_EQ(nullptr, file_Open(missing.c_str(), L"r", &sink));
  ASSERT_EQ(1u, sink.lines.size());
  // take() also empties the sink, so the next step starts from no lines and its comparison covers
  // only its own message.
  EXPECT_EQ(L"Error: " + missing + L": No such file or directory", sink.take()[0]);

  EXPECT_EQ(nullptr, file_Open(nullptr, L"r", &sink));
  // This message is expected without the "Error: " prefix that the missing file gets.
  EXPECT_EQ(std::vector<std::wstring>{L"Unable to open file with no name."}, sink.take());
  // The sink is optional: without one the failure shows only in the null result.
  EXPECT_EQ(nullptr, file_Open(missing.c_str(), L"r", nullptr));

  FILE* f = file_Open((scratch / L"new.txt").c_str(), L"wb", &sink);
  ASSERT_NE(nullptr, f);
  std::fclose(f);
  // A successful open writes nothing, and the caller owns the stream and closes it.
  EXPECT_TRUE(sink.lines.empty());
}

TEST(FileExists, TellsFilesFoldersAndNothingApart) {
  ScratchFolder scratch(L"exists");
  ScratchFolder::write(scratch / L"a.txt", "x");
  EXPECT_TRUE(file_Exists((scratch / L"a.txt").c_str()));
  EXPECT_FALSE(folder_Exists((scratch / L"a.txt").c_str()));
  // file_Exists is true for a folder as well, so it answers whether anything has this path. Only
  // folder_Exists tells a folder from a file, which is why the two are checked in pairs.
  EXPECT_TRUE(file_Exists(scratch.path().c_str()));
  EXPECT_TRUE(folder_Exists(scratch.path().c_str()));
  EXPECT_FALSE(file_Exists((scratch / L"b.txt").c_str()));
  EXPECT_FALSE(folder_Exists((scratch / L"b").c_str()));
}

TEST(FileDelete, MissingCountsAsDeletedAFailureNamesThePath) {
  ScratchFolder scratch(L"delete");
  RecordingSlout sink;
  // Deleting what is not there returns 0 and writes no line; the empty sink below covers this call
  // and the real deletion together.
  EXPECT_EQ(0, file_Delete((scratch / L"missing.usr").c_str(), &sink));
  ScratchFolder::write(scratch / L"a.usr", "x");
  EXPECT_EQ(0, file_Delete((scratch / L"a.usr").c_str(), &sink));
  EXPECT_FALSE(file_Exists((scratch / L"a.usr").c_str()));
  EXPECT_TRUE(sink.lines.empty());

  int created = 0;
  ASSERT_EQ(0, folder_Create((scratch / L"sub").c_str(), nullptr, &created));
  EXPECT_EQ(1, file_Delete((scratch / L"sub").c_str(), &sink));  // a folder is no file
  ASSERT_EQ(1u, sink.lines.size());
  EXPECT_TRUE(startsWith(sink.lines[0], L"Error: " + (scratch / L"sub") + L": ")) << sink.lines[0];
  // Some text must follow the path, but its wording is left open because it comes from the system.
  EXPECT_GT(sink.lines[0].size(), (L"Error: " + (scratch / L"sub") + L": ").size());
}

TEST(FileSplitPath, SplitsDriveFolderAndName) {
  // The folder part keeps its last separator or drive colon, so folder and name joined give the
  // path again: "C:b.txt" splits into "C:" and "b.txt", and "C:\A\" leaves an empty name.
  struct {
    const wchar_t *path, *folder, *name;
  } cases[] = {{L"C:\\A\\b.txt", L"C:\\A\\", L"b.txt"}, {L"b.txt", L"", L"b.txt"},
               {L"C:b.txt", L"C:", L"b.txt"},         {L"C:\\A\\", L"C:\\A\\", L""},
               {L"/x/y.fac", L"/x/", L"y.fac"},        {L"\\\\host\\share\\f", L"\\\\host\\share\\", L"f"}};
  for (auto& c : cases) {
    wchar_t folder[64], name[64];
    ASSERT_EQ(0, file_SplitPath(c.path, folder, 64, name, 64)) << c.path;
    EXPECT_STREQ(c.folder, folder) << c.path;
    EXPECT_STREQ(c.name, name) << c.path;
  }
  wchar_t folder[4], name[64];
  // "C:\A\" has 5 characters and needs 6 units with its terminator, so a 4-unit buffer must give
  // status 1, not a shortened folder.
  EXPECT_EQ(1, file_SplitPath(L"C:\\A\\b.txt", folder, 4, name, 64));
}

TEST(FileParentFolder, TakesTextBeforeTheLastSeparator) {
  // Unlike file_SplitPath, the separator itself is dropped: "C:\" gives "C:". A path without any
  // separator is no failure; the status stays 0 and found becomes 0.
  struct {
    const wchar_t *path, *parent;
    int found;
  } cases[] = {{L"C:\\A\\b.txt", L"C:\\A", 1}, {L"a/b/c", L"a/b", 1}, {L"name.txt", L"", 0}, {L"C:\\", L"C:", 1}};
  for (auto& c : cases) {
    // The buffer starts with other text so that the "name.txt" case proves the helper writes an
    // empty parent itself and does not leave the buffer as it was.
    wchar_t parent[64] = L"poison";
    int found = -1;
    ASSERT_EQ(0, file_ParentFolder(c.path, parent, 64, &found)) << c.path;
    EXPECT_STREQ(c.parent, parent) << c.path;
    EXPECT_EQ(c.found, found) << c.path;
  }
}

TEST(FolderCreate, PresentCountsAndAMissingParentIsReportedNotFailed) {
  ScratchFolder scratch(L"create");
  RecordingSlout sink;
  // Starting at -1, a value the helper is not expected to give, shows whether the output was
  // really written.
  int created = -1;
  // The folder exists already and is passed with a trailing backslash; both are accepted, and
  // created is 1 as if it had just been made.
  ASSERT_EQ(0, folder_Create((scratch.path() + L"\\").c_str(), &sink, &created));
  EXPECT_EQ(1, created);
  ASSERT_EQ(0, folder_Create((scratch / L"new\\").c_str(), &sink, &created));
  EXPECT_EQ(1, created);
  EXPECT_TRUE(folder_Exists((scratch / L"new").c_str()));
  EXPECT_TRUE(sink.lines.empty());

  // The parent "none" is missing and this call makes one level only. The status is still 0, so a
  // caller has to look at created to learn that there is no folder.
  std::wstring orphan = scratch / L"none\\child";
  ASSERT_EQ(0, folder_Create(orphan.c_str(), &sink, &created));
  EXPECT_EQ(0, created);
  EXPECT_EQ(std::vector<std::wstring>{L"Error: Unable to create folder \"" + orphan + L"\""}, sink.take());
}

TEST(FolderCreateTree, CreatesEachLevelAndStopsAtTheFirstThatFails) {
  ScratchFolder scratch(L"tree");
  RecordingSlout sink;
  int created = -1;
  // None of the three levels exists yet, so each has to be made before the next one can be.
  ASSERT_EQ(0, folder_CreateTree((scratch / L"A\\B\\C").c_str(), &sink, &created));
  EXPECT_EQ(1, created);
  EXPECT_TRUE(folder_Exists((scratch / L"A\\B\\C").c_str()));
  EXPECT_TRUE(sink.lines.empty());

  // A drive that does not exist: the drive itself is never created, the first folder on it fails
  // and nothing after it is tried.
  ASSERT_EQ(0, folder_CreateTree(L"Q:\\A\\B", &sink, &created));
  EXPECT_EQ(0, created);
  EXPECT_EQ(std::vector<std::wstring>{L"Error: Unable to create folder \"Q:\\A\""}, sink.take());
}

TEST(FileCopy, ReplacesTheDestinationAndReportsBothPathsWithTheSystemText) {
  ScratchFolder scratch(L"copy");
  RecordingSlout sink;
  ScratchFolder::write(scratch / L"a", "new");
  // The old contents are longer than the new ones, so a copy that overwrote without shortening the
  // file would leave a tail and fail the comparison.
  ScratchFolder::write(scratch / L"b", "old contents");
  ASSERT_EQ(0, file_Copy((scratch / L"a").c_str(), (scratch / L"b").c_str(), &sink));
  EXPECT_EQ("new", ScratchFolder::read(scratch / L"b"));

  EXPECT_EQ(1, file_Copy((scratch / L"none").c_str(), (scratch / L"c").c_str(), &sink));
  // One failure gives two lines: the first names both paths, the second is a continuation line
  // with the system's text. More than 3 characters means that something follows the three blanks.
  ASSERT_EQ(2u, sink.lines.size());
  EXPECT_EQ(L"Error: Unable to copy file \"" + (scratch / L"none") + L"\" to \"" + (scratch / L"c") + L"\"",
            sink.lines[0]);
  EXPECT_TRUE(startsWith(sink.lines[1], L"   ")) << sink.lines[1];
  EXPECT_GT(sink.lines[1].size(), 3u);
}

TEST(FileCopyTo, SamePathIgnoringCaseCopiesNothingOtherwiseCreatesTheParents) {
  ScratchFolder scratch(L"copyto");
  RecordingSlout sink;
  ScratchFolder::write(scratch / L"a.usr", "preset");
  int copied = -1;
  // Differs from the source only in the case of the file name. The helper must notice this before
  // copying, since opening the same file for writing could empty it; the contents read back below
  // show that the source survived.
  std::wstring upper = scratch.path() + L"\\A.USR";
  ASSERT_EQ(0, file_CopyTo((scratch / L"a.usr").c_str(), upper.c_str(), &sink, &copied));
  EXPECT_EQ(0, copied);
  EXPECT_EQ("preset", ScratchFolder::read(scratch / L"a.usr"));

  // Neither x nor y exists, so both have to be created before the copy can succeed.
  ASSERT_EQ(0, file_CopyTo((scratch / L"a.usr").c_str(), (scratch / L"x\\y\\a.usr").c_str(), &sink, &copied));
  EXPECT_EQ(1, copied);
  EXPECT_EQ("preset", ScratchFolder::read(scratch / L"x\\y\\a.usr"));
  EXPECT_TRUE(sink.lines.empty());
}

TEST(FileMoveReplacing, ReplacesInOneStepAndReportsAFailure) {
  ScratchFolder scratch(L"move");
  RecordingSlout sink;
  ScratchFolder::write(scratch / L"a.tmp", "new");
  ScratchFolder::write(scratch / L"a.usr", "old");
  ASSERT_EQ(0, file_MoveReplacing((scratch / L"a.tmp").c_str(), (scratch / L"a.usr").c_str(), &sink));
  EXPECT_EQ("new", ScratchFolder::read(scratch / L"a.usr"));
  EXPECT_FALSE(file_Exists((scratch / L"a.tmp").c_str()));

  // The first move took the source away, so the same call now fails. The destination must keep its
  // contents, which the last check reads back.
  EXPECT_EQ(1, file_MoveReplacing((scratch / L"a.tmp").c_str(), (scratch / L"a.usr").c_str(), &sink));
  ASSERT_EQ(2u, sink.lines.size());
  EXPECT_TRUE(startsWith(sink.lines[0], L"Error: Unable to move file \"")) << sink.lines[0];
  EXPECT_EQ("new", ScratchFolder::read(scratch / L"a.usr"));
}

TEST(FolderRemoveTree, RemovesNestedFilesAndFoldersAndMissingIsRemoved) {
  ScratchFolder scratch(L"remove");
  RecordingSlout sink;
  std::wstring root = scratch / L"staging";
  int created = 0;
  // The tree mixes files at three depths with an empty folder. A folder can be removed only when
  // it is empty, so the helper has to work from the deepest level upwards.
  ASSERT_EQ(0, folder_CreateTree((root + L"\\one\\two").c_str(), nullptr, &created));
  ASSERT_EQ(0, folder_CreateTree((root + L"\\empty").c_str(), nullptr, &created));
  ScratchFolder::write(root + L"\\100.usr", "a");
  ScratchFolder::write(root + L"\\one\\101.usr", "b");
  ScratchFolder::write(root + L"\\one\\two\\102.usr", "c");
  ASSERT_EQ(0, folder_RemoveTree(root.c_str(), &sink));
  // file_Exists is also true for folders, so false here means that nothing at all is left at the
  // path.
  EXPECT_FALSE(file_Exists(root.c_str()));
  EXPECT_TRUE(folder_Exists(scratch.path().c_str()));
  // The root is gone by now; removing it again counts as success and writes no line.
  EXPECT_EQ(0, folder_RemoveTree(root.c_str(), &sink));
  EXPECT_TRUE(sink.lines.empty());
}

TEST(FileIsNewer, ComparesTimesAndReportsAFileItCannotOpen) {
  ScratchFolder scratch(L"newer");
  RecordingSlout sink;
  ScratchFolder::write(scratch / L"old", "1");
  // The pause keeps the two file times apart. With equal times "old" would also count as newer
  // than "new", because equality gives 1, as the third comparison shows.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ScratchFolder::write(scratch / L"new", "2");
  int newer = -1;
  ASSERT_EQ(0, file_IsNewer((scratch / L"new").c_str(), (scratch / L"old").c_str(), &sink, &newer));
  EXPECT_EQ(1, newer);
  ASSERT_EQ(0, file_IsNewer((scratch / L"old").c_str(), (scratch / L"new").c_str(), &sink, &newer));
  EXPECT_EQ(0, newer);
  ASSERT_EQ(0, file_IsNewer((scratch / L"old").c_str(), (scratch / L"old").c_str(), &sink, &newer));
  EXPECT_EQ(1, newer);  // not earlier
  EXPECT_TRUE(sink.lines.empty());

  newer = -1;
  EXPECT_EQ(1, file_IsNewer((scratch / L"none").c_str(), (scratch / L"old").c_str(), &sink, &newer));
  // On failure the output is left untouched, so a caller must check the status before using it.
  EXPECT_EQ(-1, newer);
  EXPECT_EQ(std::vector<std::wstring>{L"Error: Unable to create file \"" + (scratch / L"none") + L"\""}, sink.take());
}

#ifdef _WIN32
TEST(FileCreateHandle, OpensWithTheSystemCallAndReportsAFailure) {
  ScratchFolder scratch(L"handle");
  RecordingSlout sink;
  void* file = file_CreateHandle((scratch / L"h.bin").c_str(), GENERIC_WRITE, 0, CREATE_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, &sink);
  // The system call signals failure with INVALID_HANDLE_VALUE and not with null, so a null check
  // would miss it.
  ASSERT_NE(INVALID_HANDLE_VALUE, file);
  CloseHandle(file);
  EXPECT_TRUE(file_Exists((scratch / L"h.bin").c_str()));

  // The folder "none" does not exist, so the open fails whatever the access mode.
  std::wstring bad = scratch / L"none\\h.bin";
  EXPECT_EQ(INVALID_HANDLE_VALUE,
            file_CreateHandle(bad.c_str(), GENERIC_READ, 0, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, &sink));
  EXPECT_EQ(std::vector<std::wstring>{L"Error: Unable to create file \"" + bad + L"\""}, sink.take());
}
#endif

// Fault scenarios of the player's output file, each in a player process of its own with no DSP
// (the output is the input): the output is an input, a folder, or on a disk that fills up. The
// run fails with exit status 4 and the reason, the earlier file stays as it was, and no
// temporary file is left beside it.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/faults/tests/fault_fixture.h"

namespace faults {
namespace {

constexpr DWORD kOutputFailed = 4;
const char kEarlierOutput[] = "an earlier output";

class OutputFileFaultTest : public PlayerFixture {
 protected:
  void SetUp() override {
    PlayerFixture::SetUp();
    writeFloatWav(L"in.wav", 2, kRateHz, music(kInputFrames, 2));
  }

  // Files in folder whose names end in ".partial".
  static std::vector<std::wstring> temporaries(const std::wstring& folder) {
    std::vector<std::wstring> found;
    WIN32_FIND_DATAW entry;
    const HANDLE search = FindFirstFileW((folder + L"\\*.partial").c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE) return found;
    do found.push_back(entry.cFileName);
    while (FindNextFileW(search, &entry));
    FindClose(search);
    return found;
  }

  // Runs the player onto out and checks the failure; prints the scenario's row of the table.
  void expectRefusedAndKept(const char* scenario, const std::wstring& out, const std::string& reason,
                            const std::string& before, const std::wstring& input = L"in.wav") {
    const RunResult r = run(L"--out \"" + out + L"\" " + input);
    EXPECT_EQ(kOutputFailed, r.exit_code) << r.stderr_text;
    EXPECT_NE(std::string::npos, r.stderr_text.find(reason)) << r.stderr_text;
    const std::string after = readText(out);
    EXPECT_EQ(before, after) << "the earlier file stays";
    const std::wstring folder = out.substr(0, out.find_last_of(L'\\'));
    EXPECT_TRUE(temporaries(folder).empty()) << "no temporary is left";
    std::printf("fault | player --out %s | shown: %s | exit %lu | files: OUT %zu bytes -> %zu bytes, temporaries %zu\n",
                scenario, reason.c_str(), static_cast<unsigned long>(r.exit_code), before.size(), after.size(),
                temporaries(folder).size());
    std::fflush(stdout);
  }
};

// The input named as the output, also through another spelling of its path.
TEST_F(OutputFileFaultTest, AnInputAsTheOutputIsRefused) {
  const std::string input = readText(path(L"in.wav"));
  expectRefusedAndKept("the input itself", path(L"in.wav"), "it is also an input", input);
  expectRefusedAndKept("the input, spelt otherwise", dir_ + L"\\.\\IN.WAV", "it is also an input", input);
}

// A folder where the file should go: the rename at the end fails.
TEST_F(OutputFileFaultTest, AFolderInThePlaceOfTheOutputStays) {
  const std::wstring folder = path(L"taken.wav");
  CreateDirectoryW(folder.c_str(), nullptr);
  const RunResult r = run(L"--out taken.wav in.wav");
  EXPECT_EQ(kOutputFailed, r.exit_code) << r.stderr_text;
  EXPECT_NE(std::string::npos, r.stderr_text.find("cannot replace")) << r.stderr_text;
  EXPECT_EQ(FILE_ATTRIBUTE_DIRECTORY, GetFileAttributesW(folder.c_str()) & FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_TRUE(temporaries(dir_).empty());
  std::printf("fault | player --out onto a folder | shown: cannot replace | exit %lu | files: the folder stays, "
              "temporaries %zu\n", static_cast<unsigned long>(r.exit_code), temporaries(dir_).size());
  std::fflush(stdout);
  RemoveDirectoryW(folder.c_str());
}

// A disk with room for the earlier file but not for the new one.
TEST_F(OutputFileFaultTest, AFullDiskKeepsTheEarlierOutput) {
  if (!mountsAllowed()) GTEST_SKIP() << kNoMounts;
  const std::wstring disk = path(L"tiny");
  std::unique_ptr<FaultMount> mount = FaultMount::tinyDisk(disk, 64);
  ASSERT_NE(nullptr, mount);
  writeFile(disk + L"\\out.wav", kEarlierOutput);
  expectRefusedAndKept("onto a full disk", disk + L"\\out.wav", "No space left on device", kEarlierOutput);
  // Long enough that the disk fills while later blocks are still being written out.
  writeFloatWav(L"long.wav", 2, kRateHz, music(kInputFrames * 12, 2));
  expectRefusedAndKept("onto a full disk, midway", disk + L"\\out.wav", "No space left on device", kEarlierOutput,
                       L"long.wav");
}

// The output of a run that succeeds replaces the earlier file whole.
TEST_F(OutputFileFaultTest, ACompleteOutputReplacesTheEarlierFile) {
  writeFile(path(L"out.wav"), kEarlierOutput);
  const RunResult r = run(L"--out out.wav in.wav");
  EXPECT_EQ(0u, r.exit_code) << r.stderr_text;
  WavFormat format;
  EXPECT_EQ(music(kInputFrames, 2), readWav(L"out.wav", format));
  EXPECT_TRUE(temporaries(dir_).empty());
}

}  // namespace
}  // namespace faults

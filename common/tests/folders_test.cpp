// Top folders from the machine registry and the shell, the path table, folder trees. Runs on the
// in-memory registry natively and on the real one under Wine, under a product name of its own
// ("RynTest") so the installation's values are never touched.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "common/folders.h"
#include "common/platform.h"
#include "common/settings_store.h"

namespace {

const wchar_t* const kMachineRoot = L"SOFTWARE\\RynTest";
// The 18 in this path matches the default vendor code of init() below; the two must change
// together. The shared key carries no code.
const wchar_t* const kTopFolderKey = L"SOFTWARE\\RynTest\\18\\top_folder";
const wchar_t* const kSharedFolderKey = L"SOFTWARE\\RynTest\\Shared\\top_shared_folde1";

// A scratch folder of this test program, written with backslashes as the product's paths are.
std::wstring scratchFolder(const wchar_t* name) {
  // The temporary path may end in a separator, so one is removed before the name is joined on:
  // "/tmp/" becomes "\tmp", and the result is "\tmp\name" without a doubled backslash.
  std::wstring base = std::filesystem::temp_directory_path().wstring();
  for (auto& c : base)
    if (c == L'/') c = L'\\';
  if (!base.empty() && base.back() == L'\\') base.pop_back();
  return base + L"\\" + name;
}

// The same path for std::filesystem, which natively knows only the slash.
std::filesystem::path fsPath(std::wstring path) {
#ifndef _WIN32
  for (auto& c : path)
    if (c == L'\\') c = L'/';
#endif
  return std::filesystem::path(path);
}

class TopFoldersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platformRegDeleteTree(kRootLocalMachine, kMachineRoot);
    vendor_ = scratchFolder(L"ryn_folders_vendor");
    shared_ = scratchFolder(L"ryn_folders_shared");
    platformCreateFolder(vendor_.c_str());
    platformCreateFolder(shared_.c_str());
  }
  void TearDown() override { platformRegDeleteTree(kRootLocalMachine, kMachineRoot); }

  int init(TopFolders* folders, int vendorCode = 18, const wchar_t* loadedFrom = nullptr) {
    const wchar_t* failed = nullptr;
    int status = folders_InitTopFolders(folders, L"RynTest", vendorCode, 1, loadedFrom, &failed);
    failedName_ = failed ? failed : L"";
    return status;
  }

  std::wstring vendor_, shared_, failedName_;
};

}  // namespace

TEST_F(TopFoldersTest, InstallationFoldersLoseOneTrailingBackslashAndShellFoldersAreSet) {
  // Only this value is written with a trailing backslash; the shared one has none and must come
  // back unchanged.
  ASSERT_EQ(0, regWriteValue(kRootLocalMachine, kTopFolderKey, (vendor_ + L"\\").c_str()));
  ASSERT_EQ(0, regWriteValue(kRootLocalMachine, kSharedFolderKey, shared_.c_str()));
  TopFolders folders;
  ASSERT_EQ(0, init(&folders)) << failedName_;
  EXPECT_EQ(vendor_, folders.programFilesVendorSpecific);
  EXPECT_EQ(shared_, folders.programFilesAllVendors);
  // The all-users folder is the shell's folder plus product name and vendor code, here
  // "\RynTest\18".
  EXPECT_EQ(std::wstring(folders.programData) + L"\\RynTest\\18", folders.programDataAllUsers);
  EXPECT_TRUE(std::wstring(folders.programDataUserSpecific).ends_with(L"\\RynTest\\18"))
      << folders.programDataUserSpecific;
  // The shell's folder differs between machines and users, so only its presence can be checked.
  EXPECT_NE(0, folders.myDocuments[0]);
  EXPECT_EQ(0, folders.remixFolderUsed);
}

TEST_F(TopFoldersTest, MissingOrFileInstallationFoldersFailAndVendorZeroNeedsNone) {
  TopFolders folders;
  // The steps repair one value at a time, and the reported name shows how far the call got:
  // top_folder is judged before top_shared_folde1.
  EXPECT_EQ(1, init(&folders)) << "no top_folder key at all";
  EXPECT_EQ(L"top_folder", failedName_);

  const std::wstring file = scratchFolder(L"ryn_folders_a_file.txt");
  FILE* f = platformOpenFile(file.c_str(), L"w");
  ASSERT_NE(nullptr, f);
  std::fclose(f);
  ASSERT_EQ(0, regWriteValue(kRootLocalMachine, kTopFolderKey, file.c_str()));
  EXPECT_EQ(1, init(&folders)) << "top_folder naming a file";
  EXPECT_EQ(L"top_folder", failedName_);

  // With top_folder now valid, the failure moves on to the shared folder.
  ASSERT_EQ(0, regWriteValue(kRootLocalMachine, kTopFolderKey, vendor_.c_str()));
  EXPECT_EQ(1, init(&folders)) << "no top_shared_folde1";
  EXPECT_EQ(L"top_shared_folde1", failedName_);

  // All values are removed again, so success with vendor code 0 shows that the registry is not
  // needed; both installation folders then come back empty.
  platformRegDeleteTree(kRootLocalMachine, kMachineRoot);
  EXPECT_EQ(0, init(&folders, 0));
  EXPECT_EQ(0, folders.programFilesVendorSpecific[0]);
  EXPECT_EQ(0, folders.programFilesAllVendors[0]);
}

TEST_F(TopFoldersTest, WithoutAnInstallationTheModuleFolderServesBothInstallationFolders) {
  const std::wstring package = scratchFolder(L"ryn_folders_package");
  platformCreateFolder(package.c_str());
  TopFolders folders;
  ASSERT_EQ(0, init(&folders, 18, (package + L"\\").c_str())) << "no top_folder key: " << failedName_;
  EXPECT_EQ(package, folders.programFilesVendorSpecific);
  EXPECT_EQ(package, folders.programFilesAllVendors);

  ASSERT_EQ(0, regWriteValue(kRootLocalMachine, kTopFolderKey, L""));
  ASSERT_EQ(0, init(&folders, 18, package.c_str())) << "empty top_folder: " << failedName_;
  EXPECT_EQ(package, folders.programFilesVendorSpecific);

  EXPECT_EQ(1, init(&folders, 18, scratchFolder(L"ryn_folders_no_such_package").c_str()))
      << "the module folder must exist";
  EXPECT_EQ(1, init(&folders, 18, L"")) << "no module folder known";

  // An installation that names a bad folder is broken, not absent: it still fails.
  ASSERT_EQ(0, regWriteValue(kRootLocalMachine, kTopFolderKey, scratchFolder(L"ryn_folders_gone").c_str()));
  EXPECT_EQ(1, init(&folders, 18, package.c_str()));
  EXPECT_EQ(L"top_folder", failedName_);

  // An installation wins over the module folder.
  ASSERT_EQ(0, regWriteValue(kRootLocalMachine, kTopFolderKey, vendor_.c_str()));
  ASSERT_EQ(0, regWriteValue(kRootLocalMachine, kSharedFolderKey, shared_.c_str()));
  ASSERT_EQ(0, init(&folders, 18, package.c_str())) << failedName_;
  EXPECT_EQ(vendor_, folders.programFilesVendorSpecific);
  EXPECT_EQ(shared_, folders.programFilesAllVendors);
}

TEST(FoldersGetPath, FormatsEveryKindOfRequestAndRefusesTheRest) {
  TopFolders folders{};
  textCopy(folders.programFilesVendorSpecific, kPathUnits, L"C:\\PF\\Ryn");
  textCopy(folders.programFilesAllVendors, kPathUnits, L"C:\\PF\\Shared");
  textCopy(folders.programDataUserSpecific, kPathUnits, L"C:\\Local\\Ryn\\18");
  textCopy(folders.myDocuments, kPathUnits, L"C:\\Docs");
  // The arguments after the request fill the variable parts: "blue" appears in request 9, the
  // number 10 in request 11, and request 104 returns the temporary folder as passed in.
  struct {
    int request;
    const wchar_t* path;
  } const cases[] = {
      {1, L"C:\\PF\\Ryn\\Help\\index.html"},
      {4, L"C:\\Local\\Ryn\\18\\Tmp\\trace_on.txt"},
      {5, L"C:\\PF\\Shared\\Skins\\ryn_skin.txt"},
      {6, L"C:\\Local\\Ryn\\18\\ryn_skin.txt"},
      {9, L"C:\\PF\\Shared\\Skins\\Plugin\\blue\\skin_definition.txt"},
      {11, L"C:\\Local\\Ryn\\18\\Cache\\cached_section_10.rxl"},
      {14, L"C:\\PF\\Ryn\\Help\\Ryn Manual.chm"},
      {15, L"C:\\PF\\Ryn\\Tmp\\tmp_section.rxl"},
      {17, L"C:\\Docs\\archive.cab"},
      {18, L"C:\\PF\\Ryn\\Apps\\CABARC.exe"},
      {20, L"C:\\PF\\Ryn\\Apps\\zentra_sm.exe"},
      {100, L"C:\\Local\\Ryn\\18\\Tmp"},
      {101, L"C:\\PF\\Ryn\\Presets\\Rozavodu"},
      {102, L"C:\\Local\\Ryn\\18\\Presets\\User"},
      {104, L"C:\\Temp"},
      {105, L"C:\\Local\\Ryn\\18\\SongPreset"},
      {106, L"C:\\PF\\Ryn\\Apps"},
  };
  wchar_t path[kPathUnits];
  for (const auto& c : cases) {
    EXPECT_EQ(0, folders_GetPath(folders, c.request, L"C:\\Temp", L"blue", 10, path)) << c.request;
    EXPECT_EQ(std::wstring(c.path), path) << c.request;
  }
  // Gaps inside the numbering (8, 16, 103) and numbers just outside its two ranges (0, 21, 99,
  // 107). A refused request also empties the path, so no result of an earlier call stays in it.
  for (int unknown : {0, 8, 16, 21, 99, 103, 107}) {
    EXPECT_EQ(1, folders_GetPath(folders, unknown, L"C:\\Temp", L"blue", 10, path)) << unknown;
    EXPECT_EQ(0, path[0]);
  }
  // The path for request 100 contains neither the temporary nor the installation folder, yet the
  // call is expected to fail when either one is empty.
  EXPECT_EQ(1, folders_GetPath(folders, 100, L"", nullptr, 10, path)) << "no system temporary folder";
  folders.programFilesVendorSpecific[0] = 0;
  EXPECT_EQ(1, folders_GetPath(folders, 100, L"C:\\Temp", nullptr, 10, path)) << "no installation folder";
}

TEST(FoldersCreateTree, CreatesEveryMissingLevelAndAcceptsExistingOnes) {
  const std::wstring top = scratchFolder(L"ryn_folders_tree");
  // Removes what an interrupted run may have left; otherwise the first call could pass without
  // creating anything.
  std::filesystem::remove_all(fsPath(top));
  // The trailing backslash must not count as a further, nameless level.
  const std::wstring deep = top + L"\\A\\B\\C\\";
  ASSERT_EQ(0, folders_CreateTree(deep.c_str()));
  EXPECT_TRUE(platformFolderExists((top + L"\\A\\B\\C").c_str()));
  EXPECT_EQ(0, folders_CreateTree(deep.c_str())) << "an existing tree counts as created";
  std::filesystem::remove_all(fsPath(top));
}

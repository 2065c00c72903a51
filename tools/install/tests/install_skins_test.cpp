// The installer's skins step run twice, as a reinstallation does: the user's skin choice made in
// between still wins at the next start-up, and the built skins still replace the installed ones.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "skins/skin_catalogue.h"

namespace {

namespace fs = std::filesystem;

void writeText(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

std::string readText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class InstallSkinsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("ryn_install_test_" + std::to_string(std::random_device()()));
    // A skin the version test accepts: version 5 needs only "main.bmp".
    for (const char* skin : {"default_foobar2000", "studio"}) writeText(built() / skin / "main.bmp", "BM");
    writeText(built() / "ryn_skin.txt", "default_foobar2000\n");
  }
  void TearDown() override { fs::remove_all(root_); }

  fs::path built() const { return root_ / "build" / "Skins"; }
  fs::path installed() const { return root_ / "prefix" / "Skins"; }
  fs::path localChoice() const { return root_ / "user" / "ryn_skin.txt"; }

  void install() {
    const std::string command = std::string("bash '") + RYN_INSTALL_SKINS_SCRIPT + "' '" + built().string() + "' '" +
                                installed().string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
  }

  // The skin the next start-up selects from the two selection files.
  std::wstring skinAtStartUp() {
    SkinSelection selection;
    skinInitDefaultNames(installed().wstring(), L"foobar2000", &selection);
    skinReadStoredSelection((installed() / "ryn_skin.txt").wstring(), localChoice().wstring(), installed().wstring(),
                            &selection);
    return skinCurrentName(selection);
  }

  fs::path root_;
};

TEST_F(InstallSkinsTest, ReinstallingKeepsTheUsersChoiceAndUpdatesTheSkins) {
  install();
  EXPECT_EQ(readText(installed() / "ryn_skin.txt"), "default_foobar2000\n");
  EXPECT_EQ(skinAtStartUp(), L"default_foobar2000") << "a first installation chooses the default skin";

  fs::create_directories(localChoice().parent_path());
  ASSERT_EQ(skinWriteSelectionFile(localChoice().wstring(), L"studio"), 0);  // the user's choice
  ASSERT_EQ(skinAtStartUp(), L"studio");

  // A later build: its selection file and a skin are newer than anything installed.
  const fs::file_time_type later = fs::last_write_time(localChoice()) + std::chrono::hours(1);
  writeText(built() / "studio" / "main.bmp", "BM updated");
  fs::last_write_time(built() / "ryn_skin.txt", later);
  const fs::file_time_type installedChoiceTime = fs::last_write_time(installed() / "ryn_skin.txt");
  install();
  EXPECT_EQ(fs::last_write_time(installed() / "ryn_skin.txt"), installedChoiceTime) << "the default choice is kept";
  EXPECT_EQ(skinAtStartUp(), L"studio") << "the user's choice survives the reinstallation";
  EXPECT_EQ(readText(installed() / "studio" / "main.bmp"), "BM updated") << "the skins themselves are updated";

  // An installation that lost its default choice gets it back.
  fs::remove(installed() / "ryn_skin.txt");
  install();
  EXPECT_EQ(readText(installed() / "ryn_skin.txt"), "default_foobar2000\n");
}

}  // namespace

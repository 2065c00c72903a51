// The layers include only downwards. Lowest first: common (with sdk/ and the resource ids of
// resources/ beside it), dsp and spectrum, engine, presets and songs, skins, window, host; player,
// tools, settings_program, bench and fuzz stand on top (they may include any folder), and lv2
// stands on the engine only. The resource scripts (.rc) assemble the binaries and are not checked.
//
// Every #include "folder/..." of a C++ file of the product (outside tests/ folders, whose
// harnesses may drive a whole player) must name its own folder or a lower layer; two folders of
// one layer do not include each other.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>

namespace {

namespace fs = std::filesystem;

constexpr int kTop = 100;

const std::map<std::string, int> kLayers = {
    {"common", 0}, {"sdk", 0},    {"resources", 0}, {"dsp", 1},    {"spectrum", 1},
    {"engine", 2}, {"presets", 3}, {"songs", 3},     {"skins", 4},  {"window", 5},
    {"host", 6},   {"player", kTop}, {"tools", kTop}, {"settings_program", kTop},
    {"bench", kTop}, {"fuzz", kTop}, {"lv2", kTop}};

// lv2/ may include only these, whatever their layer.
const std::set<std::string> kLv2Below = {"common", "dsp", "spectrum", "engine", "lv2"};

// Files that stand in a higher layer than their folder, and why.
const std::map<std::string, std::string> kFilesOnTop = {
    {"lv2/make_lv2_bundle.cpp", "the bundle's Turtle generator, a build-host tool that reads the factory presets"}};

bool allowed(const std::string& from, const std::string& to) {
  if (from == to) return true;
  if (from == "lv2") return kLv2Below.count(to) == 1;
  const auto target = kLayers.find(to);
  if (target == kLayers.end()) return false;
  const int fromLayer = kLayers.at(from);
  return fromLayer == kTop || target->second < fromLayer;
}

// Every include of a folder of the tree that the product's C++ files make against the order, as
// "file: folder/header".
std::vector<std::string> includesAgainstTheOrder(const fs::path& root) {
  const std::regex include(R"(^\s*#\s*include\s*"([A-Za-z0-9_]+)/[^"]*")");
  std::vector<std::string> wrong;
  for (const auto& [folder, layer] : kLayers) {
    if (!fs::is_directory(root / folder)) continue;
    for (const auto& entry : fs::recursive_directory_iterator(root / folder)) {
      const fs::path path = entry.path();
      const std::string ext = path.extension().string();
      if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
      const std::string relative = fs::relative(path, root).generic_string();
      if (relative.find("/tests/") != std::string::npos || kFilesOnTop.count(relative) == 1) continue;
      std::ifstream in(path);
      std::string line;
      std::smatch match;
      while (std::getline(in, line))
        if (std::regex_search(line, match, include) && kLayers.count(match[1]) == 1 && !allowed(folder, match[1]))
          wrong.push_back(relative + ": " + line);
    }
  }
  return wrong;
}

TEST(IncludeOrder, OrderRules) {
  struct Case {
    const char* from;
    const char* to;
    bool allowed;
  } cases[] = {
      {"window", "skins", true},   {"skins", "window", false},   {"skins", "skins", true},
      {"common", "engine", false}, {"dsp", "spectrum", false},   {"presets", "songs", false},
      {"engine", "dsp", true},     {"host", "window", true},     {"window", "host", false},
      {"lv2", "engine", true},     {"lv2", "presets", false},    {"engine", "lv2", false},
      {"player", "host", true},    {"common", "sdk", false},     {"bench", "lv2", true},
  };
  for (const Case& c : cases) EXPECT_EQ(c.allowed, allowed(c.from, c.to)) << c.from << " -> " << c.to;
}

TEST(IncludeOrder, TheProductIncludesOnlyDownwards) {
  const fs::path root = RYN_SOURCE_DIR;
  ASSERT_TRUE(fs::is_regular_file(root / "common" / "platform.h")) << root;
  for (const std::string& include : includesAgainstTheOrder(root)) ADD_FAILURE() << include;
}

}  // namespace

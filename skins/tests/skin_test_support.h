// Helpers of the skin tests: a temporary skins folder that owns itself, skins put together from
// the fixture definitions and tiny generated bitmaps, and a bitmap size probe.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace skintest {

inline std::filesystem::path fixturePath(const std::string& name) {
  return std::filesystem::path(RYN_SKIN_FIXTURES_DIR) / name / "skin_definition.txt";
}

inline std::string readText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void writeText(const std::filesystem::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

// A plain 24-bit bitmap of one colour.
inline void writeBitmap(const std::filesystem::path& path, int width, int height) {
  int rowBytes = (width * 3 + 3) & ~3;
  uint32_t imageBytes = static_cast<uint32_t>(rowBytes * height);
  std::vector<uint8_t> file(54 + imageBytes, 0x40);
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) file[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  std::fill(file.begin(), file.begin() + 54, 0);
  file[0] = 'B';
  file[1] = 'M';
  put32(2, static_cast<uint32_t>(file.size()));
  put32(10, 54);
  put32(14, 40);
  put32(18, static_cast<uint32_t>(width));
  put32(22, static_cast<uint32_t>(height));
  file[26] = 1;
  file[28] = 24;
  put32(34, imageBytes);
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
}

// Width and height from a bitmap file's header; false when it is not a readable bitmap.
inline bool bitmapSize(const std::filesystem::path& path, int* width, int* height) {
  std::string bytes = readText(path);
  if (bytes.size() < 26 || bytes[0] != 'B' || bytes[1] != 'M') return false;
  auto get32 = [&](size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(bytes[at + i]);
    return static_cast<int32_t>(v);
  };
  *width = get32(18);
  *height = get32(22) < 0 ? -get32(22) : get32(22);
  return true;
}

// A skins folder of its own below the system's temporary folder, removed with the object.
class TempSkinsFolder {
 public:
  TempSkinsFolder() {
    std::random_device random;
    root_ = std::filesystem::temp_directory_path() / ("ryn_skins_test_" + std::to_string(random()));
    std::filesystem::create_directories(root_);
  }
  ~TempSkinsFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  TempSkinsFolder(const TempSkinsFolder&) = delete;
  TempSkinsFolder& operator=(const TempSkinsFolder&) = delete;

  const std::filesystem::path& root() const { return root_; }
  std::wstring folder() const { return root_.wstring(); }
  std::wstring skinFolder(const std::string& name) const { return (root_ / name).wstring(); }

  // A skin folder with the given definition text (none when empty) and bitmaps.
  void addSkin(const std::string& name, const std::string& definition, std::initializer_list<const char*> bitmaps) {
    std::filesystem::create_directories(root_ / name);
    if (!definition.empty()) writeText(root_ / name / "skin_definition.txt", definition);
    for (const char* bitmap : bitmaps) writeBitmap(root_ / name / bitmap, 4, 4);
  }

 private:
  std::filesystem::path root_;
};

// Splits a definition into its lines (without line ends) and joins them back with "\n".
inline std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  for (char c : text) {
    if (c == '\n') {
      lines.push_back(line);
      line.clear();
    } else if (c != '\r') {
      line += c;
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

inline std::string joinLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

}  // namespace skintest

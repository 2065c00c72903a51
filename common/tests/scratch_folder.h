// A scratch folder of one test, below the user's local application data folder (natively a
// temporary folder), removed with everything in it when the test ends. Works in both builds.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "common/file_helpers.h"
#include "common/platform.h"
#include "common/text_utils.h"

class ScratchFolder {
 public:
  explicit ScratchFolder(const std::wstring& name) {
    wchar_t base[kPathUnits];
    EXPECT_EQ(0, platformGetSpecialFolder(kFolderLocalAppData, true, base, kPathUnits));
    path_ = std::wstring(base) + L"\\ryn_scratch_" + name;
    folder_RemoveTree(path_.c_str(), nullptr);
    int created = 0;
    EXPECT_EQ(0, folder_CreateTree(path_.c_str(), nullptr, &created));
    EXPECT_EQ(1, created) << "cannot create the scratch folder";
  }
  ~ScratchFolder() { folder_RemoveTree(path_.c_str(), nullptr); }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::wstring& path() const { return path_; }
  std::wstring operator/(const std::wstring& name) const { return path_ + L"\\" + name; }

  // Writes bytes into a file (binary), replacing it.
  static void write(const std::wstring& path, const std::string& bytes) {
    FILE* f = platformOpenFile(path.c_str(), L"wb");
    ASSERT_NE(nullptr, f) << "cannot write a fixture file";
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  // The bytes of a file, or "<missing>".
  static std::string read(const std::wstring& path) {
    FILE* f = platformOpenFile(path.c_str(), L"rb");
    if (f == nullptr) return "<missing>";
    std::string bytes;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.append(buffer, n);
    std::fclose(f);
    return bytes;
  }

 private:
  std::wstring path_;
};

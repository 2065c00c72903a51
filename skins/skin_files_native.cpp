// The skin file-system services on POSIX systems, for the native build and its tests.
#include "skins/skin_files.h"

#include <dirent.h>
#include <sys/stat.h>

#include <filesystem>
#include <system_error>

#include "common/text_utils.h"

namespace {

// The backslash path of the product as a UTF-8 path with slashes; empty when it does not convert.
std::string nativePath(const std::wstring& path) {
  std::wstring slashed = path;
  for (wchar_t& c : slashed)
    if (c == L'\\') c = L'/';
  std::string utf8(slashed.size() * 4 + 1, '\0');
  if (textWideToUtf8(slashed.c_str(), utf8.data(), utf8.size()) != 0) return std::string();
  utf8.resize(std::char_traits<char>::length(utf8.c_str()));
  return utf8;
}

}  // namespace

int skinFilesListFolders(const std::wstring& folder, std::vector<std::wstring>* names) {
  names->clear();
  std::string base = nativePath(folder);
  DIR* dir = base.empty() ? nullptr : ::opendir(base.c_str());
  if (dir == nullptr) return 1;
  while (const dirent* entry = ::readdir(dir)) {
    struct stat st;
    std::string full = base + "/" + entry->d_name;
    if (::stat(full.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
    wchar_t wide[kPathUnits];
    if (textUtf8ToWide(entry->d_name, wide, kPathUnits) == 0) names->push_back(wide);
  }
  ::closedir(dir);
  return 0;
}

int skinFilesTime(const std::wstring& path, uint64_t* time) {
  struct stat st;
  std::string native = nativePath(path);
  if (native.empty() || ::stat(native.c_str(), &st) != 0) return 1;
  *time = static_cast<uint64_t>(st.st_mtim.tv_sec) * 1000000000u + static_cast<uint64_t>(st.st_mtim.tv_nsec);
  return 0;
}

int skinFilesRemoveTree(const std::wstring& folder) {
  std::string native = nativePath(folder);
  std::error_code error;
  if (native.empty() || std::filesystem::remove_all(native, error) == 0 || error) return 1;
  return 0;
}

// CABARC.exe: the archiver the preset archives run. It accepts exactly two command lines:
//   CABARC N <archive> <files...>          a new cabinet of the files (wildcards allowed)
//   CABARC -o X <archive> *.* <folder>\    extract every file into the folder, overwriting
// Exit code 0 on success, 1 on failure, 2 for any other command line.
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tools/cabarc/cab_archiver.h"

namespace {

int usage() {
  std::fprintf(stderr, "usage: CABARC N <archive> <files...>\n       CABARC -o X <archive> *.* <folder>\\\n");
  return 2;
}

// The plain files a pattern names, in the order the system lists them.
bool expandPattern(const std::wstring& pattern, std::vector<std::wstring>* files) {
  size_t cut = pattern.find_last_of(L"\\/");
  std::wstring folder = cut == std::wstring::npos ? L"" : pattern.substr(0, cut + 1);
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW(pattern.c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return false;
  do {
    if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) files->push_back(folder + data.cFileName);
  } while (FindNextFileW(find, &data));
  FindClose(find);
  return true;
}

int create(const std::wstring& archive, const std::vector<std::wstring>& patterns) {
  std::vector<std::wstring> files;
  for (const std::wstring& pattern : patterns) {
    if (!expandPattern(pattern, &files)) {
      std::fprintf(stderr, "CABARC: nothing matches %ls\n", pattern.c_str());
      return 1;
    }
  }
  return cabCreate(archive, files);
}

int extract(const std::wstring& archive, std::wstring folder) {
  if (folder.size() > 1 && (folder.back() == L'\\' || folder.back() == L'/')) folder.pop_back();
  DWORD attributes = GetFileAttributesW(folder.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    std::fprintf(stderr, "CABARC: no folder %ls\n", folder.c_str());
    return 1;
  }
  return cabExtract(archive, folder);
}

}  // namespace

int main() {
  int count = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &count);
  if (argv == nullptr) return usage();
  std::vector<std::wstring> args(argv + 1, argv + count);
  LocalFree(argv);
  if (args.size() >= 3 && args[0] == L"N") return create(args[1], {args.begin() + 2, args.end()});
  if (args.size() == 5 && args[0] == L"-o" && args[1] == L"X" && args[3] == L"*.*") return extract(args[2], args[4]);
  return usage();
}

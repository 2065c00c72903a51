// The file half of the native (Linux) platform seam, shared by the product's seam
// (platform_native.cpp) and the tests' fake (platform_testing_native.cpp): wide backslash paths
// mapped to the file system, and the ANSI code page as Latin-1.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>

#include "common/platform.h"
#include "common/platform_native_support.h"
#include "common/text_utils.h"

// Each path goes through platformNativePath before a POSIX or C library call sees it. A path that
// cannot be converted comes back empty, and the system rejects an empty path, so it ends as an
// ordinary failure. The only state carried between calls is errno: a failed copy, move or folder
// removal leaves the reason there and platformLastErrorText turns it into text, so ask for it on
// the same thread before another call changes errno. The two code page functions at the end stand
// apart and check the room, terminator included, before they write.
std::string platformNativePath(const wchar_t* path) {
  std::wstring w(path);
  for (auto& c : w)
    if (c == L'\\') c = L'/';
  char buffer[4096];
  if (textWideToUtf8(w.c_str(), buffer, sizeof buffer) != 0) return std::string();
  return buffer;
}

FILE* platformOpenFile(const wchar_t* path, const wchar_t* mode) {
  platformNativeCountCall();
  char narrowMode[16];
  if (textWideToUtf8(mode, narrowMode, sizeof narrowMode) != 0) return nullptr;
  std::string native = platformNativePath(path);
  if (native.empty()) return nullptr;
  return std::fopen(native.c_str(), narrowMode);
}

int platformCreateFolder(const wchar_t* path) {
  platformNativeCountCall();
  platformNativeCountCall();
  return ::mkdir(platformNativePath(path).c_str(), 0777) == 0 ? 0 : 1;
}

bool platformFolderExists(const wchar_t* path) {
  platformNativeCountCall();
  struct stat st;
  return ::stat(platformNativePath(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

int platformDeleteFile(const wchar_t* path) {
  platformNativeCountCall();
  platformNativeCountCall();
  return ::unlink(platformNativePath(path).c_str()) == 0 ? 0 : 1;
}

bool platformPathExists(const wchar_t* path) {
  platformNativeCountCall();
  struct stat st;
  return ::stat(platformNativePath(path).c_str(), &st) == 0;
}

int platformCopyFile(const wchar_t* source, const wchar_t* destination) {
  platformNativeCountCall();
  FILE* in = std::fopen(platformNativePath(source).c_str(), "rb");
  if (in == nullptr) return 1;
  FILE* out = std::fopen(platformNativePath(destination).c_str(), "wb");
  if (out == nullptr) {
    // Closing the source may change errno, which must still tell platformLastErrorText why the
    // destination did not open.
    int saved = errno;
    std::fclose(in);
    errno = saved;
    return 1;
  }
  char buffer[8192];
  bool ok = true;
  size_t n;
  while (ok && (n = std::fread(buffer, 1, sizeof buffer, in)) > 0) ok = std::fwrite(buffer, 1, n, out) == n;
  // fread returns 0 both at the end of the file and on an error; only ferror tells them apart.
  ok = ok && !std::ferror(in);
  int saved = errno;
  std::fclose(in);
  // Buffered data may fail to reach the disk only at this close, so its result counts. It stands
  // first in the condition so that the file is closed even after a failed copy.
  ok = std::fclose(out) == 0 && ok;
  if (!ok) errno = saved != 0 ? saved : EIO;
  return ok ? 0 : 1;
}

int platformMoveFileReplacing(const wchar_t* source, const wchar_t* destination) {
  platformNativeCountCall();
  return std::rename(platformNativePath(source).c_str(), platformNativePath(destination).c_str()) == 0 ? 0 : 1;
}

// A hard link claims the name atomically (it fails when the name exists); the source name goes after.
int platformMoveFileNew(const wchar_t* source, const wchar_t* destination) {
  platformNativeCountCall();
  const std::string from = platformNativePath(source);
  // errno must be read directly after link: EEXIST means the name was taken, and the source is
  // then still in place.
  if (::link(from.c_str(), platformNativePath(destination).c_str()) != 0) return errno == EEXIST ? kPathTaken : 1;
  return ::unlink(from.c_str()) == 0 ? 0 : 1;
}

uint32_t platformProcessId() {
  platformNativeCountCall();
  return static_cast<uint32_t>(::getpid());
}

int platformRemoveFolder(const wchar_t* path) {
  platformNativeCountCall();
  platformNativeCountCall();
  return ::rmdir(platformNativePath(path).c_str()) == 0 ? 0 : 1;
}

void platformLastErrorText(wchar_t* text, size_t units) {
  platformNativeCountCall();
  if (textUtf8ToWide(std::strerror(errno), text, units) != 0 && units > 0) text[0] = 0;
  textCutTrailingLineEnds(text);
}

int platformListFolder(const wchar_t* path, std::vector<PlatformFolderEntry>* entries) {
  platformNativeCountCall();
  std::string native = platformNativePath(path);
  DIR* dir = ::opendir(native.c_str());
  if (dir == nullptr) return 1;
  // Cleared only once the folder is open, so a failed call leaves the caller's list as it was.
  entries->clear();
  while (dirent* entry = ::readdir(dir)) {
    std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat st;
    // stat follows symbolic links, so a link to a folder counts as a folder; an entry that stat
    // cannot reach is listed as a file.
    bool isFolder = ::stat((native + "/" + name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    wchar_t wide[1024];
    if (textUtf8ToWide(name.c_str(), wide, 1024) != 0) continue;
    entries->push_back({wide, isFolder});
  }
  ::closedir(dir);
  return 0;
}

int platformFileNewestTime(const wchar_t* path, int64_t* time) {
  platformNativeCountCall();
  std::string native = platformNativePath(path);
  // stat needs no read permission on the file itself, so opening it is what enforces the rule that
  // an unreadable file returns 1.
  FILE* f = std::fopen(native.c_str(), "rb");
  if (f == nullptr) return 1;
  std::fclose(f);
  struct stat st;
  if (::stat(native.c_str(), &st) != 0) return 1;
  // Both times become nanoseconds before they are compared: 5 s and 20 ns give 5000000020.
  int64_t written = int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec;
  int64_t changed = int64_t{st.st_ctim.tv_sec} * 1000000000 + st.st_ctim.tv_nsec;
  *time = written > changed ? written : changed;
  return 0;
}

// ---- ANSI code page: Latin-1 in the native build ----

int textAnsiToWide(const char* in, wchar_t* out, size_t outUnits) {
  size_t n = std::strlen(in);
  if (n + 1 > outUnits) return 1;
  // The step through unsigned char keeps bytes from 0x80 up positive: 0xE9 becomes U+00E9. Running
  // to i == n copies the terminator too.
  for (size_t i = 0; i <= n; ++i) out[i] = static_cast<wchar_t>(static_cast<unsigned char>(in[i]));
  return 0;
}

int textWideToAnsi(const wchar_t* in, char* out, size_t outBytes) {
  size_t n = std::wcslen(in);
  if (n + 1 > outBytes) return 1;
  // Latin-1 ends at 0xFF, so U+20AC becomes '?'.
  for (size_t i = 0; i <= n; ++i) out[i] = in[i] <= 0xFF ? static_cast<char>(in[i]) : '?';
  return 0;
}

// Scratch folder, file writes and check failures of the fuzz targets.
#include "fuzz/fuzz_support.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace {

std::string createScratchFolder() {
  const char* base = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset; otherwise the pattern would start at the root, as
  // "/ryn-fuzz-XXXXXX".
  std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/ryn-fuzz-XXXXXX";
  // mkdtemp replaces the six X's in place, so pattern then holds the real path.
  if (mkdtemp(pattern.data()) == nullptr) {
    std::perror("mkdtemp");
    std::abort();
  }
  return pattern;
}

void removeScratchFolder() {
  std::error_code ignored;
  // The error_code overload reports failure without a filesystem_error, which must not escape an
  // exit handler.
  std::filesystem::remove_all(fuzzScratchFolder(), ignored);
}

}  // namespace

const std::string& fuzzScratchFolder() {
  static const std::string folder = createScratchFolder();
  // Registered after the string's destructor, so it runs before it.
  static const bool removedAtExit = std::atexit(removeScratchFolder) == 0;
  (void)removedAtExit;
  return folder;
}

std::string fuzzScratchPath(const std::string& name) { return fuzzScratchFolder() + "/" + name; }

std::string fuzzScratchSubfolder(const std::string& name) {
  std::string path = fuzzScratchPath(name);
  std::error_code error;
  // Creates missing parents too, so "skins/main" works; an existing folder is no error.
  std::filesystem::create_directories(path, error);
  if (error) fuzzCheckFailed("scratch subfolder created", __FILE__, __LINE__);
  return path;
}

void fuzzWriteFile(const std::string& path, const uint8_t* data, size_t size) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) fuzzCheckFailed("scratch file opened", __FILE__, __LINE__);
  size_t done = 0;
  // write may take fewer bytes than asked, so each pass resumes at done. With size 0 the loop is
  // skipped and data may be null.
  while (done < size) {
    ssize_t n = ::write(fd, data + done, size - done);
    if (n <= 0) fuzzCheckFailed("scratch file written", __FILE__, __LINE__);
    done += static_cast<size_t>(n);
  }
  ::close(fd);
}

void fuzzLink(const std::string& target, const std::string& link) {
  // link fails if the name already exists, so each link can be made only once per run.
  if (::link(target.c_str(), link.c_str()) != 0) fuzzCheckFailed("hard link created", __FILE__, __LINE__);
}

// Widens byte by byte without decoding, so a multi-byte character would be split.
std::wstring fuzzWide(const std::string& path) { return std::wstring(path.begin(), path.end()); }

void fuzzCheckFailed(const char* condition, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, condition);
  // abort skips exit handlers, so the scratch folder stays on disk after a failed check.
  std::abort();
}

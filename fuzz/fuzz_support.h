// Shared pieces of the fuzz targets: a private scratch folder per process, whole-file writes and
// a reader that takes fixed-size fields from the fuzzer's input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

// A folder of its own below $TMPDIR (or /tmp), created on first use and removed at exit.
const std::string& fuzzScratchFolder();
// scratch folder + "/" + name.
std::string fuzzScratchPath(const std::string& name);
// Creates a folder below the scratch folder and returns its path.
std::string fuzzScratchSubfolder(const std::string& name);
// Replaces the file's content in place (the inode stays, so hard links see the new bytes).
// Aborts when the file cannot be written: a target must never run on stale content.
void fuzzWriteFile(const std::string& path, const uint8_t* data, size_t size);
// Creates link as a hard link to target, aborting on failure.
void fuzzLink(const std::string& target, const std::string& link);
// A path as the product's wide text (ASCII scratch paths only).
std::wstring fuzzWide(const std::string& path);

// Fields taken from the front of the input; past its end every field reads as zero.
class FuzzInput {
 public:
  FuzzInput(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool empty() const { return at_ >= size_; }
  uint8_t u8() { return at_ < size_ ? data_[at_++] : 0; }
  uint16_t u16() { return static_cast<uint16_t>(u8() | u8() << 8); }
  uint32_t u32() { return static_cast<uint32_t>(u16()) | static_cast<uint32_t>(u16()) << 16; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

// Stops the run with a message when an invariant of the code under test does not hold; libFuzzer
// saves the input as a crash.
#define FUZZ_CHECK(condition)                                                                 \
  do {                                                                                        \
    if (!(condition)) fuzzCheckFailed(#condition, __FILE__, __LINE__);                        \
  } while (0)
[[noreturn]] void fuzzCheckFailed(const char* condition, const char* file, int line);

// The entry names of a cabinet file (see cabinet_listing.h). Trusts no offset or count in the
// file: every read is bounded by what the file holds.
#include "presets/cabinet_listing.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "common/platform.h"
#include "common/text_utils.h"

namespace {

constexpr size_t kHeaderBytes = 36;     // the fixed part of the cabinet header
constexpr size_t kEntryFixedBytes = 16;  // an entry before its name
constexpr size_t kMaxNameBytes = 256;   // the longest entry name the format allows
constexpr uint16_t kNameIsUtf8 = 0x80;  // entry attribute: the name is UTF-8

uint32_t little32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
uint16_t little16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

class File {
 public:
  explicit File(const wchar_t* path) : file_(platformOpenFile(path, L"rb")) {}
  ~File() {
    if (file_) std::fclose(file_);
  }
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  FILE* get() const { return file_; }

 private:
  FILE* file_;
};

// One entry's name, NUL-terminated in the file, decoded to wide text.
bool readName(FILE* file, uint16_t attributes, std::wstring* name) {
  char bytes[kMaxNameBytes + 1];
  size_t length = 0;
  for (;;) {
    const int c = std::fgetc(file);
    if (c == EOF || length == kMaxNameBytes + 1) return false;
    bytes[length] = static_cast<char>(c);
    if (c == 0) break;
    ++length;
  }
  wchar_t wide[kMaxNameBytes + 1];
  const int status = attributes & kNameIsUtf8 ? textUtf8ToWide(bytes, wide, kMaxNameBytes + 1)
                                              : textAnsiToWide(bytes, wide, kMaxNameBytes + 1);
  if (status != 0) return false;
  *name = wide;
  return true;
}

}  // namespace

int cabinetReadEntryNames(const wchar_t* path, std::vector<std::wstring>* names) {
  names->clear();
  File file(path);
  if (!file.get()) return 1;
  unsigned char header[kHeaderBytes];
  if (std::fread(header, 1, sizeof header, file.get()) != sizeof header || std::memcmp(header, "MSCF", 4) != 0)
    return 1;
  const uint32_t filesAt = little32(header + 16);
  const uint16_t fileCount = little16(header + 28);
  if (std::fseek(file.get(), static_cast<long>(filesAt), SEEK_SET) != 0) return 1;
  for (uint16_t i = 0; i < fileCount; ++i) {
    unsigned char entry[kEntryFixedBytes];
    std::wstring name;
    if (std::fread(entry, 1, sizeof entry, file.get()) != sizeof entry) return 1;
    if (!readName(file.get(), little16(entry + 14), &name)) return 1;
    names->push_back(name);
  }
  return 0;
}

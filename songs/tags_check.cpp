// The tuned-track check (see tags_check.h).
#include "songs/tags_check.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <initializer_list>
#include <vector>

#include "common/platform.h"

namespace {

constexpr size_t kId3HeaderBytes = 10;
constexpr long kId3v1TagBytes = 128;
constexpr unsigned kId3MaxMajorVersion = 4;
constexpr size_t kBoxHeaderBytes = 8;
// The ftyp box fields read after its header: the major brand, the minor version, the first and
// the second compatible brand. The box walk starts after the whole ftyp box, whose size its
// header gives (32 bytes in the tagging service's files, 28 in those of common encoders).
constexpr size_t kFtypFieldBytes = 16;

// A song file opened for reading, with its length, so no read or skip goes past its end.
class TagFile {
 public:
  explicit TagFile(const wchar_t* path) : file_(platformOpenFile(path, L"rb")) {
    if (file_ && std::fseek(file_, 0, SEEK_END) == 0) size_ = std::ftell(file_);
    if (size_ >= 0 && std::fseek(file_, 0, SEEK_SET) != 0) size_ = -1;
  }
  ~TagFile() {
    if (file_) std::fclose(file_);
  }
  TagFile(const TagFile&) = delete;
  TagFile& operator=(const TagFile&) = delete;

  bool isOpen() const { return file_ && size_ >= 0; }
  long size() const { return size_; }
  long position() const { return std::ftell(file_); }
  long remaining() const { return size_ - position(); }
  // Reads exactly bytes bytes; false on a short read.
  bool read(void* out, size_t bytes) { return std::fread(out, 1, bytes, file_) == bytes; }
  // Skips bytes bytes; false when that would leave the file.
  bool skip(unsigned long bytes) {
    return bytes <= static_cast<unsigned long>(remaining()) && std::fseek(file_, static_cast<long>(bytes), SEEK_CUR) == 0;
  }
  bool seekFromEnd(long bytesBeforeEnd) { return bytesBeforeEnd <= size_ && std::fseek(file_, -bytesBeforeEnd, SEEK_END) == 0; }

 private:
  FILE* file_;
  long size_ = -1;
};

bool contains(const std::vector<unsigned char>& body, const void* needle, size_t needleBytes) {
  const auto* first = static_cast<const unsigned char*>(needle);
  return std::search(body.begin(), body.end(), first, first + needleBytes) != body.end();
}
bool hasMarker(const std::vector<unsigned char>& body) {
  return contains(body, kTunedTrackMarker, kTunedTrackMarkerBytes);
}
bool hasIdentifier(const std::vector<unsigned char>& body) {
  return contains(body, kTunedTrackIdentifier, sizeof kTunedTrackIdentifier);
}

uint32_t bigEndian32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 | p[3];
}

// Returns 0 with *tuned set when the tags were examined, 1 when the file is cut short.
int checkId3(TagFile& file, int* tuned) {
  unsigned char header[kId3HeaderBytes];
  if (!file.read(header, 3)) return 1;
  if (std::memcmp(header, "ID3", 3) != 0) {
    // No ID3v2 tag. An ID3v1 tag ("TAG" 128 bytes before the end) holds no marker either; the
    // bytes are still read so a file too short for one counts as cut short.
    unsigned char id3v1[3];
    return file.seekFromEnd(kId3v1TagBytes) && file.read(id3v1, sizeof id3v1) ? 0 : 1;
  }
  if (!file.read(header + 3, kId3HeaderBytes - 3)) return 1;
  const unsigned char* sizeBytes = header + 6;
  const bool syncsafe = std::none_of(sizeBytes, sizeBytes + 4, [](unsigned char b) { return (b & 0x80) != 0; });
  if (header[3] > kId3MaxMajorVersion || !syncsafe) return 0;
  const uint32_t tagBytes = ((sizeBytes[0] * 128u + sizeBytes[1]) * 128u + sizeBytes[2]) * 128u + sizeBytes[3];
  if (tagBytes > kMaxTagBodyBytes) return 0;
  if (tagBytes > static_cast<unsigned long>(file.remaining())) return 1;
  std::vector<unsigned char> body(tagBytes);
  if (!file.read(body.data(), body.size())) return 1;
  *tuned = hasMarker(body) || hasIdentifier(body) ? 1 : 0;
  return 0;
}

// Reads the next box header; true when its type is one of types (four characters each) and its
// size covers at least the header and stays inside the file. Anything else ends the walk.
bool readBox(TagFile& file, std::initializer_list<const char*> types, uint32_t* bodyBytes) {
  unsigned char header[kBoxHeaderBytes];
  if (!file.read(header, sizeof header)) return false;
  const bool known = std::any_of(types.begin(), types.end(), [&](const char* t) { return std::memcmp(header + 4, t, 4) == 0; });
  const uint32_t size = bigEndian32(header);  // 1 announces a 64-bit size, 0 "to the end": both below 8
  if (!known || size < kBoxHeaderBytes) return false;
  *bodyBytes = size - kBoxHeaderBytes;
  return *bodyBytes <= static_cast<unsigned long>(file.remaining());
}

// Follows moov (or free) > mvhd, trak, udta > meta and searches the meta box's body.
bool metaBoxIsTuned(TagFile& file) {
  uint32_t bodyBytes = 0;
  if (!readBox(file, {"moov", "free"}, &bodyBytes)) return false;
  if (!readBox(file, {"mvhd"}, &bodyBytes) || !file.skip(bodyBytes)) return false;
  if (!readBox(file, {"trak"}, &bodyBytes) || !file.skip(bodyBytes)) return false;
  if (!readBox(file, {"udta"}, &bodyBytes)) return false;
  if (!readBox(file, {"meta"}, &bodyBytes) || bodyBytes > kMaxTagBodyBytes) return false;
  std::vector<unsigned char> body(bodyBytes);
  if (!file.read(body.data(), body.size())) return false;
  return hasIdentifier(body) || hasMarker(body);
}

// Returns 0 with *tuned set when the tags were examined, 1 when the file is cut short.
int checkMp4(TagFile& file, int* tuned) {
  unsigned char header[kBoxHeaderBytes];
  if (!file.read(header, sizeof header)) return 1;
  if (std::memcmp(header + 4, "ftyp", 4) != 0) return 0;
  unsigned char fields[kFtypFieldBytes];
  if (!file.read(fields, sizeof fields)) return 1;
  const unsigned char* majorBrandStart = fields;
  const unsigned char* secondCompatibleBrand = fields + 12;
  // Only the brands the tagging service writes are searched.
  if (std::memcmp(majorBrandStart, "M4A", 3) != 0 || std::memcmp(secondCompatibleBrand, "mp42", 4) != 0) return 0;
  // A size that does not hold these fields (0 "to the end", 1 "64-bit") or leaves the file ends it.
  const uint32_t ftypBytes = bigEndian32(header);
  if (ftypBytes < kBoxHeaderBytes + kFtypFieldBytes || !file.skip(ftypBytes - kBoxHeaderBytes - kFtypFieldBytes))
    return 0;
  *tuned = metaBoxIsTuned(file) ? 1 : 0;
  return 0;
}

}  // namespace

int TagsCheckRYNTag(const wchar_t* path, int* tuned, int* done) {
  *tuned = 0;
  *done = 0;
  const wchar_t* dot = std::wcsrchr(path, L'.');
  if (!dot) return 1;
  wchar_t extension[8] = {};
  const size_t length = std::wcslen(dot + 1);
  if (length < sizeof extension / sizeof extension[0])
    for (size_t i = 0; i < length; ++i) {
      const wchar_t c = dot[1 + i];
      extension[i] = c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c;
    }

  const bool isMp3 = std::wcscmp(extension, L"mp3") == 0;
  if (!isMp3 && std::wcscmp(extension, L"m4a") != 0) {
    *done = 1;
    return 0;
  }
  TagFile file(path);
  if (!file.isOpen()) return 1;
  int found = 0;
  if ((isMp3 ? checkId3(file, &found) : checkMp4(file, &found)) != 0) return 1;
  *tuned = found;
  *done = 1;
  return 0;
}

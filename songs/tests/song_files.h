// Small song files for the tests: ID3v2 tags, MP4 box trees and a fresh folder to put them in.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "songs/tags_check.h"

using Bytes = std::vector<unsigned char>;

inline Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }
inline Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
inline Bytes markerBytes() { return bytesOf(kTunedTrackMarker); }
inline Bytes identifierBytes() { return Bytes(std::begin(kTunedTrackIdentifier), std::end(kTunedTrackIdentifier)); }

inline Bytes bigEndian32(uint32_t v) {
  return {static_cast<unsigned char>(v >> 24), static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 8),
          static_cast<unsigned char>(v)};
}
inline Bytes syncsafe32(uint32_t v) {
  return {static_cast<unsigned char>(v >> 21 & 0x7F), static_cast<unsigned char>(v >> 14 & 0x7F),
          static_cast<unsigned char>(v >> 7 & 0x7F), static_cast<unsigned char>(v & 0x7F)};
}

// An ID3v2 frame of a 2.3 (big-endian size) or 2.4 (syncsafe size) tag.
inline Bytes id3Frame(unsigned major, const std::string& id, const Bytes& body) {
  return bytesOf(id) + (major == 4 ? syncsafe32(body.size()) : bigEndian32(body.size())) + Bytes{0, 0} + body;
}
// A text frame in ISO-8859-1.
inline Bytes id3TextFrame(unsigned major, const std::string& id, const std::string& text) {
  return id3Frame(major, id, Bytes{0} + bytesOf(text));
}
// The whole tag: header and body.
inline Bytes id3Tag(unsigned major, const Bytes& body) {
  return bytesOf("ID3") + Bytes{static_cast<unsigned char>(major), 0, 0} + syncsafe32(body.size()) + body;
}

// One MP4 box: 32-bit size, type, body.
inline Bytes box(const std::string& type, const Bytes& body) {
  return bigEndian32(static_cast<uint32_t>(body.size() + 8)) + bytesOf(type) + body;
}
// The 32-byte ftyp box of the tagging service's files, with the given brands.
inline Bytes ftyp(const std::string& major, const std::string& second, const std::string& third = "isom") {
  return box("ftyp", bytesOf(major) + Bytes(4, 0) + bytesOf("M4A ") + bytesOf(second) + bytesOf(third) + Bytes(4, 0));
}
// ftyp, then moov > mvhd, trak, udta > meta(metaBody), as the tagging service writes them.
inline Bytes m4aFile(const Bytes& metaBody, const std::string& container = "moov") {
  const Bytes udta = box("udta", box("meta", metaBody));
  return ftyp("M4A ", "mp42") + box(container, box("mvhd", Bytes(100, 1)) + box("trak", Bytes(40, 2)) + udta) +
         box("mdat", Bytes(64, 3));
}

// A folder of its own for each test, removed afterwards.
class SongFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = std::filesystem::temp_directory_path() /
              ("ryn_songs_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  // Writes bytes into the folder; returns the file's full path.
  std::wstring writeFile(const std::string& name, const Bytes& bytes) {
    const std::filesystem::path path = folder_ / name;
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return path.wstring();
  }
  std::wstring folderPath() const { return folder_.wstring(); }

  std::filesystem::path folder_;
};

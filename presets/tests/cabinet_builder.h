// A standard uncompressed cabinet built in memory, entry names exactly as given (hostile ones
// included), for the archive tests.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace cabinet_fixture {

inline void put32(std::string* b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b->push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}
inline void put16(std::string* b, uint16_t v) {
  b->push_back(static_cast<char>(v & 0xff));
  b->push_back(static_cast<char>(v >> 8));
}

// One folder and one data block.
inline std::string buildCabinet(const std::vector<std::pair<std::string, std::string>>& entries) {
  std::string fileTable, data;
  for (auto& [name, contents] : entries) {
    put32(&fileTable, static_cast<uint32_t>(contents.size()));
    put32(&fileTable, static_cast<uint32_t>(data.size()));
    put16(&fileTable, 0);       // folder
    put16(&fileTable, 0x5a21);  // date
    put16(&fileTable, 0);       // time
    put16(&fileTable, 0x20);    // archive attribute
    fileTable += name;
    fileTable.push_back('\0');
    data += contents;
  }
  const uint32_t filesAt = 36 + 8, dataAt = filesAt + static_cast<uint32_t>(fileTable.size());
  const uint32_t total = dataAt + 8 + static_cast<uint32_t>(data.size());
  std::string cab = "MSCF";
  put32(&cab, 0);
  put32(&cab, total);
  put32(&cab, 0);
  put32(&cab, filesAt);
  put32(&cab, 0);
  cab.push_back(3);  // version 1.3
  cab.push_back(1);
  put16(&cab, 1);  // folders
  put16(&cab, static_cast<uint16_t>(entries.size()));
  put16(&cab, 0);  // flags
  put16(&cab, 0);  // set id
  put16(&cab, 0);  // cabinet number
  put32(&cab, dataAt);
  put16(&cab, 1);  // data blocks
  put16(&cab, 0);  // no compression
  cab += fileTable;
  put32(&cab, 0);  // no checksum
  put16(&cab, static_cast<uint16_t>(data.size()));
  put16(&cab, static_cast<uint16_t>(data.size()));
  return cab + data;
}

}  // namespace cabinet_fixture

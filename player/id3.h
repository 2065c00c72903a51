// ID3v2 tags at the start of MP3 files: title (TIT2 / TT2), artist (TPE1 / TP1) and the
// length in milliseconds (TLEN / TLE), for versions 2.2, 2.3 and 2.4. Portable; texts in UTF-8.
// Tags with unsynchronisation are read as they are stored (rare, and only text is needed).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "player/wav.h"

constexpr size_t kId3HeaderBytes = 10;

// Size of the whole tag (header included) from its first ten bytes, or 0 when they are no
// ID3v2 header.
size_t id3TagBytes(const unsigned char* header, size_t size);

struct Id3Tags {
  TrackTags tags;
  std::optional<uint32_t> lengthMs;
};

// Parses a whole tag (header included, tagBytes as id3TagBytes gave). Unknown frames, broken
// frames and anything past the end of the buffer are ignored.
Id3Tags id3Parse(const unsigned char* tag, size_t tagBytes);

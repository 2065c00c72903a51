// ID3v2 tags: the three versions, text encodings, length, broken frames.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "player/id3.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Builds small ID3v2 tags in memory and checks what id3TagBytes() and id3Parse() make of them. A
// test wraps text() bodies with appendFrame() and puts the header in front with tag(), giving the
// same version to both so that the size coding matches. Syncsafe sizes, used by the header and by
// version 4 frames, carry seven bits per byte, highest first: 200 becomes 0, 0, 1, 0x48.
void appendSyncsafe(Bytes& b, uint32_t v) {
  for (int shift = 21; shift >= 0; shift -= 7) b.push_back(static_cast<unsigned char>(v >> shift & 0x7F));
}

// A frame: id, size in the version's coding, no flags, body.
void appendFrame(Bytes& b, unsigned version, const std::string& id, const Bytes& body) {
  b.insert(b.end(), id.begin(), id.end());
  const auto n = static_cast<uint32_t>(body.size());
  // Version 2 has a three-byte size and three-letter ids, version 3 a plain four-byte size, and
  // version 4 a syncsafe one. The casts keep the low eight bits of each shift.
  if (version == 2) {
    b.insert(b.end(), {static_cast<unsigned char>(n >> 16), static_cast<unsigned char>(n >> 8), static_cast<unsigned char>(n)});
  } else if (version == 3) {
    b.insert(b.end(), {static_cast<unsigned char>(n >> 24), static_cast<unsigned char>(n >> 16),
                       static_cast<unsigned char>(n >> 8), static_cast<unsigned char>(n)});
  } else {
    appendSyncsafe(b, n);
  }
  if (version != 2) b.insert(b.end(), {0, 0});
  b.insert(b.end(), body.begin(), body.end());
}

Bytes tag(unsigned version, const Bytes& frames, size_t padding = 16) {
  Bytes b = {'I', 'D', '3', static_cast<unsigned char>(version), 0, 0};
  // The size counts frames and padding but not the ten header bytes: 12 bytes of frames with 16 of
  // padding store 28 in a tag of 38 bytes.
  appendSyncsafe(b, static_cast<uint32_t>(frames.size() + padding));
  b.insert(b.end(), frames.begin(), frames.end());
  b.resize(b.size() + padding, 0);
  return b;
}

// The encoding byte leads the body: 0 is Latin-1, 1 UTF-16 with a byte order mark, 2 big-endian
// UTF-16 without one, 3 UTF-8.
Bytes text(unsigned char encoding, const Bytes& bytes) {
  Bytes b = {encoding};
  b.insert(b.end(), bytes.begin(), bytes.end());
  return b;
}

// Each tag spells the same title and artist in its own encoding, so one set of expectations serves
// all three. Version 4 also puts the artist first, so frame order must not matter.
TEST(Id3, ReadsTitleArtistAndLengthOfEachVersion) {
  Bytes v2;
  appendFrame(v2, 2, "TT2", text(0, {'S', 'o', 'n', 'g', 0xE9}));
  appendFrame(v2, 2, "TP1", text(0, {'A'}));
  Bytes v3;
  appendFrame(v3, 3, "TIT2", text(1, {0xFF, 0xFE, 'S', 0, 'o', 0, 'n', 0, 'g', 0, 0xE9, 0}));
  appendFrame(v3, 3, "TLEN", text(0, {'1', '2', '3', '4', '5'}));
  appendFrame(v3, 3, "TPE1", text(2, {0, 'A'}));
  Bytes v4;
  // The closing zero is a terminator and must not show up in the artist.
  appendFrame(v4, 4, "TPE1", text(3, {'A', 0}));
  appendFrame(v4, 4, "TIT2", text(3, {'S', 'o', 'n', 'g', 0xC3, 0xA9}));

  for (const auto& [version, frames] : {std::pair{2u, v2}, {3u, v3}, {4u, v4}}) {
    SCOPED_TRACE(version);
    const Bytes t = tag(version, frames);
    // The expected size covers header and padding as well as the frames.
    ASSERT_EQ(id3TagBytes(t.data(), t.size()), t.size());
    const Id3Tags parsed = id3Parse(t.data(), t.size());
    EXPECT_EQ(parsed.tags.title, std::optional<std::string>("Song\xC3\xA9"));
    EXPECT_EQ(parsed.tags.artist, std::optional<std::string>("A"));
    // Only the version 3 tag holds a TLEN frame.
    EXPECT_EQ(parsed.lengthMs, version == 3 ? std::optional<uint32_t>(12345) : std::nullopt);
  }
}

TEST(Id3, Utf16SurrogatePairsBecomeOneCharacter) {
  Bytes frames;
  // Little-endian units D83D and DE75 form one pair: 0x10000 + 0x3D * 0x400 + 0x275 = 0x1F675. The
  // unpaired D800 must come out as U+FFFD, the last three bytes expected below.
  appendFrame(frames, 3, "TIT2", text(1, {0xFF, 0xFE, 0x3D, 0xD8, 0x75, 0xDE, 0x00, 0xD8}));  // U+1F675, lone high
  const Bytes t = tag(3, frames);
  EXPECT_EQ(id3Parse(t.data(), t.size()).tags.title, std::optional<std::string>("\xF0\x9F\x99\xB5\xEF\xBF\xBD"));
}

TEST(Id3, IgnoresFramesRunningPastTheTagAndNonTags) {
  Bytes frames;
  appendFrame(frames, 4, "TPE1", text(3, {'A'}));
  appendFrame(frames, 4, "TIT2", text(3, {'T'}));
  Bytes t = tag(4, frames, 0);
  const size_t titleSizeAt = 10 + (4 + 4 + 2 + 2) + 4;  // header, the TPE1 frame, the TIT2 id
  // 0x7F keeps the top bit clear, so the size is still valid syncsafe and only its length, over
  // 266 million bytes, is wrong. The artist frame before it must survive.
  t[titleSizeAt] = 0x7F;  // the TIT2 size now claims far more than the tag holds
  const Id3Tags parsed = id3Parse(t.data(), t.size());
  EXPECT_EQ(parsed.tags.artist, std::optional<std::string>("A"));
  EXPECT_FALSE(parsed.tags.title.has_value());

  const Bytes notTag = {'I', 'D', '4', 3, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(id3TagBytes(notTag.data(), notTag.size()), 0u);
  // 0x80 has its top bit set, which a syncsafe size cannot have.
  const Bytes badSize = {'I', 'D', '3', 3, 0, 0, 0x80, 0, 0, 0};
  EXPECT_EQ(id3TagBytes(badSize.data(), badSize.size()), 0u);
  EXPECT_EQ(id3TagBytes(notTag.data(), 5), 0u);
}

}  // namespace

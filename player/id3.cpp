// ID3v2 parsing (see id3.h).
#include "player/id3.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Reads title, artist and length out of an ID3v2 tag held in memory. A caller sizes the tag with
// id3TagBytes, then hands the whole tag to id3Parse, which walks the frames and decodes the bodies
// it wants through frameText. Text in any stored encoding ends up as UTF-8 through appendUtf8.
// Nothing is kept between calls.
uint32_t syncsafe32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0] & 0x7F) << 21 | static_cast<uint32_t>(p[1] & 0x7F) << 14 |
         static_cast<uint32_t>(p[2] & 0x7F) << 7 | static_cast<uint32_t>(p[3] & 0x7F);
}
uint32_t be32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 | p[3];
}
uint32_t be24(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[2];
}

// Each range of code points gets one to four bytes: U+00E9 is below 0x800 and becomes C3 A9.
void appendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | cp >> 6);
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | cp >> 12);
    out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | cp >> 18);
    out += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// UTF-16 text (bigEndian or as a BOM says) up to a 0 unit, as UTF-8. Unpaired surrogates
// become U+FFFD.
std::string utf16ToUtf8(const unsigned char* p, size_t bytes, bool bigEndian) {
  if (bytes >= 2 && ((p[0] == 0xFF && p[1] == 0xFE) || (p[0] == 0xFE && p[1] == 0xFF))) {
    bigEndian = p[0] == 0xFE;
    p += 2;
    bytes -= 2;
  }
  std::string out;
  for (size_t i = 0; i + 1 < bytes; i += 2) {
    // Stepping by whole units leaves an odd last byte unread.
    uint32_t unit = bigEndian ? (p[i] << 8 | p[i + 1]) : (p[i + 1] << 8 | p[i]);
    if (unit == 0) break;
    if (unit >= 0xD800 && unit < 0xDC00 && i + 3 < bytes) {
      const uint32_t low = bigEndian ? (p[i + 2] << 8 | p[i + 3]) : (p[i + 3] << 8 | p[i + 2]);
      if (low >= 0xDC00 && low < 0xE000) {
        // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600; the extra step skips the low
        // half just used.
        unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
        i += 2;
      } else {
        // Only the high half is replaced; the unit after it is read on its own in the next round.
        unit = 0xFFFD;
      }
    } else if (unit >= 0xD800 && unit < 0xE000) {
      unit = 0xFFFD;
    }
    appendUtf8(out, unit);
  }
  return out;
}

// A text frame's body: encoding byte, then the text (first value only).
std::string frameText(const unsigned char* body, size_t bytes) {
  if (bytes == 0) return {};
  const unsigned char encoding = body[0];
  const unsigned char* text = body + 1;
  const size_t textBytes = bytes - 1;
  switch (encoding) {
    case 1:
      return utf16ToUtf8(text, textBytes, false);
    case 2:
      return utf16ToUtf8(text, textBytes, true);
    case 3:
      return std::string(reinterpret_cast<const char*>(text), strnlen(reinterpret_cast<const char*>(text), textBytes));
    // Encoding 0 and unknown values are read as Latin-1, where a byte is its own code point. The
    // cast to unsigned char keeps bytes from 0x80 up from turning negative.
    default: {
      std::string latin1(reinterpret_cast<const char*>(text), strnlen(reinterpret_cast<const char*>(text), textBytes));
      std::string out;
      for (const char c : latin1) appendUtf8(out, static_cast<unsigned char>(c));
      return out;
    }
  }
}

}  // namespace

size_t id3TagBytes(const unsigned char* header, size_t size) {
  // The size test comes first, since the other tests read the header bytes.
  if (size < kId3HeaderBytes || std::memcmp(header, "ID3", 3) != 0 || header[3] < 2 || header[3] > 4) return 0;
  // Size bytes carry seven bits each, so a set top bit means this is no valid header. 00 00 02 01
  // stands for 2 * 128 + 1 = 257.
  for (int i = 6; i < 10; ++i)
    if (header[i] & 0x80) return 0;
  return kId3HeaderBytes + syncsafe32(header + 6);
}

Id3Tags id3Parse(const unsigned char* tag, size_t tagBytes) {
  Id3Tags result;
  if (id3TagBytes(tag, tagBytes) == 0) return result;
  const unsigned version = tag[3];
  const bool hasExtendedHeader = version >= 3 && (tag[5] & 0x40) != 0;
  const size_t idBytes = version == 2 ? 3 : 4;
  const size_t frameHeaderBytes = version == 2 ? 6 : 10;
  size_t at = kId3HeaderBytes;
  if (hasExtendedHeader && at + 4 <= tagBytes) {
    // 2.3 counts the extended header without its size field, 2.4 with it.
    const size_t extended = version == 3 ? 4 + be32(tag + at) : syncsafe32(tag + at);
    at += extended;
  }
  // A zero where a frame id should start is padding and ends the walk.
  while (at + frameHeaderBytes <= tagBytes && tag[at] != 0) {
    const unsigned char* frame = tag + at;
    // The same bytes 00 00 02 01 mean 513 in version 2.3 but 257 in 2.4.
    const size_t bodyBytes = version == 2 ? be24(frame + 3) : version == 3 ? be32(frame + 4) : syncsafe32(frame + 4);
    // The loop condition keeps this subtraction from going below zero; adding to at instead could
    // overflow.
    if (bodyBytes > tagBytes - at - frameHeaderBytes) break;
    const unsigned char* body = frame + frameHeaderBytes;
    const std::string id(reinterpret_cast<const char*>(frame), idBytes);
    if (id == "TIT2" || id == "TT2") result.tags.title = frameText(body, bodyBytes);
    if (id == "TPE1" || id == "TP1") result.tags.artist = frameText(body, bodyBytes);
    if (id == "TLEN" || id == "TLE") {
      const std::string digits = frameText(body, bodyBytes);
      char* end = nullptr;
      const unsigned long ms = std::strtoul(digits.c_str(), &end, 10);
      // Trailing characters reject the whole value, and the empty test is needed because strtoul
      // also stops at the terminator there.
      if (!digits.empty() && end != nullptr && *end == '\0') result.lengthMs = static_cast<uint32_t>(ms);
    }
    at += frameHeaderBytes + bodyBytes;
  }
  return result;
}

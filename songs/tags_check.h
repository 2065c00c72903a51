// The tuned-track check: does a song file carry the marker that the tagging service writes into
// the tags of tracks it has already processed? Such tracks are played without processing.
//
// Portable; main thread. The reader trusts no size stored in the file: it never reads past the
// end of the file and never holds more than kMaxTagBodyBytes of it.
#pragma once

#include <cstddef>
#include <cstdint>

// The 12-character marker text and the 16-byte identifier shared with the tagging service.
inline constexpr char kTunedTrackMarker[] = "RYN-TUNED-V1";
constexpr size_t kTunedTrackMarkerBytes = sizeof kTunedTrackMarker - 1;
static_assert(kTunedTrackMarkerBytes == 12);
inline constexpr unsigned char kTunedTrackIdentifier[16] = {0x81, 0xA8, 0xE1, 0xF0, 0x29, 0x12, 0xF2, 0xAD,
                                                            0xA5, 0x18, 0xB2, 0x68, 0x20, 0xF8, 0xC6, 0xE3};

// The largest ID3v2 tag body or MP4 "meta" box body that is searched (one mebibyte plus 2).
constexpr uint32_t kMaxTagBodyBytes = 1048578;

// Checks the file at path (backslash separators) by its extension, case ignored: ".mp3" by its
// ID3v2 tag, ".m4a" by its MP4 metadata box (the box walk starts after the ftyp box, whatever
// its size); any other file is not opened and is not tuned.
// Returns 0 with *done = 1 when the tags were examined (*tuned = 1 when the marker or the
// identifier was found). Returns 1 when the path has no extension or the file cannot be opened
// or is cut short (an ID3v2 tag reaching past the end of the file is cut short); *tuned and
// *done stay 0 then. Other sizes in the file that make no sense (a box smaller than its header,
// a 64-bit box size, a box reaching past the end of the file, a syncsafe size byte with its top
// bit set) end the check as not tuned.
int TagsCheckRYNTag(const wchar_t* path, int* tuned, int* done);

// The tuned-track check on small files: ID3v2 tags of versions 2.3 and 2.4, MP4 box trees,
// the size bound, and files that are cut short or lie about their sizes.
#include "songs/tags_check.h"

#include <gtest/gtest.h>

#include "songs/tests/song_files.h"

namespace {

// The bytes of b from first up to (not including) last.
Bytes slice(const Bytes& b, size_t first, size_t last) { return Bytes(b.begin() + first, b.begin() + last); }

// Audio-like bytes that never contain the marker or the identifier.
Bytes audio(size_t bytes) { return Bytes(bytes, 0x55); }

// A title frame, then a private frame whose payload puts needle at an odd offset of the body.
Bytes taggedBody(unsigned major, const Bytes& needle) {
  // The needle follows the single byte "x" and is followed by one zero byte, so its offset in the
  // body is the body size minus the needle size minus 1.
  // Id3TagsAreSearchedForTheMarkerAndTheIdentifier relies on this to assert that the offset is
  // odd.
  return id3TextFrame(major, "TIT2", "Songs") + id3Frame(major, "PRIV", bytesOf("x") + needle + Bytes{0});
}

// The return value and the two out-parameters of one check. kFailed also expects 0 in both
// outputs, so a failing call still has to write them.
struct Expect {
  int result;
  int tuned;
  int done;
};
constexpr Expect kTuned{0, 1, 1};
constexpr Expect kNotTuned{0, 0, 1};
constexpr Expect kFailed{1, 0, 0};

// One file to write and the answer it must give. The extension in name matters as much as the
// bytes, because it selects how the file is searched.
struct TagCase {
  const char* what;
  const char* name;
  Bytes bytes;
  Expect expect;
};

class TagsCheckTest : public SongFolderTest {
 protected:
  void expectCheck(const std::wstring& path, Expect expect) {
    int tuned = -7, done = -7;  // poison: both must be set on every path
    EXPECT_EQ(expect.result, TagsCheckRYNTag(path.c_str(), &tuned, &done));
    EXPECT_EQ(expect.tuned, tuned);
    EXPECT_EQ(expect.done, done);
  }
  void runCases(const std::vector<TagCase>& cases) {
    for (const TagCase& c : cases) {
      // The expectations sit in expectCheck and fail on the same lines for each case, so only this
      // trace tells which case went wrong.
      SCOPED_TRACE(c.what);
      expectCheck(writeFile(c.name, c.bytes), c.expect);
    }
  }
};

TEST_F(TagsCheckTest, Id3TagsAreSearchedForTheMarkerAndTheIdentifier) {
  const Bytes oddOffsetCheck = taggedBody(3, markerBytes());
  ASSERT_EQ(1u, (oddOffsetCheck.size() - markerBytes().size() - 1) % 2) << "the needle must sit at an odd offset";
  // In the case cut by the tag's end, the missing half follows directly in the file. The marker is
  // therefore contiguous on disk, and only a search that stops at the body's end misses it. The
  // ID3v1 case pads "TAG" and the marker with 113 zeros, which gives the 128 bytes of such a tag
  // when the marker has twelve.
  runCases({
      {"2.3 with the marker", "a.mp3", id3Tag(3, taggedBody(3, markerBytes())) + audio(4000), kTuned},
      {"2.3 with the identifier", "b.mp3", id3Tag(3, taggedBody(3, identifierBytes())) + audio(4000), kTuned},
      {"2.4 with the marker", "c.mp3", id3Tag(4, taggedBody(4, markerBytes())) + audio(4000), kTuned},
      {"2.4 with the identifier", "d.mp3", id3Tag(4, taggedBody(4, identifierBytes())) + audio(4000), kTuned},
      {"upper-case extension", "e.MP3", id3Tag(3, taggedBody(3, markerBytes())) + audio(200), kTuned},
      {"a tag without either", "f.mp3", id3Tag(3, id3TextFrame(3, "TIT2", "Plain")) + audio(4000), kNotTuned},
      {"the marker cut in half by the tag's end", "g.mp3",
       id3Tag(3, Bytes(5, 0) + slice(markerBytes(), 0, 6)) + slice(markerBytes(), 6, 12) + audio(200), kNotTuned},
      {"the marker only in the audio", "h.mp3", id3Tag(3, Bytes(20, 0)) + audio(300) + markerBytes(), kNotTuned},
      {"an ID3v1 tag only", "i.mp3", audio(3000) + bytesOf("TAG") + markerBytes() + Bytes(113, 0), kNotTuned},
      {"no tag at all", "j.mp3", audio(3000), kNotTuned},
  });
}

TEST_F(TagsCheckTest, TagsUpToTheBoundAreSearchedAndLargerOnesAreNot) {
  Bytes body(kMaxTagBodyBytes, 0);
  const Bytes marker = markerBytes();
  // The marker takes the very last bytes, so a search that stops even one byte before the bound
  // misses it.
  std::copy(marker.begin(), marker.end(), body.end() - marker.size());
  expectCheck(writeFile("bound.mp3", id3Tag(3, body) + audio(100)), kTuned);
  // The body is now one byte over the bound while the marker is still whole inside it. The changed
  // answer can only come from the size, and it is a finished "not tuned", not a failure.
  body.push_back(0);
  expectCheck(writeFile("beyond.mp3", id3Tag(3, body) + audio(100)), kNotTuned);
}

TEST_F(TagsCheckTest, CutShortAndMalformedId3FilesNeverReadPastTheEnd) {
  const Bytes tagged = id3Tag(3, taggedBody(3, markerBytes()));
  Bytes topBitSet = tagged;
  // Bytes 6 to 9 of an ID3v2 header hold the size, seven bits in each. A set top bit makes the
  // size invalid although the rest of the tag is intact.
  topBitSet[9] |= 0x80;
  Bytes claimsMore = tagged;
  // Byte 8 counts units of 128, so 0x7F alone claims 127 x 128 = 16256 bytes.
  claimsMore[8] = 0x7F;  // about 16 kB: far more than the file holds, below the bound
  // Files that end before the bytes they need or promise are failures, while a complete header
  // with invalid contents counts as checked and not tuned. The 100-byte file fails because it
  // cannot hold a 128-byte ID3v1 tag, whereas 3000 untagged bytes pass as not tuned.
  runCases({
      {"empty file", "empty.mp3", {}, kFailed},
      {"header cut short", "short.mp3", bytesOf("ID3") + Bytes{3, 0}, kFailed},
      {"body cut short", "body.mp3", slice(tagged, 0, tagged.size() - 3), kFailed},
      {"too short for an ID3v1 tag", "tiny.mp3", audio(100), kFailed},
      {"a size reaching past the file", "past.mp3", claimsMore, kFailed},
      {"a syncsafe byte with its top bit", "topbit.mp3", topBitSet, kNotTuned},
      {"an unknown major version", "v9.mp3", bytesOf("ID3") + Bytes{9, 0, 0} + syncsafe32(12) + markerBytes(),
       kNotTuned},
  });
}

TEST_F(TagsCheckTest, M4aFilesAreSearchedOnlyInTheServiceLayout) {
  const Bytes tagged = m4aFile(markerBytes());
  // Everything behind the 32-byte ftyp box, ready to be joined to other ftyp boxes. It still
  // contains the marker.
  const Bytes afterFtyp = slice(tagged, 32, tagged.size());
  // The walk starts where the ftyp box ends: common encoders write 28 bytes (three compatible
  // brands), others more.
  const Bytes encoderFtyp = box("ftyp", bytesOf("M4A ") + Bytes{0, 0, 2, 0} + bytesOf("M4A mp42isom"));
  const Bytes longFtyp = box("ftyp", bytesOf("M4A ") + Bytes(4, 0) + bytesOf("M4A mp42isomiso2avc1"));
  Bytes ftypPastEnd = encoderFtyp + afterFtyp;
  ftypPastEnd[2] = 0x10;  // ftyp says 4124 bytes: the box reaches past the end of the file
  // Except for "meta without either", each case expected as not tuned still contains the marker,
  // so its answer comes from the layout and not from a search that found nothing.
  runCases({
      {"28-byte ftyp of a common encoder", "i.m4a", encoderFtyp + afterFtyp, kTuned},
      {"40-byte ftyp", "j.m4a", longFtyp + afterFtyp, kTuned},
      {"ftyp reaching past the file", "k.m4a", ftypPastEnd, kNotTuned},
      {"identifier in meta", "a.m4a", m4aFile(Bytes(9, 0) + identifierBytes()), kTuned},
      {"marker in meta", "b.m4a", m4aFile(Bytes(7, 0) + markerBytes()), kTuned},
      {"free as the container", "c.M4A", m4aFile(Bytes(3, 0) + markerBytes(), "free"), kTuned},
      {"meta without either", "d.m4a", m4aFile(Bytes(200, 0)), kNotTuned},
      {"mp42 in third place", "e.m4a",
       ftyp("M4A ", "isom", "mp42") + afterFtyp, kNotTuned},
      {"another major brand", "f.m4a", ftyp("mp42", "mp42") + afterFtyp, kNotTuned},
      {"first box not ftyp", "g.m4a", box("moov", markerBytes()), kNotTuned},
      {"boxes in another order", "h.m4a",
       ftyp("M4A ", "mp42") + box("moov", box("trak", Bytes(8, 0)) + box("mvhd", Bytes(8, 0)) +
                                              box("udta", box("meta", markerBytes()))),
       kNotTuned},
  });
}

TEST_F(TagsCheckTest, CutShortAndMalformedM4aFilesEndTheWalk) {
  const Bytes good = m4aFile(markerBytes());
  const size_t metaAt = good.size() - 72 - markerBytes().size() - 8;  // before mdat and the meta body
  ASSERT_EQ(0, std::memcmp(&good[metaAt + 4], "meta", 4));
  // Changes only the four size bytes of meta. The enclosing boxes keep their sizes and the marker
  // stays in place, so a walk that ignored the bad size could still find it.
  auto withMetaSize = [&](uint32_t size) {
    Bytes b = good;
    const Bytes s = bigEndian32(size);
    std::copy(s.begin(), s.end(), b.begin() + metaAt);
    return b;
  };
  Bytes trakPastEnd = good;
  // The ftyp box takes 32 bytes, the moov header 8 and mvhd 108, which puts trak at offset 148.
  const size_t trakAt = 32 + 8 + 108;
  ASSERT_EQ(0, std::memcmp(&trakPastEnd[trakAt + 4], "trak", 4));
  // The size fits a signed 32-bit integer, but adding trak's offset does not: 2147483632 + 148
  // exceeds 2147483647. An end computed in that type would overflow instead of lying past the
  // file.
  const Bytes huge = bigEndian32(0x7FFFFFF0);
  std::copy(huge.begin(), huge.end(), trakPastEnd.begin() + trakAt);
  // A cut inside ftyp is a failure. After a complete ftyp, a broken box merely ends the walk: 36
  // bytes leave 4 of the next 8-byte header, and the answer is not tuned.
  runCases({
      {"ftyp cut short", "a.m4a", slice(good, 0, 20), kFailed},
      {"box header cut short", "b.m4a", slice(good, 0, 36), kNotTuned},
      {"meta size below its header", "c.m4a", withMetaSize(4), kNotTuned},
      {"meta size 0 (to the end of the file)", "d.m4a", withMetaSize(0), kNotTuned},
      {"meta with a 64-bit size", "e.m4a", withMetaSize(1), kNotTuned},
      {"meta reaching past the file", "f.m4a", withMetaSize(0x00200000), kNotTuned},
      {"trak reaching past the file", "g.m4a", trakPastEnd, kNotTuned},
  });
}

TEST_F(TagsCheckTest, OtherFilesAreNeverOpened) {
  // None of these exist: opening any of them would fail the check.
  for (const char* name : {"song.aac", "song.mp4", "song.wav", "song.mp3x"}) {
    SCOPED_TRACE(name);
    // The path is passed on without writeFile, so a finished answer shows that the extension alone
    // decided. "song.mp3x" guards against matching only the start of an extension.
    expectCheck((folder_ / name).wstring(), kNotTuned);
  }
  expectCheck((folder_ / "missing.mp3").wstring(), kFailed);
  expectCheck((folder_ / "missing.m4a").wstring(), kFailed);
  // A name without an extension fails, unlike one with an extension that is not searched.
  expectCheck((folder_ / "no_extension").wstring(), kFailed);
}

}  // namespace

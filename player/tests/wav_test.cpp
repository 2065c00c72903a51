// WAV reader and writer: sample formats, broken files, many channels, tags, block reads.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "player/wav.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Builds WAV and RF64 files byte by byte and checks how WavReader decodes or refuses them, then
// checks WavWriter by reading its output back. The append functions write little-endian fields
// into a Bytes buffer, fmtBody and appendChunk make chunks from them, and riff, rf64Start and
// wavFile put a file header in front. MemoryFile turns the bytes into a FILE for the reader and
// has to outlive it. Most tests are tables of cases in which the declared sizes may differ on
// purpose from the bytes present.
void append16(Bytes& b, uint32_t v) {
  b.push_back(static_cast<unsigned char>(v));
  b.push_back(static_cast<unsigned char>(v >> 8));
}
void append32(Bytes& b, uint32_t v) {
  append16(b, v);
  append16(b, v >> 16);
}
// The declared size goes into the header as given, while the padding follows the real body size,
// so a test can declare 4000 bytes and supply 4. The id needs at least four characters, and its
// terminating null is not copied.
void appendChunk(Bytes& b, const char* id, const Bytes& body, uint32_t declaredBytes) {
  b.insert(b.end(), id, id + 4);
  append32(b, declaredBytes);
  b.insert(b.end(), body.begin(), body.end());
  if (body.size() & 1) b.push_back(0);
}
void appendChunk(Bytes& b, const char* id, const Bytes& body) {
  appendChunk(b, id, body, static_cast<uint32_t>(body.size()));
}

struct FmtFields {
  uint16_t tag = 1;
  uint16_t channels = 2;
  uint32_t rateHz = 44100;
  uint16_t bits = 16;
  // Set it only to contradict the other fields or when bits is no multiple of 8: one 12-bit
  // channel would give 12 / 8 = 1.
  int blockBytes = -1;          // -1: consistent with channels and bits
  uint16_t extensibleTag = 0;   // sub-format of WAVE_FORMAT_EXTENSIBLE when tag is 0xFFFE
};

Bytes fmtBody(const FmtFields& f) {
  Bytes b;
  append16(b, f.tag);
  append16(b, f.channels);
  append32(b, f.rateHz);
  // With the defaults this is 2 * 16 / 8 = 4 bytes a frame, and the byte rate below becomes 44100
  // * 4 = 176400.
  const uint32_t block = f.blockBytes >= 0 ? static_cast<uint32_t>(f.blockBytes) : f.channels * f.bits / 8u;
  append32(b, f.rateHz * block);
  append16(b, block);
  append16(b, f.bits);
  if (f.tag == 0xFFFE) {
    // Counts the bytes that follow: 2 for the valid bits, 4 for the speaker mask and 16 for the
    // sub-format. The whole body is then 16 + 2 + 22 = 40 bytes, the least parseFormat accepts for
    // this tag.
    append16(b, 22);
    append16(b, f.bits);
    append32(b, 0);
    append16(b, f.extensibleTag);
    // Must equal kSubtypeTail in wav.cpp. With other bytes the reader stops at "broken extensible
    // format" before it looks at the sub-format tag.
    const unsigned char tail[14] = {0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71};
    b.insert(b.end(), tail, tail + 14);
  }
  return b;
}

Bytes riff(const Bytes& chunks) {
  Bytes b = {'R', 'I', 'F', 'F'};
  // The size leaves out the 8 bytes of id and size but counts "WAVE", hence the 4. The reader
  // walks chunks up to the end of the file and does not use this value.
  append32(b, static_cast<uint32_t>(chunks.size() + 4));
  b.insert(b.end(), {'W', 'A', 'V', 'E'});
  b.insert(b.end(), chunks.begin(), chunks.end());
  return b;
}

// The start of an RF64 file: its header and, when dataBytes is given, a ds64 chunk with that data
// size. The caller appends the other chunks (the RIFF sizes are placeholders).
Bytes rf64Start(std::optional<uint64_t> dataBytes) {
  Bytes b = {'R', 'F', '6', '4', 0xFF, 0xFF, 0xFF, 0xFF, 'W', 'A', 'V', 'E'};
  if (dataBytes) {
    Bytes ds64;
    // Three 64-bit fields, low half first: RIFF size, data size, sample count. The reader takes
    // just the middle one, at body offset 8, so the others can stay 0.
    for (const uint64_t v : {uint64_t{0}, *dataBytes, uint64_t{0}}) {
      append32(ds64, static_cast<uint32_t>(v));
      append32(ds64, static_cast<uint32_t>(v >> 32));
    }
    append32(ds64, 0);  // no table entries
    appendChunk(b, "ds64", ds64);
  }
  return b;
}

Bytes wavFile(const FmtFields& f, const Bytes& data) {
  Bytes chunks;
  appendChunk(chunks, "fmt ", fmtBody(f));
  appendChunk(chunks, "data", data);
  return riff(chunks);
}

// An in-memory file for the reader; closed when the test ends.
class MemoryFile {
 public:
  explicit MemoryFile(const Bytes& bytes) : file_(std::tmpfile()) {
    // An empty vector may have a null data pointer, so the write is skipped and the "empty file"
    // case gets a file of length 0.
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), file_);
    std::rewind(file_);
  }
  ~MemoryFile() { std::fclose(file_); }
  FILE* get() const { return file_; }

 private:
  FILE* file_;
};

struct SampleCase {
  const char* name;
  FmtFields fmt;
  Bytes sampleBytes;  // one mono sample
  float expected;
};

// Each file holds one mono sample, so the frame count is 1 whatever the sample width. The expected
// values are exact floats, which is why the comparison needs no tolerance.
TEST(WavReader, DecodesEverySampleFormatToFloat) {
  // Bytes are little-endian: 00 00 00 C0 is -2^30, and divided by 2^31 gives -0.5. The rounding
  // case holds 1 + 2^-24 + 2^-52, just above the midpoint between 1 and the next float, so it must
  // become 1 + 2^-23; cutting off the low bits would give 1.
  const SampleCase cases[] = {
      {"pcm8 min", {1, 1, 8000, 8}, {0x00}, -1.0f},
      {"pcm8 max", {1, 1, 8000, 8}, {0xFF}, 127.0f / 128.0f},
      {"pcm8 centre", {1, 1, 8000, 8}, {0x80}, 0.0f},
      {"pcm16 min", {1, 1, 44100, 16}, {0x00, 0x80}, -1.0f},
      {"pcm16 -1 lsb", {1, 1, 44100, 16}, {0xFF, 0xFF}, -1.0f / 32768.0f},
      {"pcm24 min sign-extended", {1, 1, 48000, 24}, {0x00, 0x00, 0x80}, -1.0f},
      {"pcm24 -1 lsb sign-extended", {1, 1, 48000, 24}, {0xFF, 0xFF, 0xFF}, -1.0f / 8388608.0f},
      {"pcm24 max", {1, 1, 48000, 24}, {0xFF, 0xFF, 0x7F}, 8388607.0f / 8388608.0f},
      {"pcm32 half", {1, 1, 96000, 32}, {0x00, 0x00, 0x00, 0xC0}, -0.5f},
      {"pcm32 min", {1, 1, 96000, 32}, {0x00, 0x00, 0x00, 0x80}, -1.0f},
      // Regression: the nearest float to 2147483647 / 2^31 is 1.0, outside [-1, 1).
      {"pcm32 max below one", {1, 1, 96000, 32}, {0xFF, 0xFF, 0xFF, 0x7F}, 1.0f - 0x1p-24f},
      {"float", {3, 1, 192000, 32}, {0x00, 0x00, 0x80, 0x3E}, 0.25f},
      {"double", {3, 1, 48000, 64}, {0, 0, 0, 0, 0, 0, 0xD8, 0xBF}, -0.375f},
      {"double rounds to the nearest float", {3, 1, 48000, 64}, {0x01, 0, 0, 0x10, 0, 0, 0xF0, 0x3F}, 1.0f + 0x1p-23f},
      {"extensible pcm24", {0xFFFE, 1, 44100, 24, -1, 1}, {0x00, 0x00, 0xC0}, -0.5f},
      {"extensible float", {0xFFFE, 1, 384000, 32, -1, 3}, {0x00, 0x00, 0x40, 0xBF}, -0.75f},
  };
  for (const SampleCase& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryFile file(wavFile(c.fmt, c.sampleBytes));
    WavReader reader;
    ASSERT_TRUE(reader.open(file.get())) << reader.error();
    EXPECT_EQ(reader.format().rateHz, c.fmt.rateHz);
    EXPECT_EQ(reader.frameCount(), 1u);
    // A value none of the formats here should produce, so a sample the reader left untouched shows
    // up.
    float sample = 99.0f;
    // Asks for four frames with room for one: the reader limits the count to the frames left, so
    // it writes a single float. The second call returns 0 without touching the buffer.
    ASSERT_EQ(reader.read(&sample, 4), 1u);
    EXPECT_EQ(sample, c.expected);
    EXPECT_EQ(reader.read(&sample, 4), 0u);
  }
}

// The reported reason depends on the order of checks in WavReader: file header, then each chunk as
// it is met, then a missing fmt, the format fields, and last a missing data chunk. Each file is
// built so that the intended check is the first to fail.
TEST(WavReader, RejectsBrokenFilesWithAReason) {
  const Bytes pcm = {1, 0, 2, 0};
  Bytes noFmt;
  appendChunk(noFmt, "data", pcm);
  Bytes noData;
  appendChunk(noData, "fmt ", fmtBody({}));
  Bytes shortFmt;
  // Two bytes short of the 16 that a fmt body needs.
  appendChunk(shortFmt, "fmt ", Bytes(14, 0));
  appendChunk(shortFmt, "data", pcm);
  Bytes truncated;
  appendChunk(truncated, "fmt ", fmtBody({}));
  // 4000 is not one of the lengths that mean "up to the end", so having 4 bytes there is an error
  // and not a streamed file.
  appendChunk(truncated, "data", pcm, 4000);
  Bytes rf64NoDs64 = rf64Start(std::nullopt);
  appendChunk(rf64NoDs64, "fmt ", fmtBody({}));
  appendChunk(rf64NoDs64, "data", pcm, 0xFFFFFFFFu);
  // The 32-bit size is the placeholder, so the 4000 from ds64 is what gets compared with the 4
  // bytes present.
  Bytes rf64Truncated = rf64Start(4000);
  appendChunk(rf64Truncated, "fmt ", fmtBody({}));
  appendChunk(rf64Truncated, "data", pcm, 0xFFFFFFFFu);
  // The GUID tail is right and just the tag, 2, is unknown, so the file passes the extensible
  // check and fails at the sample format.
  Bytes badSubformat = wavFile({0xFFFE, 2, 44100, 16, -1, 2}, pcm);

  const struct {
    const char* name;
    Bytes file;
    const char* reason;
  } cases[] = {
      {"empty file", {}, "not a RIFF WAVE file"},
      {"five bytes", {'R', 'I', 'F', 'F', 0}, "not a RIFF WAVE file"},
      {"not wave", {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'A', 'V', 'I', ' '}, "not a RIFF WAVE file"},
      {"no fmt", riff(noFmt), "missing fmt chunk"},
      {"no data", riff(noData), "missing data chunk"},
      {"short fmt", riff(shortFmt), "broken fmt chunk"},
      {"truncated data", riff(truncated), "truncated data chunk"},
      {"RF64 without ds64", rf64NoDs64, "RF64 file without a ds64 chunk before its data"},
      {"RF64 data past the end", rf64Truncated, "truncated data chunk"},
      {"zero channels", wavFile({1, 0, 44100, 16}, pcm), "no channels"},
      {"33 channels", wavFile({1, 33, 44100, 16}, pcm), "too many channels"},
      {"rate 0", wavFile({1, 2, 0, 16}, pcm), "unsupported sample rate"},
      {"rate 1 MHz", wavFile({1, 2, 1000000, 16}, pcm), "unsupported sample rate"},
      {"12-bit", wavFile({1, 1, 44100, 12, 2}, pcm), "unsupported bits per sample"},
      {"16-bit float", wavFile({3, 1, 44100, 16}, pcm), "unsupported bits per sample"},
      {"a-law", wavFile({6, 1, 8000, 8}, pcm), "unsupported sample format"},
      {"block align", wavFile({1, 2, 44100, 16, 3}, pcm), "inconsistent block align"},
      {"extensible unknown subformat", badSubformat, "unsupported sample format"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryFile file(c.file);
    WavReader reader;
    EXPECT_FALSE(reader.open(file.get()));
    // Compares the exact text, so rewording a reason in wav.cpp means changing this table too.
    EXPECT_EQ(reader.error(), c.reason);
  }
}

// Lengths a writer leaves when it cannot patch the header (a pipe), RF64's, and a length too
// small with silence after it: the frames the file really holds, and the chunk list ends where
// the bytes are no chunk.
TEST(WavReader, ReadsStreamedAndLargeDataChunksToTheEnd) {
  Bytes frames;  // 300 stereo 16-bit frames
  // Sample i has the value i, so the read loop can expect i / 32768 and notice a start that is off
  // by even one sample.
  for (uint32_t i = 0; i < 600; ++i) append16(frames, i);
  // Takes start by value, so each case extends its own copy. Plain files pass an empty start and
  // are wrapped by riff afterwards; RF64 files already begin with their header.
  auto withData = [&](Bytes start, uint32_t declared, const Bytes& body) {
    appendChunk(start, "fmt ", fmtBody({}));
    appendChunk(start, "data", body, declared);
    return start;
  };
  // A zero length is ambiguous. Here a valid LIST header follows directly, so the reader takes the
  // 0 at its word and finds no frames; with audio there instead, it reads to the end of the file.
  Bytes emptyThenTags = withData({}, 0, {});
  Bytes info = {'I', 'N', 'F', 'O'};
  appendChunk(info, "INAM", {'T', 0});
  appendChunk(emptyThenTags, "LIST", info);
  Bytes shortThenSilence = frames;
  // The declared 8 bytes cover two frames. The reader next looks for a chunk at sample 4, whose
  // bytes 04 00 05 00 are not a printable id, so the walk ends there and the two frames stand.
  shortThenSilence.resize(frames.size() + (1 << 20), 0);
  const struct {
    const char* name;
    Bytes file;
    uint64_t frames;
  } cases[] = {
      {"length 0 with audio after it", riff(withData({}, 0, frames)), 300},
      {"length 0xFFFFFFFF", riff(withData({}, 0xFFFFFFFFu, frames)), 300},
      {"length 0xFFFFFFF0", riff(withData({}, 0xFFFFFFF0u, frames)), 300},
      {"length 0 and a tag list after it", riff(emptyThenTags), 0},
      {"RF64 with its size in ds64", withData(rf64Start(frames.size()), 0xFFFFFFFFu, frames), 300},
      {"RF64 with a streamed ds64 size", withData(rf64Start(0xFFFFFFFFFFFFFFFFull), 0xFFFFFFFFu, frames), 300},
      {"length too small, silence after it", riff(withData({}, 8, shortThenSilence)), 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryFile file(c.file);
    WavReader reader;
    ASSERT_TRUE(reader.open(file.get())) << reader.error();
    EXPECT_EQ(reader.frameCount(), c.frames);
    std::vector<float> samples(1000, 99.0f);
    ASSERT_EQ(reader.read(samples.data(), 500), c.frames);
    for (size_t i = 0; i < c.frames * 2; ++i) ASSERT_EQ(samples[i], static_cast<float>(i) / 32768.0f) << i;
  }
}

TEST(WavReader, DecodesTwelveChannelsFrameByFrame) {
  Bytes data;
  // Each of the 36 samples gets its own value, so swapped channels or frames would show. The
  // largest is 35 * 256 = 8960, well inside the positive 16-bit range.
  for (int frame = 0; frame < 3; ++frame)
    for (int channel = 0; channel < 12; ++channel) append16(data, static_cast<uint32_t>((frame * 12 + channel) * 256));
  MemoryFile file(wavFile({1, 12, 48000, 16}, data));
  WavReader reader;
  ASSERT_TRUE(reader.open(file.get())) << reader.error();
  EXPECT_EQ(reader.format().channels, 12u);
  ASSERT_EQ(reader.frameCount(), 3u);
  std::vector<float> samples(36, 99.0f);
  ASSERT_EQ(reader.read(samples.data(), 3), 3u);
  for (int i = 0; i < 36; ++i) EXPECT_EQ(samples[i], i * 256 / 32768.0f) << "sample " << i;
}

TEST(WavReader, ReadsInBlocksAndIgnoresAPartialLastFrame) {
  // 10003 bytes at 4 a frame make 2500 frames and a remainder of 3, which the integer division in
  // open drops.
  Bytes data(2500 * 4 + 3, 0);  // 2500 stereo 16-bit frames and 3 stray bytes
  MemoryFile file(wavFile({}, data));
  WavReader reader;
  ASSERT_TRUE(reader.open(file.get())) << reader.error();
  std::vector<float> block(2000);
  EXPECT_EQ(reader.read(block.data(), 1000), 1000u);
  EXPECT_EQ(reader.read(block.data(), 1000), 1000u);
  EXPECT_EQ(reader.read(block.data(), 1000), 500u);
  EXPECT_EQ(reader.read(block.data(), 1000), 0u);
  // The stray bytes are never requested, so the last block is a normal short count and not a read
  // error.
  EXPECT_TRUE(reader.error().empty());
}

TEST(WavReader, ReadsInfoTagsAnywhereAndSkipsOddChunks) {
  Bytes info = {'I', 'N', 'F', 'O'};
  appendChunk(info, "INAM", {'C', 'a', 'f', 0xE9, 0});          // Latin-1 "Café"
  appendChunk(info, "IART", {'B', 0xC3, 0xB8, 'r', 'k', 0});   // UTF-8 "Børk"
  Bytes chunks;
  // Without skipping the pad byte the reader would look for "fmt " one byte too early and lose the
  // rest of the chunk list.
  appendChunk(chunks, "junk", {1, 2, 3});  // odd size: padded
  appendChunk(chunks, "fmt ", fmtBody({}));
  appendChunk(chunks, "data", {1, 0, 2, 0});
  appendChunk(chunks, "LIST", info);
  MemoryFile file(riff(chunks));
  WavReader reader;
  ASSERT_TRUE(reader.open(file.get())) << reader.error();
  // The lone E9 announces a three-byte sequence that the text is too short for, so the value is
  // not UTF-8 and is converted: E9 becomes C3 A9. The artist is valid UTF-8 already and must come
  // through unchanged.
  EXPECT_EQ(reader.tags().title, std::optional<std::string>("Caf\xC3\xA9"));
  EXPECT_EQ(reader.tags().artist, std::optional<std::string>("B\xC3\xB8rk"));
  float frame[2];
  ASSERT_EQ(reader.read(frame, 1), 1u);  // positioned at the data despite the list after it
  EXPECT_EQ(frame[0], 1 / 32768.0f);
}

TEST(WavReader, FileWithoutTagsHasNoFields) {
  MemoryFile file(wavFile({}, {0, 0, 0, 0}));
  WavReader reader;
  ASSERT_TRUE(reader.open(file.get()));
  // Track adds a title or artist to its handle only when the field is set, so a missing tag must
  // stay unset and not become an empty text.
  EXPECT_FALSE(reader.tags().title.has_value());
  EXPECT_FALSE(reader.tags().artist.has_value());
}

TEST(WavWriter, WritesFloatFileTheReaderReadsBack) {
  // Writer and reader share this one stream. finish() flushes it but leaves it open, and
  // reader.open() seeks back to the start itself.
  FILE* out = std::tmpfile();
  WavWriter writer;
  ASSERT_TRUE(writer.open(out, 3, 22050));
  // 1.5 lies outside [-1, 1) on purpose: float samples are stored and read back bit for bit,
  // without clamping. Two writes of 2 and 1 frames check that the data size adds up over calls.
  const float first[] = {0.5f, -0.25f, 1.5f, 0.0f, -1.0f, 0.125f};
  const float second[] = {0.75f, 0.0f, -0.5f};
  ASSERT_TRUE(writer.write(first, 2));
  ASSERT_TRUE(writer.write(second, 1));
  ASSERT_TRUE(writer.finish());

  WavReader reader;
  ASSERT_TRUE(reader.open(out)) << reader.error();
  EXPECT_TRUE(reader.format().isFloat);
  EXPECT_EQ(reader.format().channels, 3u);
  EXPECT_EQ(reader.format().rateHz, 22050u);
  ASSERT_EQ(reader.frameCount(), 3u);
  float back[9];
  ASSERT_EQ(reader.read(back, 3), 3u);
  EXPECT_EQ(0, std::memcmp(back, first, sizeof first));
  EXPECT_EQ(0, std::memcmp(back + 6, second, sizeof second));
  std::fclose(out);
}

// Past the 32-bit sizes (here a small limit stands for 4 GiB) the file becomes RF64: the ds64
// chunk takes the place of the JUNK chunk and holds the sizes; the reader reads it back.
TEST(WavWriter, WritesRf64WhenTheSizesPassTheLimit) {
  const float frames[] = {0.5f, -0.5f, 0.25f, -0.25f, 0.125f, -0.125f};
  for (const bool large : {false, true}) {
    SCOPED_TRACE(large ? "past the limit" : "within the limit");
    FILE* out = std::tmpfile();
    WavWriter writer(large ? 95 : 96);  // the RIFF size: 72 bytes of header and 24 of data
    ASSERT_TRUE(writer.open(out, 2, 48000));
    ASSERT_TRUE(writer.write(frames, 3));
    ASSERT_TRUE(writer.finish());
    // Covers exactly the header: 12 for RIFF, 36 for JUNK or ds64, 24 for fmt and 8 for the data
    // chunk's header.
    Bytes header(80);
    std::rewind(out);
    ASSERT_EQ(std::fread(header.data(), 1, header.size(), out), header.size());
    auto at32 = [&](size_t offset) { return static_cast<uint32_t>(header[offset] | header[offset + 1] << 8 |
                                                                  header[offset + 2] << 16 | header[offset + 3] << 24); };
    EXPECT_EQ(0, std::memcmp(header.data(), large ? "RF64" : "RIFF", 4));
    EXPECT_EQ(at32(4), large ? 0xFFFFFFFFu : 72u + 24u);
    // JUNK and ds64 both have a 28-byte body, so the later offsets are the same in both files and
    // finish() needs no audio moved.
    EXPECT_EQ(0, std::memcmp(header.data() + 12, large ? "ds64" : "JUNK", 4));
    if (large) {
      // Offsets 20, 28 and 36 are the low halves of the three 64-bit ds64 fields, whose body
      // starts at 12 + 8.
      EXPECT_EQ(at32(20), 72u + 24u) << "RIFF size";
      EXPECT_EQ(at32(28), 24u) << "data size";
      EXPECT_EQ(at32(36), 3u) << "frames";
    }
    EXPECT_EQ(0, std::memcmp(header.data() + 72, "data", 4));
    // The placeholder is what sends the reader to ds64 for the real data size.
    EXPECT_EQ(at32(76), large ? 0xFFFFFFFFu : 24u);
    WavReader reader;
    ASSERT_TRUE(reader.open(out)) << reader.error();
    ASSERT_EQ(reader.frameCount(), 3u);
    float back[6];
    ASSERT_EQ(reader.read(back, 3), 3u);
    EXPECT_EQ(0, std::memcmp(back, frames, sizeof frames));
    std::fclose(out);
  }
}

}  // namespace

// WAV reading and writing (see wav.h). Runs on the player's playback thread for reading and
// on whichever thread writes output; no shared state.
#include "player/wav.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kFormatFloat = 3;
constexpr uint16_t kFormatExtensible = 0xFFFE;
// Data lengths that say "unknown, up to the end of the file": what a writer leaves when it cannot
// go back to patch the header (a pipe), and the RF64 placeholder whose real size is in ds64.
constexpr uint32_t kStreamedDataBytes[] = {0, 0xFFFFFFF0u, 0xFFFFFFFFu};
constexpr uint32_t kRf64Placeholder = 0xFFFFFFFFu;
constexpr uint64_t kRf64StreamedDataBytes = ~uint64_t{0};
// The output header: RIFF, a JUNK chunk that becomes ds64 when the file outgrows 32-bit sizes,
// fmt and the data chunk's header.
constexpr size_t kJunkBodyBytes = 28;
constexpr size_t kOutputHeaderBytes = 12 + 8 + kJunkBodyBytes + 8 + 16 + 8;
constexpr size_t kJunkOffset = 12;
constexpr size_t kDataSizeOffset = kOutputHeaderBytes - 4;
// The tail shared by the KSDATAFORMAT_SUBTYPE GUIDs of PCM and float (after the format tag).
constexpr unsigned char kSubtypeTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                            0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
// Tag lists longer than this are not read (a tag never needs it; absurd sizes are not trusted).
constexpr uint32_t kMaxInfoListBytes = 1u << 20;

uint16_t le16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t le32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
void put16(unsigned char* p, uint32_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
}
uint64_t le64(const unsigned char* p) { return static_cast<uint64_t>(le32(p)) | static_cast<uint64_t>(le32(p + 4)) << 32; }
void put32(unsigned char* p, uint32_t v) {
  put16(p, v);
  put16(p + 2, v >> 16);
}
void put64(unsigned char* p, uint64_t v) {
  put32(p, static_cast<uint32_t>(v));
  put32(p + 4, static_cast<uint32_t>(v >> 32));
}

// A chunk id is four printable ASCII characters. Anything else means the bytes are not a chunk
// header (audio after a data chunk whose length is too small), so the chunk list ends there.
bool isChunkId(const unsigned char* id) {
  return std::all_of(id, id + 4, [](unsigned char c) { return c >= 0x20 && c <= 0x7E; });
}

bool isStreamedLength(uint32_t bytes) {
  return std::find(std::begin(kStreamedDataBytes), std::end(kStreamedDataBytes), bytes) != std::end(kStreamedDataBytes);
}

// Uses 64-bit offsets so that files beyond 2 GB can be reached. Returns nonzero on failure.
int seekTo(FILE* file, uint64_t offset) {
#ifdef _WIN32
  return _fseeki64(file, static_cast<long long>(offset), SEEK_SET);
#else
  return fseeko(file, static_cast<off_t>(offset), SEEK_SET);
#endif
}

// Leaves the position at the end of the file, so the caller must seek before reading. A failure
// counts as size 0, which makes open() find no chunks.
uint64_t fileSize(FILE* file) {
#ifdef _WIN32
  _fseeki64(file, 0, SEEK_END);
  const long long size = _ftelli64(file);
#else
  fseeko(file, 0, SEEK_END);
  const long long size = ftello(file);
#endif
  return size < 0 ? 0 : static_cast<uint64_t>(size);
}

// Resizes out to count even when the read then falls short, so its contents count only if this
// returns true.
bool readBytes(FILE* file, std::vector<unsigned char>& out, size_t count) {
  out.resize(count);
  return count == 0 || std::fread(out.data(), 1, count, file) == count;
}

// Walks the text one sequence at a time: the lead byte gives the length, and the bytes after it
// must be continuation bytes. C3 A9 passes as one two-byte sequence, while a lone E9 announces
// three bytes and fails. Empty text is valid.
bool isValidUtf8(const std::string& s) {
  size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    const size_t length = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    // Also rejects a sequence cut off by the end of the text, which keeps the loop below inside
    // the string.
    if (length == 0 || i + length > s.size()) return false;
    for (size_t k = 1; k < length; ++k)
      if ((static_cast<unsigned char>(s[i + k]) >> 6) != 0x2) return false;
    i += length;
  }
  return true;
}

}  // namespace

std::string textLegacyToUtf8(const std::string& bytes) {
  if (isValidUtf8(bytes)) return bytes;
  std::string out;
  for (const char ch : bytes) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x80) {
      out += ch;
    } else {
      // Latin-1 codes equal the first 256 Unicode code points, so two bytes are enough: E9 becomes
      // C0 | 3 = C3, then 80 | 29 = A9.
      out += static_cast<char>(0xC0 | c >> 6);
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// Returns false so that a check can record its reason and leave in one statement.
bool WavReader::fail(const char* reason) {
  error_ = reason;
  return false;
}

bool WavReader::open(FILE* file) {
  file_ = file;
  const uint64_t size = fileSize(file);
  std::vector<unsigned char> header;
  if (seekTo(file, 0) != 0 || !readBytes(file, header, 12) ||
      (std::memcmp(header.data(), "RIFF", 4) != 0 && std::memcmp(header.data(), "RF64", 4) != 0) ||
      std::memcmp(header.data() + 8, "WAVE", 4) != 0)
    return fail("not a RIFF WAVE file");
  const bool rf64 = std::memcmp(header.data(), "RF64", 4) == 0;

  // The RIFF size is not trusted: chunks are read up to the end of the file.
  std::vector<unsigned char> fmt;
  std::optional<uint64_t> dataOffset;
  std::optional<uint64_t> ds64DataBytes;
  uint64_t dataBytes = 0;
  uint64_t offset = 12;
  std::vector<unsigned char> chunk;
  while (offset + 8 <= size) {
    if (seekTo(file, offset) != 0 || !readBytes(file, chunk, 8)) return fail("read error");
    if (!isChunkId(chunk.data())) break;
    const uint32_t chunkBytes = le32(chunk.data() + 4);
    const uint64_t bodyOffset = offset + 8;
    const uint64_t bodyAvailable = size - bodyOffset;
    uint64_t bodyBytes = chunkBytes;
    if (std::memcmp(chunk.data(), "fmt ", 4) == 0) {
      if (chunkBytes < 16 || chunkBytes > bodyAvailable || !readBytes(file, fmt, chunkBytes < 40 ? chunkBytes : 40))
        return fail("broken fmt chunk");
    } else if (rf64 && std::memcmp(chunk.data(), "ds64", 4) == 0) {
      std::vector<unsigned char> ds64;
      if (chunkBytes < 24 || chunkBytes > bodyAvailable || !readBytes(file, ds64, 24)) return fail("broken ds64 chunk");
      ds64DataBytes = le64(ds64.data() + 8);
    } else if (std::memcmp(chunk.data(), "data", 4) == 0 && !dataOffset) {
      dataOffset = bodyOffset;
      bool streamed = isStreamedLength(chunkBytes);
      if (rf64 && chunkBytes == kRf64Placeholder) {
        if (!ds64DataBytes) return fail("RF64 file without a ds64 chunk before its data");
        bodyBytes = *ds64DataBytes;
        streamed = bodyBytes == kRf64StreamedDataBytes;
      }
      if (bodyBytes > bodyAvailable && !streamed) return fail("truncated data chunk");
      // A streamed length (and a zero length with audio after it): the data runs to the end of
      // the file, and no chunk follows it.
      const bool toTheEnd = bodyBytes > bodyAvailable || (chunkBytes == 0 && bodyAvailable >= 8 &&
                                                          !startsWithChunk(file, bodyOffset, bodyAvailable));
      dataBytes = toTheEnd ? bodyAvailable : bodyBytes;
      if (toTheEnd) break;
      bodyBytes = dataBytes;
    } else if (std::memcmp(chunk.data(), "LIST", 4) == 0 && chunkBytes >= 4 && chunkBytes <= bodyAvailable &&
               chunkBytes <= kMaxInfoListBytes) {
      std::vector<unsigned char> list;
      if (!readBytes(file, list, chunkBytes)) return fail("read error");
      if (std::memcmp(list.data(), "INFO", 4) == 0) parseInfoList(list);
    }
    offset = bodyOffset + bodyBytes + (bodyBytes & 1);  // chunks are padded to even sizes
  }
  if (fmt.empty()) return fail("missing fmt chunk");
  if (!parseFormat(fmt)) return false;
  if (!dataOffset) return fail("missing data chunk");

  frameCount_ = dataBytes / format_.blockBytes;  // a partial last frame is ignored
  framesLeft_ = frameCount_;
  if (seekTo(file, *dataOffset) != 0) return fail("read error");
  return true;
}

// Whether a chunk header (an id and a size that fits) starts at offset.
bool WavReader::startsWithChunk(FILE* file, uint64_t offset, uint64_t available) {
  std::vector<unsigned char> next;
  if (seekTo(file, offset) != 0 || !readBytes(file, next, 8)) return false;
  return isChunkId(next.data()) && le32(next.data() + 4) <= available - 8;
}

bool WavReader::parseFormat(const std::vector<unsigned char>& fmt) {
  uint16_t tag = le16(fmt.data());
  format_.channels = le16(fmt.data() + 2);
  format_.rateHz = le32(fmt.data() + 4);
  format_.blockBytes = le16(fmt.data() + 12);
  format_.bitsPerSample = le16(fmt.data() + 14);
  if (tag == kFormatExtensible) {
    if (fmt.size() < 40 || le16(fmt.data() + 16) < 22 || std::memcmp(fmt.data() + 26, kSubtypeTail, 14) != 0)
      return fail("broken extensible format");
    tag = le16(fmt.data() + 24);
  }
  if (tag != kFormatPcm && tag != kFormatFloat) return fail("unsupported sample format");
  format_.isFloat = tag == kFormatFloat;
  if (format_.channels == 0) return fail("no channels");
  if (format_.channels > kWavMaxChannels) return fail("too many channels");
  if (format_.rateHz < kWavMinRateHz || format_.rateHz > kWavMaxRateHz) return fail("unsupported sample rate");
  const unsigned bits = format_.bitsPerSample;
  const bool bitsOk = format_.isFloat ? (bits == 32 || bits == 64) : (bits == 8 || bits == 16 || bits == 24 || bits == 32);
  if (!bitsOk) return fail("unsupported bits per sample");
  if (format_.blockBytes != format_.channels * bits / 8) return fail("inconsistent block align");
  return true;
}

// Expects a list that open() has checked to start with "INFO". A field that claims more than the
// rest of the list ends the parsing, and the tags found before it are kept.
void WavReader::parseInfoList(const std::vector<unsigned char>& list) {
  size_t at = 4;
  while (at + 8 <= list.size()) {
    const uint32_t bytes = le32(list.data() + at + 4);
    // Subtracts from the list size instead of adding to at, so a huge field size can't wrap
    // around; the loop condition keeps the difference from going below zero.
    if (bytes > list.size() - at - 8) return;
    const char* text = reinterpret_cast<const char*>(list.data() + at + 8);
    // The text may end at a zero byte or fill its field without one; strnlen handles both and
    // stays within the field.
    const std::string value(text, strnlen(text, bytes));
    if (std::memcmp(list.data() + at, "INAM", 4) == 0) tags_.title = textLegacyToUtf8(value);
    if (std::memcmp(list.data() + at, "IART", 4) == 0) tags_.artist = textLegacyToUtf8(value);
    // Fields start at even offsets: 5 bytes of text take 8 + 5 + 1 = 14.
    at += 8 + bytes + (bytes & 1);
  }
}

size_t WavReader::read(float* out, size_t maxFrames) {
  size_t frames = maxFrames < framesLeft_ ? maxFrames : static_cast<size_t>(framesLeft_);
  if (frames == 0) return 0;
  bytes_.resize(frames * format_.blockBytes);
  const size_t got = std::fread(bytes_.data(), 1, bytes_.size(), file_);
  if (got != bytes_.size()) {
    error_ = "read error";
    framesLeft_ = 0;
    frames = got / format_.blockBytes;
  } else {
    framesLeft_ -= frames;
  }
  const size_t samples = frames * format_.channels;
  const unsigned char* p = bytes_.data();
  switch (format_.isFloat ? -static_cast<int>(format_.bitsPerSample) : static_cast<int>(format_.bitsPerSample)) {
    case -32:
      std::memcpy(out, p, samples * 4);
      break;
    case -64:
      for (size_t i = 0; i < samples; ++i) {
        const uint64_t bits = le64(p + 8 * i);
        double value;
        std::memcpy(&value, &bits, sizeof value);
        out[i] = static_cast<float>(value);
      }
      break;
    case 8:
      for (size_t i = 0; i < samples; ++i) out[i] = static_cast<float>(static_cast<int>(p[i]) - 128) / 128.0f;
      break;
    case 16:
      for (size_t i = 0; i < samples; ++i) out[i] = static_cast<float>(static_cast<int16_t>(le16(p + 2 * i))) / 32768.0f;
      break;
    case 24:
      for (size_t i = 0; i < samples; ++i) {
        const unsigned char* s = p + 3 * i;
        // Shift the 24 bits to the top of a 32-bit word so the sign comes along, then back.
        const int32_t value = static_cast<int32_t>(static_cast<uint32_t>(s[0]) << 8 | static_cast<uint32_t>(s[1]) << 16 |
                                                   static_cast<uint32_t>(s[2]) << 24) >> 8;
        out[i] = static_cast<float>(value) / 8388608.0f;
      }
      break;
    case 32: {
      // The 64 values nearest full scale round to 1.0 in a float: they get the largest float
      // below it, so integer samples stay within [-1, 1).
      constexpr float kLargestBelowOne = 1.0f - 0x1p-24f;
      for (size_t i = 0; i < samples; ++i)
        out[i] = std::min(
            static_cast<float>(static_cast<double>(static_cast<int32_t>(le32(p + 4 * i))) / 2147483648.0),
            kLargestBelowOne);
      break;
    }
  }
  return frames;
}

bool WavWriter::open(FILE* file, unsigned channels, unsigned rateHz) {
  file_ = file;
  channels_ = channels;
  rateHz_ = rateHz;
  dataBytes_ = 0;
  unsigned char header[kOutputHeaderBytes] = {};
  std::memcpy(header, "RIFF", 4);
  std::memcpy(header + 8, "WAVE", 4);
  std::memcpy(header + kJunkOffset, "JUNK", 4);
  put32(header + kJunkOffset + 4, kJunkBodyBytes);
  unsigned char* fmt = header + kJunkOffset + 8 + kJunkBodyBytes;
  std::memcpy(fmt, "fmt ", 4);
  put32(fmt + 4, 16);
  put16(fmt + 8, kFormatFloat);
  put16(fmt + 10, channels);
  put32(fmt + 12, rateHz);
  put32(fmt + 16, rateHz * channels * 4);
  put16(fmt + 20, channels * 4);
  put16(fmt + 22, 32);
  std::memcpy(fmt + 24, "data", 4);
  ok_ = std::fwrite(header, 1, sizeof header, file) == sizeof header;
  return ok_;
}

// Once ok_ is false it stays false, so a caller may ignore single results and check only finish().
// samples must hold frames * channels values.
bool WavWriter::write(const float* samples, size_t frames) {
  const size_t count = frames * channels_;
  if (std::fwrite(samples, sizeof(float), count, file_) != count) ok_ = false;
  dataBytes_ += count * sizeof(float);
  return ok_;
}

bool WavWriter::finish() {
  const uint64_t riffBytes = kOutputHeaderBytes - 8 + dataBytes_;
  const bool rf64 = riffBytes > largestRiffBytes_;
  // RIFF size, then the JUNK chunk (ds64 in an RF64 file), then the data size.
  unsigned char riff[8];
  std::memcpy(riff, rf64 ? "RF64" : "RIFF", 4);
  put32(riff + 4, rf64 ? kRf64Placeholder : static_cast<uint32_t>(riffBytes));
  unsigned char ds64[8 + kJunkBodyBytes] = {'d', 's', '6', '4'};
  put32(ds64 + 4, kJunkBodyBytes);
  put64(ds64 + 8, riffBytes);
  put64(ds64 + 16, dataBytes_);
  put64(ds64 + 24, dataBytes_ / (channels_ * sizeof(float)));  // frames; no table entries follow
  unsigned char data[4];
  put32(data, rf64 ? kRf64Placeholder : static_cast<uint32_t>(dataBytes_));
  ok_ = ok_ && seekTo(file_, 0) == 0 && std::fwrite(riff, 1, sizeof riff, file_) == sizeof riff;
  if (rf64) ok_ = ok_ && seekTo(file_, kJunkOffset) == 0 && std::fwrite(ds64, 1, sizeof ds64, file_) == sizeof ds64;
  ok_ = ok_ && seekTo(file_, kDataSizeOffset) == 0 && std::fwrite(data, 1, sizeof data, file_) == sizeof data;
  ok_ = ok_ && std::fflush(file_) == 0;
  return ok_;
}

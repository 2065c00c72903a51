// Tracks, their tags and decoders (see track.h).
#include "player/track.h"

#include <cstdio>
#include <cstring>

#include "player/id3.h"
#include "player/mpeg_audio.h"

namespace {

// How far into an MP3 file (after its tag) the first frame header is looked for.
constexpr size_t kMp3SearchBytes = 64 * 1024;
// An ID3v2 tag larger than this is not read (tags hold pictures; titles come first anyway).
constexpr size_t kMaxTagBytes = 16 * 1024 * 1024;

struct FileCloser {
  void operator()(FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

bool isMp3Name(const std::wstring& path) {
  return path.size() >= 4 && _wcsicmp(path.c_str() + path.size() - 4, L".mp3") == 0;
}

class WavDecoder final : public Decoder {
 public:
  explicit WavDecoder(FilePtr file) : file_(std::move(file)) {}
  bool open() { return reader_.open(file_.get()); }
  const WavFormat& format() const override { return reader_.format(); }
  size_t read(float* out, size_t maxFrames) override { return reader_.read(out, maxFrames); }
  const std::string& error() const override { return reader_.error(); }
  const WavReader& reader() const { return reader_; }

 private:
  FilePtr file_;
  WavReader reader_;
};

// MP3 audio is not decoded: the stream plays as silence of its length, in its format.
class Mp3SilenceDecoder final : public Decoder {
 public:
  Mp3SilenceDecoder(const WavFormat& format, uint64_t frames) : format_(format), frames_left_(frames) {}
  const WavFormat& format() const override { return format_; }
  size_t read(float* out, size_t maxFrames) override {
    const size_t frames = maxFrames < frames_left_ ? maxFrames : static_cast<size_t>(frames_left_);
    std::memset(out, 0, frames * format_.channels * sizeof(float));
    frames_left_ -= frames;
    return frames;
  }
  const std::string& error() const override { return error_; }

 private:
  WavFormat format_;
  uint64_t frames_left_;
  std::string error_;
};

struct Mp3Probe {
  Id3Tags id3;
  size_t tag_bytes = 0;
  uint64_t file_bytes = 0;
  std::optional<Mp3StreamInfo> stream;
};

Mp3Probe probeMp3(FILE* file) {
  Mp3Probe probe;
  _fseeki64(file, 0, SEEK_END);
  probe.file_bytes = static_cast<uint64_t>(_ftelli64(file));
  _fseeki64(file, 0, SEEK_SET);
  unsigned char header[kId3HeaderBytes];
  const size_t got = std::fread(header, 1, sizeof header, file);
  probe.tag_bytes = id3TagBytes(header, got);
  if (probe.tag_bytes > 0 && probe.tag_bytes <= kMaxTagBytes && probe.tag_bytes <= probe.file_bytes) {
    std::vector<unsigned char> tag(probe.tag_bytes);
    _fseeki64(file, 0, SEEK_SET);
    if (std::fread(tag.data(), 1, tag.size(), file) == tag.size()) probe.id3 = id3Parse(tag.data(), tag.size());
  }
  std::vector<unsigned char> audio(kMp3SearchBytes);
  _fseeki64(file, static_cast<long long>(probe.tag_bytes), SEEK_SET);
  audio.resize(std::fread(audio.data(), 1, audio.size(), file));
  probe.stream = mp3FindFirstFrame(audio.data(), audio.size());
  return probe;
}

}  // namespace

std::string toUtf8(const std::wstring& text) {
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::string out(bytes > 0 ? bytes - 1 : 0, '\0');
  if (bytes > 1) WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, out.data(), bytes, nullptr, nullptr);
  return out;
}

Track::Track(std::wstring path) : path_(std::move(path)), display_name_(toUtf8(path_)) {
  wchar_t full[MAX_PATH * 4];
  const DWORD length = GetFullPathNameW(path_.c_str(), MAX_PATH * 4, full, nullptr);
  location_.path_ = "file://" + (length > 0 && length < MAX_PATH * 4 ? toUtf8(full) : display_name_);

  FilePtr file(_wfopen(path_.c_str(), L"rb"));
  if (!file) return;
  if (isMp3Name(path_)) {
    tags_ = probeMp3(file.get()).id3.tags;
    tags_read_ = true;
  } else {
    WavReader reader;
    if (reader.open(file.get())) {
      tags_ = reader.tags();
      tags_read_ = true;
    }
  }
}

bool Track::get_info(file_info& out) const {
  out.reset();
  if (tags_.title) out.meta_add("title", tags_.title->c_str());
  if (tags_.artist) out.meta_add("artist", tags_.artist->c_str());
  return tags_read_;
}

std::unique_ptr<Decoder> openDecoder(const std::wstring& path, std::string& error) {
  FilePtr file(_wfopen(path.c_str(), L"rb"));
  if (!file) {
    error = "cannot open the file";
    return nullptr;
  }
  if (isMp3Name(path)) {
    const Mp3Probe probe = probeMp3(file.get());
    if (!probe.stream) {
      error = "no MPEG layer III frame found";
      return nullptr;
    }
    WavFormat format;
    format.channels = probe.stream->channels;
    format.rateHz = probe.stream->rateHz;
    format.bitsPerSample = 32;
    format.isFloat = true;
    format.blockBytes = format.channels * 4;
    const uint64_t frames = probe.id3.lengthMs
                                ? static_cast<uint64_t>(*probe.id3.lengthMs) * format.rateHz / 1000
                                : mp3EstimateFrames(*probe.stream, probe.file_bytes - probe.tag_bytes);
    return std::make_unique<Mp3SilenceDecoder>(format, frames);
  }
  auto decoder = std::make_unique<WavDecoder>(std::move(file));
  if (!decoder->open()) {
    error = decoder->reader().error();
    return nullptr;
  }
  return decoder;
}

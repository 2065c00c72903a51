// Tracks, their tags and decoders (see track.h).
#include "player/track.h"

#include <mmsystem.h>
#include <mmreg.h>
#include <msacm.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "player/id3.h"
#include "player/mpeg_audio.h"
#include "player/synth_source.h"

namespace {

// How far into an MP3 file (after its tag) the first frame header is looked for.
constexpr size_t kMp3SearchBytes = 64 * 1024;
// An ID3v2 tag larger than this is not read (tags hold pictures; titles come first anyway).
constexpr size_t kMaxTagBytes = 16 * 1024 * 1024;

// Reads the tags of a playlist file into its track handle and opens the matching decoder for
// playback. Track's constructor and openDecoder each open the file for themselves and share
// probeMp3, which finds the ID3v2 tag and the first MPEG frame. openDecoder tries synth names
// first, then the .mp3 ending, and reads anything else as WAV. An MP3 goes to the ACM codec, or to
// silence of the same length when the codec cannot be opened. The decoders share the Decoder
// interface and hand out interleaved floats.
struct FileCloser {
  void operator()(FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

bool isMp3Name(const std::wstring& path) {
  // Looks at the last four characters without regard to case, so "A.MP3" matches. The size check
  // comes first because a shorter name would put the pointer before its start.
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
  // Declared before the reader, which keeps a plain pointer to this file: members are destroyed in
  // reverse order, so the file closes last.
  FilePtr file_;
  WavReader reader_;
};

// A generated stream (synth_source.h) played as a track.
class SynthDecoder final : public Decoder {
 public:
  explicit SynthDecoder(std::unique_ptr<SynthSource> source) : source_(std::move(source)) {}
  const WavFormat& format() const override { return source_->format(); }
  size_t read(float* out, size_t maxFrames) override { return source_->read(out, maxFrames); }
  const std::string& error() const override { return error_; }

 private:
  std::unique_ptr<SynthSource> source_;
  // Nothing here sets it; it exists because error() returns a reference.
  std::string error_;
};

// MP3 audio decoded by the system's ACM MP3 codec into 16-bit PCM, handed out as floats.
class Mp3AcmDecoder final : public Decoder {
 public:
  Mp3AcmDecoder(FilePtr file, const WavFormat& format) : file_(std::move(file)), format_(format) {}
  ~Mp3AcmDecoder() override {
    // The header has to be unprepared before the stream closes, and with the source length it was
    // prepared with. refill() lowers cbSrcLength to the bytes it has, so the full size is put back
    // first.
    if (prepared_) {
      header_.cbSrcLength = static_cast<DWORD>(input_.size());
      acmStreamUnprepareHeader(stream_, &header_, 0);
    }
    if (stream_) acmStreamClose(stream_, 0);
  }
  // header_ points into this object's own buffers and stream_ is closed by the destructor, so a
  // copy would use the other's memory and release the stream twice.
  Mp3AcmDecoder(const Mp3AcmDecoder&) = delete;
  Mp3AcmDecoder& operator=(const Mp3AcmDecoder&) = delete;

  // Opens a conversion from the stream's MPEG format to PCM; false when no codec takes it.
  // The file must be positioned at the first byte after the ID3v2 tag.
  bool open(const Mp3StreamInfo& info) {
    MPEGLAYER3WAVEFORMAT mp3 = {};
    mp3.wfx.wFormatTag = WAVE_FORMAT_MPEGLAYER3;
    mp3.wfx.nChannels = static_cast<WORD>(info.channels);
    mp3.wfx.nSamplesPerSec = info.rateHz;
    mp3.wfx.nAvgBytesPerSec = info.bitrateKbps * 1000 / 8;
    mp3.wfx.nBlockAlign = 1;
    mp3.wfx.cbSize = MPEGLAYER3_WFX_EXTRA_BYTES;
    mp3.wID = MPEGLAYER3_ID_MPEG;
    mp3.fdwFlags = MPEGLAYER3_FLAG_PADDING_OFF;
    // Bytes in one frame without padding. At 128 kbit/s and 44100 Hz, 144000 * 128 / 44100 gives
    // 417; rates below 32000 Hz carry half as many samples a frame, hence 72000.
    mp3.nBlockSize = static_cast<WORD>((info.rateHz >= 32000 ? 144000 : 72000) * info.bitrateKbps / info.rateHz);
    mp3.nFramesPerBlock = 1;
    mp3.nCodecDelay = kCodecDelayFrames;
    WAVEFORMATEX pcm = {};
    // Same rate and channel count as the MP3, so the codec just decodes. read() and refill()
    // divide by format_.channels and depend on this.
    pcm.wFormatTag = WAVE_FORMAT_PCM;
    pcm.nChannels = mp3.wfx.nChannels;
    pcm.nSamplesPerSec = info.rateHz;
    pcm.wBitsPerSample = 16;
    pcm.nBlockAlign = static_cast<WORD>(2 * info.channels);
    pcm.nAvgBytesPerSec = pcm.nBlockAlign * info.rateHz;
    if (acmStreamOpen(&stream_, nullptr, &mp3.wfx, &pcm, nullptr, 0, 0, 0) != 0) {
      // Keeps the destructor from closing a stream that was never opened. The later failures leave
      // stream_ set, and the destructor closes it.
      stream_ = nullptr;
      return false;
    }
    DWORD outputBytes = 0;
    if (acmStreamSize(stream_, static_cast<DWORD>(input_.size()), &outputBytes, ACM_STREAMSIZEF_SOURCE) != 0)
      return false;
    // Room for what the codec may still hold from earlier input, too.
    output_.resize(2 * outputBytes + kOutputSlackBytes);
    // From here on header_ holds the addresses of both buffers, so input_ and output_ must not be
    // resized again.
    header_.cbStruct = sizeof header_;
    header_.pbSrc = input_.data();
    header_.cbSrcLength = static_cast<DWORD>(input_.size());
    header_.pbDst = output_.data();
    header_.cbDstLength = static_cast<DWORD>(output_.size());
    prepared_ = acmStreamPrepareHeader(stream_, &header_, 0) == 0;
    return prepared_;
  }

  const WavFormat& format() const override { return format_; }

  size_t read(float* out, size_t maxFrames) override {
    size_t frames = 0;
    // Samples left from the last conversion go out before more input is converted. If a conversion
    // gave 1152 frames and 1000 are wanted, 152 wait in pcm_ for the next call. A result below
    // maxFrames means the stream ended or failed.
    while (frames < maxFrames && (pcm_at_ < pcm_.size() || refill())) {
      const size_t count = std::min((pcm_.size() - pcm_at_) / format_.channels, maxFrames - frames);
      const size_t samples = count * format_.channels;
      for (size_t i = 0; i < samples; ++i) out[frames * format_.channels + i] = pcm_[pcm_at_ + i] / 32768.0f;
      pcm_at_ += samples;
      frames += count;
    }
    return frames;
  }
  const std::string& error() const override { return error_; }

 private:
  static constexpr size_t kInputBytes = 16 * 1024;
  static constexpr size_t kOutputSlackBytes = 64 * 1152 * 2 * 2;
  static constexpr WORD kCodecDelayFrames = 1393;

  // Converts more input until some PCM comes out; false at the end of the stream.
  bool refill() {
    // Emptied first, so that after a failure read() finds nothing left over and its loop stops.
    pcm_.clear();
    pcm_at_ = 0;
    while (!ended_) {
      // Fills up behind the bytes the codec left last time. A buffer that is still not full means
      // the file has ended.
      input_used_ += std::fread(input_.data() + input_used_, 1, input_.size() - input_used_, file_.get());
      const bool fileEnded = input_used_ < input_.size();
      if (fileEnded && input_used_ == 0) break;
      header_.cbSrcLength = static_cast<DWORD>(input_used_);
      header_.cbDstLength = static_cast<DWORD>(output_.size());
      const DWORD flags = ACM_STREAMCONVERTF_BLOCKALIGN | (fileEnded ? ACM_STREAMCONVERTF_END : 0);
      if (acmStreamConvert(stream_, &header_, flags) != 0) {
        // ended_ stays set, so later reads return 0 at once and the failed stream is not converted
        // again.
        error_ = "the MP3 codec failed";
        ended_ = true;
        return false;
      }
      // Limiting the count keeps the subtraction below from wrapping around. The unread rest then
      // moves to the front; the two ranges may overlap, hence memmove.
      const size_t consumed = std::min<size_t>(header_.cbSrcLengthUsed, input_used_);
      std::memmove(input_.data(), input_.data() + consumed, input_used_ - consumed);
      input_used_ -= consumed;
      const size_t samples = header_.cbDstLengthUsed / 2;
      if (samples > 0) {
        const auto* pcm = reinterpret_cast<const int16_t*>(output_.data());
        // Cuts off an incomplete last frame: 5 stereo samples become 4. read() needs whole frames
        // in pcm_, or it would compute a count of 0 with samples still waiting and never leave its
        // loop.
        pcm_.assign(pcm, pcm + samples - samples % format_.channels);
        return true;
      }
      // Nothing came out: at the end that is the end; otherwise the codec must take input.
      if (fileEnded || consumed == 0) break;
    }
    ended_ = true;
    return false;
  }

  FilePtr file_;
  WavFormat format_;
  HACMSTREAM stream_ = nullptr;
  ACMSTREAMHEADER header_ = {};
  bool prepared_ = false;
  std::vector<BYTE> input_ = std::vector<BYTE>(kInputBytes);
  // Bytes waiting at the front of input_, not bytes consumed.
  size_t input_used_ = 0;
  std::vector<BYTE> output_;
  std::vector<int16_t> pcm_;
  // Counts samples, not frames, so it moves by the channel count for each frame.
  size_t pcm_at_ = 0;
  bool ended_ = false;
  std::string error_;
};

// Without an MP3 codec the stream plays as silence of its length, in its format.
class Mp3SilenceDecoder final : public Decoder {
 public:
  Mp3SilenceDecoder(const WavFormat& format, uint64_t frames) : format_(format), frames_left_(frames) {}
  const WavFormat& format() const override { return format_; }
  size_t read(float* out, size_t maxFrames) override {
    // Compares in 64 bits before narrowing, so a long stream is not cut short where size_t has 32
    // bits.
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

// Leaves the file position somewhere in the audio, so a caller that goes on reading must seek
// first.
Mp3Probe probeMp3(FILE* file) {
  Mp3Probe probe;
  _fseeki64(file, 0, SEEK_END);
  probe.file_bytes = static_cast<uint64_t>(_ftelli64(file));
  _fseeki64(file, 0, SEEK_SET);
  unsigned char header[kId3HeaderBytes];
  const size_t got = std::fread(header, 1, sizeof header, file);
  probe.tag_bytes = id3TagBytes(header, got);
  // A tag that is too large or runs past the end is not parsed, but tag_bytes keeps its size and
  // the audio search still starts after it.
  if (probe.tag_bytes > 0 && probe.tag_bytes <= kMaxTagBytes && probe.tag_bytes <= probe.file_bytes) {
    std::vector<unsigned char> tag(probe.tag_bytes);
    _fseeki64(file, 0, SEEK_SET);
    if (std::fread(tag.data(), 1, tag.size(), file) == tag.size()) probe.id3 = id3Parse(tag.data(), tag.size());
  }
  std::vector<unsigned char> audio(kMp3SearchBytes);
  _fseeki64(file, static_cast<long long>(probe.tag_bytes), SEEK_SET);
  // The read happens before the shrink, so audio ends up holding just the bytes that were there,
  // at most 64 KiB.
  audio.resize(std::fread(audio.data(), 1, audio.size(), file));
  probe.stream = mp3FindFirstFrame(audio.data(), audio.size());
  return probe;
}

}  // namespace

std::string toUtf8(const std::wstring& text) {
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
  // The count includes the terminating null: "abc" gives 4 and a string of 3. Empty text gives 1,
  // and the second call is skipped.
  std::string out(bytes > 0 ? bytes - 1 : 0, '\0');
  if (bytes > 1) WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, out.data(), bytes, nullptr, nullptr);
  return out;
}

// display_name_ is built from the member path_, as the parameter has been moved from by then; this
// relies on path_ being declared first.
Track::Track(std::wstring path) : path_(std::move(path)), display_name_(toUtf8(path_)) {
  wchar_t full[MAX_PATH * 4];
  const DWORD length = GetFullPathNameW(path_.c_str(), MAX_PATH * 4, full, nullptr);
  // GetFullPathNameW returns 0 on failure and the needed size when the buffer is too small; both
  // cases fall back to the name as given.
  const std::string location = "file://" + (length > 0 && length < MAX_PATH * 4 ? toUtf8(full) : display_name_);

  TrackTags tags;
  // A file that cannot be opened or parsed still gets a handle, just without tags; the error is
  // reported later by openDecoder.
  FilePtr file(_wfopen(path_.c_str(), L"rb"));
  if (file && isMp3Name(path_)) {
    tags = probeMp3(file.get()).id3.tags;
  } else if (file) {
    WavReader reader;
    if (reader.open(file.get())) tags = reader.tags();
  }
  file_info_impl info;
  if (tags.title) info.meta_set_ex("title", SIZE_MAX, tags.title->c_str(), SIZE_MAX);
  if (tags.artist) info.meta_set_ex("artist", SIZE_MAX, tags.artist->c_str(), SIZE_MAX);
  handle_ = make_track_handle(location, info);
}

std::unique_ptr<Decoder> openDecoder(const std::wstring& path, std::string& error) {
  if (isSynthName(path)) {
    std::unique_ptr<SynthSource> source = SynthSource::open(path, error);
    if (!source) return nullptr;
    return std::make_unique<SynthDecoder>(std::move(source));
  }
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
    // Describes the floats the decoder hands out, not the MP3 data: stereo gives 8 bytes a frame.
    WavFormat format;
    format.channels = probe.stream->channels;
    format.rateHz = probe.stream->rateHz;
    format.bitsPerSample = 32;
    format.isFloat = true;
    format.blockBytes = format.channels * 4;
    // probeMp3 has moved the position, and Mp3AcmDecoder::open needs the file right after the tag.
    _fseeki64(file.get(), static_cast<long long>(probe.tag_bytes), SEEK_SET);
    auto decoded = std::make_unique<Mp3AcmDecoder>(std::move(file), format);
    // A failed open is no error for the caller: error stays untouched and the track plays as
    // silence, which needs no file.
    if (decoded->open(*probe.stream)) return decoded;
    // Prefers the tagged length: 180000 ms at 44100 Hz is 7938000 frames. The product before the
    // division passes 32 bits, hence the cast. Without that tag the length is estimated from the
    // bytes after the ID3v2 tag.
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

// Generated test streams (see synth_source.h).
#include "player/synth_source.h"

#include <algorithm>
#include <cmath>
#include <cwchar>
#include <iterator>
#include <limits>

namespace {

// Turns a "synth:" name into blocks of float samples, all derived from 64-bit states that
// splitmix() advances. open() parses the keys and picks one of two modes, and read() then hands
// out one block per call. In random mode each draw advances state_, and planNextBlock() settles
// format and size one block ahead, so a caller has to look at format() before each read(). In
// fixed mode state_ stays at the seed and each sample is computed from its frame number, while a
// separate state draws the block sizes.
constexpr wchar_t kPrefix[] = L"synth:";
// Length of kPrefix without its terminator. open() cuts the name here, so the two must change
// together.
constexpr size_t kPrefixLength = 6;

constexpr unsigned kTableRates[] = {16000, 22050, 32000, 44100, 48000, 88200, 96000, 176400, 192000};
// 15999 and 192001 lie 1 Hz beyond the two ends of kTableRates, to hit the limits exactly.
constexpr unsigned kOutOfRangeRates[] = {8000, 11025, 15999, 192001, 250000};
constexpr size_t kTableBlocks[] = {1, 2, 10, 17, 33, 34, 512, 1536, 2027, 4096, 16384, 16385};
constexpr size_t kTableCuts[] = {1, 2, 10, 17, 33, 34, 512, 1536, 2027, 4096};
constexpr size_t kLargestRandomBlock = 20000;
constexpr size_t kLargestRandomCut = 4096;

// The SplitMix64 generator. The state advances by an odd constant, so it runs through all 2^64
// values before it repeats, and the shifts and multiplications scramble a copy of it into the
// result.
uint64_t splitmix(uint64_t& state) {
  uint64_t z = (state += 0x9e3779b97f4a7c15ull);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
  return z ^ (z >> 31);
}

// A value in [-1, 1) that depends only on its arguments: the fixed streams' noise must not
// depend on how the stream is cut into blocks.
float hashUnit(uint64_t seed, uint64_t frame, unsigned channel) {
  // Multiplying the frame by 16 leaves the low four bits to the channel, so channels 0 to 15 of
  // one frame start from different states. The state is a local, so the caller's seed does not
  // move.
  uint64_t state = seed * 0x100000001b3ull ^ frame * 16 ^ channel;
  // The shift leaves 53 bits, which a double holds exactly. Divided by 2^52 they span 0 to just
  // under 2, and subtracting 1 centres that on zero.
  return static_cast<float>(static_cast<double>(splitmix(state) >> 11) / 4503599627370496.0 - 1.0);
}

// Splits the text at commas into KEY=VALUE items with decimal values. Keys that are absent leave
// their argument untouched, so the caller's initial values are the defaults, and a repeated key
// takes its last value. An unknown key, an empty value or trailing characters after the number
// fail the whole name.
bool parseKeys(const std::wstring& text, uint64_t& seed, uint64_t& blocks, unsigned& rate, unsigned& channels,
               uint64_t& frames, uint64_t& cut, int64_t& impulse) {
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find(L',', at);
    if (end == std::wstring::npos) end = text.size();
    const std::wstring item = text.substr(at, end - at);
    const size_t equals = item.find(L'=');
    if (equals == std::wstring::npos || equals + 1 == item.size()) return false;
    const std::wstring key = item.substr(0, equals);
    wchar_t* stop = nullptr;
    const unsigned long long value = std::wcstoull(item.c_str() + equals + 1, &stop, 10);
    if (*stop != L'\0') return false;
    if (key == L"seed") seed = value;
    else if (key == L"blocks") blocks = value;
    else if (key == L"rate") rate = static_cast<unsigned>(value);
    else if (key == L"channels") channels = static_cast<unsigned>(value);
    else if (key == L"frames") frames = value;
    else if (key == L"cut") cut = value;
    else if (key == L"impulse") impulse = static_cast<int64_t>(value);
    else return false;
    // Steps over the comma. After the last item this lies past the end and stops the loop; a
    // single trailing comma is accepted too.
    at = end + 1;
  }
  return true;
}

void setFormat(WavFormat& format, unsigned rate, unsigned channels) {
  format.rateHz = rate;
  format.channels = channels;
  format.bitsPerSample = 32;
  format.isFloat = true;
  format.blockBytes = channels * 4;
}

}  // namespace

// compare() clips to the length of a shorter name, so an empty or short name is simply unequal.
bool isSynthName(const std::wstring& name) { return name.compare(0, kPrefixLength, kPrefix) == 0; }

std::unique_ptr<SynthSource> SynthSource::open(const std::wstring& name, std::string& error) {
  uint64_t seed = 1, blocks = 0, frames = 0, cut = 0;
  unsigned rate = 0, channels = 0;
  int64_t impulse = -1;
  if (!isSynthName(name) ||
      !parseKeys(name.substr(kPrefixLength), seed, blocks, rate, channels, frames, cut, impulse)) {
    error = "not a generated stream: synth:KEY=VALUE,... with seed, blocks, rate, channels, frames, cut, impulse";
    return nullptr;
  }
  std::unique_ptr<SynthSource> source(new SynthSource);
  source->state_ = seed;
  // A nonzero blocks selects random mode, and the keys of fixed mode are then ignored. The seed
  // has to be in state_ before the first block is planned, and planning here makes format() valid
  // before the first read().
  if (blocks > 0) {
    source->blocks_left_ = blocks;
    source->planNextBlock();
    return source;
  }
  if (rate == 0 || channels == 0 || channels > 64 || frames == 0) {
    error = "a generated stream needs blocks=N, or rate, channels and frames";
    return nullptr;
  }
  source->fixed_ = true;
  source->frames_left_ = frames;
  // The flag is kept apart from the state because cut_state_ changes with each draw and could not
  // tell "no cutting" later on.
  source->cut_ = cut != 0;
  source->cut_state_ = cut;
  source->impulse_at_ = impulse;
  setFormat(source->format_, rate, channels);
  return source;
}

// The bound must not be 0, since it is the divisor. Each call moves state_, so adding, removing or
// reordering draws changes the rest of the stream for a given seed.
uint32_t SynthSource::draw(uint32_t bound) { return static_cast<uint32_t>(splitmix(state_) % bound); }

float SynthSource::drawUnit() {
  return static_cast<float>(static_cast<double>(splitmix(state_) >> 11) / 4503599627370496.0 - 1.0);
}

// Random mode: the format holds for a few blocks (sometimes one), then changes.
void SynthSource::planNextBlock() {
  // A new segment lasts 1 to 10 blocks. Six in ten take a table rate, two any rate from 16000 to
  // 192000, one a listed rate outside that range, and one a random rate of 1000 to 15999 or 192001
  // to 392000.
  if (segment_left_ == 0) {
    segment_left_ = 1 + draw(10);
    unsigned rate;
    const uint32_t kind = draw(10);
    if (kind < 6) rate = kTableRates[draw(std::size(kTableRates))];
    else if (kind < 8) rate = 16000 + draw(192000 - 16000 + 1);
    else if (kind < 9) rate = kOutOfRangeRates[draw(std::size(kOutOfRangeRates))];
    else rate = draw(2) ? 1000 + draw(15000) : 192001 + draw(200000);
    setFormat(format_, rate, 1 + draw(9));
  }
  --segment_left_;
  // Half the sizes come from the table. The others are 20000 raised to a random power between 0
  // and 1: a drawUnit() of 0 gives the power 0.5, hence 141 frames.
  if (draw(2)) {
    next_frames_ = kTableBlocks[draw(std::size(kTableBlocks))];
  } else {
    // Spread evenly over the magnitudes, so short blocks come up as often as long ones.
    next_frames_ = static_cast<size_t>(std::exp(std::log(static_cast<double>(kLargestRandomBlock)) * (drawUnit() + 1) / 2));
    if (next_frames_ < 1) next_frames_ = 1;
  }
}

size_t SynthSource::read(float* out, size_t maxFrames) {
  if (fixed_) {
    size_t frames = maxFrames;
    if (cut_) {
      // Draws from cut_state_ alone, so another cut seed moves the block borders but leaves the
      // samples as they are.
      const size_t cut = splitmix(cut_state_) % 2 ? kTableCuts[splitmix(cut_state_) % std::size(kTableCuts)]
                                                   : 1 + splitmix(cut_state_) % kLargestRandomCut;
      frames = std::min(frames, cut);
    }
    // Compared in 64 bits, so a long remainder is not truncated where size_t is narrower. With
    // nothing left this gives 0, which is the end mark.
    frames = static_cast<size_t>(std::min<uint64_t>(frames, frames_left_));
    fillMusic(out, frames);
    frames_left_ -= frames;
    frame_at_ += frames;
    return frames;
  }
  if (blocks_left_ == 0) return 0;
  // Frames beyond maxFrames are dropped, not carried over to the next read().
  const size_t frames = std::min(next_frames_, maxFrames);
  fillRandomBlock(out, frames);
  // Planning must follow the fill, because it may overwrite format_, whose channel count the fill
  // uses.
  if (--blocks_left_ > 0) planNextBlock();
  return frames;
}

// Fixed mode: every sample is a function of its frame and channel only. Legal values only
// (within +-100): the pipeline's guard replaces others with the value before them in the same
// block, which by design depends on where blocks start.
void SynthSource::fillMusic(float* out, size_t frames) {
  const unsigned channels = format_.channels;
  for (size_t i = 0; i < frames; ++i) {
    const uint64_t frame = frame_at_ + i;
    for (unsigned c = 0; c < channels; ++c) {
      float& v = out[i * channels + c];
      if (impulse_at_ >= 0) {
        v = static_cast<int64_t>(frame) == impulse_at_ ? 0.5f : 0.0f;
        continue;
      }
      const double t = static_cast<double>(frame) / format_.rateHz;
      // The peaks add up to at most 0.6. Each channel has its own pitches: channel 1 gets 147 Hz
      // and 2710 Hz.
      v = static_cast<float>(0.3 * std::sin(2 * 3.141592653589793 * (110.0 + 37.0 * c) * t) +
                             0.2 * std::sin(2 * 3.141592653589793 * (2300.0 + 410.0 * c) * t)) +
          0.1f * hashUnit(state_, frame, c);
      // Frames 6000 to 7999, then again every 14000. Later lines override earlier ones, so the
      // subnormal burst at 7500 to 8999 replaces the end of this one.
      if ((frame / 2000) % 7 == 3) v = (frame / 50) % 2 ? 1.0f : -1.0f;  // full-scale square burst
      if ((frame / 1500) % 11 == 5) v = (frame % 2 ? 1.0f : -1.0f) * 1e-40f;  // subnormal burst
      // Silence on the front pair only: the pipeline skips a silent surround group for a whole
      // block, so silence there would make the output depend on where blocks start.
      if ((frame / 3000) % 13 == 8 && c < 2) v = 0.0f;
    }
  }
}

// Random mode: per channel a signal (or silence), then maybe a burst of hostile values.
void SynthSource::fillRandomBlock(float* out, size_t frames) {
  const unsigned channels = format_.channels;
  for (unsigned c = 0; c < channels; ++c) {
    const uint32_t kind = draw(6);
    const float level = kind == 3 ? 1.0f : 0.001f + std::fabs(drawUnit());
    const float step = 0.001f + std::fabs(drawUnit()) * 0.3f;
    const size_t period = 2 + draw(200);
    // The phase restarts at 0 with each block. The noise kinds draw once per sample, so the
    // block's length also decides where state_ stands afterwards.
    for (size_t i = 0; i < frames; ++i) {
      float& v = out[i * channels + c];
      switch (kind) {
        case 0: v = 0.0f; break;
        case 1: v = level * drawUnit(); break;
        case 2: v = level * std::sin(step * static_cast<float>(i)); break;
        case 3: v = (i / period) % 2 ? level : -level; break;  // full-scale square
        case 4: v = 1e-3f * level * drawUnit(); break;
        default: v = level * (0.5f * drawUnit() + 0.5f * std::sin(step * static_cast<float>(i))); break;
      }
    }
  }
  // One block in three gets 1 to 3 bursts, which may overlap; the later one wins.
  const uint32_t bursts = draw(3) == 0 ? 1 + draw(3) : 0;
  for (uint32_t b = 0; b < bursts; ++b) {
    // Needs at least one frame. The start is below frames, so the clipped length is at least 1 and
    // the burst ends inside the block.
    const size_t start = draw(static_cast<uint32_t>(frames));
    const size_t length = std::min<size_t>(1 + draw(64), frames - start);
    const bool allChannels = draw(2) == 0;
    const unsigned channel = draw(channels);
    const uint32_t kind = draw(8);
    for (size_t i = start; i < start + length; ++i) {
      for (unsigned c = 0; c < channels; ++c) {
        if (!allChannels && c != channel) continue;
        float& v = out[i * channels + c];
        switch (kind) {
          case 0: v = std::numeric_limits<float>::quiet_NaN(); break;
          case 1: v = std::numeric_limits<float>::infinity(); break;
          case 2: v = -std::numeric_limits<float>::infinity(); break;
          case 3: v = draw(2) ? 1e30f : -1e30f; break;
          case 4: v = drawUnit() * 1e-39f; break;  // subnormal (or zero)
          case 5: v = (i / 4) % 2 ? 1.0f : -1.0f; break;
          // Exactly on the +-100 limit of legal values; the default case lands just beyond it.
          case 6: v = draw(2) ? 100.0f : -100.0f; break;
          default: v = draw(2) ? 100.5f : -100.5f; break;
        }
      }
    }
  }
}

// validator.dll: a player component that watches foo_ryn from both sides of it in the chain.
//
// - "Validator Tap In", placed before foo_ryn, keeps a copy of every block and the state of the
//   power switch and the tuned-track flag as the registry holds them before the block.
// - "Validator Tap Out", placed after foo_ryn, checks the processed block against that copy:
//     * blocks the chain processes (1, 2, 6 or 8 channels, 16000 to 192000 Hz, at most 16384
//       frames, power on, no tuned track): every sample finite, not subnormal, and within the
//       limiter's ceiling 0.966051;
//     * blocks of 3, 4, 5 or 7 channels with power on: exactly the input after the legal-value
//       guard (beyond +-100 or NaN replaced by the value before it in the block, the guard
//       starting again at each 16384-frame piece of a longer block);
//     * every other block: bit for bit the input;
//     * every block reaches the output (a block longer than 16384 frames is processed in pieces).
//   When the power switch or the tuned-track flag changed while the block was processed, either
//   outcome is accepted. foo_ryn follows values written from outside (by this component's timer
//   or by any other program) when the control window's 100 ms settings timer has brought them into
//   its settings snapshot; until 400 ms have passed after the tap saw the power switch or the
//   tuned-track flag change in the registry, a block may also come out as the other position
//   gives it, and is not checked at all when the headphone stage may have run. After that the
//   block must be exactly what the registry's values say: the change has reached the audio.
// - When RYN_VALIDATOR_MUTATE holds a seed, a timer on the main thread writes random levels,
//   switches, the listening environment, the mode, the power switch and the tuned-track flag
//   into the registry every 20 ms; the control window's settings timer applies them while the
//   playback thread processes.
// - When RYN_VALIDATOR_FREEZE_MS holds a number, a timer on the main thread (the control window's
//   thread) stops that thread for so many milliseconds, once, a second after start-up, as a stalled
//   window thread would; the playback thread renders on meanwhile.
// - At quit the figures go to the file RYN_VALIDATOR_REPORT names, one "name value" per line,
//   then one "violation ..." line for each of the first violations.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "player/tests/plain_dsp.h"
#include "sdk/foobar2000.h"

namespace {

constexpr GUID kTapInGuid = {0x62a59a8a, 0x63a7, 0x4fc0, {0x8f, 0x90, 0xbd, 0xaf, 0xde, 0xad, 0xaa, 0xb4}};
constexpr GUID kTapOutGuid = {0xd1475d00, 0x0936, 0x424b, {0x8a, 0x3d, 0xbf, 0xbd, 0x73, 0xbc, 0x36, 0xd2}};

constexpr wchar_t kStateKey[] = L"SOFTWARE\\Ryn\\10\\18\\LASTUSED_RYNP\\";
constexpr unsigned kLowestRate = 16000;
constexpr unsigned kHighestRate = 192000;
constexpr unsigned kMostChannels = 8;
constexpr size_t kPieceFrames = 16384;  // the block handler's largest piece of a block
constexpr size_t kViolationsKept = 20;
const float kCeiling = std::nextafter(0.966051f, 1.0f);  // the limiter's ceiling, one float of slack

enum class Expect { chain, guardOnly, untouched };

struct Switches {
  int power_off = 0;
  int tuned = 0;
  bool operator==(const Switches& o) const { return power_off == o.power_off && tuned == o.tuned; }
};

// What the tap in saw of the block now travelling through foo_ryn. Both taps run on the
// playback thread; the report is written on the main thread after playback has stopped.
struct Watch {
  std::vector<float> input;
  size_t frames = 0;
  unsigned channels = 0;
  unsigned rate = 0;
  Switches before;
  unsigned generation = 0;
  bool settling = false;  // the power switch or the tuned-track flag changed less than kSettleMs ago
  bool pending = false;  // the tap out has not seen the block yet
  unsigned last_channels = 0;
  unsigned last_rate = 0;

  unsigned long long blocks = 0, frames_total = 0, format_changes = 0, chain_blocks = 0, guard_blocks = 0,
                     untouched_blocks = 0, ambiguous_blocks = 0, settling_blocks = 0,
                     unchecked_blocks = 0, violation_count = 0;
  size_t largest_block = 0;
  float max_abs = 0.0f;
  std::vector<std::string> violations;
} g_watch;

// Bumped to an odd value before and to an even value after every batch of registry writes, so a
// tap can tell whether the switches moved while foo_ryn had the block.
std::atomic<unsigned> g_writeGeneration{0};
std::atomic<unsigned long long> g_settingWrites{0};
// When the tap in last saw the power switch or the tuned-track flag change in the registry.
unsigned long long g_lastSwitchChangeMs = 0;
Switches g_lastSwitches;
constexpr unsigned long long kSettleMs = 400;
UINT_PTR g_timer = 0;
unsigned long long g_random = 0;

int readState(const wchar_t* name, int fallback) {
  const std::wstring key = std::wstring(kStateKey) + name;
  wchar_t text[64] = {};
  DWORD bytes = sizeof text - sizeof(wchar_t);
  if (RegGetValueW(HKEY_CURRENT_USER, key.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, text, &bytes) != ERROR_SUCCESS)
    return fallback;
  wchar_t* end = nullptr;
  const long value = std::wcstol(text, &end, 10);
  return end != text && *end == L'\0' ? static_cast<int>(value) : fallback;
}

void writeState(const wchar_t* name, int value) {
  const std::wstring key = std::wstring(kStateKey) + name;
  const std::wstring text = std::to_wstring(value);
  RegSetKeyValueW(HKEY_CURRENT_USER, key.c_str(), nullptr, REG_SZ, text.c_str(),
                  static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
  ++g_settingWrites;
}

bool legal(float v) { return v >= -100.0f && v <= 100.0f; }

// A block of the chain while the engines' bypass words catch up with the power switch, group by
// group: every sample is a processed one, or its input, or a legal value where the input was not,
// or a crossfade of the two (the switch fades over 10 ms): finite and no larger than the larger of
// the input's magnitude and the ceiling.
// Above 48000 Hz a bypassed engine still decimates and holds, so there a legal value will do.
bool processedOrBypassed(const float* out, size_t count) {
  const bool decimated = g_watch.rate > 48000;
  for (size_t i = 0; i < count; ++i) {
    const float v = out[i];
    const float in = g_watch.input[i];
    const bool processed = std::isfinite(v) && (v == 0.0f || std::fabs(v) >= FLT_MIN) && std::fabs(v) <= kCeiling;
    const bool passed = legal(in) && !decimated ? std::memcmp(&v, &in, sizeof(float)) == 0 : legal(v);
    const bool crossfaded = std::isfinite(v) && std::fabs(v) <= std::max(std::fabs(in), kCeiling);
    if (!processed && !passed && !crossfaded) return false;
  }
  return true;
}

Switches readSwitches() { return {readState(L"byAll", 0), readState(L"rynTunedTrackPlaying", 0)}; }

void violation(const std::string& what) {
  ++g_watch.violation_count;
  if (g_watch.violations.size() < kViolationsKept) {
    char where[160];
    std::snprintf(where, sizeof where, "block %llu (%u Hz, %u channels, %zu frames): ", g_watch.blocks, g_watch.rate,
                  g_watch.channels, g_watch.frames);
    g_watch.violations.push_back(where + what);
  }
}

bool sameFormat(unsigned channels, unsigned rate, unsigned other_channels, unsigned other_rate) {
  return channels == other_channels && rate == other_rate;
}

Expect expected(const Watch& w, const Switches& s) {
  const bool supported = w.rate >= kLowestRate && w.rate <= kHighestRate && w.channels <= kMostChannels;
  if (!supported || s.power_off != 0 || s.tuned != 0) return Expect::untouched;
  const unsigned c = w.channels;
  return c == 1 || c == 2 || c == 6 || c == 8 ? Expect::chain : Expect::guardOnly;
}

// The pipeline's guard over the interleaved block: a value beyond +-100 or NaN becomes the one
// before it (0 at the start). The block handler hands a longer block to the pipeline in pieces of
// kPieceFrames, as if the host had sent the pieces, so the guard starts again at each piece.
std::vector<float> guarded(const std::vector<float>& input, unsigned channels) {
  std::vector<float> out(input);
  const size_t piece = kPieceFrames * channels;
  float previous = 0.0f;
  for (size_t i = 0; i < out.size(); ++i) {
    if (i % piece == 0) previous = 0.0f;
    float& v = out[i];
    if (!legal(v)) v = previous;
    previous = v;
  }
  return out;
}

// An empty text when the output is what expect says; else what is wrong with it.
std::string problem(Expect expect, const float* out, size_t count) {
  if (expect == Expect::untouched || expect == Expect::guardOnly) {
    const std::vector<float> reference =
        expect == Expect::untouched ? g_watch.input : guarded(g_watch.input, g_watch.channels);
    for (size_t i = 0; i < count; ++i)
      if (std::memcmp(&out[i], &reference[i], sizeof(float)) != 0) {
        char text[160];
        std::snprintf(text, sizeof text, "%s: sample %zu is %.9g, expected %.9g",
                      expect == Expect::untouched ? "not bit-identical to the input" : "not the guarded input", i,
                      out[i], reference[i]);
        return text;
      }
    return {};
  }
  for (size_t i = 0; i < count; ++i) {
    const float v = out[i];
    const char* wrong = !std::isfinite(v)                          ? "not finite"
                        : v != 0.0f && std::fabs(v) < FLT_MIN       ? "subnormal"
                        : std::fabs(v) > kCeiling                   ? "above the ceiling"
                                                                    : nullptr;
    if (wrong) {
      const bool untouched = std::memcmp(out, g_watch.input.data(), count * sizeof(float)) == 0;
      char text[200];
      std::snprintf(text, sizeof text, "processed sample %zu (channel %zu) is %s: %.9g (input %.9g)%s", i,
                    i % g_watch.channels, wrong, v, g_watch.input[i], untouched ? "; the whole block is untouched" : "");
      return text;
    }
  }
  return {};
}

void checkNothingLost() {
  if (g_watch.pending) violation("block did not reach the output");
  g_watch.pending = false;
}

// The chunk's samples as float (the 64-bit player's doubles hold floats: the player decodes to
// float first).
void samplesOf(const audio_chunk* chunk, std::vector<float>& out) {
  const audio_sample* data = chunk->get_data();
  out.assign(data, data + chunk->get_sample_count() * chunk->get_channels());
}

class tap_in : public plain_dsp<kTapInGuid> {
 public:
  explicit tap_in(const dsp_preset&) {}
  bool on_chunk(audio_chunk* chunk, abort_callback&) override {
    Watch& w = g_watch;
    checkNothingLost();
    w.frames = chunk->get_sample_count();
    w.channels = chunk->get_channels();
    w.rate = chunk->get_srate();
    samplesOf(chunk, w.input);
    ++w.blocks;
    w.frames_total += w.frames;
    if (w.frames > w.largest_block) w.largest_block = w.frames;
    if (w.blocks > 1 && !sameFormat(w.channels, w.rate, w.last_channels, w.last_rate)) ++w.format_changes;
    w.last_channels = w.channels;
    w.last_rate = w.rate;
    w.generation = g_writeGeneration.load();
    w.before = readSwitches();
    const unsigned long long now = GetTickCount64();
    if (!(w.before == g_lastSwitches)) {
      g_lastSwitches = w.before;
      g_lastSwitchChangeMs = now;
    }
    w.settling = now - g_lastSwitchChangeMs < kSettleMs;
    w.pending = true;
    return true;
  }
  void on_endofplayback(abort_callback&) override { checkNothingLost(); }

  static const char* g_get_name() { return "Validator Tap In"; }
};

class tap_out : public plain_dsp<kTapOutGuid> {
 public:
  explicit tap_out(const dsp_preset&) {}
  bool on_chunk(audio_chunk* chunk, abort_callback&) override {
    Watch& w = g_watch;
    const Switches after = readSwitches();
    const unsigned generation = g_writeGeneration.load();
    if (!w.pending) {
      violation("a block reached the output without passing the tap in");
      return true;
    }
    w.pending = false;
    if (chunk->get_sample_count() != w.frames || chunk->get_channels() != w.channels || chunk->get_srate() != w.rate) {
      violation("foo_ryn changed the block's size or format");
      return true;
    }
    samplesOf(chunk, output_);
    const float* out = output_.data();
    const size_t count = w.frames * w.channels;
    const bool known = w.generation % 2 == 0 && generation == w.generation && after == w.before;
    const Expect expect = expected(w, w.before);
    // With the switches moving during the block, or not yet followed by foo_ryn, the outcome of
    // the other position will do too.
    const Expect flipped = expect == Expect::untouched ? expected(w, Switches{}) : Expect::untouched;
    const Expect other = known && !w.settling ? expect : flipped;
    std::string wrong = problem(expect, out, count);
    if (!wrong.empty() && other != expect && problem(other, out, count).empty()) wrong.clear();
    if (!known) ++w.ambiguous_blocks;
    // A block whose outcome depends on the switches may be crossfading between the two while
    // they settle: the chain's layouts, and also the guard-only ones (their input against their
    // guarded input).
    const bool mayFade = expect != other;
    if (w.settling && mayFade) {
      ++w.settling_blocks;
      const bool headphonesMayRun = w.rate <= 48000 && w.channels != 1 && readState(L"byHeadphone", 1) == 0;
      if (!wrong.empty() && headphonesMayRun) ++w.unchecked_blocks;
      else if (!wrong.empty() && !processedOrBypassed(out, count)) violation("(switch settling) " + wrong);
      return true;
    }
    if (!wrong.empty()) violation(known ? wrong : "(switches moved during the block) " + wrong);
    else if (known) countBlock(expect, out, count);
    return true;
  }
  static const char* g_get_name() { return "Validator Tap Out"; }

 private:
  std::vector<float> output_;  // the block as foo_ryn left it

  static void countBlock(Expect expect, const float* out, size_t count) {
    Watch& w = g_watch;
    if (expect == Expect::untouched) {
      ++w.untouched_blocks;
    } else if (expect == Expect::guardOnly) {
      ++w.guard_blocks;
    } else {
      ++w.chain_blocks;
      for (size_t i = 0; i < count; ++i)
        if (std::fabs(out[i]) > w.max_abs) w.max_abs = std::fabs(out[i]);
    }
  }
};

unsigned draw(unsigned bound) {
  unsigned long long z = (g_random += 0x9e3779b97f4a7c15ull);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
  return static_cast<unsigned>((z ^ (z >> 31)) % bound);
}

// One batch of random settings, as a user clicking about the control window would make them.
void CALLBACK changeSettings(HWND, UINT, UINT_PTR, DWORD) {
  static const wchar_t* const kLevels[] = {L"valFidelity", L"valSurround", L"valAmbience", L"valDynamicBoost",
                                           L"valBassBoost"};
  static const wchar_t* const kEffectSwitches[] = {L"byFidelity", L"byAmbience", L"bySurround", L"byDynamicBoost",
                                                   L"byBassBoost", L"byHeadphone"};
  ++g_writeGeneration;
  for (unsigned n = 1 + draw(3); n > 0; --n) {
    const unsigned what = draw(14);
    if (what < 5) writeState(kLevels[draw(5)], static_cast<int>(draw(128)));
    else if (what < 11) writeState(kEffectSwitches[draw(6)], static_cast<int>(draw(2)));
    else writeState(L"modeMusicMode", static_cast<int>(1 + draw(3)));
  }
  // The power switch and the tuned-track flag about every two seconds: until the settings timer
  // brings them to the engines, the blocks can only be checked loosely.
  if (draw(100) == 0) writeState(L"byAll", draw(3) == 0 ? 1 : 0);
  if (draw(100) == 0) writeState(L"rynTunedTrackPlaying", draw(4) == 0 ? 1 : 0);
  ++g_writeGeneration;
}

UINT_PTR g_freezeTimer = 0;
unsigned long g_frozenMs = 0;

void writeReport() {
  wchar_t path[1024];
  const DWORD length = GetEnvironmentVariableW(L"RYN_VALIDATOR_REPORT", path, 1024);
  if (length == 0 || length >= 1024) return;
  FILE* f = _wfopen(path, L"w");
  if (f == nullptr) return;
  const Watch& w = g_watch;
  std::fprintf(f, "blocks %llu\nframes %llu\nformat_changes %llu\nchain_blocks %llu\nguard_blocks %llu\n", w.blocks,
               w.frames_total, w.format_changes, w.chain_blocks, w.guard_blocks);
  std::fprintf(f, "untouched_blocks %llu\nambiguous_blocks %llu\nlargest_block %zu\n", w.untouched_blocks,
               w.ambiguous_blocks, w.largest_block);
  std::fprintf(f, "settling_blocks %llu\nunchecked_blocks %llu\n", w.settling_blocks, w.unchecked_blocks);
  std::fprintf(f, "frozen_ms %lu\n", g_frozenMs);
  std::fprintf(f, "setting_writes %llu\nmax_abs %.9g\nviolations %llu\n", g_settingWrites.load(),
               static_cast<double>(w.max_abs), w.violation_count);
  for (const std::string& v : w.violations) std::fprintf(f, "violation %s\n", v.c_str());
  std::fclose(f);
}

void CALLBACK freezeMainThread(HWND, UINT, UINT_PTR, DWORD) {
  KillTimer(nullptr, g_freezeTimer);
  g_freezeTimer = 0;
  const ULONGLONG start = GetTickCount64();
  Sleep(std::strtoul(std::getenv("RYN_VALIDATOR_FREEZE_MS"), nullptr, 10));
  g_frozenMs = static_cast<unsigned long>(GetTickCount64() - start);
}

class validator_initquit : public initquit {
 public:
  void on_init() override {
    if (std::getenv("RYN_VALIDATOR_FREEZE_MS") != nullptr) g_freezeTimer = SetTimer(nullptr, 0, 1000, freezeMainThread);
    const char* seed = std::getenv("RYN_VALIDATOR_MUTATE");
    if (seed == nullptr) return;
    g_random = std::strtoull(seed, nullptr, 10);
    g_timer = SetTimer(nullptr, 0, 20, changeSettings);
  }
  void on_quit() override {
    if (g_timer != 0) KillTimer(nullptr, g_timer);
    g_timer = 0;
    if (g_freezeTimer != 0) KillTimer(nullptr, g_freezeTimer);
    g_freezeTimer = 0;
    checkNothingLost();
    writeReport();
  }
};

dsp_factory_t<tap_in> g_tap_in_factory;
dsp_factory_t<tap_out> g_tap_out_factory;
service_factory_single_t<validator_initquit> g_initquit_factory;
componentversion_impl_simple_factory g_version_factory("Ryn Validator", "1, 0", "Checks foo_ryn in the player\n");

}  // namespace

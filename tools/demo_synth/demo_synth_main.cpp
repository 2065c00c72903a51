// demo_synth: writes the demo piece as a 32-bit float stereo WAV.
// Exit status: 0 on success, 1 when the file cannot be written, 2 on a usage error.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tools/demo_synth/demo_synth.h"

namespace {

// Returns the exit status as well as printing, so any point of the parse can end with it. The
// limits come from the header's constants, but the defaults are typed into the text and must
// follow DemoSettings by hand.
int usage() {
  std::fprintf(stderr,
               "usage: demo_synth OUT.wav [--seconds S] [--rate R] [--seed N]\n"
               "  S: 0 < S <= %.0f (default 25), R: %d..%d Hz (default 44100), N: unsigned (default 1)\n",
               kDemoMaxSeconds, kDemoMinRateHz, kDemoMaxRateHz);
  return 2;
}

// Parses the whole of text as a number; false when anything is left over.
bool parseDouble(const char* text, double& value) {
  char* end = nullptr;
  value = std::strtod(text, &end);
  // end stays at text when nothing was converted, as for "abc".
  return end != text && *end == '\0';
}

bool parseUnsigned(const char* text, unsigned long long& value) {
  char* end = nullptr;
  // strtoull accepts a minus sign and wraps: "-1" would become 18446744073709551615.
  if (text[0] == '-') return false;
  value = std::strtoull(text, &end, 10);
  return end != text && *end == '\0';
}

}  // namespace

int main(int argc, char** argv) {
  DemoSettings settings;
  std::string outPath;
  for (int i = 1; i < argc; ++i) {
    // An option given last has no value, so it matches no branch below and ends in usage().
    const bool hasValue = i + 1 < argc;
    if (std::strcmp(argv[i], "--seconds") == 0 && hasValue) {
      if (!parseDouble(argv[++i], settings.seconds)) return usage();
    } else if (std::strcmp(argv[i], "--rate") == 0 && hasValue) {
      unsigned long long rate;
      // The upper limit is tested before the cast, since 99999999999 does not fit an int. Rates
      // that are too low are left to synthesiseDemo.
      if (!parseUnsigned(argv[++i], rate) || rate > static_cast<unsigned long long>(kDemoMaxRateHz)) return usage();
      settings.rateHz = static_cast<int>(rate);
    } else if (std::strcmp(argv[i], "--seed") == 0 && hasValue) {
      unsigned long long seed;
      if (!parseUnsigned(argv[++i], seed)) return usage();
      settings.seed = seed;
    } else if (argv[i][0] != '-' && outPath.empty()) {
      outPath = argv[i];
    } else {
      return usage();
    }
  }
  if (outPath.empty()) return usage();

  const WavAudio audio = synthesiseDemo(settings);
  // No channels means settings out of range, such as --seconds 0, so this counts as a usage error
  // and no file is written.
  if (audio.channels == 0) return usage();
  std::string error;
  if (!wavWriteFloat(outPath, audio, error)) {
    std::fprintf(stderr, "demo_synth: %s\n", error.c_str());
    return 1;
  }
  std::printf("demo_synth: wrote %s (%zu frames, %d ch, %d Hz, seed %llu)\n", outPath.c_str(), audio.frames(),
              audio.channels, audio.rateHz, static_cast<unsigned long long>(settings.seed));
  return 0;
}

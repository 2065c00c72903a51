// wavstat: prints frames, channels, rate, duration, peak and RMS of one or two WAV files; with two,
// also the latency of the second against the first and whether their lengths are equal. Each
// file is streamed once, both at the same time; only the first seconds used for the latency are
// held in memory.
// Exit status: 0 on success, 1 when a file cannot be read, 2 on a usage error.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/rynp_handle.h"
#include "tools/wavstat/wav_stats.h"

namespace {

constexpr double kLatencyWindowSeconds = 4.0;
constexpr int kMaxLagFrames = 4096;
// The known latency is checked: when the output resembles the input less than this at that lag
// (a tone resembles itself at many lags, so a better lag alone proves nothing), a clearly better
// lag is reported beside it.
constexpr double kLatencyCheckFloor = 0.5;
constexpr double kLatencyCheckMargin = 0.05;

// The enhancer's own latency for a stream: its limiter's look-ahead at that format (0 for a format
// it passes through untouched); -1 when no processing core can be built.
int componentLatencyFrames(int channels, int rateHz) {
  RynpHandle* core = nullptr;
  if (rynpCreateCore(&core, RynpCoreOptions{}) != 0) return -1;
  const int latency = rynpBeginProcess(core, 32, channels, rateHz) == 0 ? rynpLatencyFrames(core) : 0;
  rynpDestroy(&core);
  return latency;
}

// Formats a level: one fixed-point number, or "-inf" for silence.
std::string formatDb(double db, int decimals) {
  // Tested before formatting so that both outputs can spell silence their own way. A level of
  // -6.0206 gives "-6.02" with two decimals and "-6.021" with the three used for JSON.
  if (std::isinf(db)) return "-inf";
  char text[32];
  std::snprintf(text, sizeof text, "%.*f", decimals, db);
  return text;
}

// JSON has no infinity: silence becomes null.
std::string jsonDb(double db) { return std::isinf(db) ? "null" : formatDb(db, 3); }

void printText(const char* label, const WavSummary& file) {
  std::printf("%s: %llu frames, %d ch, %d Hz, %.2f s, peak %s dBFS, rms %s dBFS\n", label,
              static_cast<unsigned long long>(file.frames), file.head.channels, file.head.rateHz,
              static_cast<double>(file.frames) / file.head.rateHz, formatDb(file.levels.peakDb, 2).c_str(),
              formatDb(file.levels.rmsDb, 1).c_str());
}

void printJson(const char* label, const WavSummary& file) {
  std::printf("\"%s\": {\"frames\": %llu, \"channels\": %d, \"rate_hz\": %d, \"seconds\": %.6f, "
              "\"peak_dbfs\": %s, \"rms_dbfs\": %s}",
              label, static_cast<unsigned long long>(file.frames), file.head.channels, file.head.rateHz,
              static_cast<double>(file.frames) / file.head.rateHz, jsonDb(file.levels.peakDb).c_str(),
              jsonDb(file.levels.rmsDb).c_str());
}

int usage() {
  std::fprintf(stderr,
               "usage: wavstat [--json] [--known-latency FRAMES|component] FILE.wav [FILE2.wav]\n"
               "  one line per file (labelled input, output); with two files also the latency of\n"
               "  the second against the first (estimated over lags 0..%d frames) and whether the\n"
               "  lengths match. --known-latency gives the latency instead (component: the\n"
               "  enhancer's look-ahead at the input's format); the correlation then checks it\n",
               kMaxLagFrames);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  bool json = false;
  std::optional<std::string> knownLatency;
  std::vector<std::string> paths;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--json") == 0) {
      json = true;
    } else if (std::strcmp(argv[i], "--known-latency") == 0 && i + 1 < argc) {
      knownLatency = argv[++i];
    } else if (argv[i][0] == '-' && argv[i][1] != '\0') {
      return usage();
    } else {
      paths.push_back(argv[i]);
    }
  }
  if (paths.empty() || paths.size() > 2) return usage();

  const char* labels[2] = {"input", "output"};
  // Both files are read at the same time, the second on a thread of its own.
  std::vector<WavSummary> files(paths.size());
  std::vector<std::string> errors(paths.size());
  std::vector<char> read(paths.size());
  auto summarise = [&](size_t i) {
    // The latency window; of the output as much again as the longest lag.
    read[i] = wavSummarise(paths[i], kLatencyWindowSeconds, i == 0 ? 0 : kMaxLagFrames, files[i], errors[i]);
  };
  std::optional<std::thread> second;
  if (paths.size() == 2) second.emplace(summarise, 1);
  summarise(0);
  if (second) second->join();
  for (size_t i = 0; i < paths.size(); ++i) {
    if (!read[i]) {
      std::fprintf(stderr, "wavstat: %s\n", errors[i].c_str());
      return 1;
    }
  }

  // Frames at different rates cannot be compared lag by lag, nor can anything with no frames.
  const bool two = files.size() == 2;
  const bool ratesEqual = two && files[0].head.rateHz == files[1].head.rateHz;
  const bool inputEmpty = files[0].frames == 0;
  const bool latencyFound = ratesEqual && !inputEmpty;
  const bool lengthsEqual = two && files[0].frames == files[1].frames;
  WavLatency estimate{0, 0.0};
  std::optional<int> known;
  double knownCorrelation = 0.0;
  if (latencyFound) {
    const WavAudio& in = files[0].head;
    const WavAudio& out = files[1].head;
    const size_t window = static_cast<size_t>(kLatencyWindowSeconds * in.rateHz);
    estimate = wavEstimateLatency(in, out, window, kMaxLagFrames);
    if (knownLatency) {
      char* end = nullptr;
      const long given = std::strtol(knownLatency->c_str(), &end, 10);
      known = *knownLatency == "component" ? componentLatencyFrames(in.channels, in.rateHz)
              : (end != knownLatency->c_str() && *end == '\0' && given >= 0 && given <= kMaxLagFrames)
                  ? static_cast<int>(given)
                  : -1;
      if (*known < 0) {
        std::fprintf(stderr, "wavstat: --known-latency needs frames from 0 to %d or \"component\"\n", kMaxLagFrames);
        return 2;
      }
      knownCorrelation = wavCorrelationAtLag(in, out, window, *known);
    }
  }
  const bool checkFailed = known && knownCorrelation < kLatencyCheckFloor && estimate.lagFrames != *known &&
                           estimate.correlation > knownCorrelation + kLatencyCheckMargin;

  if (json) {
    std::printf("{");
    for (size_t i = 0; i < files.size(); ++i) {
      if (i > 0) std::printf(", ");
      printJson(labels[i], files[i]);
    }
    if (two) {
      if (!latencyFound) {
        std::printf(", \"latency_frames\": null, \"latency_correlation\": null");
      } else if (known) {
        std::printf(", \"latency_frames\": %d, \"latency_correlation\": %.4f, \"best_match_frames\": %d", *known,
                    knownCorrelation, estimate.lagFrames);
      } else {
        std::printf(", \"latency_frames\": %d, \"latency_correlation\": %.4f", estimate.lagFrames, estimate.correlation);
      }
      std::printf(", \"lengths_equal\": %s", lengthsEqual ? "true" : "false");
    }
    std::printf("}\n");
    return 0;
  }

  for (size_t i = 0; i < files.size(); ++i) printText(labels[i], files[i]);
  if (two) {
    if (inputEmpty) {
      std::printf("note: the input holds no audio, so there is no latency to estimate\n");
    } else if (!ratesEqual) {
      std::printf("latency: not estimated (sample rates differ)\n");
    } else if (known) {
      std::printf("latency: %d frames (the component's; correlation %.3f at that lag)\n", *known, knownCorrelation);
      if (checkFailed)
        std::printf("note: the output matches the input better %d frames late (correlation %.3f)\n",
                    estimate.lagFrames, estimate.correlation);
    } else {
      std::printf("latency: %d frames (correlation %.3f)\n", estimate.lagFrames, estimate.correlation);
    }
    if (lengthsEqual) {
      std::printf("lengths: equal\n");
    } else {
      std::printf("lengths: differ (%llu vs %llu frames)\n", static_cast<unsigned long long>(files[0].frames),
                  static_cast<unsigned long long>(files[1].frames));
    }
  }
  return 0;
}

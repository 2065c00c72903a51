// wavstat: prints frames, channels, rate, duration, peak and RMS of one or two WAV files; with two,
// also the latency of the second against the first and whether their lengths are equal.
// Exit status: 0 on success, 1 when a file cannot be read, 2 on a usage error.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tools/wavstat/wav_stats.h"

namespace {

// Turns one or two paths from the command line into a report on stdout. Arguments are parsed
// first, then every file is read and measured before anything is printed, so a failed read leaves
// stdout empty. With two files the first is the reference for the latency, and the results then go
// through either the JSON or the text branch. The entries of labels, audios and levels belong
// together by index.
constexpr double kLatencyWindowSeconds = 4.0;
// At 48000 Hz this bound is about 85 ms; the usage text prints the same constant.
constexpr int kMaxLagFrames = 4096;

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

void printText(const char* label, const WavAudio& audio, const WavLevels& levels) {
  // The cast comes before the division to keep the fraction: 66150 frames at 44100 Hz are 1.50 s.
  // The temporary strings live until printf returns, so their c_str() pointers stay valid.
  std::printf("%s: %zu frames, %d ch, %d Hz, %.2f s, peak %s dBFS, rms %s dBFS\n", label, audio.frames(),
              audio.channels, audio.rateHz, static_cast<double>(audio.frames()) / audio.rateHz,
              formatDb(levels.peakDb, 2).c_str(), formatDb(levels.rmsDb, 1).c_str());
}

void printJson(const char* label, const WavAudio& audio, const WavLevels& levels) {
  // Writes one member without outer braces or a separator; main adds those. The label goes in
  // unescaped, which works because main passes fixed words.
  std::printf("\"%s\": {\"frames\": %zu, \"channels\": %d, \"rate_hz\": %d, \"seconds\": %.6f, "
              "\"peak_dbfs\": %s, \"rms_dbfs\": %s}",
              label, audio.frames(), audio.channels, audio.rateHz,
              static_cast<double>(audio.frames()) / audio.rateHz, jsonDb(levels.peakDb).c_str(),
              jsonDb(levels.rmsDb).c_str());
}

int usage() {
  std::fprintf(stderr,
               "usage: wavstat [--json] FILE.wav [FILE2.wav]\n"
               "  one line per file (labelled input, output); with two files also the latency of\n"
               "  the second against the first (lags 0..%d frames) and whether the lengths match\n",
               kMaxLagFrames);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  bool json = false;
  std::vector<std::string> paths;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--json") == 0) {
      json = true;
    } else if (argv[i][0] == '-' && argv[i][1] != '\0') {
      // A lone "-" does not come here; it is taken as a path. Options may stand before or after
      // the files.
      return usage();
    } else {
      paths.push_back(argv[i]);
    }
  }
  if (paths.empty() || paths.size() > 2) return usage();

  const char* labels[2] = {"input", "output"};
  // Sized up front so that each file is read straight into its own element.
  std::vector<WavAudio> audios(paths.size());
  std::vector<WavLevels> levels;
  for (size_t i = 0; i < paths.size(); ++i) {
    std::string error;
    if (!wavRead(paths[i], audios[i], error)) {
      std::fprintf(stderr, "wavstat: %s\n", error.c_str());
      return 1;
    }
    levels.push_back(wavMeasureLevels(audios[i]));
  }

  // These zeros are printed only after an estimate has replaced them.
  WavLatency latency{0, 0.0};
  bool lengthsEqual = false;
  // Frames at different rates cannot be compared lag by lag, nor can anything with no frames.
  const bool ratesEqual = audios.size() == 2 && audios[0].rateHz == audios[1].rateHz;
  const bool inputEmpty = audios[0].frames() == 0;
  const bool latencyEstimated = ratesEqual && !inputEmpty;
  if (audios.size() == 2) {
    if (latencyEstimated) {
      // Seconds become frames at the shared rate: 4.0 s at 44100 Hz is 176400 frames.
      const size_t window = static_cast<size_t>(kLatencyWindowSeconds * audios[0].rateHz);
      latency = wavEstimateLatency(audios[0], audios[1], window, kMaxLagFrames);
    }
    // Compares frame counts, not durations, and does so even when the rates differ.
    lengthsEqual = audios[0].frames() == audios[1].frames();
  }

  if (json) {
    std::printf("{");
    for (size_t i = 0; i < audios.size(); ++i) {
      if (i > 0) std::printf(", ");
      printJson(labels[i], audios[i], levels[i]);
    }
    if (audios.size() == 2) {
      if (latencyEstimated) {
        std::printf(", \"latency_frames\": %d, \"latency_correlation\": %.4f", latency.lagFrames, latency.correlation);
      } else {
        // The keys stay present with null, so a reader finds the same members whether or not there
        // was an estimate.
        std::printf(", \"latency_frames\": null, \"latency_correlation\": null");
      }
      std::printf(", \"lengths_equal\": %s", lengthsEqual ? "true" : "false");
    }
    std::printf("}\n");
    return 0;
  }

  for (size_t i = 0; i < audios.size(); ++i) printText(labels[i], audios[i], levels[i]);
  if (audios.size() == 2) {
    // Tested before the rates, so an empty input gets this note even when the rates differ too.
    if (inputEmpty) {
      std::printf("note: the input holds no audio, so there is no latency to estimate\n");
    } else if (ratesEqual) {
      std::printf("latency: %d frames (correlation %.3f)\n", latency.lagFrames, latency.correlation);
    } else {
      std::printf("latency: not estimated (sample rates differ)\n");
    }
    if (lengthsEqual) {
      std::printf("lengths: equal\n");
    } else {
      std::printf("lengths: differ (%zu vs %zu frames)\n", audios[0].frames(), audios[1].frames());
    }
  }
  return 0;
}

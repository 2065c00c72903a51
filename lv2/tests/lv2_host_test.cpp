// The bundle in the hosts people use, against the component's own output.
//
// Hosts: sord_validate (the LV2 schemas of lv2-dev), lv2info, lv2apply (one frame per run),
// ffmpeg's lv2 filter, GStreamer's lv2 elements and lilv_host (tests/lilv_host.cpp, for presets
// and port changes at a given frame). The component: foo_ryn in the stand-in player under Wine,
// float WAV in and out, 4096-frame blocks, the processing state written into the registry first
// (the path of `./ryn enhance`). Any difference in any bit fails.
//
// The component side runs only when the environment variable RYN_LV2_WIN32_BUILD names the Win32
// build (the test command's LV2 step sets it; otherwise those tests are skipped). It makes a Wine
// prefix of its own and uses DISPLAY, or starts Xvfb. Files go to RYN_LV2_HOST_TEST_DIR. Prints
// the table of what it compared (host, format, frames, identical).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "lv2/tests/lv2_test_host.h"
#include "presets/preset_file.h"
#include "tools/wavstat/wav_stats.h"

namespace {

constexpr char kComponentGuid[] = "{ECB380C3-BAAF-4688-B5F7-E05DDC998C84}";
constexpr char kStateKey[] = "HKEY_CURRENT_USER\\SOFTWARE\\Ryn\\10\\18\\LASTUSED_RYNP";

// Stored processing-state values (as the registry holds them) on top of the defaults.
using Settings = std::vector<std::pair<StateValue, int>>;

struct Command {
  int status;
  std::string output;
};

// Runs a shell command and takes its output through a file, not a pipe: Wine's server and
// services, which some commands start, live on and would hold a pipe open.
Command run(const std::string& command) {
  char path[] = "/tmp/lv2_host_test_XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) return {-1, "cannot make a temporary file"};
  close(fd);
  const int status = std::system(("(" + command + ") </dev/null >" + path + " 2>&1").c_str());
  std::ifstream file(path, std::ios::binary);
  std::ostringstream output;
  output << file.rdbuf();
  std::remove(path);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output.str()};
}

std::string shellQuoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

bool exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// A Linux path as Wine's drive Z: shows it.
std::string windowsPath(const std::string& path) {
  std::string out = "Z:" + path;
  for (char& c : out)
    if (c == '/') c = '\\';
  return out;
}

std::string narrow(const wchar_t* text) {
  std::string out;
  for (; *text; ++text) out += static_cast<char>(*text);
  return out;
}

const std::string kWork = RYN_LV2_HOST_TEST_DIR;
std::string gWin32;  // the Win32 build of the player and the component

// What the component side needs, set up once for the whole run.
class ComponentEnvironment : public ::testing::Environment {
 public:
  static std::string problem;  // why the component cannot be run; empty when it can

  void SetUp() override {
    setenv("LV2_PATH", RYN_LV2_PATH, 1);
    run("mkdir -p " + shellQuoted(kWork));
    const char* win32 = std::getenv("RYN_LV2_WIN32_BUILD");
    if (!win32) {
      problem = "RYN_LV2_WIN32_BUILD names no Win32 build (the test command's LV2 step sets it)";
      return;
    }
    gWin32 = win32;
    if (!exists(gWin32 + "/player/player.exe") || !exists(gWin32 + "/host/foo_ryn.dll")) {
      problem = "no Win32 build of the player and foo_ryn at " + gWin32;
      return;
    }
    setenv("WINEPREFIX", (kWork + "/wineprefix").c_str(), 1);
    setenv("WINEARCH", "win32", 1);
    setenv("WINEDEBUG", "-all", 1);
    setenv("WINEDLLOVERRIDES", "mscoree,mshtml=", 1);
    if (!std::getenv("DISPLAY")) startDisplay();
    if (!exists(kWork + "/wineprefix/system.reg")) {
      run("wineboot -i");
      // No window manager runs on a virtual display: Wine need not wait for one.
      run("wine reg add 'HKCU\\Software\\Wine\\X11 Driver' /v Managed /d N /f");
      run("wineserver -w");
    }
    run("wineserver -p");
    const Command install = run("bash " + shellQuoted(std::string(RYN_SOURCE_DIR) + "/tools/install/install.sh") + " " +
                                shellQuoted(gWin32) + " " + shellQuoted(kWork + "/wineprefix"));
    if (install.status != 0) problem = "the installation into the Wine prefix failed: " + install.output;
  }

  void TearDown() override {
    if (!gWin32.empty()) run("wineserver -k");
    if (display_ > 0) run("kill " + std::to_string(display_));
  }

 private:
  void startDisplay() {
    for (int n = 170; n < 200; ++n) {
      const std::string number = std::to_string(n);
      if (exists("/tmp/.X11-unix/X" + number) || exists("/tmp/.X" + number + "-lock")) continue;
      const Command started = run("Xvfb :" + number + " -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 & echo $!");
      display_ = std::atoi(started.output.c_str());
      setenv("DISPLAY", (":" + number).c_str(), 1);
      for (int i = 0; i < 50 && !exists("/tmp/.X11-unix/X" + number); ++i) usleep(100000);
      return;
    }
  }
  int display_ = 0;
};
std::string ComponentEnvironment::problem;

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new ComponentEnvironment);

// Plays in through foo_ryn in the stand-in player with the processing state at its defaults plus
// settings; false with the player's output in problem when it fails.
bool runComponent(const std::string& in, const std::string& out, const Settings& settings,
                  const std::string& extraOptions, std::string* problem) {
  std::ostringstream reg;
  reg << "REGEDIT4\r\n\r\n[-" << kStateKey << "]\r\n\r\n";
  for (const auto& [state, value] : settings)
    reg << "[" << kStateKey << "\\" << narrow(kStateValues[state].registryName) << "]\r\n@=\"" << value << "\"\r\n\r\n";
  const std::string regFile = out + ".reg";
  std::ofstream(regFile, std::ios::binary) << reg.str();
  run("wine regedit /S " + shellQuoted(windowsPath(regFile)));
  std::remove(out.c_str());
  const Command played =
      run("wine " + shellQuoted(gWin32 + "/player/player.exe") + " --components " +
          shellQuoted(windowsPath(gWin32 + "/install/components")) + " --block 4096 --exit-at-end --add-dsp " +
          shellQuoted(kComponentGuid) + " " + extraOptions + " --out " + shellQuoted(windowsPath(out)) + " " +
          shellQuoted(windowsPath(in)));
  if (played.status != 0 || !exists(out)) {
    *problem = "the player failed (" + std::to_string(played.status) + "): " + played.output;
    return false;
  }
  return true;
}

// The port of a stored state value and its value as the port counts it.
std::pair<const Lv2ControlPort*, int> portFor(StateValue state, int stored) {
  for (const Lv2ControlPort& port : kLv2ControlPorts)
    if (port.state == state) return {&port, lv2PortFromStored(port, stored)};
  ADD_FAILURE() << "no port for state value " << state;
  return {&kLv2ControlPorts[0], 0};
}

Command runLv2apply(const char* uri, const std::string& in, const std::string& out, const Settings& settings) {
  std::string controls;
  for (const auto& [state, stored] : settings) {
    const auto [port, value] = portFor(state, stored);
    controls += std::string(" -c ") + port->symbol + " " + std::to_string(value);
  }
  return run("lv2apply -i " + shellQuoted(in) + " -o " + shellQuoted(out) + controls + " " + shellQuoted(uri));
}

// ffmpeg's filter options take ':' as separator: the URI's colons are escaped for the option
// parser and again for the filter graph's.
std::string ffmpegLv2Filter(const char* uri, const Settings& settings) {
  std::string filter = "lv2=p=";
  for (const char* c = uri; *c; ++c) filter += *c == ':' ? std::string("\\\\:") : std::string(1, *c);
  std::string controls;
  for (const auto& [state, stored] : settings) {
    const auto [port, value] = portFor(state, stored);
    controls += (controls.empty() ? "" : "|") + std::string(port->symbol) + "=" + std::to_string(value);
  }
  return controls.empty() ? filter : filter + ":c=" + controls;
}

Command runFfmpeg(const std::string& filters, const std::string& in, const std::string& out) {
  return run("ffmpeg -nostdin -hide_banner -loglevel error -y -i " + shellQuoted(in) + " -af " + shellQuoted(filters) +
             " -c:a pcm_f32le " + shellQuoted(out));
}

// GStreamer names an element after the URI and a property after the symbol, '-' for every other
// character; its toggles start false, so every control port is given.
Command runGstreamer(const char* uri, const std::string& in, const std::string& out, const Settings& settings) {
  std::string element;
  for (const char* c = uri; *c; ++c) element += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '-';
  for (const Lv2ControlPort& port : kLv2ControlPorts) {
    int value = lv2ControlDefault(port);
    for (const auto& [state, stored] : settings)
      if (state == port.state) value = lv2PortFromStored(port, stored);
    std::string property = port.symbol;
    for (char& c : property)
      if (c == '_') c = '-';
    element += " " + property + "=" +
               (port.kind == Lv2ControlKind::kToggle ? std::string(value ? "true" : "false") : std::to_string(value));
  }
  return run("gst-launch-1.0 -q filesrc location=" + shellQuoted(in) + " ! wavparse ! audioconvert ! " + element +
             " ! audioconvert ! wavenc ! filesink location=" + shellQuoted(out));
}

// Compares two float WAV files value by value; "" when they are bit for bit the same.
std::string difference(const std::string& got, const std::string& expected) {
  WavAudio a, b;
  std::string error;
  if (!wavRead(got, a, error) || !wavRead(expected, b, error)) return error;
  if (a.channels != b.channels || a.rateHz != b.rateHz || a.samples.size() != b.samples.size())
    return "formats differ: " + std::to_string(a.channels) + " ch " + std::to_string(a.rateHz) + " Hz " +
           std::to_string(a.frames()) + " frames against " + std::to_string(b.channels) + " ch " +
           std::to_string(b.rateHz) + " Hz " + std::to_string(b.frames()) + " frames";
  const long at = firstDifference(a.samples, b.samples);
  if (at < 0) return "";
  char values[64];
  std::snprintf(values, sizeof values, ": %.9g against %.9g", a.samples[at], b.samples[at]);
  return "first difference at frame " + std::to_string(at / a.channels) + " channel " +
         std::to_string(at % a.channels) + values;
}

// The rows of the closing table.
std::vector<std::string>& tableRows() {
  static std::vector<std::string> rows;
  return rows;
}

void record(const std::string& host, const std::string& format, size_t frames, const std::string& diff) {
  char row[256];
  std::snprintf(row, sizeof row, "%-12s | %-34s | %8zu | %s", host.c_str(), format.c_str(), frames,
                diff.empty() ? "yes" : "NO");
  tableRows().push_back(row);
  std::printf("%s\n", row);
}

struct TableAtExit : ::testing::Environment {
  void TearDown() override {
    std::printf("\nhost         | format                             |   frames | identical\n");
    for (const std::string& row : tableRows()) std::printf("%s\n", row.c_str());
  }
};
const auto* const kTable = ::testing::AddGlobalTestEnvironment(new TableAtExit);

// Writes a test signal of about 1.5 s (a whole number of 4-frame groups) and returns its frames.
size_t writeInput(const std::string& path, int channels, int rateHz) {
  WavAudio audio;
  audio.channels = channels;
  audio.rateHz = rateHz;
  const int frames = rateHz * 3 / 2 / 4 * 4;
  audio.samples = soundingSignal(frames, channels, 7);
  std::string error;
  EXPECT_TRUE(wavWriteFloat(path, audio, error)) << error;
  return static_cast<size_t>(frames);
}

// The LV2 schema bundles that Debian's lv2-dev installs: what a bundle is checked against. Other
// bundles in the same folder are other people's plug-ins, whose errors are not ours.
const char* const kLv2SchemaBundles[] = {"atom",    "buf-size",        "core",    "data-access", "dynmanifest",
                                                "event",   "instance-access", "log",     "midi",        "morph",
                                                "options", "parameters",      "patch",   "port-groups", "port-props",
                                                "presets", "resize-port",     "schemas", "state",       "time",
                                                "ui",      "units",           "uri-map", "urid",        "worker"};

// sord_validate on a bundle against the schema bundles found in an LV2 folder.
Command validateAgainstTheSchemas(const std::string& lv2Folder, const std::string& bundle) {
  std::string files;
  for (const char* name : kLv2SchemaBundles)
    if (exists(lv2Folder + "/" + name + ".lv2")) files += " " + shellQuoted(lv2Folder + "/" + name + ".lv2") + "/*.ttl";
  return run("sord_validate" + files + " " + shellQuoted(bundle) + "/*.ttl");
}

// Our bundle has no error against the LV2 schemas, also on a machine where a third-party bundle
// with errors is installed beside the schemas: here a bundle of our own in a temporary LV2 folder
// that also holds the schemas of /usr/lib/lv2 and a copy of ours.
TEST(Lv2Hosts, SordValidateFindsNoErrorAgainstTheLv2Schemas) {
  for (const char* needed : {"core", "port-groups", "presets", "units", "schemas"})
    ASSERT_TRUE(exists(std::string("/usr/lib/lv2/") + needed + ".lv2"))
        << "lv2-dev's " << needed << " schema is missing";
  const std::string folder = kWork + "/lv2-folder";
  ASSERT_EQ(0, run("rm -rf " + shellQuoted(folder) + " && mkdir -p " + shellQuoted(folder + "/broken.lv2") +
                   " && ln -s /usr/lib/lv2/*.lv2 " + shellQuoted(folder) + " && cp -r " +
                   shellQuoted(std::string(RYN_LV2_PATH) + "/ryn.lv2") + " " + shellQuoted(folder))
                   .status);
  // A port index that is not a number, as in some third-party turtle.
  std::ofstream(folder + "/broken.lv2/manifest.ttl")
      << "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
         "<urn:test:broken>\n\ta lv2:Plugin ;\n\tlv2:port [\n\t\ta lv2:InputPort , lv2:ControlPort ;\n"
         "\t\tlv2:index \"first\" ;\n\t\tlv2:symbol \"level\" ;\n\t\tlv2:name \"Level\"\n\t] .\n";
  const Command everything = run("sord_validate " + shellQuoted(folder) + "/*.lv2/*.ttl");
  EXPECT_NE(std::string::npos, everything.output.find("urn:test:broken")) << "the fixture bundle must have an error";

  const Command validated = validateAgainstTheSchemas(folder, folder + "/ryn.lv2");
  std::printf("%s", validated.output.c_str());
  EXPECT_EQ(0, validated.status);
  EXPECT_NE(std::string::npos, validated.output.find("Found 0 errors")) << validated.output;
}

// lv2info reads every port of every variant, the latency port and the factory presets.
TEST(Lv2Hosts, Lv2infoListsEveryPortTheLatencyAndTheFactoryPresets) {
  const Command presets = run("ls " + shellQuoted(std::string(RYN_FACTORY_PRESETS_DIR)) + " | grep -c '\\.fac$'");
  const int presetCount = std::atoi(presets.output.c_str());
  ASSERT_GT(presetCount, 0);
  for (const Lv2Variant& variant : kLv2Variants) {
    SCOPED_TRACE(variant.uri);
    const Command info = run(std::string("lv2info ") + shellQuoted(variant.uri));
    if (variant.channels == 2) std::printf("%s", info.output.c_str());
    ASSERT_EQ(0, info.status) << info.output;
    EXPECT_NE(std::string::npos, info.output.find("Has latency:       yes, reported by port " +
                                                  std::to_string(kLv2LatencyPort)));
    EXPECT_NE(std::string::npos, info.output.find("lv2core#hardRTCapable"));
    for (const Lv2ControlPort& port : kLv2ControlPorts)
      EXPECT_NE(std::string::npos, info.output.find(std::string("Symbol:      ") + port.symbol + "\n")) << port.symbol;
    for (int c = 0; c < variant.channels; ++c)
      EXPECT_NE(std::string::npos, info.output.find(std::string("Symbol:      out_") + variant.channel[c].symbol));
    const size_t listed = info.output.find("Presets:");
    ASSERT_NE(std::string::npos, listed);
    const size_t end = info.output.find("Port 0:", listed);
    int names = 0;
    for (size_t line = info.output.find('\n', listed); line < end; line = info.output.find('\n', line + 1))
      if (info.output.compare(line + 1, 9, "\t        ") == 0) ++names;
    EXPECT_EQ(presetCount, names) << "presets listed by lv2info";
    EXPECT_NE(std::string::npos, info.output.find("Default Settings"));
    // The maintainer, and power as the enabled port (port 0, before port 1).
    EXPECT_NE(std::string::npos, info.output.find("Author:            The Ryn developers\n"));
    const size_t power = info.output.find("Symbol:      power\n");
    const size_t enabled = info.output.find("Designation: http://lv2plug.in/ns/lv2core#enabled\n");
    EXPECT_TRUE(power != std::string::npos && enabled > power && enabled < info.output.find("Port 1:"));
  }
  // The licence and a release version (lv2info 0.24 does not print them): every plug-in has both.
  const Command triples = run("sordi " + shellQuoted("file://" + std::string(RYN_LV2_PATH) + "/ryn.lv2/ryn.ttl"));
  ASSERT_EQ(0, triples.status) << triples.output;
  for (const Lv2Variant& variant : kLv2Variants) {
    const std::string subject = std::string("<") + variant.uri + "> ";
    for (const std::string property : {"<http://usefulinc.com/ns/doap#license> <",
                                       "<http://lv2plug.in/ns/lv2core#minorVersion> \"2\"",
                                       "<http://lv2plug.in/ns/lv2core#microVersion> \"0\""})
      EXPECT_NE(std::string::npos, triples.output.find(subject + property)) << subject << property;
  }
}

// GStreamer offers a level port's scale points as an enumeration: 128 values, each under a label
// of its own that begins with the value, so a value given by number cannot be taken for another
// value's label.
TEST(Lv2Hosts, GStreamerListsEveryLevelUnderALabelOfItsOwn) {
  const Command inspected = run("gst-inspect-1.0 urn-ryn-lv2-stereo");
  ASSERT_EQ(0, inspected.status) << inspected.output;
  for (const char* symbol : {"fidelity", "ambience", "surround", "bass", "boost"}) {
    SCOPED_TRACE(symbol);
    const size_t at = inspected.output.find(std::string("\n  ") + symbol + " ");
    ASSERT_NE(std::string::npos, at);
    std::istringstream lines(inspected.output.substr(at + 1));
    std::string line;
    std::getline(lines, line);  // the property's own line
    std::vector<std::string> labels;
    while (std::getline(lines, line) && line.compare(0, 4, "    ") == 0) {
      int value = -1;
      char label[64] = "";
      if (std::sscanf(line.c_str(), " (%d): %63[^\n]", &value, label) != 2) continue;
      std::string text = label;
      text = text.substr(0, text.find("  "));  // the name, before the nick
      EXPECT_EQ(0u, text.rfind(std::to_string(value) + " (", 0)) << line;
      labels.push_back(text);
    }
    EXPECT_EQ(128u, labels.size());
    std::sort(labels.begin(), labels.end());
    EXPECT_EQ(labels.end(), std::adjacent_find(labels.begin(), labels.end())) << "a label is repeated";
  }
}

struct HostFormat {
  const char* label;
  const char* uri;
  int channels;
  int rateHz;
  Settings settings;
};

// lv2apply, ffmpeg and GStreamer against the component: the rate classes, the layouts, the
// headphone stage and settings other than the defaults.
TEST(Lv2Hosts, HostsGiveTheComponentsOutputBitForBit) {
  if (!ComponentEnvironment::problem.empty()) GTEST_SKIP() << ComponentEnvironment::problem;
  const HostFormat formats[] = {
      {"stereo 44.1 kHz", "urn:ryn:lv2:stereo", 2, 44100, {}},
      {"stereo 48 kHz", "urn:ryn:lv2:stereo", 2, 48000, {}},
      {"stereo 96 kHz", "urn:ryn:lv2:stereo", 2, 96000, {}},
      {"stereo 192 kHz", "urn:ryn:lv2:stereo", 2, 192000, {}},
      {"mono 44.1 kHz", "urn:ryn:lv2:mono", 1, 44100, {}},
      {"5.1 48 kHz", "urn:ryn:lv2:5.1", 6, 48000, {}},
      {"7.1 44.1 kHz", "urn:ryn:lv2:7.1", 8, 44100, {}},
      {"stereo 44.1 kHz headphones", "urn:ryn:lv2:stereo", 2, 44100, {{kStateSpeakers, 0}}},
      {"5.1 44.1 kHz headphones", "urn:ryn:lv2:5.1", 6, 44100, {{kStateSpeakers, 0}}},
      {"stereo 44.1 kHz speech, levels", "urn:ryn:lv2:stereo", 2, 44100,
       {{kStateMode, 3}, {kStateFidelityLevel, 127}, {kStateBassLevel, 0}, {kStateAmbienceBypassed, 1},
        {kStateSurroundLevel, 5}}},  // a level whose number is another level's readout digit
  };
  for (const HostFormat& f : formats) {
    SCOPED_TRACE(f.label);
    const std::string base = kWork + "/" + std::to_string(f.channels) + "ch-" + std::to_string(f.rateHz) + "-" +
                             std::to_string(&f - formats);
    const std::string in = base + "-in.wav", component = base + "-component.wav";
    const size_t frames = writeInput(in, f.channels, f.rateHz);
    std::string problem;
    ASSERT_TRUE(runComponent(in, component, f.settings, "", &problem)) << problem;

    struct HostRun {
      const char* host;
      Command command;
      std::string out;
    };
    std::vector<HostRun> runs;
    runs.push_back({"lv2apply", runLv2apply(f.uri, in, base + "-lv2apply.wav", f.settings), base + "-lv2apply.wav"});
    runs.push_back({"ffmpeg", runFfmpeg(ffmpegLv2Filter(f.uri, f.settings), in, base + "-ffmpeg.wav"),
                    base + "-ffmpeg.wav"});
    runs.push_back({"gstreamer", runGstreamer(f.uri, in, base + "-gst.wav", f.settings), base + "-gst.wav"});
    for (const HostRun& r : runs) {
      SCOPED_TRACE(r.host);
      ASSERT_EQ(0, r.command.status) << r.command.output;
      const std::string diff = difference(r.out, component);
      record(r.host, f.label, frames, diff);
      EXPECT_EQ("", diff);
    }
  }
}

// The stored values a factory preset gives the processing state, read from its .fac file with
// the product's reader and applied as the component's preset load applies them: faders from
// Main 0, 1, 3, 4, 5; effects on from Integer 0..4; headphones from Integer 5; the mode from 6.
Settings presetSettings(int number) {
  const std::string path = std::string(RYN_FACTORY_PRESETS_DIR) + "/" + std::to_string(number) + ".fac";
  const std::wstring widePath(path.begin(), path.end());
  PresetRecord* record = nullptr;
  if (presetFile_Read(&record, widePath.c_str(), nullptr) != 0) {
    ADD_FAILURE() << path << " cannot be read";
    return {};
  }
  int main[kPresetMainCount] = {}, integer[7] = {};
  for (int i = 0; i < kPresetMainCount; ++i) presetFile_GetMain(record, i, &main[i]);
  for (int j = 0; j < 7; ++j) EXPECT_EQ(0, presetFile_GetInteger(record, j, &integer[j])) << path;
  presetFile_Destroy(&record);
  return {{kStateFidelityLevel, main[0]},         {kStateSurroundLevel, main[1]},
          {kStateAmbienceLevel, main[3]},         {kStateBoostLevel, main[4]},
          {kStateBassLevel, main[5]},             {kStateFidelityBypassed, 1 - integer[0]},
          {kStateSurroundBypassed, 1 - integer[1]}, {kStateAmbienceBypassed, 1 - integer[2]},
          {kStateBoostBypassed, 1 - integer[3]},  {kStateBassBypassed, 1 - integer[4]},
          {kStateSpeakers, 1 - integer[5]},       {kStateMode, integer[6]}};
}

// A factory preset that lilv loads from the bundle gives the output the component gives with
// that preset's settings: a music preset, one with speech and effects off, one with headphones.
TEST(Lv2Hosts, APresetLoadedByTheHostSoundsAsTheComponentWithThatPreset) {
  if (!ComponentEnvironment::problem.empty()) GTEST_SKIP() << ComponentEnvironment::problem;
  const std::string in = kWork + "/preset-in.wav";
  const size_t frames = writeInput(in, 2, 44100);
  const std::string defaults = kWork + "/preset-defaults.wav";
  ASSERT_EQ(0, run(std::string(RYN_LILV_HOST) + " urn:ryn:lv2:stereo " + shellQuoted(in) + " " + shellQuoted(defaults)).status);
  for (int number : {1, 13, 22}) {
    SCOPED_TRACE(::testing::Message() << "factory preset " << number);
    const Settings settings = presetSettings(number);
    ASSERT_FALSE(settings.empty());
    const std::string component = kWork + "/preset-" + std::to_string(number) + "-component.wav";
    const std::string host = kWork + "/preset-" + std::to_string(number) + "-lilv.wav";
    std::string problem;
    ASSERT_TRUE(runComponent(in, component, settings, "", &problem)) << problem;
    const Command loaded = run(std::string(RYN_LILV_HOST) + " --preset " + kLv2UriBase + "preset:" +
                               std::to_string(number) + " urn:ryn:lv2:stereo " + shellQuoted(in) + " " + shellQuoted(host));
    ASSERT_EQ(0, loaded.status) << loaded.output;
    const std::string diff = difference(host, component);
    record("lilv preset", "stereo 44.1 kHz preset " + std::to_string(number), frames, diff);
    EXPECT_EQ("", diff);
    EXPECT_NE("", difference(host, defaults)) << "the preset must change the sound";
  }
}

// A port change at a block boundary in the middle of the file, in lilv_host and in ffmpeg (runs of
// 4096 frames, the change sent with the run that starts there), against the core with the same
// change between its 4096-frame blocks.
TEST(Lv2Hosts, APortChangeMidFileInTheHostsMatchesTheCore) {
  struct Case {
    const char* label;
    const char* uri;
    int channels, rateHz;
  } const cases[] = {{"stereo 44.1 kHz", "urn:ryn:lv2:stereo", 2, 44100},
                     {"stereo 96 kHz", "urn:ryn:lv2:stereo", 2, 96000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string base = kWork + "/change-" + std::to_string(c.rateHz);
    const std::string in = base + "-in.wav";
    const size_t frames = writeInput(in, c.channels, c.rateHz);
    const long changeFrame = 4096 * 8;
    const std::string label = std::string(c.label) + ", change at " + std::to_string(changeFrame);

    WavAudio expected;
    std::string error;
    ASSERT_TRUE(wavRead(in, expected, error)) << error;
    ReferenceCore core(c.channels, c.rateHz);
    ASSERT_TRUE(core.ok());
    ASSERT_TRUE(core.process(expected.samples.data(), changeFrame));
    core.settings().set(kStateFidelityLevel, 127);
    core.settings().set(kStateMode, 3);
    ASSERT_TRUE(core.process(expected.samples.data() + changeFrame * c.channels, static_cast<int>(frames) - changeFrame));
    const std::string reference = base + "-core.wav";
    ASSERT_TRUE(wavWriteFloat(reference, expected, error)) << error;

    const std::string lilv = base + "-lilv.wav";
    const Command changed = run(std::string(RYN_LILV_HOST) + " --set " + std::to_string(changeFrame) +
                                " fidelity 127 --set " + std::to_string(changeFrame) + " mode 3 " + c.uri + " " +
                                shellQuoted(in) + " " + shellQuoted(lilv));
    ASSERT_EQ(0, changed.status) << changed.output;
    std::string diff = difference(lilv, reference);
    record("lilv_host", label, frames, diff);
    EXPECT_EQ("", diff);

    const std::string ffmpeg = base + "-ffmpeg.wav";
    char when[32];
    // asendcmd sends a command with the first frame whose start is at or after its time.
    std::snprintf(when, sizeof when, "%.6f", (changeFrame - 100.0) / c.rateHz);
    const std::string commands = std::string("asetnsamples=n=4096:p=0,asendcmd=c='") + when +
                                 " lv2 fidelity 127, lv2 mode 3'," + ffmpegLv2Filter(c.uri, {});
    const Command filtered = runFfmpeg(commands, in, ffmpeg);
    ASSERT_EQ(0, filtered.status) << filtered.output;
    diff = difference(ffmpeg, reference);
    record("ffmpeg", label, frames, diff);
    EXPECT_EQ("", diff);
  }
}

// The same change made in the component in the middle of the file: needs the player to change a
// setting at a given frame (--set-at).
TEST(Lv2Hosts, APortChangeMidFileMatchesTheComponent) {
  if (!ComponentEnvironment::problem.empty()) GTEST_SKIP() << ComponentEnvironment::problem;
  const Command help = run("wine " + shellQuoted(gWin32 + "/player/player.exe") + " --help");
  if (help.output.find("--set-at") == std::string::npos)
    GTEST_SKIP() << "the stand-in player cannot change a setting at a given frame (no --set-at)";
  const std::string in = kWork + "/change-component-in.wav";
  const size_t frames = writeInput(in, 2, 44100);
  const long changeFrame = 4096 * 8;
  const std::string component = kWork + "/change-component.wav", lilv = kWork + "/change-component-lilv.wav";
  std::string problem;
  const std::string at = std::to_string(changeFrame);
  ASSERT_TRUE(runComponent(in, component, {},
                           "--set-at " + at + " valFidelity=127 --set-at " + at + " modeMusicMode=3", &problem))
      << problem;
  ASSERT_EQ(0, run(std::string(RYN_LILV_HOST) + " --set " + at + " fidelity 127 --set " + at +
                   " mode 3 urn:ryn:lv2:stereo " + shellQuoted(in) + " " + shellQuoted(lilv))
                   .status);
  const std::string diff = difference(lilv, component);
  record("lilv_host", "stereo 44.1 kHz, change at " + at + " (player)", frames, diff);
  EXPECT_EQ("", diff);
}

}  // namespace

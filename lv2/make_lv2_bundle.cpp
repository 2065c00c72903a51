// Writes the Turtle files of the LV2 bundle: manifest.ttl (the plug-ins and the presets), ryn.ttl
// (every plug-in's ports, from the port table the wrapper is built with) and presets.ttl (the
// factory presets, read with the product's own preset reader from the .fac files that
// tools/presets writes from the factory preset table).
//
// Usage: make_lv2_bundle FACTORY_PRESET_FOLDER BUNDLE_FOLDER BINARY_FILE_NAME
// Exit code 0, or 1 with the reason printed. Built and run at build time.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "common/text_utils.h"
#include "engine/rynp_handle.h"
#include "engine/parameter_mapping.h"
#include "lv2/ryn_lv2_ports.h"
#include "presets/preset_file.h"
#include "skins/skin_geometry.h"

namespace {

constexpr int kPresetSlots = 99;
// The factory files' version: every value the presets carry is present from 7 on.
constexpr float kPresetVersion = 7.0f;

struct FactoryPreset {
  int number;
  std::string name;
  int portValue[kLv2ControlPortCount];
  bool carried[kLv2ControlPortCount];  // the preset sets this port (it never sets power)
};

// The release the bundle describes: hosts take an odd minor version, or minor version 0 with an
// odd micro version, for a development release.
constexpr int kMinorVersion = 2;
constexpr int kMicroVersion = 0;
const char* const kLicence = "urn:ryn:lv2:licence";
const char* const kMaintainer = "urn:ryn:lv2:maintainer";

const char* const kPrefixes =
    "@prefix doap: <http://usefulinc.com/ns/doap#> .\n"
    "@prefix foaf: <http://xmlns.com/foaf/0.1/> .\n"
    "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
    "@prefix pg: <http://lv2plug.in/ns/ext/port-groups#> .\n"
    "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
    "@prefix rdf: <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
    "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
    "@prefix units: <http://lv2plug.in/ns/extensions/units#> .\n\n";

// A text as a Turtle string body: quotes and backslashes escaped.
std::string turtleText(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

std::string presetUri(int number) { return std::string(kLv2UriBase) + "preset:" + std::to_string(number); }

int portIndexOf(StateValue state) {
  for (int i = 0; i < kLv2ControlPortCount; ++i)
    if (kLv2ControlPorts[i].state == state) return i;
  return -1;
}

// A preset's values as the component applies them: the faders from Main 0, 1, 3, 4, 5, the
// effect switches (1 on) from Integer 0..4, headphones from Integer 5 and the mode from Integer 6.
bool readPreset(const std::string& folder, int number, FactoryPreset* preset, std::string* problem) {
  const std::string path = folder + "/" + std::to_string(number) + ".fac";
  wchar_t widePath[kPathUnits];
  if (textUtf8ToWide(path.c_str(), widePath, kPathUnits) != 0) {
    *problem = path + ": path too long";
    return false;
  }
  if (!std::ifstream(path)) return false;  // no preset in this slot
  PresetRecord* record = nullptr;
  if (presetFile_Read(&record, widePath, nullptr) != 0) {
    *problem = path + ": cannot read the preset";
    return false;
  }
  preset->number = number;
  for (bool& carried : preset->carried) carried = false;
  float version = 0.0f;
  const wchar_t* name = nullptr;
  presetFile_GetVersion(record, &version);
  presetFile_GetName(record, &name);
  bool ok = version >= kPresetVersion && name != nullptr;
  if (ok) {
    char utf8[kPathUnits];
    ok = textWideToUtf8(name, utf8, kPathUnits) == 0;
    preset->name = utf8;
  }
  struct {
    StateValue state;
    bool fromMain;
    int index;
  } const fields[] = {{kStateFidelityLevel, true, 0},      {kStateSurroundLevel, true, 1},
                      {kStateAmbienceLevel, true, 3},      {kStateBoostLevel, true, 4},
                      {kStateBassLevel, true, 5},          {kStateFidelityBypassed, false, 0},
                      {kStateSurroundBypassed, false, 1},  {kStateAmbienceBypassed, false, 2},
                      {kStateBoostBypassed, false, 3},     {kStateBassBypassed, false, 4},
                      {kStateSpeakers, false, 5},          {kStateMode, false, 6}};
  for (const auto& field : fields) {
    if (!ok) break;
    int value = 0;
    ok = (field.fromMain ? presetFile_GetMain(record, field.index, &value)
                         : presetFile_GetInteger(record, field.index, &value)) == 0;
    const int port = portIndexOf(field.state);
    const Lv2ControlPort& control = kLv2ControlPorts[port];
    // Switches and the listening environment are stored as the ports count them (1 on, 1 headphones).
    ok = ok && value >= lv2ControlMinimum(control) && value <= lv2ControlMaximum(control);
    preset->portValue[port] = value;
    preset->carried[port] = true;
  }
  presetFile_Destroy(&record);
  if (!ok) *problem = path + ": not a complete version 7 factory preset";
  return ok;
}

// Labelled values of a port: (value, label).
using ScalePoints = std::vector<std::pair<int, std::string>>;

void writeScalePoints(std::ostream& out, const ScalePoints& points) {
  out << "\t\tlv2:scalePoint";
  for (size_t i = 0; i < points.size(); ++i)
    out << (i ? " , " : " ") << "[\n\t\t\trdfs:label \"" << points[i].second << "\" ;\n\t\t\trdf:value "
        << points[i].first << "\n\t\t]";
  out << " ;\n";
}

// Every fader level labelled with itself and the digit the control window shows beside the fader
// for it (0..10): "64 (5)". Every level is a scale point, so hosts that offer only labelled values
// (GStreamer's element makes an enumeration of them) still offer every level and the default; the
// labels are unique, as hosts that look a value up by its label, or list points by label, need.
ScalePoints readoutPoints(RynpHandle* core) {
  ScalePoints points;
  for (int level = 0; level <= 127; ++level) {
    float fraction = 0.0f;
    if (rynp_LevelToFraction(core, level, &fraction) != 0) return {};
    points.emplace_back(level, std::to_string(level) + " (" + std::to_string(skinDigitForValue(fraction)) + ")");
  }
  return points;
}

void writeControlPort(std::ostream& out, int index, const Lv2ControlPort& port, const ScalePoints& readout) {
  out << "[\n\t\ta lv2:InputPort , lv2:ControlPort ;\n\t\tlv2:index " << index << " ;\n\t\tlv2:symbol \""
      << port.symbol << "\" ;\n\t\tlv2:name \"" << port.name << "\" ;\n\t\tlv2:default " << lv2ControlDefault(port)
      << " ;\n\t\tlv2:minimum " << lv2ControlMinimum(port) << " ;\n\t\tlv2:maximum " << lv2ControlMaximum(port)
      << " ;\n";
  if (index == kLv2PowerPort) out << "\t\tlv2:designation lv2:enabled ;\n";
  switch (port.kind) {
    case Lv2ControlKind::kToggle:
      out << "\t\tlv2:portProperty lv2:toggled\n";
      break;
    case Lv2ControlKind::kLevel:
      writeScalePoints(out, readout);
      out << "\t\tlv2:portProperty lv2:integer\n";
      break;
    case Lv2ControlKind::kEnumeration: {
      ScalePoints labels;
      for (int i = 0; i < port.labelCount; ++i) labels.emplace_back(port.labels[i].value, port.labels[i].label);
      writeScalePoints(out, labels);
      out << "\t\tlv2:portProperty lv2:integer , lv2:enumeration\n";
      break;
    }
  }
  out << "\t]";
}

void writeAudioPorts(std::ostream& out, const Lv2Variant& variant, bool input) {
  const std::string uri = variant.uri;
  for (int c = 0; c < variant.channels; ++c) {
    const Lv2Channel& channel = variant.channel[c];
    const int index = kLv2FirstAudioPort + (input ? 0 : variant.channels) + c;
    out << " , [\n\t\ta lv2:" << (input ? "Input" : "Output") << "Port , lv2:AudioPort ;\n\t\tlv2:index " << index
        << " ;\n\t\tlv2:symbol \"" << (input ? "in_" : "out_") << channel.symbol << "\" ;\n\t\tlv2:name \""
        << (input ? "In " : "Out ") << channel.name << "\" ;\n\t\tpg:group <" << uri << (input ? "#in" : "#out")
        << "> ;\n\t\tlv2:designation pg:" << channel.designation << "\n\t]";
  }
}

void writePlugin(std::ostream& out, const Lv2Variant& variant, const ScalePoints& readout, int maximumLatency) {
  const std::string uri = variant.uri;
  out << "<" << uri << "#in>\n\ta pg:InputGroup , pg:" << variant.groupClass
      << " ;\n\tlv2:name \"Input\" ;\n\tlv2:symbol \"in\" .\n\n";
  out << "<" << uri << "#out>\n\ta pg:OutputGroup , pg:" << variant.groupClass
      << " ;\n\tlv2:name \"Output\" ;\n\tlv2:symbol \"out\" ;\n\tpg:source <" << uri << "#in> .\n\n";
  out << "<" << uri << ">\n\ta lv2:Plugin , lv2:SpatialPlugin , doap:Project ;\n\tdoap:name \"" << variant.name
      << "\" ;\n\tdoap:license <" << kLicence << "> ;\n\tdoap:maintainer <" << kMaintainer
      << "> ;\n\tlv2:minorVersion " << kMinorVersion << " ;\n\tlv2:microVersion " << kMicroVersion
      << " ;\n\tlv2:optionalFeature lv2:hardRTCapable ;\n"
      << "\tpg:mainInput <" << uri << "#in> ;\n\tpg:mainOutput <" << uri << "#out> ;\n\tlv2:port ";
  for (int i = 0; i < kLv2ControlPortCount; ++i) {
    if (i) out << " , ";
    writeControlPort(out, i, kLv2ControlPorts[i], readout);
  }
  out << " , [\n\t\ta lv2:OutputPort , lv2:ControlPort ;\n\t\tlv2:index " << kLv2LatencyPort
      << " ;\n\t\tlv2:symbol \"latency\" ;\n\t\tlv2:name \"Latency\" ;\n\t\tlv2:minimum 0 ;\n\t\tlv2:maximum "
      << maximumLatency << " ;\n\t\tlv2:designation lv2:latency ;\n"
      << "\t\tlv2:portProperty lv2:reportsLatency , lv2:integer ;\n\t\tunits:unit units:frame\n\t]";
  for (int b = 0; b < kSpectrumBands; ++b)
    out << " , [\n\t\ta lv2:OutputPort , lv2:ControlPort ;\n\t\tlv2:index " << kLv2FirstBandPort + b
        << " ;\n\t\tlv2:symbol \"band_" << b + 1 << "\" ;\n\t\tlv2:name \"Band " << b + 1
        << "\" ;\n\t\tlv2:minimum 0 ;\n\t\tlv2:maximum 1\n\t]";
  writeAudioPorts(out, variant, true);
  writeAudioPorts(out, variant, false);
  out << " .\n\n";
}

// Who looks after the plug-ins and the terms they come under, described once for every plug-in.
void writeProject(std::ostream& out) {
  out << "<" << kMaintainer << ">\n\ta foaf:Person ;\n\tfoaf:name \"The Ryn developers\" .\n\n";
  out << "<" << kLicence << ">\n\trdfs:label \"Ryn licence\" .\n\n";
}

void writeAppliesTo(std::ostream& out) {
  out << "\tlv2:appliesTo ";
  for (int v = 0; v < kLv2VariantCount; ++v) out << (v ? " , <" : "<") << kLv2Variants[v].uri << ">";
  out << " ;\n";
}

void writeManifest(std::ostream& out, const std::vector<FactoryPreset>& presets, const std::string& binary) {
  out << kPrefixes;
  for (const Lv2Variant& variant : kLv2Variants)
    out << "<" << variant.uri << ">\n\ta lv2:Plugin ;\n\tlv2:binary <" << binary
        << "> ;\n\trdfs:seeAlso <ryn.ttl> .\n\n";
  for (const FactoryPreset& preset : presets) {
    out << "<" << presetUri(preset.number) << ">\n\ta pset:Preset ;\n";
    writeAppliesTo(out);
    out << "\trdfs:seeAlso <presets.ttl> .\n\n";
  }
}

void writePresets(std::ostream& out, const std::vector<FactoryPreset>& presets) {
  out << kPrefixes;
  for (const FactoryPreset& preset : presets) {
    out << "<" << presetUri(preset.number) << ">\n\ta pset:Preset ;\n";
    writeAppliesTo(out);
    out << "\trdfs:label \"" << turtleText(preset.name) << "\" ;\n\tlv2:port ";
    bool first = true;
    for (int i = 0; i < kLv2ControlPortCount; ++i) {
      if (!preset.carried[i]) continue;
      out << (first ? "[\n" : " , [\n") << "\t\tlv2:symbol \"" << kLv2ControlPorts[i].symbol
          << "\" ;\n\t\tpset:value " << preset.portValue[i] << ".0\n\t]";
      first = false;
    }
    out << " .\n\n";
  }
}

bool writeFile(const std::string& path, const std::string& text) {
  std::ofstream file(path, std::ios::binary);
  file << text;
  file.close();
  if (!file) std::cerr << path << ": cannot write\n";
  return static_cast<bool>(file);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: make_lv2_bundle FACTORY_PRESET_FOLDER BUNDLE_FOLDER BINARY_FILE_NAME\n";
    return 1;
  }
  const std::string presetFolder = argv[1], bundle = argv[2], binary = argv[3];

  std::vector<FactoryPreset> presets;
  for (int number = 1; number <= kPresetSlots; ++number) {
    FactoryPreset preset;
    std::string problem;
    if (readPreset(presetFolder, number, &preset, &problem)) {
      presets.push_back(preset);
    } else if (!problem.empty()) {
      std::cerr << problem << "\n";
      return 1;
    }
  }
  if (presets.empty()) {
    std::cerr << presetFolder << ": no factory presets\n";
    return 1;
  }

  // The readout labels come from the product's own level map and digit rule.
  RynpHandle* core = nullptr;
  if (rynpCreateCore(&core, RynpCoreOptions{}) != 0) {
    std::cerr << "cannot build a processing core\n";
    return 1;
  }
  const ScalePoints readout = readoutPoints(core);
  // The look-ahead in input frames is longest at the top of the rate table (a quarter rate).
  const int maximumLatency = rynpBeginProcess(core, 32, 2, 192000) == 0 ? rynpLatencyFrames(core) : 0;
  rynpDestroy(&core);
  if (readout.empty() || maximumLatency <= 0) {
    std::cerr << "cannot read the level map or the look-ahead\n";
    return 1;
  }

  std::ostringstream manifest, plugins, presetText;
  writeManifest(manifest, presets, binary);
  plugins << kPrefixes;
  writeProject(plugins);
  for (const Lv2Variant& variant : kLv2Variants) writePlugin(plugins, variant, readout, maximumLatency);
  writePresets(presetText, presets);
  if (!writeFile(bundle + "/manifest.ttl", manifest.str()) || !writeFile(bundle + "/ryn.ttl", plugins.str()) ||
      !writeFile(bundle + "/presets.ttl", presetText.str()))
    return 1;
  std::cout << "Wrote " << kLv2VariantCount << " plug-ins and " << presets.size() << " presets into " << bundle
            << "\n";
  return 0;
}

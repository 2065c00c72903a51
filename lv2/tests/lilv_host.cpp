// A small offline LV2 host on the LV2 project's own host library (lilv), for what the packaged
// hosts cannot do: load a preset as a host does (lilv reads it from the bundle's presets and
// restores its port values) and change a control port at a given frame of the file.
//
// Usage: lilv_host [--preset URI] [--block FRAMES] [--set FRAME SYMBOL VALUE]... PLUGIN_URI IN.wav OUT.wav
// The plug-in is found through LV2_PATH. Audio goes through in runs of --block frames (default
// 4096), cut at every --set frame; a --set takes effect from its frame on. Writes a 32-bit float
// WAV. Exit code 0, or 1 with the reason printed.
#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/urid/urid.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "tools/wavstat/wav_stats.h"

namespace {

struct PortChange {
  long frame;
  std::string symbol;
  float value;
};

// The URID map lilv needs to read a preset: one number per URI, in order of first use.
struct UridMap {
  std::map<std::string, LV2_URID> ids;
  static LV2_URID map(LV2_URID_Map_Handle handle, const char* uri) {
    auto& ids = static_cast<UridMap*>(handle)->ids;
    return ids.emplace(uri, static_cast<LV2_URID>(ids.size() + 1)).first->second;
  }
};

struct Host {
  const LilvPlugin* plugin = nullptr;
  std::vector<float> controls;  // one value per port (audio ports unused)
  UridMap* urids = nullptr;

  int portOf(const char* symbol, LilvWorld* world) const {
    LilvNode* name = lilv_new_string(world, symbol);
    const LilvPort* port = lilv_plugin_get_port_by_symbol(plugin, name);
    lilv_node_free(name);
    return port ? static_cast<int>(lilv_port_get_index(plugin, port)) : -1;
  }
};

LilvWorld* gWorld = nullptr;

// lilv's callback for every port value of a restored state.
void setPortValue(const char* symbol, void* data, const void* value, uint32_t size, uint32_t type) {
  auto* host = static_cast<Host*>(data);
  const int port = host->portOf(symbol, gWorld);
  if (port < 0) return;
  UridMap& urids = *host->urids;
  if (type == UridMap::map(&urids, LV2_ATOM__Float) && size == sizeof(float)) {
    host->controls[port] = *static_cast<const float*>(value);
  } else if (type == UridMap::map(&urids, LV2_ATOM__Double) && size == sizeof(double)) {
    host->controls[port] = static_cast<float>(*static_cast<const double*>(value));
  } else if (type == UridMap::map(&urids, LV2_ATOM__Int) && size == sizeof(int32_t)) {
    host->controls[port] = static_cast<float>(*static_cast<const int32_t*>(value));
  } else {
    std::fprintf(stderr, "lilv_host: port %s: value of an unknown type\n", symbol);
    std::exit(1);
  }
}

int fail(const std::string& reason) {
  std::fprintf(stderr, "lilv_host: %s\n", reason.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::string presetUri;
  int blockFrames = 4096;
  std::vector<PortChange> changes;
  std::vector<std::string> positional;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--preset" && i + 1 < argc) {
      presetUri = argv[++i];
    } else if (arg == "--block" && i + 1 < argc) {
      blockFrames = std::atoi(argv[++i]);
    } else if (arg == "--set" && i + 3 < argc) {
      changes.push_back({std::atol(argv[i + 1]), argv[i + 2], static_cast<float>(std::atof(argv[i + 3]))});
      i += 3;
    } else {
      positional.push_back(arg);
    }
  }
  if (positional.size() != 3 || blockFrames < 1)
    return fail("usage: lilv_host [--preset URI] [--block FRAMES] [--set FRAME SYMBOL VALUE]... PLUGIN_URI IN OUT");

  WavAudio audio;
  std::string error;
  if (!wavRead(positional[1], audio, error)) return fail(error);

  gWorld = lilv_world_new();
  lilv_world_load_all(gWorld);
  LilvNode* uri = lilv_new_uri(gWorld, positional[0].c_str());
  Host host;
  host.plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(gWorld), uri);
  if (!host.plugin) return fail("no plug-in " + positional[0]);
  const uint32_t ports = lilv_plugin_get_num_ports(host.plugin);
  host.controls.assign(ports, 0.0f);
  std::vector<float> defaults(ports);
  lilv_plugin_get_port_ranges_float(host.plugin, nullptr, nullptr, defaults.data());
  for (uint32_t p = 0; p < ports; ++p)
    if (!std::isnan(defaults[p])) host.controls[p] = defaults[p];

  UridMap urids;
  host.urids = &urids;
  LV2_URID_Map map{&urids, UridMap::map};
  const LV2_Feature mapFeature{LV2_URID__map, &map};
  const LV2_Feature* features[] = {&mapFeature, nullptr};
  LilvInstance* instance = lilv_plugin_instantiate(host.plugin, audio.rateHz, features);
  if (!instance) return fail("instantiation failed");

  if (!presetUri.empty()) {
    LilvNode* preset = lilv_new_uri(gWorld, presetUri.c_str());
    lilv_world_load_resource(gWorld, preset);
    LilvState* state = lilv_state_new_from_world(gWorld, &map, preset);
    if (!state) return fail("no preset " + presetUri);
    lilv_state_restore(state, instance, setPortValue, &host, 0, features);
    lilv_state_free(state);
    lilv_node_free(preset);
  }

  // Audio ports in index order are the file's channels in order.
  LilvNode* audioClass = lilv_new_uri(gWorld, LV2_CORE__AudioPort);
  LilvNode* inputClass = lilv_new_uri(gWorld, LV2_CORE__InputPort);
  std::vector<std::vector<float>> inputs, outputs;
  std::vector<uint32_t> inputPorts, outputPorts;
  for (uint32_t p = 0; p < ports; ++p) {
    const LilvPort* port = lilv_plugin_get_port_by_index(host.plugin, p);
    if (!lilv_port_is_a(host.plugin, port, audioClass)) {
      lilv_instance_connect_port(instance, p, &host.controls[p]);
      continue;
    }
    (lilv_port_is_a(host.plugin, port, inputClass) ? inputPorts : outputPorts).push_back(p);
  }
  if (inputPorts.size() != static_cast<size_t>(audio.channels) || outputPorts.size() != inputPorts.size())
    return fail("the plug-in has " + std::to_string(inputPorts.size()) + " audio inputs, the file " +
                std::to_string(audio.channels) + " channels");
  inputs.assign(audio.channels, std::vector<float>(blockFrames));
  outputs.assign(audio.channels, std::vector<float>(blockFrames));
  for (int c = 0; c < audio.channels; ++c) {
    lilv_instance_connect_port(instance, inputPorts[c], inputs[c].data());
    lilv_instance_connect_port(instance, outputPorts[c], outputs[c].data());
  }

  lilv_instance_activate(instance);
  const long frames = static_cast<long>(audio.frames());
  size_t nextChange = 0;
  for (long done = 0; done < frames;) {
    for (; nextChange < changes.size() && changes[nextChange].frame <= done; ++nextChange) {
      const int port = host.portOf(changes[nextChange].symbol.c_str(), gWorld);
      if (port < 0) return fail("no port " + changes[nextChange].symbol);
      host.controls[port] = changes[nextChange].value;
    }
    long run = std::min<long>(blockFrames, frames - done);
    if (nextChange < changes.size()) run = std::min(run, changes[nextChange].frame - done);
    float* frame = audio.samples.data() + done * audio.channels;
    for (long i = 0; i < run; ++i)
      for (int c = 0; c < audio.channels; ++c) inputs[c][i] = frame[i * audio.channels + c];
    lilv_instance_run(instance, static_cast<uint32_t>(run));
    for (long i = 0; i < run; ++i)
      for (int c = 0; c < audio.channels; ++c) frame[i * audio.channels + c] = outputs[c][i];
    done += run;
  }
  lilv_instance_deactivate(instance);
  lilv_instance_free(instance);
  lilv_node_free(audioClass);
  lilv_node_free(inputClass);
  lilv_node_free(uri);
  lilv_world_free(gWorld);
  if (!wavWriteFloat(positional[2], audio, error)) return fail(error);
  return 0;
}

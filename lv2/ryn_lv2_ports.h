// The LV2 plug-ins' port layout: one table that the wrapper (ryn_lv2.cpp) reads to map its ports
// onto the settings snapshot, and that the bundle's Turtle generator (make_lv2_bundle.cpp) writes
// out, so the description and the binary cannot disagree on an index, a range or a default.
//
// Port indices: the control inputs first, then the latency and the band-level outputs (the same
// indices in every variant), then one audio input per channel and one audio output per channel.
#pragma once

#include "engine/settings_snapshot.h"
#include "spectrum/spectrum_analyser.h"

// How a control input reaches the processing state.
enum class Lv2ControlKind {
  kToggle,       // 0 off, 1 on
  kLevel,        // integer 0..127
  kEnumeration,  // integer, one of the port's labelled values
};

struct Lv2ScalePoint {
  int value;
  const char* label;
};

struct Lv2ControlPort {
  const char* symbol;
  const char* name;
  Lv2ControlKind kind;
  StateValue state;  // the snapshot value the port writes
  // true: the port is the opposite of the stored 0/1 value (ports say "on", the store "bypassed").
  bool inverted;
  const Lv2ScalePoint* labels;  // enumerations only; labelCount entries
  int labelCount;
};

constexpr int kLv2ControlPortCount = 13;
extern const Lv2ControlPort kLv2ControlPorts[kLv2ControlPortCount];
// The power switch, the plug-in's enabled port: off, the output is the input delayed by the
// latency; a switch crossfades between the two over powerCrossfadeFrames (engine/power_crossfade.h,
// 10 ms).
constexpr int kLv2PowerPort = 0;

// The port's value range and default, from the snapshot's descriptor of its state value.
int lv2ControlMinimum(const Lv2ControlPort& port);
int lv2ControlMaximum(const Lv2ControlPort& port);
int lv2ControlDefault(const Lv2ControlPort& port);
// The stored snapshot value for a port value already in the port's range, and back.
int32_t lv2StoredFromPort(const Lv2ControlPort& port, int portValue);
int lv2PortFromStored(const Lv2ControlPort& port, int32_t stored);

constexpr int kLv2LatencyPort = kLv2ControlPortCount;
constexpr int kLv2FirstBandPort = kLv2LatencyPort + 1;
constexpr int kLv2FirstAudioPort = kLv2FirstBandPort + kSpectrumBands;

struct Lv2Channel {
  const char* symbol;       // suffix of the port symbols: in_<symbol>, out_<symbol>
  const char* name;
  const char* designation;  // port-groups channel, without the prefix
};

struct Lv2Variant {
  const char* uri;
  const char* name;
  const char* groupClass;  // port-groups class of the audio groups, without the prefix
  int channels;
  const Lv2Channel* channel;  // channels entries, in the stream's interleaved order
};

constexpr int kLv2VariantCount = 4;
extern const Lv2Variant kLv2Variants[kLv2VariantCount];

// The URI every plug-in and preset of the bundle starts with.
extern const char* const kLv2UriBase;

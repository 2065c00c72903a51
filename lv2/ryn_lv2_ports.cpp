// The LV2 port table (see ryn_lv2_ports.h).
#include "lv2/ryn_lv2_ports.h"

namespace {

// Values are the ones stored, since the mode port is not inverted. The entry count is written by
// hand as labelCount in the port table, so a label added here needs that number raised too.
const Lv2ScalePoint kModeLabels[] = {{1, "Music 1"}, {2, "Music 2"}, {3, "Speech"}};
const Lv2ScalePoint kListeningLabels[] = {{0, "Speakers"}, {1, "Headphones"}};

const Lv2Channel kMono[] = {{"mono", "Mono", "center"}};
const Lv2Channel kStereo[] = {{"left", "Left", "left"}, {"right", "Right", "right"}};
// The component's channel order: front pair, centre, LFE, back pair, side pair.
const Lv2Channel kSurround[] = {{"left", "Front left", "left"},
                                {"right", "Front right", "right"},
                                {"center", "Centre", "center"},
                                {"lfe", "LFE", "lowFrequencyEffects"},
                                {"rear_left", "Back left", "rearLeft"},
                                {"rear_right", "Back right", "rearRight"},
                                {"side_left", "Side left", "sideLeft"},
                                {"side_right", "Side right", "sideRight"}};

}  // namespace

// The variant table spells this prefix out again in its literals, so a change here must be made
// there as well.
const char* const kLv2UriBase = "urn:ryn:lv2:";

// In the chain's order, each effect's switch beside its level.
const Lv2ControlPort kLv2ControlPorts[kLv2ControlPortCount] = {
    {"power", "Power", Lv2ControlKind::kToggle, kStatePowerBypassed, true, nullptr, 0},
    {"fidelity_on", "Fidelity on", Lv2ControlKind::kToggle, kStateFidelityBypassed, true, nullptr, 0},
    {"fidelity", "Fidelity", Lv2ControlKind::kLevel, kStateFidelityLevel, false, nullptr, 0},
    {"ambience_on", "Ambience on", Lv2ControlKind::kToggle, kStateAmbienceBypassed, true, nullptr, 0},
    {"ambience", "Ambience", Lv2ControlKind::kLevel, kStateAmbienceLevel, false, nullptr, 0},
    {"surround_on", "3D Surround on", Lv2ControlKind::kToggle, kStateSurroundBypassed, true, nullptr, 0},
    {"surround", "3D Surround", Lv2ControlKind::kLevel, kStateSurroundLevel, false, nullptr, 0},
    {"bass_on", "RizezIrad on", Lv2ControlKind::kToggle, kStateBassBypassed, true, nullptr, 0},
    {"bass", "RizezIrad", Lv2ControlKind::kLevel, kStateBassLevel, false, nullptr, 0},
    {"boost_on", "Dynamic Boost on", Lv2ControlKind::kToggle, kStateBoostBypassed, true, nullptr, 0},
    {"boost", "Dynamic Boost", Lv2ControlKind::kLevel, kStateBoostLevel, false, nullptr, 0},
    {"mode", "Mode", Lv2ControlKind::kEnumeration, kStateMode, false, kModeLabels, 3},
    // The store keeps 1 for speakers; the port counts 1 for headphones, as the presets do.
    {"listening", "Listening", Lv2ControlKind::kEnumeration, kStateSpeakers, true, kListeningLabels, 2},
};

// The 5.1 row reads only the first six entries of kSurround, so channels, not the array's length,
// bounds every walk over channel. The descriptors take their URIs from these rows by index, and
// instantiate() finds its row by comparing URIs, so each must stay unique.
const Lv2Variant kLv2Variants[kLv2VariantCount] = {
    {"urn:ryn:lv2:stereo", "Ryn (stereo)", "StereoGroup", 2, kStereo},
    {"urn:ryn:lv2:mono", "Ryn (mono)", "MonoGroup", 1, kMono},
    {"urn:ryn:lv2:5.1", "Ryn (5.1)", "FivePointOneGroup", 6, kSurround},
    {"urn:ryn:lv2:7.1", "Ryn (7.1)", "SevenPointOneGroup", 8, kSurround},
};

// The stored range serves as the port's range even when the port is inverted, because 1 - v maps
// 0..1 onto itself. An inverted port must therefore have a state limited to 0 and 1.
int lv2ControlMinimum(const Lv2ControlPort& port) { return kStateValues[port.state].minimum; }

int lv2ControlMaximum(const Lv2ControlPort& port) { return kStateValues[port.state].maximum; }

// Nothing is clamped here: on an inverted port a value of 2 would be stored as -1. portInteger()
// brings the value into range first. Power on, port value 1, is stored as bypassed 0.
int32_t lv2StoredFromPort(const Lv2ControlPort& port, int portValue) {
  return port.inverted ? 1 - portValue : portValue;
}

// The same formula undoes the inversion, since 1 - (1 - v) is v.
int lv2PortFromStored(const Lv2ControlPort& port, int32_t stored) { return port.inverted ? 1 - stored : stored; }

int lv2ControlDefault(const Lv2ControlPort& port) {
  // The default is kept in stored form, so a bypass value of 0 comes out as 1, meaning on.
  return lv2PortFromStored(port, stateValueDefault(port.state, false));
}

// Ryn as LV2 plug-ins: a thin wrapper that hands a host's audio ports to the processing core
// (engine/rynp_handle.h) and writes its control ports into the core's settings snapshot.
//
// Threads, in LV2's classes: instantiate, activate and cleanup build or free the core and may
// allocate; run() is the audio thread and makes no allocation, takes no lock and makes no system
// call. A control port's value is taken at the start of every run(), so a change is heard from
// the next run() on, as a setter's change is heard from the component's next block.
//
// Block lengths: the host may call run() with any number of frames, down to one. Above 48 kHz the
// chain processes the first frame of every group of 2 (or 4) input frames and holds its output
// for the whole group, counting groups from the start of the stream. A run() that ends inside a
// group processes that group at once, from its first frame (the only one the chain reads), and
// keeps the processed frame for the group's remaining frames, which the next run() writes. The
// output is therefore the same for any split of the stream into runs, equals the component's
// output for the same stream, and adds no latency beyond the limiter's look-ahead.
//
// Power is the plug-in's enabled port. The chain keeps running while it is off, and the output is
// then the input delayed by the chain's latency, so the latency port is true in both states and
// a host's compensation holds; a switch crossfades between the two (engine/power_crossfade.h).
#include <lv2/core/lv2.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "engine/power_crossfade.h"
#include "engine/processing_state.h"
#include "engine/rynp_handle.h"
#include "lv2/ryn_lv2_ports.h"

namespace {

// Frames handed to the core per call: a multiple of every decimation factor.
constexpr int kPieceFrames = 4096;
constexpr int kLargestDecimation = 4;

struct RynPlugin {
  const Lv2Variant* variant = nullptr;
  int rateHz = 0;
  RynpHandle* core = nullptr;
  bool coreUsed = false;  // run() has processed audio since the core was built

  const float* controls[kLv2ControlPortCount] = {};
  float* latency = nullptr;
  float* bands[kSpectrumBands] = {};
  const float* inputs[kRynpMaxChannels] = {};
  float* outputs[kRynpMaxChannels] = {};

  std::vector<float> dry;        // kPieceFrames frames of the variant: the host's input
  std::vector<float> processed;  // (kPieceFrames + kLargestDecimation) frames: the chain's output

  // The processed frame of a decimation group that an earlier run() began, and how many of the
  // group's frames are still to be written with it.
  float heldFrame[kRynpMaxChannels] = {};
  int heldFramesLeft = 0;

  PowerCrossfade power;
};

// A control port's value as the integer the port stands for: toggles are on above zero, other
// values are clamped into the port's range and rounded; NaN counts as the port's default.
int portInteger(const Lv2ControlPort& port, float value) {
  if (port.kind == Lv2ControlKind::kToggle) return value > 0.0f ? 1 : 0;
  if (std::isnan(value)) return lv2ControlDefault(port);
  const float low = static_cast<float>(lv2ControlMinimum(port));
  const float high = static_cast<float>(lv2ControlMaximum(port));
  return static_cast<int>(std::floor(std::clamp(value, low, high) + 0.5f));
}

// The power port's state; unconnected, the port's default.
bool powerOn(const RynPlugin* self) {
  const Lv2ControlPort& port = kLv2ControlPorts[kLv2PowerPort];
  const float* value = self->controls[kLv2PowerPort];
  return (value ? portInteger(port, *value) : lv2ControlDefault(port)) != 0;
}

// Builds a fresh core set up for the variant's channels at the host's rate (a rate outside the
// chain's table leaves the core passing audio through). Replaces any earlier core.
bool buildCore(RynPlugin* self) {
  rynpDestroy(&self->core);
  RynpCoreOptions options;  // no display delay: a host shows the band levels as they are
  if (rynpCreateCore(&self->core, options) != 0) return false;
  if (rynpBeginProcess(self->core, 32, self->variant->channels, self->rateHz) != 0) {
    rynpDestroy(&self->core);
    return false;
  }
  self->coreUsed = false;
  self->heldFramesLeft = 0;
  return true;
}

// Every control port but power into the settings snapshot, as one change. The chain itself always
// runs with power on; the power port drives the crossfade.
void applyControls(RynPlugin* self) {
  RynpStateChange change(self->core);
  for (int i = 0; i < kLv2ControlPortCount; ++i) {
    if (!self->controls[i] || i == kLv2PowerPort) continue;
    const Lv2ControlPort& port = kLv2ControlPorts[i];
    self->core->settings.set(port.state, lv2StoredFromPort(port, portInteger(port, *self->controls[i])));
  }
}

// Frames per decimation group at the current format; 1 when the format passes through.
int groupFrames(const RynpHandle* core) {
  return core->unsupportedFormat ? 1 : static_cast<int>(core->decimation);
}

// The host's port buffers to and from the interleaved block. A host may connect an input and an
// output port to the same buffer, but never to the plug-in's own block. Stereo, the common case,
// has a loop of its own that the compiler vectorises.
void interleave(const float* const* ports, uint32_t offset, float* __restrict block, int channels, int frames) {
  if (channels == 2) {
    const float* __restrict left = ports[0] + offset;
    const float* __restrict right = ports[1] + offset;
    for (int i = 0; i < frames; ++i) {
      block[2 * i] = left[i];
      block[2 * i + 1] = right[i];
    }
    return;
  }
  for (int c = 0; c < channels; ++c) {
    const float* __restrict port = ports[c] + offset;
    for (int i = 0; i < frames; ++i) block[i * channels + c] = port[i];
  }
}

void deinterleave(const float* __restrict block, int channels, float* const* ports, uint32_t offset, int frames) {
  if (channels == 2) {
    float* __restrict left = ports[0] + offset;
    float* __restrict right = ports[1] + offset;
    for (int i = 0; i < frames; ++i) {
      left[i] = block[2 * i];
      right[i] = block[2 * i + 1];
    }
    return;
  }
  for (int c = 0; c < channels; ++c) {
    float* __restrict port = ports[c] + offset;
    for (int i = 0; i < frames; ++i) port[i] = block[i * channels + c];
  }
}

// One piece of at most kPieceFrames frames from the host's input ports at offset to its output
// ports: first the rest of a decimation group an earlier piece began, then the chain on the
// remaining frames (rounded up to whole groups), then the power crossfade.
void processPiece(RynPlugin* self, uint32_t offset, int frames) {
  const int channels = self->variant->channels;
  float* dry = self->dry.data();
  float* samples = self->processed.data();
  interleave(self->inputs, offset, dry, channels, frames);
  const int held = std::min(frames, self->heldFramesLeft);
  for (int i = 0; i < held; ++i) std::copy(self->heldFrame, self->heldFrame + channels, samples + i * channels);
  self->heldFramesLeft -= held;
  const int rest = frames - held;
  if (rest > 0) {
    const int group = groupFrames(self->core);
    const int whole = (rest + group - 1) / group * group;
    float* block = samples + held * channels;
    std::copy(dry + held * channels, dry + frames * channels, block);
    // The chain reads only a group's first frame; the rest of a group the host has not sent yet
    // is filled with silence, which the expansion of the processed frame then overwrites.
    std::fill(block + rest * channels, block + whole * channels, 0.0f);
    rynpProcessBlock(self->core, block, whole);
    if (whole > rest) {
      std::copy(block + (whole - 1) * channels, block + whole * channels, self->heldFrame);
      self->heldFramesLeft = whole - rest;
    }
  }
  self->power.mix(dry, samples, frames, powerOn(self));
  deinterleave(samples, channels, self->outputs, offset, frames);
}

LV2_Handle instantiate(const LV2_Descriptor* descriptor, double rate, const char* bundlePath,
                       const LV2_Feature* const* features) {
  auto* self = new (std::nothrow) RynPlugin;
  if (!self) return nullptr;
  for (const Lv2Variant& variant : kLv2Variants)
    if (std::strcmp(descriptor->URI, variant.uri) == 0) self->variant = &variant;
  if (!self->variant) {
    delete self;
    return nullptr;
  }
  self->rateHz = static_cast<int>(std::lround(rate));
  bool built = false;
  try {
    const size_t channels = static_cast<size_t>(self->variant->channels);
    self->dry.assign(kPieceFrames * channels, 0.0f);
    self->processed.assign((kPieceFrames + kLargestDecimation) * channels, 0.0f);
    // The host's rate is fixed for the instance, and with it the chain's latency.
    built = buildCore(self) && self->power.prepare(self->variant->channels, rynpLatencyFrames(self->core));
  } catch (const std::bad_alloc&) {
  }
  if (!built) {
    rynpDestroy(&self->core);
    delete self;
    return nullptr;
  }
  return self;
}

void connectPort(LV2_Handle instance, uint32_t index, void* data) {
  auto* self = static_cast<RynPlugin*>(instance);
  const uint32_t channels = static_cast<uint32_t>(self->variant->channels);
  if (index < kLv2ControlPortCount) {
    self->controls[index] = static_cast<const float*>(data);
  } else if (index == kLv2LatencyPort) {
    self->latency = static_cast<float*>(data);
  } else if (index < kLv2FirstAudioPort) {
    self->bands[index - kLv2FirstBandPort] = static_cast<float*>(data);
  } else if (index < kLv2FirstAudioPort + channels) {
    self->inputs[index - kLv2FirstAudioPort] = static_cast<const float*>(data);
  } else if (index < kLv2FirstAudioPort + 2 * channels) {
    self->outputs[index - kLv2FirstAudioPort - channels] = static_cast<float*>(data);
  }
}

// A host activates before the first run() and after every deactivate(); each activation starts
// from silence, as the component does at the start of a stream.
void activate(LV2_Handle instance) {
  auto* self = static_cast<RynPlugin*>(instance);
  if (self->coreUsed) buildCore(self);
}

void run(LV2_Handle instance, uint32_t frames) {
  auto* self = static_cast<RynPlugin*>(instance);
  const int channels = self->variant->channels;
  if (!self->core) {  // a re-activation failed for want of memory: the audio passes through
    for (int c = 0; c < channels; ++c) std::copy(self->inputs[c], self->inputs[c] + frames, self->outputs[c]);
    return;
  }
  if (!self->coreUsed) {  // a stream starts in the power state its first run() asks for
    self->power.reset(rynpLatencyFrames(self->core), powerCrossfadeFrames(self->rateHz), powerOn(self));
    self->coreUsed = true;
  }
  applyControls(self);

  uint32_t done = 0;
  while (done < frames) {
    const int piece = static_cast<int>(std::min<uint32_t>(frames - done, kPieceFrames));
    processPiece(self, done, piece);
    done += static_cast<uint32_t>(piece);
  }

  if (self->latency) *self->latency = static_cast<float>(rynpLatencyFrames(self->core));
  float levels[kSpectrumBands] = {};
  rynpGetSpectrumBands(self->core, levels, kSpectrumBands);
  for (int b = 0; b < kSpectrumBands; ++b)
    if (self->bands[b]) *self->bands[b] = levels[b];
}

void cleanup(LV2_Handle instance) {
  auto* self = static_cast<RynPlugin*>(instance);
  rynpDestroy(&self->core);
  delete self;
}

const void* extensionData(const char*) { return nullptr; }

const LV2_Descriptor kDescriptors[kLv2VariantCount] = {
    {kLv2Variants[0].uri, instantiate, connectPort, activate, run, nullptr, cleanup, extensionData},
    {kLv2Variants[1].uri, instantiate, connectPort, activate, run, nullptr, cleanup, extensionData},
    {kLv2Variants[2].uri, instantiate, connectPort, activate, run, nullptr, cleanup, extensionData},
    {kLv2Variants[3].uri, instantiate, connectPort, activate, run, nullptr, cleanup, extensionData},
};

}  // namespace

LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t index) {
  return index < kLv2VariantCount ? &kDescriptors[index] : nullptr;
}

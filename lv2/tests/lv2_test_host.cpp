/*
 * Opens the built module, picks the plug-in from its descriptor list by URI, instantiates it and
 * points its ports at members of the object. A caller's interleaved audio is copied into planar
 * port buffers, the plug-in runs on those, and the result is interleaved again. Free functions cut
 * a stream into runs, build a test signal and compare results bit by bit.
 */
#include "lv2/tests/lv2_test_host.h"

namespace {

// A mistake in the calling test or benchmark, not in the plug-in.
[[noreturn]] void misuse(const std::string& what) {
  std::fprintf(stderr, "lv2_test_host: %s\n", what.c_str());
  std::abort();
}

}  // namespace

#include <dlfcn.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

// Each early return leaves instance_ null, which is how ok() tells failure, and the destructor
// releases whatever was obtained up to then.
Lv2TestPlugin::Lv2TestPlugin(const char* uri, double rateHz, int maxFrames) : maxFrames_(maxFrames) {
  variant_ = &variantOf(uri);
  const std::string path = std::string(RYN_LV2_BUNDLE) + "/ryn.so";
  library_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library_) {
    error_ = dlerror();
    return;
  }
  auto entry = reinterpret_cast<LV2_Descriptor_Function>(dlsym(library_, "lv2_descriptor"));
  if (!entry) {
    error_ = path + " exports no lv2_descriptor";
    return;
  }
  for (uint32_t i = 0; const LV2_Descriptor* d = entry(i); ++i)
    if (std::strcmp(d->URI, uri) == 0) descriptor_ = d;
  if (!descriptor_) {
    error_ = std::string("no plug-in ") + uri;
    return;
  }
  const LV2_Feature* const noFeatures[] = {nullptr};
  instance_ = descriptor_->instantiate(descriptor_, rateHz, RYN_LV2_BUNDLE, noFeatures);
  if (!instance_) {
    error_ = "instantiate failed";
    return;
  }
  // Index i is both the slot in controls_ and the port number, so the table's order must match the
  // port numbering. The plug-in is given the addresses of members, so the object must stay where
  // it is.
  for (int i = 0; i < kLv2ControlPortCount; ++i) {
    controls_[i] = static_cast<float>(lv2ControlDefault(kLv2ControlPorts[i]));
    descriptor_->connect_port(instance_, i, &controls_[i]);
  }
  descriptor_->connect_port(instance_, kLv2LatencyPort, &latency_);
  for (int b = 0; b < kSpectrumBands; ++b) descriptor_->connect_port(instance_, kLv2FirstBandPort + b, &bands_[b]);
  // connectAudio takes the addresses of these buffers, so they are sized first and must not be
  // resized later.
  inputs_.assign(variant_->channels, std::vector<float>(maxFrames));
  outputs_.assign(variant_->channels, std::vector<float>(maxFrames));
  connectAudio(false);
  if (descriptor_->activate) descriptor_->activate(instance_);
}

Lv2TestPlugin::~Lv2TestPlugin() {
  // The plug-in's functions live in the module, so the instance is cleaned up before the module is
  // closed.
  if (instance_) {
    if (descriptor_->deactivate) descriptor_->deactivate(instance_);
    descriptor_->cleanup(instance_);
  }
  if (library_) dlclose(library_);
}

// The reference is to the connected storage itself, so a value written through it is there for the
// next run without reconnecting the port.
float& Lv2TestPlugin::control(const char* symbol) {
  for (int i = 0; i < kLv2ControlPortCount; ++i)
    if (std::strcmp(kLv2ControlPorts[i].symbol, symbol) == 0) return controls_[i];
  misuse(std::string("no control port ") + symbol);
}

void Lv2TestPlugin::connectAudio(bool inPlace) {
  inPlace_ = inPlace;
  const uint32_t channels = static_cast<uint32_t>(variant_->channels);
  for (uint32_t c = 0; c < channels; ++c) {
    descriptor_->connect_port(instance_, kLv2FirstAudioPort + c, inputs_[c].data());
    // Outputs follow all the inputs: with 6 channels, input 0 is kLv2FirstAudioPort and output 0
    // is kLv2FirstAudioPort + 6.
    descriptor_->connect_port(instance_, kLv2FirstAudioPort + channels + c,
                              inPlace ? inputs_[c].data() : outputs_[c].data());
  }
}

void Lv2TestPlugin::run(const float* in, float* out, int frames, bool inPlace) {
  if (inPlace != inPlace_) connectAudio(inPlace);
  load(in, frames);
  runLoaded(frames);
  // In place, the plug-in has written over its input buffers, so the result is there and outputs_
  // is stale.
  const auto& result = inPlace ? inputs_ : outputs_;
  const int channels = variant_->channels;
  for (int i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c) out[i * channels + c] = result[c][i];
}

void Lv2TestPlugin::load(const float* in, int frames) {
  if (frames > maxFrames_) misuse("a run of " + std::to_string(frames) + " frames is too long");
  const int channels = variant_->channels;
  for (int i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c) inputs_[c][i] = in[i * channels + c];
}

// Leaves the length unchecked, so frames must not exceed the count given to load(), which does
// check it.
void Lv2TestPlugin::runLoaded(int frames) { descriptor_->run(instance_, static_cast<uint32_t>(frames)); }

// Reads outputs_, so after an in-place run() call connectAudio(false) before the next runLoaded().
void Lv2TestPlugin::unload(float* out, int frames) const {
  const int channels = variant_->channels;
  for (int i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c) out[i * channels + c] = outputs_[c][i];
}

void Lv2TestPlugin::deactivateAndActivate() {
  if (descriptor_->deactivate) descriptor_->deactivate(instance_);
  descriptor_->activate(instance_);
}

ReferenceCore::ReferenceCore(int channels, int rateHz) : channels_(channels) {
  if (rynpCreateCore(&core_, RynpCoreOptions{}) != 0) return;
  if (rynpBeginProcess(core_, 32, channels, rateHz) != 0) rynpDestroy(&core_);
}

ReferenceCore::~ReferenceCore() { rynpDestroy(&core_); }

bool ReferenceCore::process(float* interleaved, int frames, int blockFrames) {
  bool ok = true;
  for (int done = 0; done < frames; done += blockFrames) {
    const int block = std::min(blockFrames, frames - done);
    // The call stands before "&& ok", so a failed block does not stop the later ones but still
    // makes the result false. With the default block size, 10000 frames go as 4096, 4096 and 1808.
    ok = rynpProcessBlock(core_, interleaved + static_cast<size_t>(done) * channels_, block) == 0 && ok;
  }
  return ok;
}

std::vector<float> runInPieces(Lv2TestPlugin& plugin, const std::vector<float>& in, const std::vector<int>& runs,
                               bool inPlace) {
  const int channels = plugin.channels();
  const int frames = static_cast<int>(in.size()) / channels;
  std::vector<float> out(in.size());
  size_t next = 0;
  for (int done = 0; done < frames;) {
    // Runs of {3, 4} cut 10 frames into 3, 4 and 3. The list must not be empty, and it needs a
    // positive length for the loop to end.
    const int piece = std::min(runs[next++ % runs.size()], frames - done);
    plugin.run(in.data() + static_cast<size_t>(done) * channels, out.data() + static_cast<size_t>(done) * channels,
               piece, inPlace);
    done += piece;
  }
  return out;
}

const Lv2Variant& variantOf(const char* uri) {
  for (const Lv2Variant& variant : kLv2Variants)
    if (std::strcmp(variant.uri, uri) == 0) return variant;
  misuse(std::string("no plug-in variant ") + uri);
}

std::vector<float> soundingSignal(int frames, int channels, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<float> noise(-0.02f, 0.02f);
  std::vector<float> out(static_cast<size_t>(frames) * channels);
  for (int i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c) {
      const float t = static_cast<float>(i) / 44100.0f;
      // Channel 0 has its low tone at 98 Hz, channel 1 at 159 Hz, so swapped channels show up.
      // With 8 channels the sum stays below 0.35 + 0.2 + 0.02 + 0.008 = 0.578, well inside full
      // scale.
      const float v = 0.35f * std::sin(6.2831853f * (98.0f + 61.0f * c) * t + 0.7f * c) +
                      0.2f * std::sin(6.2831853f * 2311.0f * t + c) + noise(random) + 0.001f * (c + 1);
      out[static_cast<size_t>(i) * channels + c] = v == 0.0f ? 1e-6f : v;
    }
  return out;
}

// Vectors of different sizes count as differing at index 0. Comparing bits tells 0.0 from -0.0 and
// lets identical NaNs match, which == would not.
long firstDifference(const std::vector<float>& a, const std::vector<float>& b) {
  if (a.size() != b.size()) return 0;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::bit_cast<uint32_t>(a[i]) != std::bit_cast<uint32_t>(b[i])) return static_cast<long>(i);
  return -1;
}

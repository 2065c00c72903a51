// The power switch's crossfade and delay (see power_crossfade.h). mix() runs on the audio thread;
// at rest it moves whole runs of frames through the delay line, during a ramp frame by frame.
#include "engine/power_crossfade.h"

#include <algorithm>
#include <cmath>
#include <new>

int powerCrossfadeFrames(int rateHz) { return rateHz >= 100 ? rateHz / 100 : 1; }

bool PowerCrossfade::prepare(int channels, int maxDelayFrames) {
  if (channels < 1 || channels > kMaxChannels) return false;
  channels_ = channels;
  try {
    delayLine_.assign(static_cast<size_t>(std::max(maxDelayFrames, 0)) * channels, 0.0f);
  } catch (const std::bad_alloc&) {
    return false;
  }
  reset(0, 1, true);
  return true;
}

void PowerCrossfade::reset(int delayFrames, int fadeFrames, bool on) {
  const int capacity = channels_ > 0 ? static_cast<int>(delayLine_.size()) / channels_ : 0;
  delayFrames_ = std::clamp(delayFrames, 0, capacity);
  delayIndex_ = 0;
  std::fill(delayLine_.begin(), delayLine_.end(), 0.0f);
  fadeFrames_ = std::max(fadeFrames, 1);
  fadePosition_ = on ? fadeFrames_ : 0;
}

void PowerCrossfade::delay(const float* in, float* late, int frames) {
  const size_t channels = static_cast<size_t>(channels_);
  if (delayFrames_ == 0) {
    if (late) std::copy(in, in + frames * channels, late);
    return;
  }
  while (frames > 0) {
    const int run = std::min(frames, delayFrames_ - delayIndex_);
    float* slot = delayLine_.data() + static_cast<size_t>(delayIndex_) * channels;
    if (late) std::copy(slot, slot + run * channels, late);
    std::copy(in, in + run * channels, slot);
    in += run * channels;
    if (late) late += run * channels;
    frames -= run;
    delayIndex_ = (delayIndex_ + run) % delayFrames_;
  }
}

void PowerCrossfade::mix(const float* dry, float* processed, int frames, bool on) {
  const size_t channels = static_cast<size_t>(channels_);
  const int target = on ? fadeFrames_ : 0;
  const float rampStep = 1.0f / static_cast<float>(fadeFrames_);
  int i = 0;
  for (; i < frames && fadePosition_ != target; ++i) {
    fadePosition_ += on ? 1 : -1;
    const float share = static_cast<float>(fadePosition_) * rampStep;
    float late[kMaxChannels];
    delay(dry + i * channels, late, 1);
    float* out = processed + i * channels;
    for (size_t c = 0; c < channels; ++c) {
      if (fadePosition_ == 0) {
        out[c] = late[c];
      } else if (fadePosition_ < fadeFrames_ && out[c] != late[c] && std::isfinite(late[c])) {  // equal values stay
        out[c] = late[c] + share * (out[c] - late[c]);
      }
    }
  }
  // At rest: on, the chain's output stays as it is; off, the delayed input replaces it.
  delay(dry + i * channels, on ? nullptr : processed + i * channels, frames - i);
}

// The power switch's crossfade and delay (see power_crossfade.h). mix() runs on the audio thread.
#include "engine/power_crossfade.h"

#include <algorithm>
#include <new>

bool PowerCrossfade::prepare(int channels, int maxDelayFrames) {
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

void PowerCrossfade::mix(const float* dry, float* processed, int frames, bool on) {
  const int channels = channels_;
  const float rampStep = 1.0f / static_cast<float>(fadeFrames_);
  for (int i = 0; i < frames; ++i) {
    const float* in = dry + static_cast<size_t>(i) * channels;
    float* out = processed + static_cast<size_t>(i) * channels;
    float* delayed = delayFrames_ > 0 ? delayLine_.data() + static_cast<size_t>(delayIndex_) * channels : nullptr;
    fadePosition_ = std::clamp(fadePosition_ + (on ? 1 : -1), 0, fadeFrames_);
    const float share = static_cast<float>(fadePosition_) * rampStep;
    for (int c = 0; c < channels; ++c) {
      const float late = delayed ? delayed[c] : in[c];
      if (delayed) delayed[c] = in[c];
      if (fadePosition_ == 0) {
        out[c] = late;
      } else if (fadePosition_ < fadeFrames_ && out[c] != late) {  // equal values (also infinities) stay
        out[c] = late + share * (out[c] - late);
      }
    }
    if (delayed && ++delayIndex_ == delayFrames_) delayIndex_ = 0;
  }
}

// Switching a latent chain on and off without a click or a jump in time. While the chain is off
// its output is replaced by the input delayed by the chain's latency, so the output stays exactly
// as late as the latency a host compensates; each switch crossfades linearly between the two over
// a short ramp. At rest it hands the chain's output (on) or the delayed input (off) through bit
// for bit.
//
// Threads: prepare() allocates (unless the delay is 0) and runs at set-up; reset() and mix() run
// on the audio thread and make no allocation, lock or system call.
#pragma once

#include <vector>

// Frames of the 10 ms a switch takes at rateHz (at least 1).
int powerCrossfadeFrames(int rateHz);

class PowerCrossfade {
 public:
  static constexpr int kMaxChannels = 8;

  PowerCrossfade() = default;
  PowerCrossfade(const PowerCrossfade&) = delete;  // owns its delay line
  PowerCrossfade& operator=(const PowerCrossfade&) = delete;

  // Sizes the delay line for interleaved frames of channels (1 to kMaxChannels) and delays of up to
  // maxDelayFrames. False when memory runs out. With maxDelayFrames 0 it allocates nothing.
  bool prepare(int channels, int maxDelayFrames);

  // Starts a stream: the delay line holds silence, delayFrames long (at most the prepared
  // maximum), the switch at rest in the state on, and each later switch takes fadeFrames (>= 1).
  void reset(int delayFrames, int fadeFrames, bool on);

  // One block of frames: pushes the input (dry, interleaved) through the delay and turns processed
  // (the chain's output for the same frames, interleaved) into the output in place. The switch
  // heads for the state on; a change midway through a ramp turns it back from where it is. Where
  // the delayed input is not finite during a ramp, the chain's value stays (a mix would be NaN).
  void mix(const float* dry, float* processed, int frames, bool on);

  // Whether the switch is at rest in the state on (the output is the chain's).
  bool restingOn() const { return fadePosition_ == fadeFrames_; }
  // Whether the switch is at rest in the state off (the output is the delayed input).
  bool restingOff() const { return fadePosition_ == 0; }

 private:
  // Pushes frames of in through the delay line; late (when given) receives as many frames that
  // come out of it.
  void delay(const float* in, float* late, int frames);

  int channels_ = 0;
  std::vector<float> delayLine_;  // delayFrames_ interleaved frames, oldest at delayIndex_
  int delayFrames_ = 0;
  int delayIndex_ = 0;
  int fadeFrames_ = 1;
  int fadePosition_ = 1;  // 0 (off) .. fadeFrames_ (on): the chain's share is position / fadeFrames_
};

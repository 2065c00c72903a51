// The headphone binaural stage. Runs on the playback thread; allocates nothing while processing.
//
// Every computed frame sums, tap by tap, the products of its ear's histories with the responses,
// rounding to float after every operation in a fixed order:
//   L := L + (FL[j] * F_s[k] + FR[j] * F_o[k]); then L := L + (BL * B_s + BR * B_o); then the side
//   pair; R likewise with the sides exchanged.
// That order forbids reassociating the sums, but the computed frames of a block do not depend on
// one another. So the kernel lays each history out linearly (older inputs, then the block's new
// inputs), and computes eight consecutive computed frames side by side in SIMD lanes, each lane
// performing exactly the per-frame sequence above.
#include "engine/binaural_syn.h"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <new>

#include "engine/binaural_ir_tables.h"

namespace {

constexpr int kLowestRateHz = 32000;
constexpr int kHighestRateHz = 48000;
constexpr int kStereoChannels = 2;
// The channel of each history, in the order of BinauralSyn::histories.
constexpr int kHistoryChannel[kBinauralHistoryCount] = {0, 1, 4, 5, 6, 7};
constexpr int kCentreChannel = 2;
constexpr int kLfeChannel = 3;

using Float4 = float __attribute__((vector_size(16)));

Float4 load4(const float* p) {
  Float4 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

void store4(float* p, Float4 v) { std::memcpy(p, &v, sizeof v); }

Float4 broadcast4(float x) { return Float4{x, x, x, x}; }

// Inputs beyond +-100.0 (NaN and infinities included) enter the stage as silence, the same rule
// as the effect chain's: the histories outlive the block, and one NaN kept in them would spoil
// the next tapCount computed frames, also after the stage was idle at a rate it does not accept.
float legalInput(float x) { return std::fabs(x) <= 100.0f ? x : 0.0f; }

bool rateAccepted(int rateHz) { return rateHz >= kLowestRateHz && rateHz <= kHighestRateHz; }

void setUpForRate(BinauralSyn* state, int rateHz) {
  state->lastLeft = 0.0f;
  state->lastRight = 0.0f;
  state->rate = rateHz;
  state->holdLength = 1;
  state->holdCounter = 0;
  state->position = 0;
  // NOTE: the quotient is taken in double against the float constant 1.02f (1.0199999809...), so
  // 44982 Hz (exactly 1.02 x 44100) selects the 48 kHz set and 44981 Hz does not. In float the
  // quotient 44982 / 44100 would round to 1.02f itself and miss the threshold.
  state->highRateSet = static_cast<double>(rateHz) / 44100.0 > static_cast<double>(1.02f) ? 1 : 0;
  std::memset(state->histories, 0, sizeof state->histories);
}

// One direction: the left and right loudspeaker inputs (linear, see BinauralWork) and the
// same-side and opposite-side responses.
struct DirectionPair {
  const float* leftInput;
  const float* rightInput;
  const float* same;
  const float* opposite;
};

// Computes count outputs (rounded up to whole lane groups) of frames whose newest input sits at
// index taps - 1 + t of the linear inputs.
template <int kPairs>
void filterFrames(const DirectionPair (&pairs)[kPairs], int taps, int count, float* left, float* right) {
  for (int first = 0; first < count; first += kBinauralLanes) {
    Float4 left0 = {}, left1 = {}, right0 = {}, right1 = {};
    for (int k = 0; k < taps; ++k) {
      int at = taps - 1 + first - k;
      for (const DirectionPair& pair : pairs) {
        Float4 same = broadcast4(pair.same[k]);
        Float4 opposite = broadcast4(pair.opposite[k]);
        Float4 leftIn0 = load4(pair.leftInput + at);
        Float4 leftIn1 = load4(pair.leftInput + at + 4);
        Float4 rightIn0 = load4(pair.rightInput + at);
        Float4 rightIn1 = load4(pair.rightInput + at + 4);
        left0 = left0 + (leftIn0 * same + rightIn0 * opposite);
        left1 = left1 + (leftIn1 * same + rightIn1 * opposite);
        right0 = right0 + (leftIn0 * opposite + rightIn0 * same);
        right1 = right1 + (leftIn1 * opposite + rightIn1 * same);
      }
    }
    store4(left + first, left0);
    store4(left + first + 4, left1);
    store4(right + first, right0);
    store4(right + first + 4, right1);
  }
}

using Float8 = float __attribute__((vector_size(32)));

// filterFrames with the eight frames of a lane group in one AVX vector per ear, kGroups lane
// groups from `first` on at once so that they share each tap's responses. AVX brings no fused
// multiply-add (and contraction is off), so every lane performs the same operations in the same
// order as in filterFrames: the same bits.
template <int kPairs, int kGroups>
__attribute__((target("avx"))) inline void filterLaneGroupsAvx(const DirectionPair (&pairs)[kPairs], int taps,
                                                                int first, float* left, float* right) {
  Float8 leftSum[kGroups] = {}, rightSum[kGroups] = {};
  for (int k = 0; k < taps; ++k) {
    const int at = taps - 1 + first - k;
    for (const DirectionPair& pair : pairs) {
      const float s = pair.same[k], o = pair.opposite[k];
      const Float8 same = {s, s, s, s, s, s, s, s};
      const Float8 opposite = {o, o, o, o, o, o, o, o};
      for (int g = 0; g < kGroups; ++g) {
        Float8 leftIn, rightIn;
        std::memcpy(&leftIn, pair.leftInput + at + kBinauralLanes * g, sizeof leftIn);
        std::memcpy(&rightIn, pair.rightInput + at + kBinauralLanes * g, sizeof rightIn);
        leftSum[g] = leftSum[g] + (leftIn * same + rightIn * opposite);
        rightSum[g] = rightSum[g] + (leftIn * opposite + rightIn * same);
      }
    }
  }
  for (int g = 0; g < kGroups; ++g) {
    std::memcpy(left + first + kBinauralLanes * g, &leftSum[g], sizeof leftSum[g]);
    std::memcpy(right + first + kBinauralLanes * g, &rightSum[g], sizeof rightSum[g]);
  }
}

// Lane groups as many at a time as the accumulators fit in registers with the responses (16
// vector registers on x86-64, 8 on i686), the remaining ones alone.
constexpr int kLaneGroupsAtOnce = sizeof(void*) == 8 ? 4 : 2;

template <int kPairs>
__attribute__((target("avx"))) void filterFramesAvx(const DirectionPair (&pairs)[kPairs], int taps, int count,
                                                    float* left, float* right) {
  constexpr int kFramesAtOnce = kLaneGroupsAtOnce * kBinauralLanes;
  int first = 0;
  for (; first + kFramesAtOnce - kBinauralLanes < count; first += kFramesAtOnce)
    filterLaneGroupsAvx<kPairs, kLaneGroupsAtOnce>(pairs, taps, first, left, right);
  for (; first < count; first += kBinauralLanes) filterLaneGroupsAvx<kPairs, 1>(pairs, taps, first, left, right);
}

// Processes one block with kPairs directions (1 front, 2 front and back, 3 with the sides): 2, 6
// or 8 interleaved channels; two channels is the stereo case (no centre, nothing silenced).
template <int kPairs>
void processBlock(BinauralSyn* state, float* samples, int frames) {
  constexpr int channels = kPairs == 1 ? kStereoChannels : 2 * kPairs + 2;
  constexpr int kHistories = 2 * kPairs;
  const int taps = state->tapCount;
  const float(&responses)[kBinauralResponseCount][kBinauralMaxTaps] = kBinauralIrSets[state->highRateSet];
  BinauralWork& work = state->work;
  constexpr bool stereo = channels == kStereoChannels;

  DirectionPair pairs[kPairs];
  for (int p = 0; p < kPairs; ++p)
    pairs[p] = {work.inputs[2 * p], work.inputs[2 * p + 1], responses[2 * p], responses[2 * p + 1]};

  // At most every second frame is computed, so this many frames fill at most one pass.
  constexpr int kFramesPerPass = 2 * kBinauralChunkFrames;
  for (int start = 0; start < frames; start += kFramesPerPass) {
    int passFrames = frames - start < kFramesPerPass ? frames - start : kFramesPerPass;
    float* block = samples + static_cast<ptrdiff_t>(start) * channels;

    // Older inputs, oldest first: index taps - 1 - k holds the input k computed frames back.
    for (int h = 0; h < kHistories; ++h) {
      int j = state->position;
      for (int k = 1; k < taps; ++k) {
        j = j + 1 == taps ? 0 : j + 1;
        work.inputs[h][taps - 1 - k] = state->histories[h][j];
      }
    }

    // The hold scheme: a computed frame, then holdLength frames that repeat its output;
    // holdCounter counts the frames since the last computed one.
    const int period = state->holdLength + 1;
    const int firstComputed = (period - state->holdCounter) % period;
    const int computed = firstComputed < passFrames ? (passFrames - firstComputed + period - 1) / period : 0;
    for (int h = 0; h < kHistories; ++h) {
      const float* input = block + static_cast<ptrdiff_t>(firstComputed) * channels + kHistoryChannel[h];
      float* linear = &work.inputs[h][taps - 1];
      for (int c = 0; c < computed; ++c) linear[c] = legalInput(input[static_cast<ptrdiff_t>(c) * period * channels]);
    }
    for (int h = 0; h < kHistories; ++h)
      std::memset(&work.inputs[h][taps - 1 + computed], 0, kBinauralLanes * sizeof(float));

    if (state->avxKernel != 0)
      filterFramesAvx<kPairs>(pairs, taps, computed, work.left, work.right);
    else
      filterFrames<kPairs>(pairs, taps, computed, work.left, work.right);

    // The outputs: each computed one, and held until the next; the frames before the first
    // computed one hold the last output of the previous pass.
    float heldLeft = state->lastLeft, heldRight = state->lastRight;
    for (int f = 0, c = 0, next = firstComputed; f < passFrames; ++f) {
      float* frame = block + static_cast<ptrdiff_t>(f) * channels;
      if (f == next) {
        heldLeft = work.left[c];
        heldRight = work.right[c];
        if constexpr (!stereo) {
          float middle = (legalInput(frame[kCentreChannel]) + legalInput(frame[kLfeChannel])) * 0.5f;
          heldLeft = heldLeft + middle;
          heldRight = heldRight + middle;
        }
        ++c;
        next += period;
      }
      frame[0] = heldLeft;
      frame[1] = heldRight;
    }
    state->lastLeft = heldLeft;
    state->lastRight = heldRight;
    for (int f = 0; f < passFrames; ++f)
      for (int c = kStereoChannels; c < channels; ++c) block[static_cast<ptrdiff_t>(f) * channels + c] = 0.0f;
    state->holdCounter = (state->holdCounter + passFrames) % period;

    // Back into the circular histories: slot (position + k) % taps takes the input k computed
    // frames before the next one, for k = 1..taps (k = taps is the slot of the next input).
    if (computed > 0) {
      int position = ((state->position - computed) % taps + taps) % taps;
      for (int h = 0; h < kHistories; ++h) {
        int j = position;
        for (int k = 1; k <= taps; ++k) {
          j = j + 1 == taps ? 0 : j + 1;
          state->histories[h][j] = work.inputs[h][taps - 1 + computed - k];
        }
      }
      state->position = position;
    }
  }
}

}  // namespace

bool binauralAvxKernelAvailable() {
  // Checks the processor and that the system saves the AVX registers.
  return __builtin_cpu_supports("avx");
}

int BinauralSynNew(BinauralSyn** slot, int tapCount) {
  if (tapCount < 1 || tapCount > kBinauralMaxTaps) return 1;
  BinauralSyn* state = new (std::nothrow) BinauralSyn();
  if (!state) return 1;
  state->tapCount = tapCount;
  state->avxKernel = binauralAvxKernelAvailable() ? 1 : 0;
  state->rate = 44100;
  state->holdLength = 1;
  *slot = state;
  return 0;
}

void BinauralSynDelete(BinauralSyn** slot) {
  if (!slot) return;
  delete *slot;
  *slot = nullptr;
}

int binauralSynProcessStereo(BinauralSyn* state, float* samples, int rate, int frames) {
  if (!state || !rateAccepted(rate)) return 0;
  if (rate != state->rate) setUpForRate(state, rate);
  processBlock<1>(state, samples, frames);
  return 0;
}

int binauralSynProcessMulti(BinauralSyn* state, int channels, int rate, float* samples, int frames) {
  if (channels != 6 && channels != 8) return 1;
  if (!state || !rateAccepted(rate)) return 0;
  if (rate != state->rate) setUpForRate(state, rate);
  if (channels == 6)
    processBlock<2>(state, samples, frames);
  else
    processBlock<3>(state, samples, frames);
  return 0;
}

// ply0, the enhancer chain: Fidelity (aural0), Ambience (lex0), 3D Surround (wid0), the
// RizezIrad peaking filter and Dynamic Boost with the limiter (max0), each stage over the whole
// block before the next. The modules run on their own 256-word slots of the data memory and on
// their parts of the large memory. Runs on the playback thread; allocates nothing.
#include <cmath>

#include "dsp/dsp_words.h"

namespace {

// The chain accepts samples within +-100.0 (the pipeline's guard). Anything else, NaN included,
// is taken as silence so that no filter state, delay line or level detector can be poisoned.
constexpr float kLargestInput = 100.0f;

void silenceInvalidSamples(float* samples, int count) {
  for (int i = 0; i < count; ++i) samples[i] = std::fabs(samples[i]) <= kLargestInput ? samples[i] : 0.0f;
}

struct BassState {
  float s1, s2;
};

struct BassCoefficients {
  float b0, b1, b2, a2;
};

// Transposed direct form II with the numerator's b1 serving as the denominator's a1.
inline float bassSample(float x, BassState& s, const BassCoefficients& c) {
  float y = (x + 1e-30f) * c.b0 + s.s1;
  s.s1 = s.s2 + c.b1 * (x - y);
  s.s2 = c.b2 * x - c.a2 * y;
  return y;
}

void bassProcess(float* samples, int frames, ComWord* data, bool stereo) {
  const BassCoefficients c{loadFloat(data, kPlyBassB0), loadFloat(data, kPlyBassB1), loadFloat(data, kPlyBassB2),
                           loadFloat(data, kPlyBassA2)};
  BassState first{loadFloat(data, kPlyBassState), loadFloat(data, kPlyBassState + 1)};
  if (stereo) {
    // Both channels side by side in SSE lanes, each lane performing bassSample's operations.
    __m128 s1 = _mm_setr_ps(first.s1, loadFloat(data, kPlyBassState + 2), 0.0f, 0.0f);
    __m128 s2 = _mm_setr_ps(first.s2, loadFloat(data, kPlyBassState + 3), 0.0f, 0.0f);
    const __m128 b0 = _mm_set1_ps(c.b0), b1 = _mm_set1_ps(c.b1), b2 = _mm_set1_ps(c.b2), a2 = _mm_set1_ps(c.a2);
    const __m128 offset = _mm_set1_ps(1e-30f);
    for (int i = 0; i < frames; ++i) {
      const __m128 x = loadFrame(samples + 2 * i);
      const __m128 y = _mm_add_ps(_mm_mul_ps(_mm_add_ps(x, offset), b0), s1);
      s1 = _mm_add_ps(s2, _mm_mul_ps(b1, _mm_sub_ps(x, y)));
      s2 = _mm_sub_ps(_mm_mul_ps(b2, x), _mm_mul_ps(a2, y));
      storeFrame(samples + 2 * i, y);
    }
    first = {lane0(s1), lane0(s2)};
    storeFloat(data, kPlyBassState + 2, lane1(s1));
    storeFloat(data, kPlyBassState + 3, lane1(s2));
  } else {
    for (int i = 0; i < frames; ++i) samples[i] = bassSample(samples[i], first, c);
  }
  storeFloat(data, kPlyBassState, first.s1);
  storeFloat(data, kPlyBassState + 1, first.s2);
}

}  // namespace

int ply0Init(ComWord* data, float* large, int32_t largeWords, ComWord* coefficients, int flags, float sampleRate) {
  const int32_t stereo = loadInt(data, kWordStereo);
  for (int slot : {kPlySlotLex, kPlySlotWid, kPlySlotMax}) storeInt(data, slot + kWordStereo, stereo);

  // lex0 owns the first part of the large memory, wid0 the next; both need it only when they
  // lay out or clear their lines.
  const bool hasLarge = large != nullptr && largeWords >= kPlyLargeWords;
  if ((flags & kComInitLayoutMemory) != 0 && !hasLarge) return 1;
  float* lexLarge = hasLarge ? large : nullptr;
  float* widLarge = hasLarge ? large + kPlyLexLargeWords : nullptr;
  if (aural0Init(data + kPlySlotAural, nullptr, 0, coefficients, flags, sampleRate) != 0 ||
      lex0Init(data + kPlySlotLex, lexLarge, hasLarge ? kPlyLexLargeWords : 0, coefficients, flags, sampleRate) != 0 ||
      wid0Init(data + kPlySlotWid, widLarge, hasLarge ? kPlyWidLargeWords : 0, coefficients, flags, sampleRate) != 0 ||
      max0Init(data + kPlySlotMax, nullptr, 0, coefficients, flags, sampleRate) != 0)
    return 1;

  if ((flags & kComInitDefaults) != 0) {
    storeInt(data, kPlyBypass, 0);
    storeInt(data, kPlyFidelityOn, 1);
    storeInt(data, kPlyAmbienceOn, 1);
    storeInt(data, kPlySurroundOn, 1);
    storeFloat(data, kPlyBassB0, 1.0f);
    storeFloat(data, kPlyBassB1, 0.0f);
    storeFloat(data, kPlyBassB2, 0.0f);
    storeFloat(data, kPlyBassA2, 0.0f);
    // The modules' own mixes are silent; the chain's defaults replace them.
    storeFloat(data, kPlySlotAural + kAuralDry, 0.622047f);
    storeFloat(data, kPlySlotAural + kAuralWet, 0.377953f);
    storeFloat(data, kPlySlotLex + kLexDry, 0.897f);
    storeFloat(data, kPlySlotLex + kLexWet, 0.273f);
    storeFloat(data, kPlySlotMax + kMaxWet, 1.0f);
  }
  if ((flags & (kComInitDefaults | kComInitClearState)) != 0) clearWords(data, kPlyBassState, 4);
  return 0;
}

int ply0Process(float* samples, int frames, ComWord* data, float* large, ComWord* coefficients, int format) {
  if (loadInt(data, kPlyBypass) != 0) return 0;
  const bool stereo = loadInt(data, kWordStereo) != 0;
  silenceInvalidSamples(samples, stereo ? 2 * frames : frames);
  if (loadInt(data, kPlyFidelityOn) != 0) aural0Process(samples, frames, data + kPlySlotAural, nullptr, coefficients, format);
  if (loadInt(data, kPlyAmbienceOn) != 0) lex0Process(samples, frames, data + kPlySlotLex, large, coefficients, format);
  if (loadInt(data, kPlySurroundOn) != 0)
    wid0Process(samples, frames, data + kPlySlotWid, large + kPlyLexLargeWords, coefficients, format);
  if (loadInt(data, kPlyBassOn) != 0) bassProcess(samples, frames, data, stereo);
  max0Process(samples, frames, data + kPlySlotMax, nullptr, coefficients, format);
  return 0;
}

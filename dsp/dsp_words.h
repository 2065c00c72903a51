// Word access and word addresses shared by the software DSP engine and the routines of ply0.
//
// A data-memory word is one std::atomic<uint32_t>; ints are stored as their two's-complement
// bits, floats by bit pattern, doubles as two consecutive words (low half first). Every access is
// relaxed: the words are written by the main thread and read by the playback thread, and a block
// may see a mix of old and new parameters.
//
// The module routines receive the data memory already offset to their slot, so a module's word
// numbers are the same whether it runs on its own or inside ply0.
#pragma once

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

#include <emmintrin.h>

#include "dsp/com_dsp.h"

inline float loadFloat(const ComWord* data, int word) {
  return std::bit_cast<float>(data[word].load(std::memory_order_relaxed));
}
inline void storeFloat(ComWord* data, int word, float value) {
  data[word].store(std::bit_cast<uint32_t>(value), std::memory_order_relaxed);
}
inline int32_t loadInt(const ComWord* data, int word) {
  return static_cast<int32_t>(data[word].load(std::memory_order_relaxed));
}
inline void storeInt(ComWord* data, int word, int32_t value) {
  data[word].store(static_cast<uint32_t>(value), std::memory_order_relaxed);
}
inline double loadDouble(const ComWord* data, int word) {
  uint64_t low = data[word].load(std::memory_order_relaxed);
  uint64_t high = data[word + 1].load(std::memory_order_relaxed);
  return std::bit_cast<double>(low | (high << 32));
}
inline void storeDouble(ComWord* data, int word, double value) {
  uint64_t bits = std::bit_cast<uint64_t>(value);
  data[word].store(static_cast<uint32_t>(bits), std::memory_order_relaxed);
  data[word + 1].store(static_cast<uint32_t>(bits >> 32), std::memory_order_relaxed);
}
inline void clearWords(ComWord* data, int first, int count) {
  for (int i = first; i < first + count; ++i) data[i].store(0, std::memory_order_relaxed);
}

// Word 4 of every slot: 1 when the samples hold two values per frame.
constexpr int kWordStereo = 4;

// ply0: slots of 256 words, top-level words in slot 0 beside the aural0 words.
constexpr int kPlySlotAural = 0;
constexpr int kPlySlotLex = 256;
constexpr int kPlySlotWid = 512;
constexpr int kPlySlotMax = 1024;
constexpr int kPlyBypass = 36;
constexpr int kPlyFidelityOn = 37;
constexpr int kPlyAmbienceOn = 38;
constexpr int kPlySurroundOn = 39;
constexpr int kPlyBassOn = 40;
constexpr int kPlyBassB0 = 43;
constexpr int kPlyBassB1 = 44;  // also the denominator's a1
constexpr int kPlyBassB2 = 45;
constexpr int kPlyBassA2 = 47;
constexpr int kPlyBassState = 66;  // s1, s2 of the first channel, then of the second
// Large memory of ply0: lex0 first, then wid0, then words the chain does not use.
constexpr int32_t kPlyLexLargeWords = 140226;
constexpr int32_t kPlyWidLargeWords = 7228;
constexpr int32_t kPlyLargeWords = 409598;

// Engine words outside every slot of ply0 (768..1023 are unused by the chain): the last frame
// comProcessWaveBuffer processed, held for blocks too short to yield a processed frame.
constexpr int kEngineHeldFrame = 768;  // first value, then second

// aural0 (slot-relative).
constexpr int kAuralDry = 10;
constexpr int kAuralWet = 11;
constexpr int kAuralDrive = 20;
constexpr int kAuralSineGain = 21;
constexpr int kAuralRectGain = 22;
constexpr int kAuralHpG = 23;
constexpr int kAuralHpA1 = 24;
constexpr int kAuralHpA2 = 25;
constexpr int kAuralState = 26;  // y1, y2, x1, x2 of the first channel, then of the second

// lex0 (slot-relative).
constexpr int kLexDry = 10;
constexpr int kLexWet = 11;
constexpr int kLexSize = 20;
constexpr int kLexDecay = 21;
constexpr int kLexInDiff1 = 22;
constexpr int kLexInDiff2 = 23;
constexpr int kLexDecayDiff1 = 24;
constexpr int kLexDecayDiff2 = 25;
constexpr int kLexBwPole = 26;
constexpr int kLexBwGain = 27;
constexpr int kLexDampPole = 28;
constexpr int kLexDampGain = 29;
constexpr int kLexPredelay = 30;
constexpr int kLexCursor = 40;
constexpr int kLexFeedback = 41;
constexpr int kLexDampState1 = 42;
constexpr int kLexDampState2 = 43;
constexpr int kLexBwState = 44;
constexpr int kLexRingMask = 45;     // ring size - 1: the smallest power of two above the lines
constexpr int kLexLineLengths = 48;  // 13 words, lines in layout order
constexpr int kLexAllpassADelay = 61;
constexpr int kLexAllpassCDelay = 62;
constexpr int kLexTaps = 64;  // 14 words, taps a..n
// The ring lives in the first 131072 words of lex0's large memory (140226 words), addressed by
// mask. It holds the lines up to a processing rate of 88200 Hz (176400 Hz input at decimation 2)
// with room sizes up to 1.5; up to 48000 Hz the lines take at most 65536 words, a smaller ring
// that stays in the cache.
constexpr int32_t kLexRingWords = 131072;

// wid0 (slot-relative).
constexpr int kWidGain = 12;
constexpr int kWidWidth = 20;
constexpr int kWidCross1 = 21;
constexpr int kWidCross2 = 22;
constexpr int kWidDelayA = 23;
constexpr int kWidDelayB = 24;
constexpr int kWidMidGain = 25;
constexpr int kWidMidDelay = 26;
constexpr int kWidHpG = 27;
constexpr int kWidHpA1 = 28;
constexpr int kWidHpA2 = 29;
constexpr int kWidBypass = 30;
constexpr int kWidCursor = 40;  // lines A, B, mid: offsets within each line
constexpr int kWidHpState = 44;  // y1, y2, x1, x2 of the first side filter, then of the second
constexpr int32_t kWidLineWords = 2409;

// max0 (slot-relative).
constexpr int kMaxDry = 10;
constexpr int kMaxWet = 11;
constexpr int kMaxBoost = 20;
constexpr int kMaxCeiling = 21;
constexpr int kMaxRelease = 22;
constexpr int kMaxLookahead = 25;
constexpr int kMaxTarget = 27;
constexpr int kMaxLine = 28;  // 96 words per channel: 28..123, 124..219
constexpr int kMaxLineWords = 96;
constexpr int kMaxChannelState = 220;  // per channel 5 words: cursor, peak, step, envelope, hold
constexpr int kMaxChannelStateWords = 5;
constexpr int kMaxMeanSquare = 230;  // double
constexpr int kMaxSmoothA = 232;     // double
constexpr int kMaxSmoothB = 234;     // double, 1 - a

// The module routines, installed on their own function indices and called by ply0 on its slots.
int aural0Init(ComWord* data, float* large, int32_t largeWords, ComWord* coefficients, int flags, float sampleRate);
int aural0Process(float* samples, int frames, ComWord* data, float* large, ComWord* coefficients, int format);
int lex0Init(ComWord* data, float* large, int32_t largeWords, ComWord* coefficients, int flags, float sampleRate);
int lex0Process(float* samples, int frames, ComWord* data, float* large, ComWord* coefficients, int format);
int wid0Init(ComWord* data, float* large, int32_t largeWords, ComWord* coefficients, int flags, float sampleRate);
int wid0Process(float* samples, int frames, ComWord* data, float* large, ComWord* coefficients, int format);
int max0Init(ComWord* data, float* large, int32_t largeWords, ComWord* coefficients, int flags, float sampleRate);
int max0Process(float* samples, int frames, ComWord* data, float* large, ComWord* coefficients, int format);
int ply0Init(ComWord* data, float* large, int32_t largeWords, ComWord* coefficients, int flags, float sampleRate);
int ply0Process(float* samples, int frames, ComWord* data, float* large, ComWord* coefficients, int format);
// The same routines built for processors with AVX (dsp/avx_build.h): the engine installs them
// when the processor has AVX.
int aural0InitAvx(ComWord* data, float* large, int32_t largeWords, ComWord* coefficients, int flags, float sampleRate);
int lex0InitAvx(ComWord* data, float* large, int32_t largeWords, ComWord* coefficients, int flags, float sampleRate);
int wid0InitAvx(ComWord* data, float* large, int32_t largeWords, ComWord* coefficients, int flags, float sampleRate);
int max0InitAvx(ComWord* data, float* large, int32_t largeWords, ComWord* coefficients, int flags, float sampleRate);
int ply0InitAvx(ComWord* data, float* large, int32_t largeWords, ComWord* coefficients, int flags, float sampleRate);
int aural0ProcessAvx(float* samples, int frames, ComWord* data, float* large, ComWord* coefficients, int format);
int lex0ProcessAvx(float* samples, int frames, ComWord* data, float* large, ComWord* coefficients, int format);
int wid0ProcessAvx(float* samples, int frames, ComWord* data, float* large, ComWord* coefficients, int format);
int max0ProcessAvx(float* samples, int frames, ComWord* data, float* large, ComWord* coefficients, int format);
int ply0ProcessAvx(float* samples, int frames, ComWord* data, float* large, ComWord* coefficients, int format);

// The second-order Butterworth high-pass of the exciter and the widener:
// y = g * (x - 2 x1 + x2) + a1 y1 + a2 y2, its state kept in four words (y1, y2, x1, x2) and held
// in locals while a block runs. The 1e-30 keeps the recursion out of denormal numbers.
struct HighPassState {
  float y1, y2, x1, x2;
};

inline HighPassState loadHighPass(const ComWord* data, int word) {
  return {loadFloat(data, word), loadFloat(data, word + 1), loadFloat(data, word + 2), loadFloat(data, word + 3)};
}

inline void storeHighPass(ComWord* data, int word, const HighPassState& s) {
  storeFloat(data, word, s.y1);
  storeFloat(data, word + 1, s.y2);
  storeFloat(data, word + 2, s.x1);
  storeFloat(data, word + 3, s.x2);
}

inline float highPassStep(float x, HighPassState& s, float g, float a1, float a2) {
  const float y = g * (x + 1e-30f - 2.0f * s.x1 + s.x2) + a1 * s.y1 + a2 * s.y2;
  s.y2 = s.y1;
  s.y1 = y;
  s.x2 = s.x1;
  s.x1 = x;
  return y;
}

// A stereo frame in the low two lanes of an SSE register (the upper two zero), and back.
inline __m128 loadFrame(const float* frame) {
  return _mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(frame));
}
inline void storeFrame(float* frame, __m128 values) { _mm_storel_pi(reinterpret_cast<__m64*>(frame), values); }
inline float lane0(__m128 v) { return _mm_cvtss_f32(v); }
inline float lane1(__m128 v) { return _mm_cvtss_f32(_mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 1, 1, 1))); }

// The two channels' high-passes side by side, the first channel in lane 0 and the second in
// lane 1, each lane performing highPassStep's operations in the same order.
struct HighPassPair {
  __m128 y1, y2, x1, x2;
};

inline HighPassPair highPassPair(const HighPassState& a, const HighPassState& b) {
  return {_mm_setr_ps(a.y1, b.y1, 0.0f, 0.0f), _mm_setr_ps(a.y2, b.y2, 0.0f, 0.0f),
          _mm_setr_ps(a.x1, b.x1, 0.0f, 0.0f), _mm_setr_ps(a.x2, b.x2, 0.0f, 0.0f)};
}

inline void splitHighPassPair(const HighPassPair& pair, HighPassState& a, HighPassState& b) {
  a = {lane0(pair.y1), lane0(pair.y2), lane0(pair.x1), lane0(pair.x2)};
  b = {lane1(pair.y1), lane1(pair.y2), lane1(pair.x1), lane1(pair.x2)};
}

// The coefficients of a high-pass in every lane.
struct HighPassLanes {
  __m128 g, a1, a2;
};

inline HighPassLanes highPassLanes(float g, float a1, float a2) {
  return {_mm_set1_ps(g), _mm_set1_ps(a1), _mm_set1_ps(a2)};
}

inline __m128 highPassStep2(__m128 x, HighPassPair& s, const HighPassLanes& c) {
  const __m128 input = _mm_add_ps(_mm_sub_ps(_mm_add_ps(x, _mm_set1_ps(1e-30f)), _mm_mul_ps(_mm_set1_ps(2.0f), s.x1)), s.x2);
  const __m128 y = _mm_add_ps(_mm_add_ps(_mm_mul_ps(c.g, input), _mm_mul_ps(c.a1, s.y1)), _mm_mul_ps(c.a2, s.y2));
  s.y2 = s.y1;
  s.y1 = y;
  s.x2 = s.x1;
  s.x1 = x;
  return y;
}

// A sine built from IEEE-exact operations only, so that the native and the i686 build agree bit for
// bit; the pipeline's golden test synthesises its signal with it (the exciter itself uses the
// correctly rounded sine, dsp/aural0.cpp). Absolute error about 2e-7 while the reduction stays
// exact (|v| below about 6e5); larger arguments give some value in -1..1.
inline float auralSine(float v) {
  constexpr float kPi = 3.14159265358979f;
  constexpr float kInverseTwoPi = 0.159154943091895f;
  // 2 pi split into a part with few mantissa bits (exact products with integers below 2^16) and
  // the rest, so that the reduction v - k * 2 pi keeps its precision.
  constexpr float kTwoPiHigh = 6.28125f;
  constexpr float kTwoPiLow = 0.00193530717958647f;
  // Adding and subtracting 1.5 * 2^23 rounds a float of magnitude below 2^22 to an integer.
  constexpr float kRoundingBias = 12582912.0f;
  float k = (v * kInverseTwoPi + kRoundingBias) - kRoundingBias;
  float r = (v - k * kTwoPiHigh) - k * kTwoPiLow;  // about -pi..pi
  // sin(r) = sign(r) * sin(t) with t = min(|r|, pi - |r|), which is up to pi/2 (and slightly
  // negative when rounding leaves |r| just above pi); the clamp keeps a failed reduction (huge v)
  // inside the polynomial's range.
  float magnitude = std::fabs(r);
  float folded = kPi - magnitude < magnitude ? kPi - magnitude : magnitude;
  float t = folded > kPi * 0.5f ? kPi * 0.5f : (folded < -kPi * 0.5f ? -kPi * 0.5f : folded);
  float t2 = t * t;
  float p = -2.5052108e-8f;
  p = p * t2 + 2.7557319e-6f;
  p = p * t2 - 1.9841270e-4f;
  p = p * t2 + 8.3333333e-3f;
  p = p * t2 - 1.6666667e-1f;
  float s = t + t * t2 * p;
  return std::copysign(1.0f, r) * s;
}

// Quantity maps: tables that turn a level 0..127 (or a slider fraction) into a DSP value, and the
// filter designs the tables are built from (Butterworth high-pass, one-pole low-pass, peaking filter).
//
// Everything is single precision. Transcendental functions are evaluated in double and rounded once
// to float, so the native and the i686 builds produce the same bits whatever their libm does in
// the last float place. Arithmetic on floats stays in float (SSE, no contraction).
//
// Building allocates and runs at start-up and at format changes; lookups allocate nothing and may
// run on any thread as long as the map is not being rebuilt. Every function returns 0 on success
// and 1 on failure.
#pragma once

#include <cstdint>
#include <vector>

class CSlout;

// Every map of this system has first index 0 and 128 entries.
constexpr int kQntEntries = 128;
constexpr int kQntLastIndex = kQntEntries - 1;

enum QntKind : int32_t {
  kQntKindNone = 0,
  kQntKindFloatTable = 2,
  kQntKindIntTable = 3,
  kQntKindLinearToInt = 4,
  kQntKindFilterTable = 8,
};

// Curves of a float table built from (lo, hi).
enum QntCurve : int {
  kQntCurveLinear = 0,
  kQntCurveGeometric = 3,
  kQntCurveBoostDecibels = 11,
};

// One designed peaking filter, H(z) = (b0 + b1 z^-1 + b2 z^-2) / (1 + a1 z^-1 + a2 z^-2).
// The design always gives a1 == b1, which lets the filter stage keep one word for both.
struct FilterDesign {
  float b0;
  float b1;
  float b2;
  float a1;
  float a2;
  float sampleRateHz;
  float centreHz;
  float gainDb;
  float bandwidth;  // relative, after the narrowing rules of the design
  int32_t active;   // 0 when the gain is 0 (flat filter)
};

// A quantity map. Only the storage of its kind is filled; indices first..first+count-1 are valid.
struct Qnt {
  CSlout* logger = nullptr;  // not owned; receives allocation failures
  int32_t kind = kQntKindNone;
  int32_t first = 0;
  int32_t count = 0;
  std::vector<float> floats;           // kQntKindFloatTable
  std::vector<int32_t> ints;           // kQntKindIntTable
  std::vector<FilterDesign> filters;   // kQntKindFilterTable
  // kQntKindLinearToInt: the line through (xLo, iLo) and (xHi, iHi).
  float xLo = 0.0f;
  float xHi = 0.0f;
  int32_t iLo = 0;
  int32_t iHi = 0;
  float slope = 0.0f;         // (iHi - iLo) / (xHi - xLo)
  float inverseSlope = 0.0f;  // (xHi - xLo) / (iHi - iLo)
};

// Builders. Each one releases what the map held before and fills it completely; on failure the
// map is left released (kind none).

// Float table of 128 entries from lo to hi on a curve. Geometric curves fail for lo <= 0.
int qntBuildFloatCurve(Qnt* map, CSlout* logger, float lo, float hi, int curve);
// Float table holding 128 given values.
int qntBuildFloatValues(Qnt* map, CSlout* logger, const float* values);
// Integer table of 128 entries, linear from lo to hi, rounded to the nearest integer.
int qntBuildIntLinear(Qnt* map, CSlout* logger, int32_t lo, int32_t hi);
// Linear map from xLo..xHi to iLo..iHi; fails when xLo equals xHi or iLo equals iHi.
int qntBuildLinearToInt(Qnt* map, CSlout* logger, float xLo, float xHi, int32_t iLo, int32_t iHi);
// Filter design table of 128 peaking filters at sampleRateHz, centre centreHz, relative bandwidth,
// entry i with gain maxGainDb * i / 127 dB.
int qntBuildPeakingTable(Qnt* map, CSlout* logger, float sampleRateHz, float centreHz, float bandwidth,
                         float maxGainDb);
// The three coefficient tables (g, a1, a2) of second-order Butterworth high-passes with cutoffs
// from loHz to hiHz, geometric over 128 steps, at sample period periodS.
int qntBuildButterworthHighPass(Qnt* g, Qnt* a1, Qnt* a2, CSlout* logger, float loHz, float hiHz, float periodS);
// Frees the map's storage and marks it empty.
void qntRelease(Qnt* map);

// Lookups; each fails for a map of another kind and for an index outside first..first+count-1.
int qntLookupFloat(const Qnt* map, int index, float* value);
int qntLookupInt(const Qnt* map, int index, int32_t* value);
int qntLookupFilter(const Qnt* map, int index, FilterDesign* design);
// trunc((x - xLo) * slope + iLo + 0.5); fails only for a map of another kind.
int qntMapToInt(const Qnt* map, float x, int32_t* value);

// Second-order Butterworth high-pass (bilinear transform without pre-warping) for a normalised
// angular cutoff omega = 2 pi f T; the filter runs y = g (x - 2 x1 + x2) + a1 y1 + a2 y2.
struct HighPassCoefficients {
  float g;
  float a1;
  float a2;
};
HighPassCoefficients butterworthHighPass(float omega);

// Pole of the one-pole low-pass y = (1 - p) x + p y1 whose corner is the normalised angular
// frequency omega.
float onePolePole(float omega);

// Peaking filter at sampleRateHz with centre centreHz, gain gainDb and relative bandwidth.
FilterDesign designPeakingFilter(float sampleRateHz, float centreHz, float gainDb, float bandwidth);

// x^y in single precision: evaluated in double and rounded once to float, the rule of every
// transcendental function here.
float powSingle(float x, float y);

// Warps a relative bandwidth c for the peaking design with t = tan(pi (f0/fs - 0.25)); returns the
// band edge as a normalised frequency (cycles per sample).
float bandwidthWarp(float t, float c);

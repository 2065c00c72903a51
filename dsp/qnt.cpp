// Quantity maps and the filter designs behind them. Runs at start-up and at format changes
// (building) and on any thread (lookups, which allocate nothing).
#include "dsp/qnt.h"

#include <cmath>
#include <new>

#include "common/slout.h"

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kTwoPi = 6.28318530717959f;
constexpr float kSqrt2 = 1.41421356237310f;
// Below this difference of squared gains the bandwidth correction of the peaking design is skipped.
constexpr float kPeakingGainEpsilon = 1.65436e-24f;

// NOTE: libm implementations differ in the last float place, so every transcendental function is
// evaluated in double and rounded to float once; the result is the correctly rounded float in all
// but vanishingly rare cases, on both builds alike.
float tanSingle(float x) { return static_cast<float>(std::tan(static_cast<double>(x))); }
float cosSingle(float x) { return static_cast<float>(std::cos(static_cast<double>(x))); }
float asinSingle(float x) { return static_cast<float>(std::asin(static_cast<double>(x))); }
float atan2Single(float y, float x) {
  return static_cast<float>(std::atan2(static_cast<double>(y), static_cast<double>(x)));
}

// The 128th root of the span, as used by every geometric table: (hi / lo)^(1/127).
float geometricRatio(float lo, float hi) { return powSingle(hi / lo, 1.0f / static_cast<float>(kQntLastIndex)); }

// Decibels of entry i of the boost curve: 0.1 dB steps up to 5.9, 0.2 dB steps up to 11.8,
// 0.5 dB steps up to 29.5, then 30 dB for the last two entries.
float boostDecibels(int i) {
  if (i < 60) return static_cast<float>(i) * 0.1f;
  if (i < 90) return 6.0f + static_cast<float>(i - 60) * 0.2f;
  if (i < 126) return 12.0f + static_cast<float>(i - 90) * 0.5f;
  return 30.0f;
}

void reportAllocationFailure(CSlout* logger) {
  if (logger != nullptr) logger->errorNarrow(1, "Qnt: out of memory while building a value map");
}

// Sets up the common fields and sizes the storage of the kind; releases the map on failure. A map
// built again as the same kind keeps its storage, so rebuilding it allocates nothing.
template <typename T>
int allocateTable(Qnt* map, CSlout* logger, int32_t kind, std::vector<T>* storage) {
  if (map->kind != kind) qntRelease(map);
  map->logger = logger;
  try {
    storage->resize(kQntEntries);
  } catch (const std::bad_alloc&) {
    reportAllocationFailure(logger);
    return 1;
  }
  map->kind = kind;
  map->first = 0;
  map->count = kQntEntries;
  return 0;
}

// Position of index in a map of the given kind, or -1 when the kind differs or the index is out of range.
int tablePosition(const Qnt* map, int32_t kind, int index) {
  if (map == nullptr || map->kind != kind) return -1;
  const int position = index - map->first;
  if (position < 0 || position >= map->count) return -1;
  return position;
}

}  // namespace

float powSingle(float x, float y) { return static_cast<float>(std::pow(static_cast<double>(x), static_cast<double>(y))); }

int qntBuildFloatCurve(Qnt* map, CSlout* logger, float lo, float hi, int curve) {
  if (map == nullptr) return 1;
  if (curve != kQntCurveLinear && curve != kQntCurveGeometric && curve != kQntCurveBoostDecibels) {
    qntRelease(map);
    return 1;
  }
  if (curve == kQntCurveGeometric && !(lo > 0.0f)) {
    qntRelease(map);
    return 1;
  }
  if (allocateTable(map, logger, kQntKindFloatTable, &map->floats) != 0) return 1;
  float* v = map->floats.data();
  switch (curve) {
    case kQntCurveLinear: {
      const float step = (hi - lo) / static_cast<float>(kQntLastIndex);
      for (int i = 0; i < kQntLastIndex; ++i) v[i] = lo + step * static_cast<float>(i);
      v[kQntLastIndex] = hi;
      break;
    }
    case kQntCurveGeometric: {
      const float ratio = geometricRatio(lo, hi);
      v[0] = lo;
      for (int i = 1; i < kQntLastIndex; ++i) v[i] = v[i - 1] * ratio;
      v[kQntLastIndex] = hi;
      break;
    }
    case kQntCurveBoostDecibels:
      // lo and hi only name the range (0 .. 30 dB); the curve itself is fixed.
      for (int i = 0; i < kQntEntries; ++i) v[i] = powSingle(10.0f, boostDecibels(i) / 20.0f);
      break;
  }
  return 0;
}

int qntBuildFloatValues(Qnt* map, CSlout* logger, const float* values) {
  if (map == nullptr || values == nullptr) return 1;
  if (allocateTable(map, logger, kQntKindFloatTable, &map->floats) != 0) return 1;
  for (int i = 0; i < kQntEntries; ++i) map->floats[i] = values[i];
  return 0;
}

int qntBuildIntLinear(Qnt* map, CSlout* logger, int32_t lo, int32_t hi) {
  if (map == nullptr) return 1;
  if (allocateTable(map, logger, kQntKindIntTable, &map->ints) != 0) return 1;
  const float step = static_cast<float>(hi - lo) / static_cast<float>(kQntLastIndex);
  for (int i = 0; i < kQntLastIndex; ++i) {
    map->ints[i] = static_cast<int32_t>(static_cast<float>(lo) + step * static_cast<float>(i) + 0.5f);
  }
  map->ints[kQntLastIndex] = hi;
  return 0;
}

int qntBuildLinearToInt(Qnt* map, CSlout* logger, float xLo, float xHi, int32_t iLo, int32_t iHi) {
  if (map == nullptr) return 1;
  qntRelease(map);
  if (xLo == xHi || iLo == iHi) return 1;
  map->logger = logger;
  map->kind = kQntKindLinearToInt;
  map->first = 0;
  map->count = kQntEntries;
  map->xLo = xLo;
  map->xHi = xHi;
  map->iLo = iLo;
  map->iHi = iHi;
  map->slope = static_cast<float>(iHi - iLo) / (xHi - xLo);
  map->inverseSlope = (xHi - xLo) / static_cast<float>(iHi - iLo);
  return 0;
}

int qntBuildPeakingTable(Qnt* map, CSlout* logger, float sampleRateHz, float centreHz, float bandwidth,
                         float maxGainDb) {
  if (map == nullptr) return 1;
  if (allocateTable(map, logger, kQntKindFilterTable, &map->filters) != 0) return 1;
  const float gainStepDb = maxGainDb / static_cast<float>(kQntLastIndex);
  for (int i = 0; i < kQntEntries; ++i) {
    map->filters[i] = designPeakingFilter(sampleRateHz, centreHz, static_cast<float>(i) * gainStepDb, bandwidth);
  }
  return 0;
}

int qntBuildButterworthHighPass(Qnt* g, Qnt* a1, Qnt* a2, CSlout* logger, float loHz, float hiHz, float periodS) {
  if (g == nullptr || a1 == nullptr || a2 == nullptr) return 1;
  const float omegaLo = kTwoPi * loHz * periodS;
  const float omegaHi = kTwoPi * hiHz * periodS;
  if (!(omegaLo > 0.0f)) return 1;
  if (allocateTable(g, logger, kQntKindFloatTable, &g->floats) != 0 ||
      allocateTable(a1, logger, kQntKindFloatTable, &a1->floats) != 0 ||
      allocateTable(a2, logger, kQntKindFloatTable, &a2->floats) != 0) {
    qntRelease(g);
    qntRelease(a1);
    qntRelease(a2);
    return 1;
  }
  const float ratio = geometricRatio(omegaLo, omegaHi);
  float omega = omegaLo;
  for (int i = 0; i < kQntEntries; ++i) {
    if (i == kQntLastIndex) {
      omega = omegaHi;
    } else if (i > 0) {
      omega *= ratio;
    }
    const HighPassCoefficients c = butterworthHighPass(omega);
    g->floats[i] = c.g;
    a1->floats[i] = c.a1;
    a2->floats[i] = c.a2;
  }
  return 0;
}

void qntRelease(Qnt* map) {
  if (map == nullptr) return;
  // Swapping with empty vectors returns their memory, which clear() would keep.
  std::vector<float>().swap(map->floats);
  std::vector<int32_t>().swap(map->ints);
  std::vector<FilterDesign>().swap(map->filters);
  map->kind = kQntKindNone;
  map->first = 0;
  map->count = 0;
}

int qntLookupFloat(const Qnt* map, int index, float* value) {
  const int position = tablePosition(map, kQntKindFloatTable, index);
  if (position < 0 || value == nullptr) return 1;
  *value = map->floats[position];
  return 0;
}

int qntLookupInt(const Qnt* map, int index, int32_t* value) {
  const int position = tablePosition(map, kQntKindIntTable, index);
  if (position < 0 || value == nullptr) return 1;
  *value = map->ints[position];
  return 0;
}

int qntLookupFilter(const Qnt* map, int index, FilterDesign* design) {
  const int position = tablePosition(map, kQntKindFilterTable, index);
  if (position < 0 || design == nullptr) return 1;
  *design = map->filters[position];
  return 0;
}

int qntMapToInt(const Qnt* map, float x, int32_t* value) {
  if (map == nullptr || map->kind != kQntKindLinearToInt || value == nullptr) return 1;
  *value = static_cast<int32_t>((x - map->xLo) * map->slope + static_cast<float>(map->iLo) + 0.5f);
  return 0;
}

HighPassCoefficients butterworthHighPass(float omega) {
  const float q = omega * omega;
  const float k = 2.0f * kSqrt2 * omega;
  const float c = 1.0f / (q + 4.0f + k);
  return HighPassCoefficients{4.0f * c, c * (8.0f - 2.0f * q), c * (k - 4.0f - q)};
}

float onePolePole(float omega) {
  const float c = cosSingle(omega);
  return 2.0f - c - std::sqrt(c * c - 4.0f * c + 3.0f);
}

float bandwidthWarp(float t, float c) {
  const float s = tanSingle(kTwoPi * c);
  const float t2 = t * t;
  const float u = t2 * t2;
  const float f = s * (u + 1.0f);
  const float e = 1.0f - u;
  const float g = atan2Single(f, e);
  const float h = asinSingle(2.0f * s * t2 / std::sqrt(e * e + f * f));
  float l = (h - g) / 2.0f;
  const float m = (kPi - h - g) / 2.0f;
  if (!(0.0f < l && l < m)) l = m;
  if (c >= 0.5f) l = 0.005f;
  return l / kTwoPi;
}

FilterDesign designPeakingFilter(float sampleRateHz, float centreHz, float gainDb, float bandwidth) {
  FilterDesign design{};
  design.sampleRateHz = sampleRateHz;
  design.centreHz = centreHz;
  design.gainDb = gainDb;
  if (gainDb == 0.0f) {
    design.b0 = 1.0f;
    design.bandwidth = bandwidth;
    design.active = 0;
    return design;
  }
  design.active = 1;
  const float absGainDb = std::fabs(gainDb);
  // Narrow the band near the low end of the spectrum and for small gains.
  if (centreHz < 60.0f) bandwidth = std::fmin(bandwidth, (centreHz - 20.0f) * 19.0f / 40.0f + 1.0f);
  if (absGainDb < 6.0f) bandwidth = std::fmin(bandwidth, absGainDb * 19.8f / 6.0f + 0.2f);
  design.bandwidth = bandwidth;

  const float d = centreHz / sampleRateHz;
  const float t = tanSingle(kPi * (d - 0.25f));
  const float a = powSingle(10.0f, gainDb / 20.0f);
  // Gain at the band edges: half the peak in decibels for small gains, else 3 dB below (or above) it.
  float edgeGain;
  if (absGainDb < 6.0f) {
    edgeGain = std::sqrt(a);
  } else if (a > 1.0f) {
    edgeGain = a / kSqrt2;
  } else {
    edgeGain = a * kSqrt2;
  }
  const float w = bandwidthWarp(t, d / bandwidth);
  float o = 1.0f / tanSingle(kTwoPi * w);
  const float a2 = a * a;
  const float edgeGain2 = edgeGain * edgeGain;
  if (std::fabs(a2 - edgeGain2) > kPeakingGainEpsilon) {
    o = std::sqrt((edgeGain2 - 1.0f) * (o * o) / (a2 - edgeGain2));
  }
  const float p = 1.0f + t * t;
  const float m = 1.0f - t * t;
  const float v = 1.0f / (p + m * o);
  design.b0 = (p + m * o * a) * v;
  design.b1 = 4.0f * t * v;
  design.b2 = (p - m * o * a) * v;
  design.a1 = 4.0f * t * v;
  design.a2 = (p - m * o) * v;
  return design;
}

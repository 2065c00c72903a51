// Value maps and filter designs: curve shapes, bounds, and the numbers the engines are known to
// need at 44.1 and 48 kHz, plus frequency-response checks of the designed filters.
#include "dsp/qnt.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

namespace {

constexpr double kPiD = 3.14159265358979323846;

// A failed lookup is reported but does not stop the test, since a helper that returns a value
// can't use ASSERT. The caller then gets -12345, because lookups leave the output alone on
// failure, and its own comparison fails visibly too.
float floatAt(const Qnt& map, int index) {
  float value = -12345.0f;
  EXPECT_EQ(qntLookupFloat(&map, index, &value), 0) << "index " << index;
  return value;
}

int32_t intAt(const Qnt& map, int index) {
  int32_t value = -12345;
  EXPECT_EQ(qntLookupInt(&map, index, &value), 0) << "index " << index;
  return value;
}

// |H| of y = g (x - 2 x1 + x2) + a1 y1 + a2 y2 at normalised angular frequency w.
double highPassMagnitude(const HighPassCoefficients& c, double w) {
  // std::polar(1, -w) is z^-1 on the unit circle, so one complex division gives the steady-state
  // response without running any samples.
  const std::complex<double> z1 = std::polar(1.0, -w);
  // x - 2 x1 + x2 factors into (1 - z^-1)^2, a double zero at DC.
  const std::complex<double> num = static_cast<double>(c.g) * (1.0 - z1) * (1.0 - z1);
  // This recurrence adds its feedback terms, so a1 and a2 are subtracted here. FilterDesign uses
  // the opposite sign, as the denominator in peakingGainDb shows; coefficients can't be swapped
  // between the two forms.
  const std::complex<double> den = 1.0 - static_cast<double>(c.a1) * z1 - static_cast<double>(c.a2) * z1 * z1;
  return std::abs(num / den);
}

// |H| in dB of H(z) = (b0 + b1 z^-1 + b2 z^-2) / (1 + a1 z^-1 + a2 z^-2) at frequencyHz.
double peakingGainDb(const FilterDesign& d, double frequencyHz) {
  const std::complex<double> z1 = std::polar(1.0, -2.0 * kPiD * frequencyHz / d.sampleRateHz);
  const double b0 = d.b0, b1 = d.b1, b2 = d.b2, a1 = d.a1, a2 = d.a2;
  const std::complex<double> num = b0 + b1 * z1 + b2 * z1 * z1;
  const std::complex<double> den = 1.0 + a1 * z1 + a2 * z1 * z1;
  return 20.0 * std::log10(std::abs(num / den));
}

TEST(QntFloatCurve, LinearHitsBothEndsExactlyAndStepsEvenly) {
  Qnt drive;
  ASSERT_EQ(qntBuildFloatCurve(&drive, nullptr, 0.0f, 3.39292f, kQntCurveLinear), 0);
  EXPECT_EQ(drive.kind, kQntKindFloatTable);
  EXPECT_EQ(drive.count, kQntEntries);
  EXPECT_EQ(floatAt(drive, 0), 0.0f);
  // Widening to double spells out the exact value of 3.39292f, so the last entry must be the upper
  // bound bit for bit, with no rounding left from stepping.
  EXPECT_EQ(static_cast<double>(floatAt(drive, 127)), 3.3929200172424316);
  for (int i = 1; i < kQntEntries; ++i) EXPECT_GT(floatAt(drive, i), floatAt(drive, i - 1));

  Qnt size;
  ASSERT_EQ(qntBuildFloatCurve(&size, nullptr, 0.5f, 1.5f, kQntCurveLinear), 0);
  // Entry i is lo + (hi - lo) * i / 127, so index 64 gives 0.5 + 64 / 127 = 1.003937, slightly
  // past the middle: 128 entries have no exact centre.
  EXPECT_NEAR(floatAt(size, 64), 1.003937f, 1e-6f);
  Qnt fraction;
  ASSERT_EQ(qntBuildFloatCurve(&fraction, nullptr, 0.0f, 1.0f, kQntCurveLinear), 0);
  EXPECT_NEAR(floatAt(fraction, 51), 51.0f / 127.0f, 1e-7f);
  EXPECT_EQ(floatAt(fraction, 127), 1.0f);
}

TEST(QntFloatCurve, GeometricHasConstantRatioAndExactEnds) {
  struct Case {
    float lo, hi;
    int index;
    float expected;
  };
  // Reverb frequencies (kHz) and the boost release time (ms) at the entries the engines use.
  const Case cases[] = {
      {1.0f, 20.0f, 89, 8.161f}, {1.0f, 20.0f, 81, 6.758f}, {0.1f, 100.0f, 85, 10.183f}, {0.095f, 0.95f, 0, 0.095f}};
  for (const Case& c : cases) {
    Qnt map;
    ASSERT_EQ(qntBuildFloatCurve(&map, nullptr, c.lo, c.hi, kQntCurveGeometric), 0);
    EXPECT_EQ(floatAt(map, 0), c.lo);
    EXPECT_EQ(floatAt(map, 127), c.hi);
    // Entry i is lo * (hi / lo)^(i / 127); for 1..20 at index 89 that is 20^0.7008 = 8.161. The
    // tolerance is scaled by the expected value because the entries span up to three decades.
    EXPECT_NEAR(floatAt(map, c.index), c.expected, c.expected * 2e-4f) << c.lo << ".." << c.hi << " [" << c.index << "]";
    const double ratio = std::pow(static_cast<double>(c.hi) / c.lo, 1.0 / 127.0);
    // The loop stops at the step into entry 126. Entry 127 has to equal hi exactly, so its last
    // step may absorb rounding gathered on the way.
    for (int i = 1; i < 127; ++i) EXPECT_NEAR(floatAt(map, i) / floatAt(map, i - 1), ratio, 1e-6);
  }
}

TEST(QntFloatCurve, GeometricRejectsNonPositiveStart) {
  Qnt map;
  // A valid build comes first, so the failing one below has to clear a usable map; kind would
  // otherwise still name the old float table.
  ASSERT_EQ(qntBuildFloatCurve(&map, nullptr, 1.0f, 2.0f, kQntCurveGeometric), 0);
  EXPECT_EQ(qntBuildFloatCurve(&map, nullptr, 0.0f, 2.0f, kQntCurveGeometric), 1);
  EXPECT_EQ(map.kind, kQntKindNone);
  float value = 7.0f;
  EXPECT_EQ(qntLookupFloat(&map, 0, &value), 1);
  EXPECT_EQ(value, 7.0f);
  EXPECT_EQ(qntBuildFloatCurve(&map, nullptr, -1.0f, 2.0f, kQntCurveGeometric), 1);
}

TEST(QntFloatCurve, BoostDecibelsFollowsItsThreeStepSizes) {
  Qnt gain;
  ASSERT_EQ(qntBuildFloatCurve(&gain, nullptr, 0.0f, 30.0f, kQntCurveBoostDecibels), 0);
  struct Case {
    int index;
    double db;
  };
  // Steps are 0.1 dB up to index 60 (6 dB), 0.2 dB up to index 90 (12 dB) and 0.5 dB beyond: 12 +
  // 36 * 0.5 reaches 30 dB at index 126. Another step would give 30.5, so index 127 stays at 30.
  // The cases sit on both sides of each change.
  const Case cases[] = {{0, 0.0},   {1, 0.1},   {59, 5.9},  {60, 6.0},   {61, 6.2},   {88, 11.6},
                        {89, 11.8}, {90, 12.0}, {91, 12.5}, {125, 29.5}, {126, 30.0}, {127, 30.0}};
  for (const Case& c : cases) {
    EXPECT_NEAR(20.0 * std::log10(floatAt(gain, c.index)), c.db, 1e-4) << "index " << c.index;
  }
  EXPECT_EQ(floatAt(gain, 0), 1.0f);
  // The table stores linear gain, not decibels: 11.6 dB is 10^(11.6 / 20) = 3.802.
  EXPECT_NEAR(floatAt(gain, 88), 3.802f, 5e-4f);
  EXPECT_NEAR(floatAt(gain, 127), 31.62f, 5e-3f);
}

TEST(QntIntLinear, SurroundDelayRangeFollowsTheRate) {
  struct Case {
    float rateHz;
    int32_t lo, hi, at23;
  };
  const Case cases[] = {{44100.0f, 23, 1102, 218}, {48000.0f, 25, 1200, 238}};
  for (const Case& c : cases) {
    // The cast truncates: at 44100 Hz, 22.05 becomes 22 and the added 1 gives 23, while the upper
    // end 1102.5 becomes 1102.
    const int32_t lo = 1 + static_cast<int32_t>(0.0005f * c.rateHz);
    const int32_t hi = static_cast<int32_t>(0.025f * c.rateHz);
    EXPECT_EQ(lo, c.lo);
    EXPECT_EQ(hi, c.hi);
    Qnt delay;
    ASSERT_EQ(qntBuildIntLinear(&delay, nullptr, lo, hi), 0);
    EXPECT_EQ(intAt(delay, 0), c.lo);
    EXPECT_EQ(intAt(delay, 127), c.hi);
    // Table entries round to nearest, unlike the bounds. At 48 kHz entry 23 is 25 + 23 * 1175 /
    // 127 = 237.8, stored as 238; truncation would give 237.
    EXPECT_EQ(intAt(delay, 23), c.at23) << c.rateHz;
    for (int i = 1; i < kQntEntries; ++i) EXPECT_GE(intAt(delay, i), intAt(delay, i - 1));
  }
}

TEST(QntLinearToInt, FractionRoundsToNearestLevel) {
  Qnt level;
  ASSERT_EQ(qntBuildLinearToInt(&level, nullptr, 0.0f, 1.0f, 0, 127), 0);
  EXPECT_EQ(level.kind, kQntKindLinearToInt);
  // inverseSlope is the input span of one output level, here (1 - 0) / (127 - 0).
  EXPECT_FLOAT_EQ(level.inverseSlope, 1.0f / 127.0f);
  struct Case {
    float fraction;
    int32_t expected;
  };
  // The switch from 0 to 1 lies at half a level: 0.0039 * 127 = 0.495 gives 0, 0.004 * 127 = 0.508
  // gives 1. The tie 63.5 goes up to 64.
  const Case cases[] = {{0.0f, 0}, {0.0039f, 0}, {0.004f, 1}, {0.5f, 64}, {51.0f / 127.0f, 51}, {1.0f, 127}};
  for (const Case& c : cases) {
    int32_t value = -1;
    ASSERT_EQ(qntMapToInt(&level, c.fraction, &value), 0);
    EXPECT_EQ(value, c.expected) << c.fraction;
  }
  // Equal input ends leave no slope to invert, so the build has to fail.
  EXPECT_EQ(qntBuildLinearToInt(&level, nullptr, 1.0f, 1.0f, 0, 127), 1);
}

TEST(QntLookup, OutOfRangeIndexOrWrongKindFailsAndLeavesOutputUntouched) {
  Qnt floats;
  Qnt ints;
  Qnt filters;
  ASSERT_EQ(qntBuildFloatCurve(&floats, nullptr, 0.0f, 1.0f, kQntCurveLinear), 0);
  ASSERT_EQ(qntBuildIntLinear(&ints, nullptr, 0, 127), 0);
  ASSERT_EQ(qntBuildPeakingTable(&filters, nullptr, 44100.0f, 90.0f, 2.5f, 15.0f), 0);
  // 128 is the first index past the table, and -1 catches a check that tests the upper bound
  // alone.
  for (int index : {-1, 128, 1000}) {
    float f = -3.0f;
    int32_t i = -3;
    FilterDesign d{};
    d.b0 = -3.0f;
    EXPECT_EQ(qntLookupFloat(&floats, index, &f), 1) << index;
    EXPECT_EQ(qntLookupInt(&ints, index, &i), 1) << index;
    EXPECT_EQ(qntLookupFilter(&filters, index, &d), 1) << index;
    EXPECT_EQ(f, -3.0f);
    EXPECT_EQ(i, -3);
    EXPECT_EQ(d.b0, -3.0f);
  }
  float f = -3.0f;
  int32_t i = -3;
  FilterDesign d{};
  // Index 0 is valid in these tables, so the mismatch of kind alone must cause the failure.
  EXPECT_EQ(qntLookupFloat(&ints, 0, &f), 1);
  EXPECT_EQ(qntLookupInt(&floats, 0, &i), 1);
  EXPECT_EQ(qntLookupFilter(&floats, 0, &d), 1);
  EXPECT_EQ(qntMapToInt(&floats, 0.5f, &i), 1);
  EXPECT_EQ(qntLookupFloat(nullptr, 0, &f), 1);
  // Releasing must also leave the map in a state that lookups reject, rather than one that still
  // points at its old entries.
  qntRelease(&floats);
  EXPECT_EQ(qntLookupFloat(&floats, 0, &f), 1);
}

// The reference values are rounded to six decimals from exact arithmetic; the tables run the
// geometric cutoff sweep as a single-precision running product, which moves the sixth decimal
// by up to 2e-6.
constexpr float kReferenceTolerance = 2e-6f;

TEST(ButterworthHighPass, KnownCoefficientsAt44100) {
  const float period = 1.0f / 44100.0f;
  Qnt g, a1, a2;
  ASSERT_EQ(qntBuildButterworthHighPass(&g, &a1, &a2, nullptr, 500.0f, 10000.0f, period), 0);
  // Entry 53 has its cutoff at 500 * 20^(53 / 127) = 1745.5 Hz, the middle frequency of the
  // response test below.
  EXPECT_NEAR(floatAt(g, 53), 0.839410f, kReferenceTolerance);
  EXPECT_NEAR(floatAt(a1, 53), 1.652862f, kReferenceTolerance);
  EXPECT_NEAR(floatAt(a2, 53), -0.704777f, kReferenceTolerance);
  ASSERT_EQ(qntBuildButterworthHighPass(&g, &a1, &a2, nullptr, 100.0f, 2000.0f, period), 0);
  EXPECT_NEAR(floatAt(g, 0), 0.989976f, kReferenceTolerance);
  EXPECT_NEAR(floatAt(a1, 0), 1.979852f, kReferenceTolerance);
  EXPECT_NEAR(floatAt(a2, 0), -0.980053f, kReferenceTolerance);
  // The last entry is designed from the upper cutoff itself, not from repeated multiplication.
  const HighPassCoefficients top = butterworthHighPass(6.28318530717959f * 2000.0f * period);
  EXPECT_EQ(floatAt(g, 127), top.g);
  EXPECT_EQ(floatAt(a1, 127), top.a1);
  EXPECT_EQ(floatAt(a2, 127), top.a2);
}

TEST(ButterworthHighPass, ResponseIsUnityAtNyquistAndHalfPowerAtTheBilinearCutoff) {
  for (double cutoffHz : {100.0, 1745.5, 10000.0}) {
    const double omega = 2.0 * kPiD * cutoffHz / 44100.0;
    const HighPassCoefficients c = butterworthHighPass(static_cast<float>(omega));
    // At Nyquist z^-1 is -1, so the magnitude is 4g / (1 + a1 - a2). For the 1745.5 Hz design that
    // is 3.35764 / 3.35764 = 1.
    EXPECT_NEAR(highPassMagnitude(c, kPiD), 1.0, 1e-5) << cutoffHz;
    // The bilinear transform maps digital w to analogue 2 tan(w / 2), where the analogue
    // Butterworth high-pass has |H| = r^2 / sqrt(1 + r^4) with r = analogue / omega.
    const double digitalCutoff = 2.0 * std::atan(omega / 2.0);
    // Here r is 1, giving 1 / sqrt(2). The corner falls below the requested cutoff because omega
    // is not prewarped: 10000 Hz lands near 8689 Hz.
    EXPECT_NEAR(highPassMagnitude(c, digitalCutoff), std::sqrt(0.5), 2e-4) << cutoffHz;
    for (double w : {digitalCutoff / 10.0, digitalCutoff / 2.0, digitalCutoff * 2.0}) {
      const double r = 2.0 * std::tan(w / 2.0) / omega;
      EXPECT_NEAR(highPassMagnitude(c, w), r * r / std::sqrt(1.0 + r * r * r * r), 2e-4) << cutoffHz << " at " << w;
    }
  }
}

TEST(OnePolePole, ReverbPolesAt44100AndHalfPowerCorner) {
  const float period = 1.0f / 44100.0f;
  Qnt frequency;
  ASSERT_EQ(qntBuildFloatCurve(&frequency, nullptr, 1.0f, 20.0f, kQntCurveGeometric), 0);
  const float twoPi = 6.28318530717959f;
  // The curve holds kHz, hence the factor 1000 before the conversion to radians per sample.
  EXPECT_NEAR(onePolePole(1000.0f * floatAt(frequency, 89) * twoPi * period), 0.350108f, kReferenceTolerance);
  EXPECT_NEAR(onePolePole(1000.0f * floatAt(frequency, 81) * twoPi * period), 0.408288f, kReferenceTolerance);
  for (double omega : {0.05, 0.5, 1.5}) {
    const double p = onePolePole(static_cast<float>(omega));
    // This is the power response of y = (1 - p) x + p y1. Setting it to one half gives p = c -
    // sqrt(c * c - 1) with c = 2 - cos(omega); at 8.161 kHz, c is about 1.603 and p about 0.350.
    const double power = (1.0 - p) * (1.0 - p) / (1.0 - 2.0 * p * std::cos(omega) + p * p);
    EXPECT_NEAR(power, 0.5, 1e-4) << omega;
  }
}

TEST(PeakingFilter, BassTableFlatAtZeroAndNarrowedForSmallGains) {
  Qnt bass;
  ASSERT_EQ(qntBuildPeakingTable(&bass, nullptr, 44100.0f, 90.0f, 2.5f, 15.0f), 0);
  FilterDesign d{};
  ASSERT_EQ(qntLookupFilter(&bass, 0, &d), 0);
  // Zero gain must be an exact pass-through: b0 is 1, the other coefficients are 0, and active
  // tells users of the table that there is nothing to filter.
  EXPECT_EQ(d.active, 0);
  EXPECT_EQ(d.b0, 1.0f);
  EXPECT_EQ(d.b1, 0.0f);
  EXPECT_EQ(d.b2, 0.0f);
  EXPECT_EQ(d.a1, 0.0f);
  EXPECT_EQ(d.a2, 0.0f);
  for (int i = 1; i < kQntEntries; ++i) {
    ASSERT_EQ(qntLookupFilter(&bass, i, &d), 0);
    EXPECT_EQ(d.active, 1);
    // Numerator and denominator share their middle coefficient. When b0 + b2 also equals 1 + a2,
    // the gain is exactly 0 dB at DC and at Nyquist.
    EXPECT_EQ(d.a1, d.b1) << i;
    EXPECT_EQ(d.sampleRateHz, 44100.0f);
    EXPECT_EQ(d.centreHz, 90.0f);
    // Gains rise by 15 / 127 dB per entry, so narrowing applies up to entry 5 (0.59 dB) and the
    // full 2.5 is back from entry 6 (0.71 dB).
    if (i <= 5) {
      EXPECT_LT(d.bandwidth, 2.5f) << i;
    } else {
      EXPECT_EQ(d.bandwidth, 2.5f) << i;
    }
  }
  ASSERT_EQ(qntLookupFilter(&bass, 16, &d), 0);
  EXPECT_NEAR(d.gainDb, 1.89f, 5e-3f);
  EXPECT_EQ(d.bandwidth, 2.5f);
  ASSERT_EQ(qntLookupFilter(&bass, 127, &d), 0);
  EXPECT_FLOAT_EQ(d.gainDb, 15.0f);
}

TEST(PeakingFilter, ResponsePeaksAtTheCentreWithTheDesignedGain) {
  for (float gainDb : {0.5f, 1.89f, 5.9f, 6.02f, 15.0f, -6.0f}) {
    const FilterDesign d = designPeakingFilter(44100.0f, 90.0f, gainDb, 2.5f);
    EXPECT_NEAR(peakingGainDb(d, 90.0), gainDb, 0.02) << gainDb;
    EXPECT_NEAR(peakingGainDb(d, 0.0), 0.0, 0.01) << gainDb;
    EXPECT_NEAR(peakingGainDb(d, 22050.0), 0.0, 0.01) << gainDb;
    // Absolute values let the -6 dB cut share the bound with the boosts: far above the centre,
    // less than a tenth of the designed gain may remain, for instance 1.5 dB of 15.
    EXPECT_LT(std::fabs(peakingGainDb(d, 5000.0)), std::fabs(gainDb) * 0.1) << gainDb;
  }
}

TEST(PeakingFilter, BandwidthWarpClampsWideBands) {
  // Both wide bands must return the same floor, 0.005 / (2 pi), about 0.0008. The result thus
  // stays positive instead of reaching zero or changing sign as the band widens.
  EXPECT_FLOAT_EQ(bandwidthWarp(-0.98f, 0.5f), 0.005f / 6.28318530717959f);
  EXPECT_FLOAT_EQ(bandwidthWarp(-0.98f, 0.75f), 0.005f / 6.28318530717959f);
  const float narrow = bandwidthWarp(-0.98726f, 0.00204f / 2.5f);
  EXPECT_GT(narrow, 0.0f);
  EXPECT_LT(narrow, 0.5f);
}

}  // namespace

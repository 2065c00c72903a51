// Generates the impulse responses of the headphone binaural stage from a physical model of a head.
//
// Usage: hrir_gen OUTPUT.cpp   writes the C++ table source (engine/binaural_ir_tables.h declares it)
//        hrir_gen --table      prints every response as comma-separated values, for inspection
//
// The build compiles and runs this program on the build host (also for the Win32 flavour), so the
// tables are computed in double precision once and rounded to float; both flavours then share
// exactly the same coefficients. The program checks its own pinned constraints and exits with 1
// when any of them is violated, which stops the build.
//
// The model, for one loudspeaker direction and one ear:
//  - Rate. The stage runs its filters on every second input frame, so a response designed for the
//    44100 Hz set is sampled at 22050 Hz and one for the 48000 Hz set at 24000 Hz. Designing at the
//    filter rate keeps the interaural delays right in time (one tap is 45 us or 42 us).
//  - Head. A rigid sphere of radius 8.75 cm. Arrival times follow Woodworth's ray model: the near
//    ear hears a source at lateral angle t earlier by (r / c) sin t than the head's centre, the far
//    ear later by (r / c) t, the sound bending around the sphere.
//  - Head shadow. The one-pole, one-zero approximation of the sphere's diffraction by Brown and
//    Duda: H(s) = (alpha s + beta) / (s + beta) with beta = 2 c / r; alpha depends on the angle
//    between the source and the ear's axis, 2 (a +6 dB high shelf) facing the ear, down to 0.1
//    (a strong high cut) at 150 degrees, with a slight rise ("bright spot") behind the sphere.
//    Digitised with the bilinear transform at the filter rate.
//  - Direct sound. A band-limited pulse: a narrow Gaussian carrying the full band plus a wide one
//    carrying the low-frequency body of the sound that bends around the head and torso.
//  - Pinna and torso. One short negative pinna reflection on the narrow part whose delay grows
//    towards the front, a rear pinna shadow that weakens the narrow part for sources behind the
//    ears, and one shoulder reflection on the wide part about 1.2 ms after the direct sound.
//  - Length. 96 taps with the last third faded out by a half Hann window.
//
// Pinned constraints. Each set must reproduce reference rows exactly: the peak tap and value of
// the front responses, the first taps of the 44100 Hz front responses, and the peak level of the
// side opposite-ear response. The generator meets them without hand-typed tables:
//  1. The arrival times of the front pair are placed so that the modelled peaks sit on the pinned
//     taps; the back and side arrivals follow from them by Woodworth's differences.
//  2. Each pinned response is scaled so that its peak takes the pinned value. The same-ear gain of
//     the front response also scales the other same-ear responses, the opposite-ear gain of the
//     front response the back opposite-ear response.
//  3. Pinned lead-in taps take the pinned values; the difference to the model at the last pinned
//     tap fades out smoothly before the peak, so the peak and everything after it stay untouched.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kTaps = 96;
constexpr double kHeadRadiusM = 0.0875;
constexpr double kSpeedOfSoundMps = 343.0;

// Pulse shape: widths (standard deviations) of the two Gaussians and the weight of the wide one.
constexpr double kNarrowSigmaS = 45e-6;
constexpr double kWideSigmaS = 215e-6;
constexpr double kWideWeight = 0.55;
// Pinna: reflection coefficient, delay for a source behind (base) plus the frontal increase.
constexpr double kPinnaReflection = -0.3;
constexpr double kPinnaBaseDelayS = 70e-6;
constexpr double kPinnaFrontDelayS = 90e-6;
// Narrow-part gain for a source directly behind the ears' axis at 180 degrees (scaled by how far
// behind the source is).
constexpr double kRearPinnaShadow = 0.6;
constexpr double kShoulderReflection = 0.15;
constexpr double kShoulderDelayS = 1.2e-3;
constexpr int kFadeStartTap = 64;

// Brown and Duda's shadow parameters.
constexpr double kShadowAlphaMin = 0.1;
constexpr double kShadowThetaMinDeg = 150.0;

enum Response { kFrontSame, kFrontOpposite, kBackSame, kBackOpposite, kSideSame, kSideOpposite, kResponseCount };
const char* const kResponseNames[kResponseCount] = {"F_s", "F_o", "B_s", "B_o", "S_s", "S_o"};

struct Direction {
  double azimuthDeg;  // from straight ahead towards the ear on the same side
};
constexpr Direction kFront{30.0};
constexpr Direction kBack{110.0};
constexpr Direction kSide{90.0};

// The reference rows one set must reproduce.
struct PinnedRows {
  int inputRateHz;
  int frontSamePeakTap;
  double frontSamePeak;
  std::vector<double> frontSameLeadIn;
  int frontOppositePeakTap;
  double frontOppositePeak;
  std::vector<double> frontOppositeLeadIn;
  double sideOppositePeak;
};

const PinnedRows kPinnedSets[2] = {
    {44100, 12, -0.474864, {0.00354326, -0.0156926, -0.0273113, -0.0462122}, 17, -0.331689,
     {0.00182843, 0.00204217, 0.00221133}, -0.067},
    {48000, 14, -0.413081, {}, 19, -0.297754, {}, -0.061},
};

double degToRad(double deg) { return deg * kPi / 180.0; }

// Lateral angle from the median plane, 0..90 degrees, of a source at the given azimuth.
double lateralAngleRad(const Direction& d) {
  double az = d.azimuthDeg;
  return degToRad(az <= 90.0 ? az : 180.0 - az);
}

// Angle between the source and the axis of the ear on the same side (0) or the opposite side.
double incidenceDeg(const Direction& d, bool sameSide) {
  double toSameEar = std::fabs(d.azimuthDeg - 90.0);
  return sameSide ? toSameEar : 180.0 - toSameEar;
}

double shadowAlpha(double incidenceDegrees) {
  return (1.0 + kShadowAlphaMin / 2.0) +
         (1.0 - kShadowAlphaMin / 2.0) * std::cos(incidenceDegrees / kShadowThetaMinDeg * kPi);
}

double gaussian(double t, double sigma) { return std::exp(-0.5 * (t / sigma) * (t / sigma)); }

// One ear's response with the direct sound arriving arrivalTaps after tap 0 (fractional).
std::array<double, kTaps> modelEar(const Direction& d, bool sameSide, double arrivalTaps, double rateHz) {
  double narrowSigma = kNarrowSigmaS * rateHz;
  double wideSigma = kWideSigmaS * rateHz;
  double pinnaDelay = (kPinnaBaseDelayS + kPinnaFrontDelayS * std::cos(degToRad(d.azimuthDeg) / 2.0)) * rateHz;
  double shoulderDelay = kShoulderDelayS * rateHz;
  double behind = std::max(0.0, -std::cos(degToRad(d.azimuthDeg)));
  double narrowGain = 1.0 - (1.0 - kRearPinnaShadow) * behind;

  // The pulse starts well before tap 0 so the shadow filter has settled on its lead-in.
  constexpr int kPreroll = 64;
  std::vector<double> pulse(kPreroll + kTaps);
  for (int i = 0; i < kPreroll + kTaps; ++i) {
    double t = static_cast<double>(i - kPreroll) - arrivalTaps;
    double narrow = gaussian(t, narrowSigma) + kPinnaReflection * gaussian(t - pinnaDelay, narrowSigma);
    double wide = gaussian(t, wideSigma) + kShoulderReflection * gaussian(t - shoulderDelay, wideSigma);
    pulse[i] = (1.0 - kWideWeight) * narrowGain * narrow + kWideWeight * wide;
  }

  double alpha = shadowAlpha(incidenceDeg(d, sameSide));
  double beta = 2.0 * kSpeedOfSoundMps / kHeadRadiusM;
  double k = 2.0 * rateHz;  // bilinear transform s = k (1 - z^-1) / (1 + z^-1)
  double a0 = k + beta;
  double b0 = (alpha * k + beta) / a0;
  double b1 = (beta - alpha * k) / a0;
  double a1 = (beta - k) / a0;
  double x1 = 0.0, y1 = 0.0;
  std::array<double, kTaps> h{};
  for (int i = 0; i < kPreroll + kTaps; ++i) {
    double y = b0 * pulse[i] + b1 * x1 - a1 * y1;
    x1 = pulse[i];
    y1 = y;
    if (i >= kPreroll) h[i - kPreroll] = y;
  }
  for (int i = kFadeStartTap; i < kTaps; ++i) {
    double phase = static_cast<double>(i - kFadeStartTap + 1) / static_cast<double>(kTaps - kFadeStartTap);
    h[i] *= 0.5 * (1.0 + std::cos(kPi * phase));
  }
  return h;
}

int peakTap(const std::array<double, kTaps>& h) {
  int best = 0;
  for (int i = 1; i < kTaps; ++i)
    if (std::fabs(h[i]) > std::fabs(h[best])) best = i;
  return best;
}

// Sub-tap position of the peak by a parabola through the largest sample and its neighbours.
double peakPosition(const std::array<double, kTaps>& h) {
  int p = peakTap(h);
  if (p == 0 || p == kTaps - 1) return p;
  double l = h[p - 1], c = h[p], r = h[p + 1];
  double denominator = l - 2.0 * c + r;
  return denominator == 0.0 ? p : p + 0.5 * (l - r) / denominator;
}

// The arrival time that puts the modelled peak exactly on the pinned tap.
double arrivalForPeak(const Direction& d, bool sameSide, int pinnedTap, double rateHz) {
  double arrival = pinnedTap;
  for (int iteration = 0; iteration < 20; ++iteration)
    arrival += pinnedTap - peakPosition(modelEar(d, sameSide, arrival, rateHz));
  return arrival;
}

// Makes taps 0..n-1 equal the pinned lead-in. The difference at the last pinned tap then fades
// to zero three taps before the peak along a cubic Hermite curve that leaves the pinned taps with
// their own slope and arrives flat, so the peak and everything after it stay untouched. Returns the
// largest correction applied to any tap.
double fitLeadIn(std::array<double, kTaps>& h, const std::vector<double>& leadIn, int peak) {
  if (leadIn.empty()) return 0.0;
  int last = static_cast<int>(leadIn.size()) - 1;
  double largest = 0.0;
  for (int k = 0; k <= last; ++k) {
    largest = std::max(largest, std::fabs(leadIn[k] - h[k]));
  }
  double endValue = leadIn[last] - h[last];
  double endSlope = last == 0 ? 0.0 : endValue - (leadIn[last - 1] - h[last - 1]);
  int fadeEnd = peak - 3;
  double span = fadeEnd - last;
  for (int k = last + 1; k < fadeEnd; ++k) {
    double s = (k - last) / span;
    double correction = (2.0 * s * s * s - 3.0 * s * s + 1.0) * endValue + (s * s * s - 2.0 * s * s + s) * span * endSlope;
    h[k] += correction;
    largest = std::max(largest, std::fabs(correction));
  }
  for (int k = 0; k <= last; ++k) h[k] = leadIn[k];
  return largest;
}

void scaleTo(std::array<double, kTaps>& h, double factor) {
  for (double& x : h) x *= factor;
}

using ResponseSet = std::array<std::array<double, kTaps>, kResponseCount>;

bool fail(const char* what, int rateHz, const char* response) {
  std::fprintf(stderr, "hrir_gen: %s (%d Hz set, %s)\n", what, rateHz, response);
  return false;
}

// The pinned rows must hold exactly in single precision, the peak must be the largest sample.
bool checkPeak(const std::array<double, kTaps>& h, int tap, double value, int rateHz, Response r) {
  if (peakTap(h) != tap) return fail("peak not on the pinned tap", rateHz, kResponseNames[r]);
  if (static_cast<float>(h[tap]) != static_cast<float>(value)) return fail("peak value differs", rateHz, kResponseNames[r]);
  return true;
}

bool buildSet(const PinnedRows& pinned, ResponseSet& set) {
  double rateHz = pinned.inputRateHz / 2.0;  // the filter rate
  double headTaps = kHeadRadiusM / kSpeedOfSoundMps * rateHz;
  double frontLateral = lateralAngleRad(kFront);

  // NOTE: the pinned front peaks lie 5 taps apart in both sets (227 us and 208 us), a little less
  // than the sphere's 261 us at 30 degrees plus the far ear's shadow delay; the front pair is placed
  // by its pinned peaks, the other directions keep the model's differences to it.
  double sameArrival = arrivalForPeak(kFront, true, pinned.frontSamePeakTap, rateHz);
  double oppositeArrival = arrivalForPeak(kFront, false, pinned.frontOppositePeakTap, rateHz);
  auto nearArrival = [&](const Direction& d) {
    return sameArrival + headTaps * (std::sin(frontLateral) - std::sin(lateralAngleRad(d)));
  };
  auto farArrival = [&](const Direction& d) { return oppositeArrival + headTaps * (lateralAngleRad(d) - frontLateral); };

  set[kFrontSame] = modelEar(kFront, true, sameArrival, rateHz);
  set[kFrontOpposite] = modelEar(kFront, false, oppositeArrival, rateHz);
  set[kBackSame] = modelEar(kBack, true, nearArrival(kBack), rateHz);
  set[kBackOpposite] = modelEar(kBack, false, farArrival(kBack), rateHz);
  set[kSideSame] = modelEar(kSide, true, nearArrival(kSide), rateHz);
  set[kSideOpposite] = modelEar(kSide, false, farArrival(kSide), rateHz);

  double sameGain = pinned.frontSamePeak / set[kFrontSame][pinned.frontSamePeakTap];
  double oppositeGain = pinned.frontOppositePeak / set[kFrontOpposite][pinned.frontOppositePeakTap];
  scaleTo(set[kFrontSame], sameGain);
  scaleTo(set[kBackSame], sameGain);
  scaleTo(set[kSideSame], sameGain);
  scaleTo(set[kFrontOpposite], oppositeGain);
  scaleTo(set[kBackOpposite], oppositeGain);
  int sidePeak = peakTap(set[kSideOpposite]);
  scaleTo(set[kSideOpposite], pinned.sideOppositePeak / set[kSideOpposite][sidePeak]);
  // The scaled peaks carry the pinned values themselves, not a product that rounds near them.
  set[kFrontSame][pinned.frontSamePeakTap] = pinned.frontSamePeak;
  set[kFrontOpposite][pinned.frontOppositePeakTap] = pinned.frontOppositePeak;
  set[kSideOpposite][sidePeak] = pinned.sideOppositePeak;

  int rate = pinned.inputRateHz;
  // A lead-in correction larger than a tenth of the peak would mean the model no longer fits.
  double sameCorrection = fitLeadIn(set[kFrontSame], pinned.frontSameLeadIn, pinned.frontSamePeakTap);
  if (sameCorrection > 0.1 * std::fabs(pinned.frontSamePeak)) return fail("lead-in correction too large", rate, "F_s");
  double oppositeCorrection = fitLeadIn(set[kFrontOpposite], pinned.frontOppositeLeadIn, pinned.frontOppositePeakTap);
  if (oppositeCorrection > 0.1 * std::fabs(pinned.frontOppositePeak))
    return fail("lead-in correction too large", rate, "F_o");

  if (!checkPeak(set[kFrontSame], pinned.frontSamePeakTap, pinned.frontSamePeak, rate, kFrontSame)) return false;
  if (!checkPeak(set[kFrontOpposite], pinned.frontOppositePeakTap, pinned.frontOppositePeak, rate, kFrontOpposite))
    return false;
  if (!checkPeak(set[kSideOpposite], sidePeak, pinned.sideOppositePeak, rate, kSideOpposite)) return false;
  return true;
}

// The value rounded to float, in the shortest digits that read back as the same float, always
// with a decimal point or an exponent so that a float suffix can follow.
std::string floatLiteral(double value) {
  float f = static_cast<float>(value);
  char text[32];
  for (int digits = 6; digits <= 9; ++digits) {
    std::snprintf(text, sizeof text, "%.*g", digits, static_cast<double>(f));
    if (std::strtof(text, nullptr) == f) break;
  }
  std::string literal = text;
  if (literal.find_first_of(".e") == std::string::npos) literal += ".0";
  return literal;
}

void writeTable(std::FILE* out, const ResponseSet (&sets)[2]) {
  std::fprintf(out,
               "// Generated by tools/hrir/hrir_gen.cpp at build time; do not edit.\n"
               "#include \"engine/binaural_ir_tables.h\"\n\n"
               "const float kBinauralIrSets[kBinauralIrSetCount][kBinauralResponseCount][kBinauralMaxTaps] = {\n");
  for (int s = 0; s < 2; ++s) {
    std::fprintf(out, "    {  // %d Hz set\n", kPinnedSets[s].inputRateHz);
    for (int r = 0; r < kResponseCount; ++r) {
      std::fprintf(out, "        {  // %s\n", kResponseNames[r]);
      for (int k = 0; k < kTaps; ++k)
        std::fprintf(out, "%s%sf,%s", k % 6 == 0 ? "            " : " ", floatLiteral(sets[s][r][k]).c_str(),
                     k % 6 == 5 ? "\n" : "");
      std::fprintf(out, "        },\n");
    }
    std::fprintf(out, "    },\n");
  }
  std::fprintf(out, "};\n");
}

void printCsv(const ResponseSet (&sets)[2]) {
  std::printf("set,tap");
  for (const char* name : kResponseNames) std::printf(",%s", name);
  std::printf("\n");
  for (int s = 0; s < 2; ++s)
    for (int k = 0; k < kTaps; ++k) {
      std::printf("%d,%d", kPinnedSets[s].inputRateHz, k);
      for (int r = 0; r < kResponseCount; ++r) std::printf(",%.9g", static_cast<double>(static_cast<float>(sets[s][r][k])));
      std::printf("\n");
    }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: hrir_gen OUTPUT.cpp | --table\n");
    return 2;
  }
  ResponseSet sets[2];
  for (int s = 0; s < 2; ++s)
    if (!buildSet(kPinnedSets[s], sets[s])) return 1;

  if (std::strcmp(argv[1], "--table") == 0) {
    printCsv(sets);
    return 0;
  }
  std::string path = argv[1];
  std::FILE* out = std::fopen(path.c_str(), "w");
  if (!out) {
    std::fprintf(stderr, "hrir_gen: cannot write %s\n", path.c_str());
    return 1;
  }
  writeTable(out, sets);
  return std::fclose(out) == 0 ? 0 : 1;
}

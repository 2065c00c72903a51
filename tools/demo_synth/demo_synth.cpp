// The demo piece (see demo_synth.h). Each instrument renders its notes additively into a stereo
// bus; the pad and lead buses are then filtered and echoed, everything is summed, saturated a
// little, faded and scaled to the target peak.
//
// Form, in bars of 4/4 (a cycle of 12 bars, 25 s at the tempo below):
//   bars 0-1   intro: pads opening up, soft hi-hats
//   bars 2-5   groove: drums, bass, pads, the lead's first phrase
//   bars 6-7   breakdown: no drums or bass, pads sweeping open, the lead softly, a snare build
//   bars 8-11  lift: busier drums, the lead's answering phrase
//   last bar   ending (when the piece is at least 5 bars long): a held D minor chord
// Key of D minor; the progression is Dm9 - Bbmaj7 - Gm7 - A7sus4/A7, one chord per bar.
#include "tools/demo_synth/demo_synth.h"

#include <algorithm>
#include <cmath>
#include <span>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kBpm = 115.2;  // 12 bars in 25 s
constexpr int kBarsPerCycle = 12;
constexpr int kStepsPerBar = 16;  // drums on sixteenths
constexpr double kFadeInSeconds = 1.5;
constexpr double kFadeOutSeconds = 3.0;

// A small deterministic generator (splitmix64), the same on every platform.
class Rng {
 public:
  explicit Rng(uint64_t seed) : state_(seed) {}
  uint64_t next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  double uniform() { return static_cast<double>(next() >> 11) * (1.0 / 9007199254740992.0); }  // [0, 1)
  double bipolar() { return 2.0 * uniform() - 1.0; }                                            // [-1, 1)

 private:
  uint64_t state_;
};

// Stereo accumulation buffer; writes past the end are dropped (tails of the last notes).
struct Bus {
  explicit Bus(size_t frames) : left(frames, 0.0f), right(frames, 0.0f) {}
  void add(size_t frame, double l, double r) {
    if (frame >= left.size()) return;
    left[frame] += static_cast<float>(l);
    right[frame] += static_cast<float>(r);
  }
  std::vector<float> left;
  std::vector<float> right;
};

struct PanGains {
  double left;
  double right;
};

// Constant-power pan; pan -1 is hard left, 0 centre, +1 hard right.
PanGains panGains(double pan) {
  double angle = (pan + 1.0) * kPi / 4.0;
  return {std::cos(angle), std::sin(angle)};
}

double midiToHz(double note) { return 440.0 * std::pow(2.0, (note - 69.0) / 12.0); }

// Band-limiting correction for a step at phase 0 (polynomial BLEP).
double polyBlep(double t, double dt) {
  if (t < dt) {
    t /= dt;
    return t + t - t * t - 1.0;
  }
  if (t > 1.0 - dt) {
    t = (t - 1.0) / dt;
    return t * t + t + t + 1.0;
  }
  return 0.0;
}

double saw(double phase, double dt) { return 2.0 * phase - 1.0 - polyBlep(phase, dt); }

double pulse(double phase, double dt, double width) {
  double shifted = phase + 1.0 - width;
  shifted -= std::floor(shifted);
  return (phase < width ? 1.0 : -1.0) + polyBlep(phase, dt) - polyBlep(shifted, dt);
}

double advance(double phase, double dt) {
  phase += dt;
  return phase >= 1.0 ? phase - 1.0 : phase;
}

// Two-pole state-variable filter (trapezoidal integration), stable under cutoff changes.
class Svf {
 public:
  void setup(double cutoffHz, double q, int rateHz) {
    double g = std::tan(kPi * std::min(cutoffHz, 0.45 * rateHz) / rateHz);
    k_ = 1.0 / q;
    a1_ = 1.0 / (1.0 + g * (g + k_));
    a2_ = g * a1_;
    a3_ = g * a2_;
  }
  // Returns the low-pass output; band() and high() refer to the same sample afterwards.
  double process(double in) {
    double v3 = in - ic2_;
    band_ = a1_ * ic1_ + a2_ * v3;
    low_ = ic2_ + a2_ * ic1_ + a3_ * v3;
    high_ = in - k_ * band_ - low_;
    ic1_ = 2.0 * band_ - ic1_;
    ic2_ = 2.0 * low_ - ic2_;
    return low_;
  }
  double band() const { return band_; }
  double high() const { return high_; }

 private:
  double k_ = 1.0, a1_ = 0.0, a2_ = 0.0, a3_ = 0.0;
  double ic1_ = 0.0, ic2_ = 0.0;
  double low_ = 0.0, band_ = 0.0, high_ = 0.0;
};

// Attack-decay-sustain-release amplitude at time t of a note held for `hold` seconds.
struct Adsr {
  double attack, decay, sustain, release;
  double at(double t, double hold) const {
    double level;
    if (t < attack) {
      level = t / attack;
    } else {
      level = sustain + (1.0 - sustain) * std::exp(-(t - attack) / decay);
    }
    if (t > hold) level *= std::exp(-(t - hold) / release);
    return level;
  }
  double length(double hold) const { return hold + 6.0 * release; }
};

enum class Section { Intro, Groove, Breakdown, Lift, Ending };

// One note of a part: position in eighths from the start of the bar (0..7), length in eighths.
struct Note {
  int bar;  // bar within the 4-bar progression
  double step;
  int midi;
  double steps;
};

// The pads' voicings, bar by bar through the progression (start and length in eighths).
constexpr Note kPadNotes[] = {
    {0, 0, 53, 8}, {0, 0, 57, 8}, {0, 0, 60, 8}, {0, 0, 64, 8},                  // Dm9 (F A C E)
    {1, 0, 53, 8}, {1, 0, 57, 8}, {1, 0, 58, 8}, {1, 0, 62, 8},                  // Bbmaj7 (F A Bb D)
    {2, 0, 55, 8}, {2, 0, 58, 8}, {2, 0, 62, 8}, {2, 0, 65, 8},                  // Gm7 (G Bb D F)
    {3, 0, 55, 8}, {3, 0, 57, 8}, {3, 0, 62, 4}, {3, 4, 61, 4}, {3, 0, 64, 8},  // A7sus4 -> A7
};
constexpr int kBassRoots[4] = {38, 34, 31, 33};  // D2 Bb1 G1 A1

// The bass figure per bar: offset from the root in semitones.
constexpr Note kBassFigure[] = {
    {0, 0, 0, 1.5}, {0, 3, 0, 0.5}, {0, 4, 0, 1}, {0, 6, 12, 0.5}, {0, 7, 7, 0.5},
};

// The lead: a first phrase and an answering phrase over the four chords.
constexpr Note kPhraseA[] = {
    {0, 0, 69, 2}, {0, 2, 74, 1}, {0, 3, 76, 1}, {0, 4, 77, 3}, {0, 7, 76, 1},
    {1, 0, 74, 3}, {1, 3, 70, 1}, {1, 4, 72, 2}, {1, 6, 74, 2},
    {2, 0, 79, 2}, {2, 2, 77, 1}, {2, 3, 74, 1}, {2, 4, 81, 3}, {2, 7, 79, 1},
    {3, 0, 76, 2}, {3, 2, 74, 2}, {3, 4, 73, 4},
};
constexpr Note kPhraseB[] = {
    {0, 0, 81, 3}, {0, 3, 79, 1}, {0, 4, 77, 2}, {0, 6, 76, 1}, {0, 7, 77, 1},
    {1, 0, 74, 2}, {1, 2, 77, 2}, {1, 4, 76, 1}, {1, 5, 74, 1}, {1, 6, 72, 2},
    {2, 0, 70, 2}, {2, 2, 74, 2}, {2, 4, 79, 2}, {2, 6, 77, 1}, {2, 7, 76, 1},
    {3, 0, 76, 3}, {3, 3, 73, 1}, {3, 4, 69, 4},
};

class DemoRenderer {
 public:
  DemoRenderer(const DemoSettings& settings, size_t frames)
      : rateHz_(settings.rateHz),
        rng_(settings.seed),
        beatSeconds_(60.0 / kBpm),
        barSeconds_(4.0 * beatSeconds_),
        frames_(frames),
        lastBar_(static_cast<int>(std::ceil(frames / (barSeconds_ * rateHz_) - 1e-9)) - 1),  // last bar with frames
        dry_(frames),
        pads_(frames),
        lead_(frames) {}

  WavAudio render() {
    for (int bar = 0; bar <= lastBar_; ++bar) renderBar(bar);
    filterPads();
    echoLead();
    return mixDown();
  }

 private:
  Section sectionOf(int bar) const {
    if (bar == lastBar_ && bar >= 4) return Section::Ending;
    int inCycle = bar % kBarsPerCycle;
    if (inCycle < 2) return Section::Intro;
    if (inCycle < 6) return Section::Groove;
    if (inCycle < 8) return Section::Breakdown;
    return Section::Lift;
  }

  double barStart(int bar) const { return bar * barSeconds_; }
  double eighth() const { return beatSeconds_ / 2.0; }
  size_t toFrame(double seconds) const { return static_cast<size_t>(std::max(0.0, seconds) * rateHz_); }
  // Small timing and level variations, so repeated bars are not identical copies.
  double jitter() { return 0.002 * rng_.bipolar(); }
  double humanise(double velocity) { return velocity * (1.0 + 0.08 * rng_.bipolar()); }

  void renderBar(int bar) {
    const Section section = sectionOf(bar);
    const int inCycle = bar % kBarsPerCycle;
    const double start = barStart(bar);
    const double sixteenth = beatSeconds_ / 4.0;

    // Drums.
    auto at = [&](int step) { return start + step * sixteenth + jitter(); };
    switch (section) {
      case Section::Intro:
        for (int step = 0; step < kStepsPerBar; step += 2) hat(at(step), humanise(step % 4 == 2 ? 0.5 : 0.3), 0.03);
        break;
      case Section::Groove:
      case Section::Lift: {
        const bool lift = section == Section::Lift;
        if (inCycle == 2 || inCycle == 8) crash(start, 0.7);
        for (int step : {0, 8, 10}) kick(at(step), humanise(step == 0 ? 1.0 : 0.85));
        if (lift && rng_.uniform() < 0.5) kick(at(14), humanise(0.6));
        for (int step : {4, 12}) snare(at(step), humanise(0.9));
        if (lift && bar % 2 == 1) snare(at(15), humanise(0.25));
        for (int step = 0; step < kStepsPerBar; ++step) {
          const bool openHat = step == 14 && bar % 2 == 1;
          if (openHat) {
            hat(at(step), humanise(0.6), 0.18);
          } else if (step % 2 == 0) {
            hat(at(step), humanise(step % 4 == 2 ? 0.7 : 0.45), 0.03);
          } else if (lift) {
            hat(at(step), humanise(0.22), 0.02);
          }
        }
        break;
      }
      case Section::Breakdown:
        if (inCycle == 7) {  // a crescendo of sixteenth snares into the lift
          for (int step = 8; step < kStepsPerBar; ++step) snare(at(step), 0.2 + 0.6 * (step - 8) / 7.0);
        }
        break;
      case Section::Ending:
        kick(start, 1.0);
        crash(start, 0.8);
        break;
    }

    // Bass, pads and lead.
    const int chordBar = bar % 4;
    if (section == Section::Ending) {
      bassNote(start, 8 * eighth(), 38, 0.9);
      for (int midi : {50, 53, 57, 60, 64}) padNote(start, 8 * eighth(), midi, 1.0);
      leadNote(start, 8 * eighth(), 74, 0.8);
      return;
    }
    if (section == Section::Groove || section == Section::Lift) {
      for (const Note& n : kBassFigure) {
        bassNote(start + n.step * eighth() + jitter(), n.steps * eighth(), kBassRoots[chordBar] + n.midi,
                 humanise(n.step == 0 ? 1.0 : 0.8));
      }
    }
    const double padLevel = section == Section::Intro ? 0.7 : 1.0;
    for (const Note& n : kPadNotes) {
      if (n.bar == chordBar) padNote(start + n.step * eighth(), n.steps * eighth(), n.midi, padLevel);
    }
    if (section == Section::Intro) return;
    const double leadLevel = section == Section::Breakdown ? 0.55 : 0.9;
    const std::span<const Note> phrase = section == Section::Groove ? std::span<const Note>(kPhraseA) : std::span<const Note>(kPhraseB);
    for (const Note& n : phrase) {
      if (n.bar == chordBar) leadNote(start + n.step * eighth() + jitter(), n.steps * eighth(), n.midi, humanise(leadLevel));
    }
  }

  // A sine whose pitch falls quickly from 155 Hz to 45 Hz, with a noise click, slightly saturated.
  void kick(double when, double velocity) {
    const size_t first = toFrame(when);
    const size_t length = toFrame(0.5);
    double phase = 0.0;
    for (size_t i = 0; i < length; ++i) {
      const double t = static_cast<double>(i) / rateHz_;
      const double hz = 45.0 + 110.0 * std::exp(-t / 0.045);
      phase += hz / rateHz_;
      const double body = std::sin(2.0 * kPi * phase) * std::exp(-t / 0.28);
      const double click = 0.3 * rng_.bipolar() * std::exp(-t / 0.004);
      const double v = std::tanh(1.5 * (body + click)) / std::tanh(1.5) * velocity * 0.9;
      dry_.add(first + i, v, v);
    }
  }

  // A short tone with band-passed noise; the noise differs a little between the channels.
  void snare(double when, double velocity) {
    const size_t first = toFrame(when);
    const size_t length = toFrame(0.35);
    Svf filterL, filterR;
    filterL.setup(3500.0, 0.7, rateHz_);
    filterR.setup(3500.0, 0.7, rateHz_);
    double phase = 0.0;
    for (size_t i = 0; i < length; ++i) {
      const double t = static_cast<double>(i) / rateHz_;
      phase += (175.0 + 25.0 * std::exp(-t / 0.02)) / rateHz_;
      const double tone = 0.5 * std::sin(2.0 * kPi * phase) * std::exp(-t / 0.06);
      const double common = rng_.bipolar();
      filterL.process(0.8 * common + 0.2 * rng_.bipolar());
      filterR.process(0.8 * common + 0.2 * rng_.bipolar());
      const double noiseEnv = 0.9 * std::exp(-t / 0.14) * velocity * 0.55;
      dry_.add(first + i, tone * velocity * 0.55 + filterL.band() * noiseEnv, tone * velocity * 0.55 + filterR.band() * noiseEnv);
    }
  }

  // High-passed noise, panned right of centre; decaySeconds 0.03 closed, 0.18 open.
  void hat(double when, double velocity, double decaySeconds) {
    noiseBurst(when, velocity * 0.22, decaySeconds, 7500.0, 0.3, 0.3);
  }

  // A long, wide burst of bright noise.
  void crash(double when, double velocity) { noiseBurst(when, velocity * 0.18, 0.9, 5000.0, 0.0, 0.8); }

  // Noise high-passed at highPassHz with an exponential decay; `spread` is the part of the noise
  // that is independent in each channel (0 mono, 1 fully decorrelated).
  void noiseBurst(double when, double level, double decaySeconds, double highPassHz, double pan, double spread) {
    const size_t first = toFrame(when);
    const size_t length = toFrame(6.0 * decaySeconds);
    const PanGains gains = panGains(pan);
    Svf filterL, filterR;
    filterL.setup(highPassHz, 0.8, rateHz_);
    filterR.setup(highPassHz, 0.8, rateHz_);
    for (size_t i = 0; i < length; ++i) {
      const double t = static_cast<double>(i) / rateHz_;
      const double env = level * std::exp(-t / decaySeconds) * std::min(1.0, t / 0.0005);
      const double common = rng_.bipolar();
      filterL.process((1.0 - spread) * common + spread * rng_.bipolar());
      filterR.process((1.0 - spread) * common + spread * rng_.bipolar());
      dry_.add(first + i, filterL.high() * env * gains.left, filterR.high() * env * gains.right);
    }
  }

  // Two slightly detuned saws and a sine an octave down, through a low-pass whose cutoff falls
  // after the attack, driven into soft saturation.
  void bassNote(double when, double hold, int midi, double velocity) {
    const Adsr env{0.005, 0.3, 0.8, 0.04};
    const size_t first = toFrame(when);
    const size_t length = toFrame(env.length(hold));
    const double hz = midiToHz(midi);
    const double dt1 = hz / rateHz_;
    const double dt2 = hz * std::pow(2.0, 4.0 / 1200.0) / rateHz_;
    double phase1 = 0.0, phase2 = 0.5, phaseSub = 0.0;
    Svf filter;
    for (size_t i = 0; i < length; ++i) {
      const double t = static_cast<double>(i) / rateHz_;
      if (i % 16 == 0) filter.setup(180.0 + 900.0 * velocity * std::exp(-t / 0.12), 1.2, rateHz_);
      const double raw = 0.5 * (saw(phase1, dt1) + saw(phase2, dt2)) + 0.6 * std::sin(2.0 * kPi * phaseSub);
      phase1 = advance(phase1, dt1);
      phase2 = advance(phase2, dt2);
      phaseSub = advance(phaseSub, dt1 / 2.0);
      const double v = std::tanh(1.8 * filter.process(raw)) * env.at(t, hold) * velocity * 0.45;
      dry_.add(first + i, v, v);
    }
  }

  // Per channel two saws detuned in opposite directions and a narrow pulse: the left and right
  // channels differ in pitch by a few cents, which makes the pad wide.
  void padNote(double when, double hold, int midi, double level) {
    const Adsr env{0.25, 0.6, 0.7, 0.6};
    const size_t first = toFrame(when);
    const size_t length = toFrame(env.length(hold));
    const double hz = midiToHz(midi);
    const double cents[4] = {-9.0, 3.0, -3.0, 9.0};  // left pair, right pair
    double dt[4];
    double phase[4];
    for (int v = 0; v < 4; ++v) {
      dt[v] = hz * std::pow(2.0, cents[v] / 1200.0) / rateHz_;
      phase[v] = rng_.uniform();
    }
    double pulsePhase = rng_.uniform();
    const double pulseDt = hz / rateHz_;
    for (size_t i = 0; i < length; ++i) {
      const double t = static_cast<double>(i) / rateHz_;
      const double shared = 0.35 * pulse(pulsePhase, pulseDt, 0.35);
      const double l = saw(phase[0], dt[0]) + saw(phase[1], dt[1]) + shared;
      const double r = saw(phase[2], dt[2]) + saw(phase[3], dt[3]) + shared;
      for (int v = 0; v < 4; ++v) phase[v] = advance(phase[v], dt[v]);
      pulsePhase = advance(pulsePhase, pulseDt);
      const double gain = env.at(t, hold) * level * 0.11;
      pads_.add(first + i, l * gain, r * gain);
    }
  }

  // Saw and square with delayed vibrato and a filter envelope, a little left of centre.
  void leadNote(double when, double hold, int midi, double velocity) {
    const Adsr env{0.01, 0.2, 0.75, 0.12};
    const size_t first = toFrame(when);
    const size_t length = toFrame(env.length(hold));
    const double hz = midiToHz(midi);
    const PanGains gains = panGains(-0.2);
    double phase = 0.0;
    Svf filter;
    for (size_t i = 0; i < length; ++i) {
      const double t = static_cast<double>(i) / rateHz_;
      const double depthCents = 18.0 * std::clamp((t - 0.15) / 0.3, 0.0, 1.0);
      const double dt = hz * std::pow(2.0, depthCents * std::sin(2.0 * kPi * 5.3 * t) / 1200.0) / rateHz_;
      if (i % 16 == 0) filter.setup(1800.0 + 2500.0 * std::exp(-t / 0.15), 0.9, rateHz_);
      const double raw = 0.6 * saw(phase, dt) + 0.4 * pulse(phase, dt, 0.5);
      phase = advance(phase, dt);
      const double v = filter.process(raw) * env.at(t, hold) * velocity * 1.2;
      lead_.add(first + i, v * gains.left, v * gains.right);
    }
  }

  // The pads' low-pass cutoff over time: opening through the intro, breathing slowly in the
  // grooves, sweeping open through the breakdown, closing at the end.
  double padCutoffHz(double seconds) const {
    const double barPos = seconds / barSeconds_;
    const int bar = std::min(static_cast<int>(barPos), lastBar_);
    const double inCycle = std::fmod(barPos, kBarsPerCycle);
    switch (sectionOf(bar)) {
      case Section::Intro:
        return 350.0 * std::pow(2000.0 / 350.0, inCycle / 2.0);
      case Section::Breakdown:
        return 700.0 * std::pow(3500.0 / 700.0, (inCycle - 6.0) / 2.0);
      case Section::Ending:
        return 2000.0 * std::pow(600.0 / 2000.0, std::min(1.0, barPos - lastBar_));
      case Section::Groove:
      case Section::Lift:
        break;
    }
    return 2000.0 + 600.0 * std::sin(2.0 * kPi * 0.12 * seconds);
  }

  void filterPads() {
    Svf filterL, filterR;
    for (size_t i = 0; i < frames_; ++i) {
      if (i % 32 == 0) {
        const double cutoff = padCutoffHz(static_cast<double>(i) / rateHz_);
        filterL.setup(cutoff, 0.9, rateHz_);
        filterR.setup(cutoff, 0.9, rateHz_);
      }
      pads_.left[i] = static_cast<float>(filterL.process(pads_.left[i]));
      pads_.right[i] = static_cast<float>(filterR.process(pads_.right[i]));
    }
  }

  // A ping-pong echo on the lead, a dotted eighth apart, darker with each repeat.
  void echoLead() {
    const size_t delay = toFrame(0.75 * beatSeconds_);
    std::vector<double> tapL(frames_, 0.0), tapR(frames_, 0.0);
    double dampL = 0.0, dampR = 0.0;
    const double feedback = 0.4;
    const double wet = 0.3;
    for (size_t i = 0; i < frames_; ++i) {
      const double echoL = i >= delay ? tapL[i - delay] : 0.0;
      const double echoR = i >= delay ? tapR[i - delay] : 0.0;
      dampL += 0.35 * (echoL - dampL);
      dampR += 0.35 * (echoR - dampR);
      tapL[i] = 0.5 * (lead_.left[i] + lead_.right[i]) + feedback * dampR;
      tapR[i] = feedback * dampL;
      lead_.left[i] += static_cast<float>(wet * echoL);
      lead_.right[i] += static_cast<float>(wet * echoR);
    }
  }

  // Sums the buses, scales the sum so that its peak drives the saturation only gently, fades in
  // and out, and scales the result to the target peak.
  WavAudio mixDown() const {
    std::vector<double> mix(frames_ * 2);
    double rawPeak = 0.0;
    for (size_t i = 0; i < frames_; ++i) {
      mix[2 * i] = dry_.left[i] + pads_.left[i] + lead_.left[i];
      mix[2 * i + 1] = dry_.right[i] + pads_.right[i] + lead_.right[i];
      rawPeak = std::max({rawPeak, std::fabs(mix[2 * i]), std::fabs(mix[2 * i + 1])});
    }
    const double drive = rawPeak > 0.0 ? 1.1 / rawPeak : 0.0;  // tanh(1.1) is 0.80: peaks lose under 3 dB
    const double fadeIn = std::min(kFadeInSeconds, 0.1 * frames_ / rateHz_) * rateHz_;
    const double fadeOut = std::min(kFadeOutSeconds, 0.2 * frames_ / rateHz_) * rateHz_;
    double peak = 0.0;
    for (size_t i = 0; i < frames_; ++i) {
      const double fade = std::min({1.0, (i + 1) / fadeIn, (frames_ - i) / fadeOut});
      const double shape = fade * fade;  // quieter start and end than a linear ramp
      for (size_t c = 2 * i; c < 2 * i + 2; ++c) {
        mix[c] = std::tanh(drive * mix[c]) * shape;
        peak = std::max(peak, std::fabs(mix[c]));
      }
    }
    WavAudio audio;
    audio.channels = 2;
    audio.rateHz = rateHz_;
    audio.samples.resize(mix.size());
    const double gain = peak > 0.0 ? std::pow(10.0, kDemoPeakDb / 20.0) / peak : 0.0;
    for (size_t i = 0; i < mix.size(); ++i) audio.samples[i] = static_cast<float>(mix[i] * gain);
    return audio;
  }

  const int rateHz_;
  Rng rng_;
  const double beatSeconds_;
  const double barSeconds_;
  const size_t frames_;
  const int lastBar_;
  Bus dry_;   // drums and bass
  Bus pads_;  // filtered as a whole after rendering
  Bus lead_;  // echoed as a whole after rendering
};

}  // namespace

WavAudio synthesiseDemo(const DemoSettings& settings) {
  if (!(settings.seconds > 0.0 && settings.seconds <= kDemoMaxSeconds) || settings.rateHz < kDemoMinRateHz ||
      settings.rateHz > kDemoMaxRateHz) {
    return {};
  }
  const size_t frames = static_cast<size_t>(std::llround(settings.seconds * settings.rateHz));
  if (frames == 0) return {};
  DemoRenderer renderer(settings, frames);
  return renderer.render();
}

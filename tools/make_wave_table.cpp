// Writes Wave.dat: 100 single-cycle waveforms of 256 signed 8-bit samples, no header.
// Every waveform is computed here from a formula (additive spectra, pulses, FM, noise from a
// fixed seed), so the same source always gives the same bytes.
//
//   make_wave_table <output path>      writes the table
//   make_wave_table --list             prints the index and name of every waveform
//   make_wave_table --names <file.cpp> writes the names as the program's table `wave_names`

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// A cycle of 256 samples can hold harmonics up to 128 before they alias. The highest harmonic
// passed to Additive below is 96, so a larger partial count needs checking against this length.
constexpr int LENGTH = 256;
constexpr double PI = 3.14159265358979323846;
using Cycle = std::array<double, LENGTH>;

// Sample 64 gives 0.25 and the last sample 255/256. The phase never reaches 1, because that point
// is sample 0 of the next repeat.
double Phase(int i) {
  return static_cast<double>(i) / LENGTH;
}  // 0..1

struct Partial {
  int harmonic;
  double amplitude;
  double phase = 0;  // in cycles
};

// Sums the sine partials sample by sample. Harmonics are whole numbers, so each partial ends the
// cycle where it began and the loop has no seam. Only the ratios between amplitudes matter, since
// Quantise8 scales the peak afterwards.
Cycle Additive(const std::vector<Partial>& partials) {
  Cycle c{};
  for (int i = 0; i < LENGTH; i++)
    for (const Partial& p : partials)
      c[i] += p.amplitude * std::sin(2 * PI * (p.harmonic * Phase(i) + p.phase));
  return c;
}

// Harmonics 1..count with amplitude f(n).
Cycle Spectrum(int count, const std::function<double(int)>& amplitude) {
  // Phases stay at their default of 0, so every partial built here starts at a zero crossing.
  std::vector<Partial> partials;
  for (int n = 1; n <= count; n++)
    partials.push_back({n, amplitude(n)});
  return Additive(partials);
}

// Evaluates `f` at all 256 phases before returning, which is why callers may pass lambdas that
// capture their locals by reference.
Cycle Shape(const std::function<double(double)>& f) {
  Cycle c{};
  for (int i = 0; i < LENGTH; i++)
    c[i] = f(Phase(i));
  return c;
}

Cycle Pulse(double duty) {
  return Shape([duty](double x) { return x < duty ? 1.0 : -1.0; });
}

// Organ registration: levels 0..8 for the 8', 4', 2 2/3', 2', 1 3/5', 1 1/3' and 1' ranks
// (harmonics 1, 2, 3, 4, 5, 6, 8); each level below 8 is 3 dB quieter.
Cycle Organ(const char* levels) {
  // The string needs at least seven characters, each a digit from 0 to 8, because all seven
  // positions are read without a length check.
  const int harmonics[7] = {1, 2, 3, 4, 5, 6, 8};
  std::vector<Partial> partials;
  for (int k = 0; k < 7; k++) {
    int level = levels[k] - '0';
    // Level 0 leaves the rank out altogether instead of continuing the 3 dB scale. Level 8 gives
    // amplitude 1, and level 4 is 12 dB down, 10^-0.6 or about 0.25.
    if (level > 0) partials.push_back({harmonics[k], std::pow(10.0, -3.0 * (8 - level) / 20.0)});
  }
  return Additive(partials);
}

// A string plucked or struck at fraction `point` of its length, with extra high roll-off.
Cycle String(double point, double rolloff, int count = 40) {
  // The sine factor drops harmonics that have a node at the plucking point: with `point` 0.2,
  // harmonics 5, 10, 15 and so on come out as practically zero. Negative amplitudes are kept and
  // simply invert that partial.
  return Spectrum(count, [=](int n) { return std::sin(n * PI * point) / std::pow(n, rolloff); });
}

// A spectrum 1/n shaped by resonances (centre harmonic, width in harmonics, gain).
struct Formant {
  double centre, width, gain;
};
Cycle Formants(const std::vector<Formant>& formants, int count = 48, double base_rolloff = 1.0) {
  return Spectrum(count, [&](int n) {
    // A small floor keeps harmonics far from every formant faintly present.
    double shape = 0.05;
    for (const Formant& f : formants) {
      // Distance from the centre, counted in widths. At the centre the formant adds its full gain,
      // one width away half of it, and two widths away a fifth.
      double d = (n - f.centre) / f.width;
      shape += f.gain / (1 + d * d);
    }
    return shape / std::pow(n, base_rolloff);
  });
}

// Vowels at a 220 Hz fundamental: formant frequencies in Hz become harmonic numbers.
Cycle Vowel(double f1, double f2, double f3, double g2 = 0.6, double g3 = 0.3) {
  const double f0 = 220;
  // For example, 730 Hz becomes harmonic 3.32, between two partials, so harmonics 3 and 4 share
  // the resonance. The mild 0.3 roll-off leaves the upper formants audible.
  return Formants({{f1 / f0, 1.2, 1.0}, {f2 / f0, 1.6, g2}, {f3 / f0, 2.0, g3}}, 48, 0.3);
}

// `index` sets the depth of the phase modulation in radians. Carrier and modulator should be whole
// numbers, or the end of the cycle would not meet its start.
Cycle Fm(double carrier, double modulator, double index) {
  return Shape([=](double x) {
    return std::sin(2 * PI * carrier * x + index * std::sin(2 * PI * modulator * x));
  });
}

// A slave sawtooth reset at every cycle of the master (hard sync).
Cycle SyncSaw(double ratio) {
  // A ratio of 2.5 gives two full ramps and half of a third, which the end of the cycle cuts off.
  // That jump is the sync reset.
  return Shape([ratio](double x) {
    double y = std::fmod(x * ratio, 1.0);
    return 2 * y - 1;
  });
}

// Shared by all the noise makers. Each of them calls Seed first, so a waveform's bytes do not
// depend on which ones were made before it.
uint32_t xorshift_state = 0;
void Seed(uint32_t seed) {
  xorshift_state = seed;
}
// Steps the 32-bit xorshift generator and maps its state linearly to the range. The seed must not
// be 0: the shifts and XORs would keep the state at 0 and every call would return -1.
double Random() {  // -1..1
  uint32_t x = xorshift_state;
  x ^= x << 13;
  x ^= x >> 17;
  x ^= x << 5;
  xorshift_state = x;
  return static_cast<double>(x) / 2147483648.0 - 1.0;
}

Cycle Noise(uint32_t seed) {
  Seed(seed);
  Cycle c{};
  for (double& v : c)
    v = Random();
  return c;
}

// Circular moving average, so the cycle stays seamless.
Cycle Smooth(const Cycle& in, int radius) {
  Cycle out{};
  for (int i = 0; i < LENGTH; i++) {
    double sum = 0;
    // Adding LENGTH keeps the index from going negative at the start of the cycle, which holds for
    // radii up to LENGTH. Radius 6 averages 13 samples.
    for (int k = -radius; k <= radius; k++)
      sum += in[(i + k + LENGTH) % LENGTH];
    out[i] = sum / (2 * radius + 1);
  }
  return out;
}

Cycle Subtract(const Cycle& a, const Cycle& b) {
  Cycle c{};
  for (int i = 0; i < LENGTH; i++)
    c[i] = a[i] - b[i];
  return c;
}

Cycle Mix(const Cycle& a, double ga, const Cycle& b, double gb) {
  Cycle c{};
  for (int i = 0; i < LENGTH; i++)
    c[i] = ga * a[i] + gb * b[i];
  return c;
}

// Amplitude 1/sqrt(n) gives each harmonic power 1/n, the slope of pink noise. The random phases
// spread the partials out, so their peaks do not pile up at one point.
Cycle RandomPhaseBand(uint32_t seed, int low, int high) {
  Seed(seed);
  std::vector<Partial> partials;
  for (int n = low; n <= high; n++)
    partials.push_back({n, 1.0 / std::sqrt(n), Random()});
  return Additive(partials);
}

Cycle RandomSteps(uint32_t seed, int steps) {
  Seed(seed);
  std::vector<double> levels(steps);
  for (double& l : levels)
    l = Random();
  // The phase is below 1, so the index stays below `steps`. With 16 steps each level is held for
  // 16 samples, with 32 for 8.
  return Shape([&](double x) { return levels[static_cast<int>(x * steps)]; });
}

// Rounds to multiples of 2 / levels: with 8 the grid is 0.25, so 0.3 becomes 0.25 and 0.4 becomes
// 0.5.
Cycle Quantise(const Cycle& in, int levels) {
  Cycle c{};
  for (int i = 0; i < LENGTH; i++)
    c[i] = std::round(in[i] * (levels / 2.0)) / (levels / 2.0);
  return c;
}

double Saw(double x) {
  return 2 * x - 1;
}
// Starts at 0 and rises like the sine: 1 at a quarter, 0 at the half, -1 at three quarters.
double Triangle(double x) {
  return x < 0.25 ? 4 * x : x < 0.75 ? 2 - 4 * x : 4 * x - 4;
}
double Sine(double x) {
  return std::sin(2 * PI * x);
}

struct Waveform {
  const char* name;
  Cycle cycle;
};

std::vector<Waveform> MakeWaveforms() {
  std::vector<Waveform> w;
  // The order of the calls is the order of the table, so inserting an entry shifts the index of
  // every later one. Names are stored as pointers, which is fine for string literals.
  auto add = [&](const char* name, const Cycle& c) { w.push_back({name, c}); };

  // Basic shapes.
  add("Sine", Shape(Sine));
  add("Triangle", Shape(Triangle));
  // Half a cycle away from Saw: it starts at 0 and jumps from nearly 1 to -1 in the middle.
  add("Sawtooth", Shape([](double x) { return x < 0.5 ? 2 * x : 2 * x - 2; }));
  add("Square", Pulse(0.5));
  add("Pulse 25%", Pulse(0.25));
  add("Pulse 12.5%", Pulse(0.125));
  add("Pulse 6.25%", Pulse(0.0625));
  add("Pulse 37.5%", Pulse(0.375));
  add("Soft sawtooth (16 harmonics)", Spectrum(16, [](int n) { return 1.0 / n; }));
  add("Soft square (odd harmonics to 15)",
      Spectrum(15, [](int n) { return n % 2 ? 1.0 / n : 0.0; }));

  // Simple additive mixtures and shaped sines.
  add("Sine and octave", Additive({{1, 1}, {2, 0.5}}));
  add("Sine and twelfth", Additive({{1, 1}, {3, 0.4}}));
  add("Harmonics 1-2-3", Additive({{1, 1}, {2, 0.5}, {3, 0.33}}));
  add("Harmonics 1-2-4", Additive({{1, 1}, {2, 0.5}, {4, 0.25}}));
  add("Hollow (harmonics 1-3-5)", Additive({{1, 1}, {3, 0.5}, {5, 0.3}}));
  add("Five equal harmonics", Spectrum(5, [](int) { return 1.0; }));
  add("Half-wave rectified sine", Shape([](double x) { return std::max(0.0, Sine(x)); }));
  add("Rectified sine (octave up)", Shape([](double x) { return std::fabs(Sine(x)); }));
  add("Soft-clipped sine", Shape([](double x) { return std::tanh(3 * Sine(x)); }));
  add("Hard-clipped sine", Shape([](double x) { return std::clamp(2 * Sine(x), -1.0, 1.0); }));

  // Organ registrations (8' 4' 2 2/3' 2' 1 3/5' 1 1/3' 1').
  add("Organ 8800000", Organ("8800000"));
  add("Organ 8080000", Organ("8080000"));
  add("Organ 8880000", Organ("8880000"));
  add("Organ 8808000", Organ("8808000"));
  add("Organ 8888000", Organ("8888000"));
  add("Organ 8888888 (full)", Organ("8888888"));
  add("Organ 8000808", Organ("8000808"));
  add("Organ 8648000", Organ("8648000"));
  add("Organ 8400040", Organ("8400040"));
  add("Organ 8070300", Organ("8070300"));
  add("Organ 8888808", Organ("8888808"));
  add("Organ 6876540", Organ("6876540"));

  // Winds and reeds.
  add("Clarinet", Spectrum(20, [](int n) { return n % 2 ? 1.0 / n : 0.08 / n; }));
  add("Oboe", Formants({{4, 1.5, 1.0}, {9, 2.5, 0.4}}, 30, 0.6));
  add("Bassoon", Formants({{2, 1.0, 1.0}, {5, 1.5, 0.5}}, 30, 0.8));
  add("Flute", Additive({{1, 1}, {2, 0.2}, {3, 0.12}, {4, 0.04}}));
  add("Recorder", Additive({{1, 1}, {2, 0.05}, {3, 0.25}, {5, 0.06}}));
  add("Brass", Spectrum(24, [](int n) { return 1.0 / std::pow(n, 1.2); }));
  add("Trumpet", Formants({{5, 3.0, 1.0}, {10, 3.0, 0.4}}, 36, 0.5));
  add("French horn", Spectrum(12, [](int n) { return 1.0 / (n * n); }));
  add("Saxophone", Formants({{3, 1.5, 1.0}, {7, 2.5, 0.6}, {12, 3, 0.2}}, 36, 0.7));
  add("Harmonica", Spectrum(16, [](int n) { return (n % 2 ? 1.0 : 0.5) / std::pow(n, 0.9); }));
  // Beyond harmonic 8 the extra factor 8/n steepens the roll-off. It equals 1 at n = 8, so the
  // spectrum has no step there.
  add("Accordion", Spectrum(24, [](int n) { return (n <= 8 ? 1.0 : 8.0 / n) / std::sqrt(n); }));
  add("Bagpipe chanter", Formants({{6, 2.0, 1.0}, {12, 3.0, 0.6}}, 40, 0.4));

  // Strings and keyboards: plucked or struck at a point, with roll-off.
  add("Violin", Formants({{4, 2.0, 1.0}, {8, 3.0, 0.6}}, 40, 0.9));
  add("Cello", Formants({{3, 1.5, 1.0}, {6, 2.5, 0.5}}, 40, 1.0));
  add("Bowed bass", Spectrum(30, [](int n) { return 1.0 / std::pow(n, 1.3); }));
  add("Plucked string (1/5)", String(0.2, 1.0));
  add("Harp (1/3)", String(1.0 / 3.0, 1.3));
  add("Guitar (1/7)", String(1.0 / 7.0, 1.1));
  add("Piano (1/8)", String(0.125, 1.4));
  add("Electric piano", Additive({{1, 1}, {2, 0.2}, {3, 0.05}, {7, 0.12}, {8, 0.06}}));
  add("Clavinet (1/12)", String(1.0 / 12.0, 0.8));
  add("Harpsichord (1/10)", String(0.1, 0.9));
  add("Banjo (1/16)", String(1.0 / 16.0, 0.7));
  add("Sitar", Spectrum(48, [](int n) { return 1.0 / std::pow(n, 0.6) * (n % 3 == 0 ? 1.4 : 1); }));

  // Bells and mallets: strong upper partials.
  add("Tubular bell", Additive({{1, 1}, {2, 0.6}, {3, 0.5}, {5, 0.4}, {6, 0.3}, {8, 0.25}}));
  add("Glockenspiel", Additive({{1, 1}, {3, 0.5}, {6, 0.35}, {11, 0.25}}));
  add("Vibraphone", Additive({{1, 1}, {4, 0.35}, {10, 0.1}}));
  add("Marimba", Additive({{1, 1}, {4, 0.15}, {10, 0.05}}));
  add("Xylophone", Additive({{1, 1}, {3, 0.5}, {6, 0.25}}));
  add("Celesta", Additive({{1, 1}, {2, 0.4}, {4, 0.3}, {8, 0.2}}));
  add("Music box", Additive({{1, 1}, {5, 0.3}, {9, 0.2}, {14, 0.1}}));
  add("FM bell (1:7)", Fm(1, 7, 2.5));
  add("FM chime (1:5)", Fm(1, 5, 1.5));
  add("FM gong (1:9)", Mix(Fm(1, 9, 4.0), 0.7, Shape(Sine), 0.5));

  // Voices: formants at a 220 Hz fundamental.
  add("Voice Ah", Vowel(730, 1090, 2440));
  add("Voice Ee", Vowel(270, 2290, 3010, 0.8, 0.5));
  add("Voice Oo", Vowel(300, 870, 2240, 0.3, 0.1));
  add("Voice Oh", Vowel(570, 840, 2410, 0.5, 0.2));
  add("Voice Eh", Vowel(530, 1840, 2480, 0.7, 0.3));
  add("Voice Ih", Vowel(390, 1990, 2550, 0.7, 0.4));
  add("Soft choir", Mix(Vowel(730, 1090, 2440), 0.6, Shape(Sine), 0.8));
  add("Hum", Vowel(250, 2500, 3300, 0.1, 0.05));

  // Synthesiser timbres.
  add("FM 1:1 light", Fm(1, 1, 1.0));
  add("FM 1:1 bright", Fm(1, 1, 3.0));
  add("FM 1:2", Fm(1, 2, 2.0));
  add("FM 2:1", Fm(2, 1, 1.5));
  add("FM 1:3", Fm(1, 3, 1.5));
  add("Resonant sawtooth",
      Shape([](double x) { return (1 - x) * std::sin(2 * PI * 6 * x) * 0.8 + 0.4 * Saw(x); }));
  // Each half cycle rings five times while the ringing fades, so the level starts at 1 and settles
  // towards 0.5 before the sign flips.
  add("Resonant square", Shape([](double x) {
        double y = std::fmod(2 * x, 1.0);
        return (x < 0.5 ? 1 : -1) * (0.5 + 0.5 * (1 - y) * std::cos(2 * PI * 5 * y));
      }));
  add("Sync sawtooth 2.5", SyncSaw(2.5));
  add("Sync sawtooth 3.7", SyncSaw(3.7));
  // Past a sine value of about 0.52 the outer sine turns back down, and at the crest it has fallen
  // to sin(3), about 0.14. This folding adds the overtones.
  add("Folded sine", Shape([](double x) { return std::sin(3 * Sine(x)); }));
  add("Folded triangle", Shape([](double x) { return std::sin(PI * 1.5 * Triangle(x)); }));
  add("Spike", Shape([](double x) { return std::exp(-30 * std::fabs(x - 0.5)); }));
  add("Double sawtooth",
      Mix(Shape(Saw), 1, Shape([](double x) { return Saw(std::fmod(2 * x, 1)); }), 0.5));
  add("Stepped sawtooth (8 steps)", Quantise(Shape(Saw), 8));
  add("4-bit triangle", Quantise(Shape(Triangle), 16));
  add("Staircase (16 steps)", Shape([](double x) { return std::floor(x * 16) / 7.5 - 1; }));

  // Noise-like cycles (fixed seeds).
  add("Noise cycle A", Noise(0x1234567u));
  add("Noise cycle B", Noise(0xBADC0DEu));
  add("Dark noise", Smooth(Noise(0x2468ACEu), 6));
  // Both calls use the same seed and so smooth the same noise. Taking the 19-sample average from
  // the 5-sample one removes the slow movement and leaves a middle band.
  add("Band noise", Subtract(Smooth(Noise(0x13579BDu), 2), Smooth(Noise(0x13579BDu), 9)));
  add("Pink-ish noise", RandomPhaseBand(0xFEEDu, 1, 96));
  add("Breathy sine", Mix(Shape(Sine), 1, Smooth(Noise(0xA5A5A5u), 1), 0.35));
  add("Random steps (16)", RandomSteps(0x51u, 16));
  add("Random steps (32)", RandomSteps(0x52u, 32));
  add("Metallic noise", RandomPhaseBand(0xC0FFEEu, 20, 60));
  add("Crackle", Shape([](double x) {
        // Multiplying by LENGTH recovers the exact sample number. As 37 and 23 share no factor,
        // the positive spikes fall on multiples of 23, and likewise the negative ones on multiples
        // of 29. Sample 0 meets both tests and takes the positive spike.
        int i = static_cast<int>(x * LENGTH);
        return (i * 37 % 23 == 0) ? 1.0 : (i * 53 % 29 == 0 ? -1.0 : 0.0);
      }));
  return w;
}

// Removes the DC offset of every waveform (the clean sine has none to lose, so it keeps its
// shape) and scales the peak to 127, then rounds to signed 8-bit.
std::array<int8_t, LENGTH> Quantise8(const Cycle& c) {
  double mean = 0;
  for (double v : c)
    mean += v;
  mean /= LENGTH;
  // Starting just above zero avoids a division by zero for a constant cycle, which comes out as
  // silence.
  double peak = 1e-9;
  for (double v : c)
    peak = std::max(peak, std::fabs(v - mean));
  std::array<int8_t, LENGTH> out{};
  for (int i = 0; i < LENGTH; i++) {
    // For the 25% pulse the mean is -0.5 and the peak 1.5, so the high part becomes 127 and the
    // low part -42.
    long v = std::lround((c[i] - mean) / peak * 127.0);
    out[i] = static_cast<int8_t>(std::clamp(v, -128L, 127L));
  }
  return out;
}

// The names as C++ source, so the program can show what each entry of the table is.
int WriteNames(const std::vector<Waveform>& waveforms, const char* path) {
  std::string source =
      "// Generated by make_wave_table --names: the name of every waveform of Wave.dat.\n"
      "#include \"sound/wave_names.h\"\n\n"
      "const char* const wave_names[WAVE_COUNT] = {\n";
  for (const Waveform& w : waveforms) {
    source += "    \"";
    for (const char* c = w.name; *c; ++c) {
      // Quotes and backslashes are escaped so that the name stays one valid string literal.
      if (*c == '"' || *c == '\\') source += '\\';
      source += *c;
    }
    source += "\",\n";
  }
  source += "};\n";
  // The text goes to a temporary file that is renamed only once complete, so a failed write leaves
  // any existing file at `path` as it was.
  const std::string temporary = std::string(path) + ".tmp";
  FILE* file = std::fopen(temporary.c_str(), "wb");
  if (!file) {
    std::perror(temporary.c_str());
    return 1;
  }
  const bool ok = std::fwrite(source.data(), 1, source.size(), file) == source.size();
  // fclose stands first so that it always runs. It also flushes the buffer, so a full disk may
  // show up only here.
  if (std::fclose(file) != 0 || !ok || std::rename(temporary.c_str(), path) != 0) {
    std::perror(path);
    std::remove(temporary.c_str());
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<Waveform> waveforms = MakeWaveforms();
  // Checked before any mode runs, so a table of the wrong length is neither listed nor written.
  if (waveforms.size() != 100) {
    std::fprintf(stderr, "make_wave_table: %zu waveforms, expected 100\n", waveforms.size());
    return 1;
  }
  if (argc == 2 && std::strcmp(argv[1], "--list") == 0) {
    for (size_t i = 0; i < waveforms.size(); i++)
      std::printf("%zu %s\n", i, waveforms[i].name);
    return 0;
  }
  if (argc == 3 && std::strcmp(argv[1], "--names") == 0) return WriteNames(waveforms, argv[2]);
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_wave_table <Wave.dat> | --list | --names <file.cpp>\n");
    return 2;
  }
  std::string temporary = std::string(argv[1]) + ".tmp";
  FILE* file = std::fopen(temporary.c_str(), "wb");
  if (!file) {
    std::perror(temporary.c_str());
    return 1;
  }
  bool ok = true;
  for (const Waveform& w : waveforms) {
    std::array<int8_t, LENGTH> bytes = Quantise8(w.cycle);
    // After one failed write the remaining waveforms are skipped. A complete file holds 100 * 256
    // = 25600 bytes.
    ok = ok && std::fwrite(bytes.data(), 1, LENGTH, file) == LENGTH;
  }
  // The call comes before `ok` in the condition, so the file is closed even when a write has
  // failed.
  ok = std::fclose(file) == 0 && ok;
  if (!ok || std::rename(temporary.c_str(), argv[1]) != 0) {
    std::perror(argv[1]);
    std::remove(temporary.c_str());
    return 1;
  }
  return 0;
}

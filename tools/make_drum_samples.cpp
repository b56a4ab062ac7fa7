// Synthesises the nine drum samples and writes them as complete RIFF WAVE files (PCM, mono,
// 8-bit unsigned) with the fixed layout the drum loader reads: "fmt " chunk of 18 bytes at
// offset 12, "fact" at 38, "data" at 50, samples from 58, a pad byte after an odd length.
// The output is a C++ source holding them as named byte arrays; a second argument names a
// folder that also receives the .wav files, for listening. Deterministic: fixed seeds only.
//
//   make_drum_samples <drum_sample_data.cpp> [wav folder]

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/little_endian.h"

namespace {

constexpr double PI = 3.14159265358979323846;

struct Noise {
  uint32_t state;
  double Next() {  // -1..1
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return static_cast<double>(state) / 2147483648.0 - 1.0;
  }
};

// A two-pole resonant band-pass (state-variable filter), for shaping noise.
struct BandPass {
  double f, q, low = 0, band = 0;
  BandPass(double centre, double rate, double damping)
      : f(2 * std::sin(PI * centre / rate)), q(damping) {}
  double Next(double in) {
    low += f * band;
    double high = in - low - q * band;
    band += f * high;
    return band;
  }
};

struct HighPass {
  double a, previous_in = 0, previous_out = 0;
  HighPass(double cutoff, double rate) : a(1.0 / (1.0 + 2 * PI * cutoff / rate)) {}
  double Next(double in) {
    previous_out = a * (previous_out + in - previous_in);
    previous_in = in;
    return previous_out;
  }
};

double Decay(double t, double seconds) {
  return std::exp(-t / seconds);
}

// Six square waves at inharmonic ratios: the metallic core of hi-hats and cymbals.
double Metal(double t, double base) {
  const double ratios[6] = {1.0, 1.4471, 1.6170, 1.9265, 2.5028, 2.6637};
  double sum = 0;
  for (double r : ratios)
    sum += std::fmod(t * base * r, 1.0) < 0.5 ? 1 : -1;
  return sum / 6;
}

struct Sample {
  const char* name;  // as the resource is named: matched without regard to case
  int rate;
  size_t length;
  std::vector<double> (*make)(int rate, size_t length);
};

std::vector<double> BassDrum(int rate, size_t n) {
  std::vector<double> s(n);
  double phase = 0;
  Noise noise{0x0BD0u};
  for (size_t i = 0; i < n; i++) {
    double t = static_cast<double>(i) / rate;
    double frequency = 48 + 110 * std::exp(-t / 0.012);  // the pitch drops fast: the thump
    phase += frequency / rate;
    double body = std::sin(2 * PI * phase) * Decay(t, 0.045);
    double click = noise.Next() * Decay(t, 0.0015) * 0.5;
    s[i] = std::tanh(1.6 * (body + click));
  }
  return s;
}

std::vector<double> Snare(int rate, size_t n, double tone, double noise_decay, double tone_mix,
                          uint32_t seed) {
  std::vector<double> s(n);
  Noise noise{seed};
  BandPass colour(3800, rate, 0.6);
  HighPass bright(900, rate);
  for (size_t i = 0; i < n; i++) {
    double t = static_cast<double>(i) / rate;
    double shell =
        (std::sin(2 * PI * tone * t) + 0.5 * std::sin(2 * PI * tone * 1.77 * t)) * Decay(t, 0.035);
    double white = noise.Next();
    double snares = (0.6 * colour.Next(white) + 0.7 * bright.Next(white)) * Decay(t, noise_decay);
    s[i] = tone_mix * shell + snares;
  }
  return s;
}

std::vector<double> Snare1(int rate, size_t n) {
  return Snare(rate, n, 185, 0.045, 0.55, 0x5A1u);
}
std::vector<double> Snare2(int rate, size_t n) {
  return Snare(rate, n, 220, 0.065, 0.35, 0x5A2u);
}

std::vector<double> Tom(int rate, size_t n) {
  std::vector<double> s(n);
  double phase = 0;
  Noise noise{0x70Au};
  BandPass stick(2000, rate, 0.8);
  for (size_t i = 0; i < n; i++) {
    double t = static_cast<double>(i) / rate;
    double frequency = 105 + 45 * std::exp(-t / 0.06);
    phase += frequency / rate;
    double body =
        (std::sin(2 * PI * phase) + 0.25 * std::sin(2 * PI * 1.5 * phase)) * Decay(t, 0.09);
    double attack = stick.Next(noise.Next()) * Decay(t, 0.006);
    s[i] = std::tanh(1.3 * (body + 0.6 * attack));
  }
  return s;
}

std::vector<double> HiHat(int rate, size_t n, double decay, uint32_t seed) {
  std::vector<double> s(n);
  Noise noise{seed};
  HighPass air(6000, rate);
  HighPass metal_high(3000, rate);
  for (size_t i = 0; i < n; i++) {
    double t = static_cast<double>(i) / rate;
    double sound = 0.6 * air.Next(noise.Next()) + 0.6 * metal_high.Next(Metal(t, 540));
    s[i] = sound * Decay(t, decay);
  }
  return s;
}

std::vector<double> HiHatClose(int rate, size_t n) {
  return HiHat(rate, n, 0.012, 0x4C1u);
}
std::vector<double> HiHatOpen(int rate, size_t n) {
  return HiHat(rate, n, 0.16, 0x4C2u);
}

std::vector<double> Crash(int rate, size_t n) {
  std::vector<double> s(n);
  Noise noise{0xC4Au};
  HighPass wash(2500, rate);
  HighPass shimmer(1500, rate);
  BandPass body(3000, rate, 0.8);
  for (size_t i = 0; i < n; i++) {
    double t = static_cast<double>(i) / rate;
    double white = noise.Next();
    double swell = 1 - std::exp(-t / 0.004);
    double sound =
        0.6 * wash.Next(white) + 0.35 * body.Next(white) + 0.35 * shimmer.Next(Metal(t, 410));
    s[i] = sound * swell * (0.75 * Decay(t, 0.45) + 0.25 * Decay(t, 0.08));
  }
  return s;
}

// A hand clap: three quick bursts of band-passed noise and a short tail.
std::vector<double> Par1(int rate, size_t n) {
  std::vector<double> s(n);
  Noise noise{0x9A1u};
  BandPass clap(1200, rate, 0.5);
  for (size_t i = 0; i < n; i++) {
    double t = static_cast<double>(i) / rate;
    double envelope = 0;
    for (double start : {0.0, 0.009, 0.018})
      if (t >= start) envelope = std::max(envelope, Decay(t - start, 0.004));
    envelope = std::max(envelope, 0.7 * (t >= 0.027 ? Decay(t - 0.027, 0.016) : 0.0));
    s[i] = 1.8 * clap.Next(noise.Next()) * envelope;
  }
  return s;
}

// A wood-block click: a damped resonance and a short noise tick.
std::vector<double> Par2(int rate, size_t n) {
  std::vector<double> s(n);
  Noise noise{0x9A2u};
  for (size_t i = 0; i < n; i++) {
    double t = static_cast<double>(i) / rate;
    double ring =
        (std::sin(2 * PI * 1750 * t) + 0.4 * std::sin(2 * PI * 2650 * t)) * Decay(t, 0.0045);
    s[i] = 0.9 * ring + 0.4 * noise.Next() * Decay(t, 0.0006);
  }
  return s;
}

// Peak to `peak` of full scale, a short fade-in against a click at the start where the
// sound would begin off zero, and a fade over the last few milliseconds so every sample ends
// on silence (128).
std::vector<uint8_t> ToPcm(std::vector<double> s, int rate, double peak) {
  double highest = 1e-9;
  for (double v : s)
    highest = std::max(highest, std::fabs(v));
  const size_t n = s.size();
  const size_t fade_in = static_cast<size_t>(rate * 0.0003);
  const size_t fade_out = std::min(n / 4, static_cast<size_t>(rate * 0.004));
  std::vector<uint8_t> out(n);
  for (size_t i = 0; i < n; i++) {
    double v = s[i] / highest * peak;
    if (i < fade_in) v *= static_cast<double>(i + 1) / (fade_in + 1);
    if (i + fade_out >= n)
      v *= 0.5 - 0.5 * std::cos(PI * static_cast<double>(n - 1 - i) / fade_out);
    long q = std::lround(128 + 127 * v);
    out[i] = static_cast<uint8_t>(std::clamp(q, 0L, 255L));
  }
  return out;
}

void PutTag(std::vector<uint8_t>& b, const char* tag) {
  for (int k = 0; k < 4; k++)
    b.push_back(static_cast<uint8_t>(tag[k]));
}

std::vector<uint8_t> WaveFile(const std::vector<uint8_t>& pcm, int rate) {
  const uint32_t length = static_cast<uint32_t>(pcm.size());
  std::vector<uint8_t> b;
  PutTag(b, "RIFF");
  Put32(b, 0);  // patched below
  PutTag(b, "WAVE");
  PutTag(b, "fmt ");
  Put32(b, 18);
  Put16(b, 1);  // PCM
  Put16(b, 1);  // mono
  Put32(b, static_cast<uint32_t>(rate));
  Put32(b, static_cast<uint32_t>(rate));  // bytes per second
  Put16(b, 1);                            // block alignment
  Put16(b, 8);                            // bits per sample
  Put16(b, 0);                            // extra size
  PutTag(b, "fact");
  Put32(b, 4);
  Put32(b, length);
  PutTag(b, "data");
  Put32(b, length);
  b.insert(b.end(), pcm.begin(), pcm.end());
  if (length % 2) b.push_back(128);
  uint32_t riff = static_cast<uint32_t>(b.size() - 8);
  for (int k = 0; k < 4; k++)
    b[4 + k] = static_cast<uint8_t>(riff >> (8 * k));
  return b;
}

bool WriteFile(const std::string& path, const std::string& text) {
  std::string temporary = path + ".tmp";
  FILE* f = std::fopen(temporary.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  ok = std::fclose(f) == 0 && ok;
  if (!ok || std::rename(temporary.c_str(), path.c_str()) != 0) {
    std::remove(temporary.c_str());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: make_drum_samples <output.cpp> [wav folder]\n");
    return 2;
  }
  const Sample samples[] = {
      {"BASSDRAM", 22050, 1334, BassDrum},
      {"SNARE1", 44100, 7305, Snare1},
      {"SNARE2", 22050, 4868, Snare2},
      {"TOM", 22050, 5224, Tom},
      {"HIHATCLOSE", 22050, 1051, HiHatClose},
      {"HIHATOPEN", 22050, 9991, HiHatOpen},
      {"CRASHSYM", 22050, 31512, Crash},
      {"PAR1", 22050, 1582, Par1},
      {"PAR2", 44100, 908, Par2},
  };
  const double peaks[] = {0.95, 0.9, 0.9, 0.92, 0.7, 0.7, 0.75, 0.85, 0.8};

  std::string code =
      "// Generated by tools/make_drum_samples.cpp. Do not edit.\n"
      "#include \"sound/drum_sample_data.h\"\n\nnamespace {\n";
  std::string table = "const EmbeddedSample embedded_drum_samples[] = {\n";
  int index = 0;
  for (const Sample& s : samples) {
    std::vector<uint8_t> pcm = ToPcm(s.make(s.rate, s.length), s.rate, peaks[index++]);
    std::vector<uint8_t> file = WaveFile(pcm, s.rate);
    if (argc == 3 && !WriteFile(std::string(argv[2]) + "/" + s.name + ".wav",
                                std::string(file.begin(), file.end()))) {
      std::fprintf(stderr, "make_drum_samples: cannot write %s.wav\n", s.name);
      return 1;
    }
    code +=
        "const unsigned char " + std::string(s.name) + "[" + std::to_string(file.size()) + "] = {";
    for (size_t i = 0; i < file.size(); i++) {
      if (i % 20 == 0) code += "\n   ";
      code += ' ';
      code += std::to_string(file[i]);
      code += ',';
    }
    code += "\n};\n";
    table += "    {\"" + std::string(s.name) + "\", " + s.name + ", sizeof " + s.name + "},\n";
  }
  code += "}  // namespace\n\n" + table + "};\n" +
          "const size_t embedded_drum_sample_count = sizeof embedded_drum_samples / sizeof "
          "embedded_drum_samples[0];\n";
  if (!WriteFile(argv[1], code)) {
    std::fprintf(stderr, "make_drum_samples: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}

// Loading the drum samples into the drum voices, from the GUI thread: the new buffer is made
// and filled before the engine mutex is taken, and swapped in under it.

#include <cstring>
#include <mutex>

#include "platform/audio/engine.h"
#include "platform/audio/mixer.h"
#include "sound/drum_sample_data.h"
#include "sound/drum_voice.h"

namespace {

// Offsets of the fixed drum sample layout.
constexpr size_t FORMAT_OFFSET = 20;
constexpr size_t DATA_LENGTH_OFFSET = 54;
constexpr size_t SAMPLES_OFFSET = 58;

bool ValidDrum(int drum) {
  return drum >= 0 && drum < DRUM_COUNT;
}

uint32_t Read32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}
uint16_t Read16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | p[1] << 8);
}

bool TagAt(const uint8_t* bytes, size_t offset, const char* tag) {
  return std::memcmp(bytes + offset, tag, 4) == 0;
}

// Checks the layout the loader reads at fixed offsets; on success fills `format`.
bool CheckDrumLayout(const uint8_t* bytes, size_t size, PcmFormat& format) {
  if (!bytes || size < SAMPLES_OFFSET) return false;
  if (!TagAt(bytes, 0, "RIFF") || Read32(bytes + 4) != size - 8 || !TagAt(bytes, 8, "WAVE"))
    return false;
  if (!TagAt(bytes, 12, "fmt ") || Read32(bytes + 16) != 18) return false;
  const uint8_t* f = bytes + FORMAT_OFFSET;
  format.format_tag = Read16(f);
  format.channels = Read16(f + 2);
  format.samples_per_second = Read32(f + 4);
  format.bytes_per_second = Read32(f + 8);
  format.block_align = Read16(f + 12);
  format.bits_per_sample = Read16(f + 14);
  format.extra_size = Read16(f + 16);
  if (format.format_tag != 1 || format.channels != 1 || format.bits_per_sample != 8 ||
      format.block_align != 1 || format.bytes_per_second != format.samples_per_second)
    return false;
  if (!TagAt(bytes, 38, "fact") || Read32(bytes + 42) != 4) return false;
  if (!TagAt(bytes, 50, "data")) return false;
  const uint32_t length = Read32(bytes + DATA_LENGTH_OFFSET);
  if (length == 0 || length > size - SAMPLES_OFFSET) return false;
  return Read32(bytes + 46) == length;
}

char FoldAscii(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Sample names are ASCII and must match the same way in every locale: the C library's
// case-insensitive compare follows the user's locale, and in a Turkish one 'i' and 'I' are
// not a case pair, which would lose "HiHatClose" and "HiHatOpen".
bool SameNameIgnoringCase(const char* a, const char* b) {
  for (; *a && *b; a++, b++)
    if (FoldAscii(*a) != FoldAscii(*b)) return false;
  return *a == *b;
}

}  // namespace

const EmbeddedSample* FindEmbeddedSample(const char* name) {
  if (!name) return nullptr;
  for (size_t i = 0; i < embedded_drum_sample_count; i++)
    if (SameNameIgnoringCase(embedded_drum_samples[i].name, name)) return &embedded_drum_samples[i];
  return nullptr;
}

int LoadDrumSampleBytes(const uint8_t* bytes, size_t size, int drum) {
  if (!ValidDrum(drum)) return 0;
  PcmFormat format;
  if (!CheckDrumLayout(bytes, size, format)) return 0;
  const uint32_t length = Read32(bytes + DATA_LENGTH_OFFSET);
  // Made and filled before it is swapped in, so the mixer never sees a half-loaded sample.
  SoundBuffer* buffer = CreateSoundBuffer(format, length);
  if (buffer) WriteSoundBuffer(buffer, bytes + SAMPLES_OFFSET, length);
  std::lock_guard lock(EngineMutex());
  ReleaseSoundBuffer(drum_voices[drum].buffer);
  drum_voices[drum].buffer = buffer;
  return buffer ? 1 : 0;
}

int LoadDrumSample(const char* name, int drum) {
  const EmbeddedSample* sample = FindEmbeddedSample(name);
  if (!sample) return 0;
  return LoadDrumSampleBytes(sample->bytes, sample->size, drum);
}

int LoadDrumWave(int drum, int wave_index) {
  if (wave_index < 0 || wave_index >= DRUM_NAME_COUNT) return 0;
  return LoadDrumSample(drum_names[wave_index], drum);
}

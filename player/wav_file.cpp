#include "player/wav_file.h"

#include <bit>
#include <cstring>

namespace {

constexpr size_t HEADER_BYTES = 44;
constexpr int CHANNELS = 2;
constexpr int BYTES_PER_SAMPLE = 2;

void PutU16(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}

void PutU32(uint8_t* p, uint32_t v) {
  PutU16(p, v & 0xFFFF);
  PutU16(p + 2, v >> 16);
}

void FillHeader(uint8_t* h, int rate, uint64_t frames) {
  const uint32_t data_bytes = uint32_t(frames * CHANNELS * BYTES_PER_SAMPLE);
  std::memcpy(h, "RIFF", 4);
  PutU32(h + 4, 36 + data_bytes);
  std::memcpy(h + 8, "WAVE", 4);
  std::memcpy(h + 12, "fmt ", 4);
  PutU32(h + 16, 16);
  PutU16(h + 20, 1);  // PCM
  PutU16(h + 22, CHANNELS);
  PutU32(h + 24, uint32_t(rate));
  PutU32(h + 28, uint32_t(rate * CHANNELS * BYTES_PER_SAMPLE));
  PutU16(h + 32, CHANNELS * BYTES_PER_SAMPLE);
  PutU16(h + 34, 8 * BYTES_PER_SAMPLE);
  std::memcpy(h + 36, "data", 4);
  PutU32(h + 40, data_bytes);
}

}  // namespace

int BeginWav(WavWriter& w, const std::string& path, int rate) {
  w = WavWriter{};
  w.rate = rate;
  w.failed = true;
  if (rate <= 0 || !BeginSafeFile(w.file, path)) return 0;
  const uint8_t header[HEADER_BYTES] = {};  // written for real once the length is known
  if (!WriteSafeFile(w.file, header, HEADER_BYTES)) {
    AbortWav(w);
    return 0;
  }
  w.failed = false;
  return 1;
}

int AppendWav(WavWriter& w, const int16_t* interleaved_stereo, size_t frames) {
  if (w.failed) return 0;
  if (w.frames + frames > WAV_MAX_FRAMES) {
    w.failed = true;
    return 0;
  }
  // The file is little-endian; so is every machine this program targets.
  static_assert(std::endian::native == std::endian::little);
  if (!WriteSafeFile(w.file, interleaved_stereo, frames * CHANNELS * BYTES_PER_SAMPLE)) {
    w.failed = true;
    return 0;
  }
  w.frames += frames;
  return 1;
}

int FinishWav(WavWriter& w) {
  if (w.failed) {
    AbortWav(w);
    return 0;
  }
  uint8_t header[HEADER_BYTES];
  FillHeader(header, w.rate, w.frames);
  RewriteSafeFileStart(w.file, header, HEADER_BYTES);
  if (!CommitSafeFile(w.file)) {
    w.failed = true;
    return 0;
  }
  return 1;
}

void AbortWav(WavWriter& w) {
  AbortSafeFile(w.file);
  w.failed = true;
}

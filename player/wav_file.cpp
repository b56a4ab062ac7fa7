#include "player/wav_file.h"

#include <fcntl.h>

#include <bit>
#include <cstdio>
#include <cstring>

namespace {

constexpr size_t HEADER_BYTES = 44;
constexpr int CHANNELS = 2;
constexpr int BYTES_PER_SAMPLE = 2;
// A long file is handed to the disk in pieces of this size while it is still being written, so
// that the sync at the end, which must wait for every byte, has little left to wait for.
constexpr uint64_t EARLY_WRITE_BYTES = 4u << 20;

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
  const uint64_t written = HEADER_BYTES + w.frames * CHANNELS * BYTES_PER_SAMPLE;
  if (written - w.handed_to_disk >= EARLY_WRITE_BYTES && std::fflush(w.file.file) == 0) {
    // Only starts the write-back; a failure here shows again at the final sync.
    ::sync_file_range(::fileno(w.file.file), off64_t(w.handed_to_disk),
                      off64_t(written - w.handed_to_disk), SYNC_FILE_RANGE_WRITE);
    w.handed_to_disk = written;
  }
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

#include "player/ogg_end_trim.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <vector>

namespace {

constexpr size_t PAGE_HEADER = 27;  // before the segment table
constexpr uint8_t END_OF_STREAM = 0x04;

bool ReadAt(int fd, void* data, size_t size, off_t at) {
  return ::pread(fd, data, size, at) == ssize_t(size);
}

// The Ogg checksum: CRC-32 with the polynomial 0x04c11db7, not reflected, from 0.
uint32_t OggCrc(const uint8_t* data, size_t size) {
  static const std::vector<uint32_t> table = [] {
    std::vector<uint32_t> t(256);
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t r = i << 24;
      for (int b = 0; b < 8; ++b)
        r = r & 0x80000000u ? (r << 1) ^ 0x04c11db7u : r << 1;
      t[i] = r;
    }
    return t;
  }();
  uint32_t crc = 0;
  for (size_t i = 0; i < size; ++i)
    crc = (crc << 8) ^ table[((crc >> 24) ^ data[i]) & 0xFF];
  return crc;
}

uint64_t Le64(const uint8_t* p) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i)
    v = v << 8 | p[i];
  return v;
}

}  // namespace

int OggOpusPreSkip(int fd) {
  uint8_t header[PAGE_HEADER + 1 + 12];
  if (!ReadAt(fd, header, sizeof header, 0) || std::memcmp(header, "OggS", 4) != 0 ||
      header[26] != 1)
    return -1;
  const uint8_t* head = header + PAGE_HEADER + 1;
  if (std::memcmp(head, "OpusHead", 8) != 0) return -1;
  return head[10] | head[11] << 8;
}

uint64_t OpusContinuationSamples(uint64_t frames, int pre_skip) {
  const uint64_t used = (uint64_t(pre_skip) + frames) % OPUS_PACKET_SAMPLES;
  const uint64_t room = used == 0 ? 0 : OPUS_PACKET_SAMPLES - used;
  return room < OPUS_MIN_CONTINUATION ? 0 : room;
}

bool TrimOggEnd(int fd, uint64_t samples) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return false;
  // Page to page from the start (only the headers are read), to the last one.
  off_t at = 0, last = -1;
  std::vector<uint8_t> header(PAGE_HEADER + 255);
  size_t last_size = 0;
  while (at < st.st_size) {
    if (!ReadAt(fd, header.data(), PAGE_HEADER, at) || std::memcmp(header.data(), "OggS", 4) != 0)
      return false;
    const size_t segments = header[26];
    if (!ReadAt(fd, header.data() + PAGE_HEADER, segments, at + off_t(PAGE_HEADER))) return false;
    size_t body = 0;
    for (size_t i = 0; i < segments; ++i)
      body += header[PAGE_HEADER + i];
    last = at;
    last_size = PAGE_HEADER + segments + body;
    at += off_t(last_size);
  }
  if (last < 0 || at != st.st_size) return false;
  std::vector<uint8_t> page(last_size);
  if (!ReadAt(fd, page.data(), page.size(), last) || !(page[5] & END_OF_STREAM)) return false;
  const uint64_t granule = Le64(page.data() + 6);
  if (granule < samples) return false;
  const uint64_t trimmed = granule - samples;
  for (int i = 0; i < 8; ++i)
    page[6 + size_t(i)] = uint8_t(trimmed >> (8 * i));
  std::memset(page.data() + 22, 0, 4);
  const uint32_t crc = OggCrc(page.data(), page.size());
  for (int i = 0; i < 4; ++i)
    page[22 + size_t(i)] = uint8_t(crc >> (8 * i));
  return ::pwrite(fd, page.data(), PAGE_HEADER, last) == ssize_t(PAGE_HEADER);
}

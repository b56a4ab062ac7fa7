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
  const uint64_t room = OPUS_PACKET_SAMPLES - (uint64_t(pre_skip) + frames) % OPUS_PACKET_SAMPLES;
  return room < OPUS_MIN_CONTINUATION ? room + OPUS_PACKET_SAMPLES : room;
}

bool TrimOggEnd(int fd, uint64_t samples) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return false;
  // Page to page from the start (only the headers are read), to the last one.
  struct Page {
    off_t at;
    size_t size, segments;
    uint64_t granule;
  };
  std::vector<Page> pages;
  std::vector<uint8_t> header(PAGE_HEADER + 255);
  for (off_t at = 0; at < st.st_size;) {
    if (!ReadAt(fd, header.data(), PAGE_HEADER, at) || std::memcmp(header.data(), "OggS", 4) != 0)
      return false;
    const size_t segments = header[26];
    if (!ReadAt(fd, header.data() + PAGE_HEADER, segments, at + off_t(PAGE_HEADER))) return false;
    size_t body = 0;
    for (size_t i = 0; i < segments; ++i)
      body += header[PAGE_HEADER + i];
    pages.push_back({at, PAGE_HEADER + segments + body, segments, Le64(header.data() + 6)});
    at += off_t(pages.back().size);
    if (at > st.st_size) return false;
  }
  if (pages.size() < 2) return false;
  const uint64_t granule = pages.back().granule;
  if (granule < samples) return false;
  const uint64_t trimmed = granule - samples;
  // The pages from `first` on become one; the granule position before them must not pass the
  // trimmed one (a page on which no packet ends has none: -1).
  const auto before = [&](size_t first) {
    for (size_t i = first; i-- > 0;)
      if (pages[i].granule != ~uint64_t(0)) return pages[i].granule;
    return uint64_t(0);
  };
  size_t first = pages.size() - 1, segments = pages[first].segments;
  while (before(first) > trimmed) {
    if (first <= 2) return false;  // never into the headers' pages
    --first;
    segments += pages[first].segments;
    if (segments > 255) return false;
  }
  // The joined page: the first one's header (its continued-packet flag, its sequence number),
  // the segment tables one after the other, then the bodies.
  std::vector<uint8_t> page(size_t(st.st_size - pages[first].at));
  if (!ReadAt(fd, page.data(), page.size(), pages[first].at)) return false;
  std::vector<uint8_t> joined(page.begin(), page.begin() + long(PAGE_HEADER));
  for (size_t i = first, at = 0; i < pages.size(); at += pages[i].size, ++i)
    joined.insert(joined.end(), page.begin() + long(at + PAGE_HEADER),
                  page.begin() + long(at + PAGE_HEADER + pages[i].segments));
  for (size_t i = first, at = 0; i < pages.size(); at += pages[i].size, ++i)
    joined.insert(joined.end(), page.begin() + long(at + PAGE_HEADER + pages[i].segments),
                  page.begin() + long(at + pages[i].size));
  joined[5] = uint8_t((joined[5] & 0x01) | END_OF_STREAM);
  joined[26] = uint8_t(segments);
  for (int i = 0; i < 8; ++i)
    joined[6 + size_t(i)] = uint8_t(trimmed >> (8 * i));
  std::memset(joined.data() + 22, 0, 4);
  const uint32_t crc = OggCrc(joined.data(), joined.size());
  for (int i = 0; i < 4; ++i)
    joined[22 + size_t(i)] = uint8_t(crc >> (8 * i));
  return ::pwrite(fd, joined.data(), joined.size(), pages[first].at) == ssize_t(joined.size()) &&
         ::ftruncate(fd, pages[first].at + off_t(joined.size())) == 0;
}

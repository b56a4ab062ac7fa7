#include "song/repeat_packing.h"

#include <cstring>

namespace {

constexpr size_t MIN_MATCH = 4;
constexpr int HASH_BITS = 13;
constexpr size_t MAX_LITERAL_RUN = 1 << 14;  // bounds the growth of bytes that never repeat

void PutNumber(uint64_t v, std::vector<uint8_t>& out) {
  while (v >= 0x80) {
    out.push_back(uint8_t(v | 0x80));
    v >>= 7;
  }
  out.push_back(uint8_t(v));
}

uint64_t GetNumber(const uint8_t*& p) {
  uint64_t v = 0;
  for (int shift = 0;; shift += 7) {
    const uint8_t b = *p++;
    v |= uint64_t(b & 0x7F) << shift;
    if (!(b & 0x80)) return v;
  }
}

uint32_t Read32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

uint32_t HashOf(uint32_t four_bytes) {
  return (four_bytes * 2654435761u) >> (32 - HASH_BITS);
}

void PutLiterals(const uint8_t* from, size_t count, std::vector<uint8_t>& out) {
  while (count > 0) {
    const size_t run = count < MAX_LITERAL_RUN ? count : MAX_LITERAL_RUN;
    PutNumber(uint64_t(run) << 1, out);
    out.insert(out.end(), from, from + run);
    from += run;
    count -= run;
  }
}

}  // namespace

void PackRepeats(const uint8_t* bytes, size_t n, std::vector<uint8_t>& out) {
  // The last place each hash of four bytes was seen (plus one; 0 = never).
  std::vector<uint32_t> seen(size_t(1) << HASH_BITS, 0);
  size_t literals = 0;  // start of the bytes not yet written
  size_t i = 0;
  while (i + MIN_MATCH <= n) {
    const uint32_t h = HashOf(Read32(bytes + i));
    const size_t candidate = seen[h];
    seen[h] = uint32_t(i + 1);
    if (candidate == 0 || Read32(bytes + candidate - 1) != Read32(bytes + i)) {
      ++i;
      continue;
    }
    const size_t from = candidate - 1;
    size_t length = MIN_MATCH;
    while (i + length < n && bytes[from + length] == bytes[i + length])
      ++length;
    PutLiterals(bytes + literals, i - literals, out);
    PutNumber((uint64_t(length - MIN_MATCH) << 1) | 1, out);
    PutNumber(i - from, out);
    // Remember a few places inside the copy too, so the next repeat can start there.
    for (size_t k = i + 1; k < i + length && k + MIN_MATCH <= n; k += 3)
      seen[HashOf(Read32(bytes + k))] = uint32_t(k + 1);
    i += length;
    literals = i;
  }
  PutLiterals(bytes + literals, n - literals, out);
}

void UnpackRepeats(const uint8_t* packed, size_t n, std::vector<uint8_t>& out) {
  const uint8_t* p = packed;
  const uint8_t* end = packed + n;
  while (p < end) {
    const uint64_t token = GetNumber(p);
    if (!(token & 1)) {
      const size_t run = size_t(token >> 1);
      out.insert(out.end(), p, p + run);
      p += run;
      continue;
    }
    const size_t length = size_t(token >> 1) + MIN_MATCH;
    const size_t distance = size_t(GetNumber(p));
    // Byte by byte: a copy may overlap the bytes it writes (a run repeating every few bytes).
    size_t from = out.size() - distance;
    for (size_t k = 0; k < length; ++k)
      out.push_back(out[from++]);
  }
}

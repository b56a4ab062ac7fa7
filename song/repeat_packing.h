#pragma once
// Packs a byte string by replacing repeats of earlier bytes with references back to them:
// songs repeat themselves (bars, patterns, copies), so the undo history keeps whole lists in
// a fraction of their size. Standard library only.

#include <cstddef>
#include <cstdint>
#include <vector>

// Appends the packed form of bytes[0..n) to `out`. It is a run of tokens, each a number of
// seven bits a byte (lowest first) whose lowest bit says what it is: 0, (number >> 1) bytes
// follow as they are; 1, a copy of (number >> 1) + 4 earlier bytes from the distance that a
// second number gives. Bytes that never repeat grow by 3 bytes in 16384.
void PackRepeats(const uint8_t* bytes, size_t n, std::vector<uint8_t>& out);

// Appends the bytes packed in packed[0..n) to `out`. The input must be what PackRepeats
// wrote.
void UnpackRepeats(const uint8_t* packed, size_t n, std::vector<uint8_t>& out);

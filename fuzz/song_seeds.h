#pragma once
// Songs made by our own edits and written by our own encoder, as the fuzzer's starting points:
// valid songs (names starting "valid-") and the same songs with one defect each that the loader
// must refuse (names starting "refused-").

#include <cstdint>
#include <string>
#include <vector>

struct SeedFile {
  std::string name;
  std::vector<uint8_t> bytes;
};

// Songs for pools of `capacity` entries per track (at least 8).
std::vector<SeedFile> MakeSongSeeds(uint16_t capacity);

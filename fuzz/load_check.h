#pragma once
// The properties every input to `Song::Load` must keep, checked one input at a time on a song
// that already holds events: a refused file leaves the song exactly as it was and shows only the
// refusal message; an accepted one leaves every list sound, keeps every byte that matters
// (saving it gives back the file's own bytes), and saving and loading it again gives the same
// song. The fuzz target and the findings test share it.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "song/song.h"

// Every track's pool in the checked song. Small, so that the fuzzer reaches full pools and
// counts above the capacity with short inputs.
constexpr uint16_t CHECK_POOL_CAPACITY = 24;

struct LoadOutcome {
  bool accepted = false;
  std::string fault;  // "" when every property held
};

class LoadChecker {
 public:
  // Makes a private folder for the files it loads and saves (in /dev/shm when it can).
  LoadChecker();
  ~LoadChecker();
  LoadChecker(const LoadChecker&) = delete;
  LoadChecker& operator=(const LoadChecker&) = delete;

  LoadOutcome Check(const uint8_t* data, size_t size);
  LoadOutcome Check(const std::vector<uint8_t>& bytes) { return Check(bytes.data(), bytes.size()); }

 private:
  void MakePreviousSong();

  Song song_;
  std::vector<std::string> calls_;
  std::string dir_;
  std::string input_path_;
  std::string saved_path_;
};

// libFuzzer entry point: every input is a song file handed to Song::Load, and any broken
// property of the load stops the run with its description (the input is then kept by libFuzzer).

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "fuzz/load_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static LoadChecker checker;
  const LoadOutcome outcome = checker.Check(data, size);
  if (!outcome.fault.empty()) {
    std::fprintf(stderr, "Song::Load broke a property: %s\n", outcome.fault.c_str());
    std::abort();
  }
  return 0;
}

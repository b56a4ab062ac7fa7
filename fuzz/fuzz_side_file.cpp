// libFuzzer entry point: every input is the text of a kept copy's side file handed to
// ParseSideFile; any broken property stops the run with its description.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/side_file_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string fault = CheckSideFile(data, size);
  if (!fault.empty()) {
    std::fprintf(stderr, "ParseSideFile broke a property: %s\n", fault.c_str());
    std::abort();
  }
  return 0;
}

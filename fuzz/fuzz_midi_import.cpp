// libFuzzer entry point: every input is a MIDI file handed to the reader and the import, and
// any broken property stops the run with its description (the input is then kept by libFuzzer).

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "fuzz/midi_import_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const MidiImportOutcome outcome = CheckMidiImport(data, size);
  if (!outcome.fault.empty()) {
    std::fprintf(stderr, "The MIDI import broke a property: %s\n", outcome.fault.c_str());
    std::abort();
  }
  return 0;
}

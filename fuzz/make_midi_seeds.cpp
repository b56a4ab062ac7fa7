// Writes the MIDI fuzzer's seed files into a folder: make_midi_seeds FOLDER

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "fuzz/midi_import_check.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  const std::filesystem::path dir = argv[1];
  std::filesystem::create_directories(dir);
  for (const MidiSeed& seed : MakeMidiSeeds()) {
    std::ofstream out(dir / (seed.name + ".mid"), std::ios::binary);
    out.write(reinterpret_cast<const char*>(seed.bytes.data()), std::streamsize(seed.bytes.size()));
    // A stream that failed to open stays failed through the write, so this one test also covers a
    // path that cannot be created. Seeds written before the failure stay in the folder.
    if (!out) {
      std::fprintf(stderr, "cannot write %s\n", (dir / seed.name).c_str());
      return 1;
    }
  }
  return 0;
}

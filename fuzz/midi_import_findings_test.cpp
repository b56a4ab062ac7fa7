// Every input the MIDI fuzzer ever found failing (fuzz/findings/midi/), and every seed, checked
// on each run with the fuzz target's own properties.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "fuzz/midi_import_check.h"

namespace fs = std::filesystem;

namespace {

TEST(MidiImportFindings, EveryKeptInputKeepsTheImportProperties) {
  const fs::path dir = MURVANE_MIDI_FINDINGS_DIR;
  ASSERT_TRUE(fs::is_directory(dir)) << dir;
  std::vector<fs::path> inputs;
  for (const fs::directory_entry& e : fs::directory_iterator(dir)) {
    if (e.is_regular_file() && e.path().filename() != "README.md") inputs.push_back(e.path());
  }
  std::sort(inputs.begin(), inputs.end());
  for (const fs::path& p : inputs) {
    std::ifstream in(p, std::ios::binary);
    const std::vector<uint8_t> bytes(std::istreambuf_iterator<char>(in), {});
    EXPECT_EQ(CheckMidiImport(bytes).fault, "") << p.filename();
  }
}

// The seeds are all readable and keep every property.
TEST(MidiImportFindings, EverySeedIsImportedAndKeepsTheProperties) {
  for (const MidiSeed& seed : MakeMidiSeeds()) {
    SCOPED_TRACE(seed.name);
    const MidiImportOutcome outcome = CheckMidiImport(seed.bytes);
    EXPECT_EQ(outcome.fault, "");
    EXPECT_TRUE(outcome.accepted);
  }
}

}  // namespace

#pragma once
// The properties every input to the MIDI import must keep: the reader either refuses it with
// one error (and the import then builds nothing) or the import builds a song that is sound
// (every list, every setting in its range, within the measures and pools), accounts for every
// note of the file (kept, or counted in the report), can be saved and loaded back as it is,
// exports to MIDI again, and comes out the same from the same bytes. The fuzz target and the
// findings test share it.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "song/song.h"

// Every track's pool in the imported song. Small, so that the fuzzer reaches full pools with
// short inputs.
constexpr uint16_t MIDI_CHECK_POOL_CAPACITY = 24;

struct MidiImportOutcome {
  bool accepted = false;
  std::string fault;  // "" when every property held
};

MidiImportOutcome CheckMidiImport(const uint8_t* data, size_t size);
inline MidiImportOutcome CheckMidiImport(const std::vector<uint8_t>& bytes) {
  return CheckMidiImport(bytes.data(), bytes.size());
}

// Seed files: songs exported by our own export, and a few files made by hand.
struct MidiSeed {
  std::string name;
  std::vector<uint8_t> bytes;
};
std::vector<MidiSeed> MakeMidiSeeds();

#pragma once
// murvane-render's MIDI input: a song named .mid or .midi (any case) is imported
// (player/midi_import.h) and then rendered, exported or saved like any song; what the import
// did and left out is said in one line, the program's last.

#include <string>

#include "player/midi_import.h"

struct Song;

// True when `path` was imported into `song`; otherwise false with `reason` saying why in a
// few English words.
bool ImportMidiSong(Song& song, const std::string& path, MidiImportReport& report,
                    std::string& reason);

// The report in one English line without a newline: what the song holds, the wait and grid,
// then everything left out or changed ("nothing left out" when there is nothing).
std::string MidiImportSummary(const std::string& path, const MidiImportReport& report);

// 1 when `path` ends in ".mrv", in any case: the output is the song itself.
int IsSongFileName(const std::string& path);

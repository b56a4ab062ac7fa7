#pragma once
// murvane-render's MIDI output: an OUT name ending in .mid or .midi (any case) writes the
// song's notes as a standard MIDI file (player/midi_export.h) in place of the sound.

#include <string>

#include "player/midi_export.h"

struct RenderArguments;

// What the export does for the program's arguments: the passes and the sounding tracks.
MidiExportOptions MidiOptionsOf(const RenderArguments& args);

// Why the export failed, as one English sentence after "murvane-render: ". `output_problem`
// says why no file could be started at the output (for CANNOT_CREATE).
std::string MidiExportFailure(MidiExportResult result, const std::string& output,
                              const std::string& output_problem);

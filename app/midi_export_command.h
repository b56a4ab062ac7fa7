#pragma once

// "MIDI書き出し...": the song's notes into a standard MIDI file.
void CommandExportMidi();

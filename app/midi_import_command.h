#pragma once

// "MIDI読み込み...": a MIDI file imported in place of the song, as Open replaces it.
void CommandImportMidi();

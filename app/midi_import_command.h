#pragma once

// "MIDI読み込み...": a MIDI file imported in place of the song, as Open replaces it.
void CommandImportMidi();
// True while the song bears the name an import gave it and no file of that name has been
// written: Save then asks for the name as Save As does.
bool ImportedSongNeedsName();
void ForgetImportedName();

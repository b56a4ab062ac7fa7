#pragma once
// Loading a song file for the command line: the song model's own loader, with the reasons for
// a refusal said in English (the model's messages are for the program's windows) and pools
// large enough for any song the program can save.

#include <string>

struct Song;

// True when `path` names something that is neither missing nor a folder; otherwise false with
// `reason` ("no such file", "it is a folder"). The song and the MIDI input check this first.
bool NamesAFile(const std::string& path, std::string& reason);

// True when `path` was loaded into `song`. Otherwise false with `reason` saying why in a few
// English words ("no such file", "not a Murvane song ..."), and the song unusable.
bool LoadSongFile(Song& song, const std::string& path, std::string& reason);

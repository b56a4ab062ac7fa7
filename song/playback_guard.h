#pragma once
// The check every song-changing entry point makes first: while the step clock runs, the audio
// thread reads the lists and the settings without a lock, so nothing may change them (the
// rule is written out in song.h).

struct Song;

// 1 when `song` may change now. While playback runs it says so on stderr, naming `entry`, and
// returns 0: the entry point then refuses and changes nothing. Where unsafe changes abort,
// it aborts the process instead.
int SongMayChange(const Song& song, const char* entry);

// Makes an unsafe change abort the process, so that a path which breaks the rule fails loudly.
// Every test program turns this on before its tests run; the program itself refuses and goes on.
void SetUnsafeSongChangeAborts(bool aborts);

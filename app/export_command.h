#pragma once

// "音声書き出し...": the song into an audio file (WAV, FLAC, Ogg Vorbis, Opus or MP3, by the
// chosen name's extension) or into one file per track.
void CommandExportWav();

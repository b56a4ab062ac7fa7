#pragma once
// The tags every exported audio file carries: its title, the software that wrote it, and for a
// game's loop the loop's points. WAV files keep the title and the software in a LIST/INFO chunk
// and the loop in a `smpl` chunk; FLAC, Ogg Vorbis and Opus files keep all of them as Vorbis
// comments (TITLE, ENCODER, LOOPSTART, LOOPLENGTH, LOOPEND); MP3 files keep the title and the
// software in an ID3v2.3 tag (TIT2, TSSE) and carry no loop.

#include <cstdint>
#include <optional>
#include <string>

#include "player/audio_format.h"

// A loop in the file's frames: the frames start .. start + length - 1 repeat. For Opus (48000
// frames a second) the frames are the decoded samples, counted after the stream's pre-skip.
struct AudioLoop {
  uint64_t start = 0;
  uint64_t length = 0;
};

struct AudioTags {
  std::string title;     // UTF-8; none when empty
  std::string software;  // UTF-8; none when empty
  std::optional<AudioLoop> loop;
};

// "Murvane" and the program's version.
std::string MurvaneSoftwareName();

// The title an export of the song file at `song_path` gets: its file name without the extension,
// in UTF-8 (a name that is not UTF-8 is read as Latin-1).
std::string TitleOfSongPath(const std::string& song_path);
// Whether `text` is well-formed UTF-8.
bool IsUtf8(const std::string& text);

// Whether `format` can mark a loop, and up to which frame (the loop's end, exclusive).
bool FormatMarksLoop(AudioFormat format);
uint64_t MaxLoopEndFrame(AudioFormat format);

// Writes `tags` into the complete file open at `fd` (readable and writable), in place of any
// tags of the same kind it holds: for WAV the LIST/INFO chunk (its loop is the encoder's,
// written when it began), for the other formats everything. The audio is not touched. False
// when the file could not be read as `format` or a write failed (the file may then be partly
// rewritten: it is a temporary file the caller throws away). Without any tag the file is not
// touched.
bool WriteAudioTags(int fd, AudioFormat format, const AudioTags& tags);

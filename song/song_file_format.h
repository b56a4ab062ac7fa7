#pragma once
// Layout of the .mrv song file, and the encoder and checker that `Song::Save` and
// `Song::Load` are built on (exposed for tests and benchmarks).

#include <cstddef>
#include <cstdint>
#include <vector>

#include "song/song.h"

inline constexpr char SONG_FILE_MAGIC[] = "Mrv-01";
constexpr size_t SONG_FILE_MAGIC_SIZE = 6;
constexpr size_t SONG_FILE_TRACKS_OFFSET = 18;
constexpr size_t SONG_FILE_TRACK_SIZE = 6;
constexpr size_t SONG_FILE_HEADER_END = 114;  // magic + 108-byte header
constexpr size_t SONG_FILE_EVENT_BYTES = 8;   // pos (4) + key + length + volume + pan
// The largest file that can be meaningful: every track with 65535 events. The loader reads
// no further, so bytes after the data never cost memory.
constexpr size_t SONG_FILE_MAX_SIZE = SONG_FILE_HEADER_END + 16 * 65535 * SONG_FILE_EVENT_BYTES;

enum class SongFileCheck {
  OK,
  BAD_MAGIC,
  TRUNCATED,
  BAD_GRID,
  BAD_WAVE,
  TOO_MANY_EVENTS,
  BAD_EVENT,
  UNORDERED
};

// Where each track's five arrays start, found while checking.
struct SongFileLayout {
  int counts[TRACK_COUNT] = {};
  size_t offsets[TRACK_COUNT] = {};
};

// The whole file for `song`, byte for byte.
std::vector<uint8_t> EncodeSongFile(const Song& song);

// Checks `size` bytes of a file against the song's invariants, for loading into `song`'s
// pools. Fills `layout` (when given) on the way.
SongFileCheck CheckSongFile(const uint8_t* data, size_t size, const Song& song,
                            SongFileLayout* layout);

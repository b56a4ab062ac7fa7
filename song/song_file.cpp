// The .mrv song file: "Mrv-01", a 108-byte little-endian header, then per track with events
// five parallel arrays (pos, key, length, volume, pan) in list order.

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "song/playback_guard.h"
#include "song/regular_file.h"
#include "song/safe_file.h"
#include "song/song.h"
#include "song/song_file_format.h"
#include "song/song_messages.h"

namespace {

void PutU16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}

// Shifts an unsigned copy so that negative values have a defined byte pattern: -2 is stored as FE
// FF FF FF.
void PutS32(uint8_t* p, int32_t v) {
  const uint32_t u = uint32_t(v);
  for (int i = 0; i < 4; ++i)
    p[i] = uint8_t(u >> (8 * i));
}

uint16_t GetU16(const uint8_t* p) {
  return uint16_t(p[0] | (p[1] << 8));
}

// Each byte is widened to 32 unsigned bits before its shift, since shifting a promoted int by 24
// could run into the sign bit.
int32_t GetS32(const uint8_t* p) {
  return int32_t(uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) |
                 (uint32_t(p[3]) << 24));
}

void ShowMessage(const Song& song, const char* text, const char* caption) {
  if (song.hooks.message_box) song.hooks.message_box(text, caption);
}

// Writes `bytes` over `path` without ever leaving a half-written file behind.
bool ReplaceFileContents(const std::string& path, const std::vector<uint8_t>& bytes) {
  SafeFile f;
  if (!BeginSafeFile(f, path)) return false;
  // The result can be ignored: a failed write sets f.failed, and the commit then removes the
  // temporary file and returns false.
  WriteSafeFile(f, bytes.data(), bytes.size());
  return CommitSafeFile(f);  // replaces the file only if the write succeeded
}

// Reads at most `limit` bytes of `path`. False when it is not a regular file (a named pipe
// would block the program, a device might never end) or cannot be opened or read.
bool ReadFilePrefix(const std::string& path, size_t limit, std::vector<uint8_t>& out) {
  int fd = -1;
  if (OpenRegularFile(path, fd) != OpenForReading::OPENED) return false;
  struct stat info;
  if (::fstat(fd, &info) != 0) {
    ::close(fd);
    return false;
  }
  // The size is only a first guess: the file may change while we read it.
  size_t capacity = info.st_size > 0 ? size_t(info.st_size) + 1 : 4096;
  // The spare byte lets a file of the expected size end without growing the buffer: for 500 bytes
  // the buffer is 501, the first read can return 500 and the next, asking for 1, returns 0. A file
  // longer than the limit is cut there and still counts as read.
  out.resize(capacity < limit ? capacity : limit);
  size_t got = 0;
  bool ok = true;
  while (got < limit) {
    // Growth happens only when the buffer is full and still below the limit, so the read below
    // never asks for 0 bytes, which would look like the end of the file.
    if (got == out.size()) out.resize(out.size() * 2 < limit ? out.size() * 2 : limit);
    const ssize_t n = ::read(fd, out.data() + got, out.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    if (n <= 0) break;
    got += size_t(n);
  }
  ::close(fd);
  out.resize(got);
  return ok;
}

}  // namespace

// Works in two passes: the first counts the events so that the buffer can be allocated once at its
// final size, the second fills it. The song must not change in between, or the arrays would no
// longer match their counts.
std::vector<uint8_t> EncodeSongFile(const Song& song) {
  int counts[TRACK_COUNT];
  size_t total = 0;
  for (int t = 0; t < TRACK_COUNT; ++t) {
    counts[t] = song.CountEvents(t);
    total += size_t(counts[t]);
  }
  std::vector<uint8_t> bytes(SONG_FILE_HEADER_END + SONG_FILE_EVENT_BYTES * total);
  uint8_t* p = bytes.data();
  std::memcpy(p, SONG_FILE_MAGIC, SONG_FILE_MAGIC_SIZE);
  PutU16(p + 6, song.wait_ms);
  p[8] = song.beats_per_bar;
  p[9] = song.steps_per_beat;
  PutS32(p + 10, song.loop_start);
  PutS32(p + 14, song.loop_end);
  for (int t = 0; t < TRACK_COUNT; ++t) {
    uint8_t* entry = p + SONG_FILE_TRACKS_OFFSET + SONG_FILE_TRACK_SIZE * t;
    PutU16(entry, song.tracks[t].settings.freq_adjust);
    entry[2] = song.tracks[t].settings.wave_index;
    entry[3] = 0;
    // The count fits in 16 bits because a track's events all come from one pool, whose capacity is
    // itself a uint16_t.
    PutU16(entry + 4, uint16_t(counts[t]));
  }
  uint8_t* out = p + SONG_FILE_HEADER_END;
  for (int t = 0; t < TRACK_COUNT; ++t) {
    const size_t n = size_t(counts[t]);
    if (n == 0) continue;
    // The five arrays lie end to end. For n = 3, pos takes bytes 0..11, key starts at 12, length
    // at 15, volume at 18 and pan at 21, ending at 24. CheckSongFile and Load compute the same
    // offsets, so a change here must be made there too.
    uint8_t* pos = out;
    uint8_t* key = pos + 4 * n;
    uint8_t* length = key + n;
    uint8_t* volume = length + n;
    uint8_t* pan = volume + n;
    for (const NoteEvent* e = song.tracks[t].head; e; e = e->next) {
      PutS32(pos, e->pos);
      pos += 4;
      *key++ = e->key;
      *length++ = e->length;
      *volume++ = e->volume;
      *pan++ = e->pan;
    }
    out += SONG_FILE_EVENT_BYTES * n;
  }
  return bytes;
}

int Song::Save() const {
  errno = 0;
  if (!ReplaceFileContents(song_path, EncodeSongFile(*this))) {
    // The message names the cause where the user can do something about it.
    const char* text = MSG_FILE_ACCESS;
    if (errno == ENOSPC || errno == EDQUOT) text = MSG_SAVE_DISK_FULL;
    if (errno == EROFS) text = MSG_SAVE_READ_ONLY;
    ShowMessage(*this, text, CAPTION_SAVE);
    return 0;
  }
  return 1;
}

// Validates everything Load relies on without touching the song. The layout is filled in track by
// track, so it is complete only when the result is OK.
SongFileCheck CheckSongFile(const uint8_t* data, size_t size, const Song& song,
                            SongFileLayout* layout) {
  // Only the first four characters are compared, so the rest of the magic may differ.
  if (size < SONG_FILE_MAGIC_SIZE || std::memcmp(data, SONG_FILE_MAGIC, 4) != 0)
    return SongFileCheck::BAD_MAGIC;
  // From here on the whole header is present, so the track entries below are read without further
  // size checks.
  if (size < SONG_FILE_HEADER_END) return SongFileCheck::TRUNCATED;
  if (data[8] == 0 || data[9] == 0) return SongFileCheck::BAD_GRID;

  size_t offset = SONG_FILE_HEADER_END;
  for (int t = 0; t < TRACK_COUNT; ++t) {
    const uint8_t* entry = data + SONG_FILE_TRACKS_OFFSET + SONG_FILE_TRACK_SIZE * t;
    const int wave_max = t < MELODY_TRACK_COUNT ? MELODY_WAVE_MAX : DRUM_WAVE_MAX;
    if (entry[2] > wave_max) return SongFileCheck::BAD_WAVE;
    const size_t n = GetU16(entry + 4);
    const size_t capacity = song.tracks[t].HasPool() ? song.tracks[t].pool.capacity : 0;
    // Load writes the events straight into the existing pool, so the count must fit the pool the
    // track has now, not just the song's nominal capacity.
    if (n > song.note_capacity || n > capacity) return SongFileCheck::TOO_MANY_EVENTS;
    if (layout) {
      layout->counts[t] = int(n);
      layout->offsets[t] = offset;
    }
    if (n == 0) continue;
    // Subtracting cannot wrap, because offset never exceeds size: it starts at the header end and
    // advances only after this check has passed.
    if (size - offset < SONG_FILE_EVENT_BYTES * n) return SongFileCheck::TRUNCATED;
    const uint8_t* pos = data + offset;
    const uint8_t* key = pos + 4 * n;
    const uint8_t* length = key + n;
    // Skips the volume array, which needs no check: 0..254 are volumes and 255 is UNSET, so any
    // byte is valid.
    const uint8_t* pan = length + 2 * n;
    // Branch-free passes over each array, so the compiler can vectorise them. Adding 1 maps
    // UNSET (255) to 0, so one unsigned comparison covers "in range or UNSET".
    unsigned bad = 0;
    for (size_t i = 0; i < n; ++i) {
      // For pan, 12 becomes 13 and passes, 13 becomes 14 and fails; for key, 95 becomes 96 and
      // passes, 96 becomes 97 and fails.
      bad |= unsigned(length[i] == 0) | unsigned(uint8_t(key[i] + 1) > KEY_COUNT) |
             unsigned(uint8_t(pan[i] + 1) > PAN_MAX + 1);
    }
    if (bad) return SongFileCheck::BAD_EVENT;
    unsigned unordered = 0;
    // Positions must rise strictly, so 0, 4, 4 is refused just like 0, 8, 4. A single event has
    // nothing to compare with and passes.
    for (size_t i = 1; i < n; ++i)
      unordered |= unsigned(GetS32(pos + 4 * i) <= GetS32(pos + 4 * (i - 1)));
    if (unordered) return SongFileCheck::UNORDERED;
    offset += SONG_FILE_EVENT_BYTES * n;
  }
  return SongFileCheck::OK;
}

int Song::Load() {
  if (!SongMayChange(*this, "Load")) return 0;
  std::vector<uint8_t> bytes;
  if (!ReadFilePrefix(song_path, SONG_FILE_MAX_SIZE, bytes)) {
    ShowMessage(*this, MSG_FILE_ACCESS, CAPTION_LOAD);
    return 0;
  }
  SongFileLayout layout;
  // The whole file is checked before the first field is assigned, so a refused file leaves the
  // current song as it was.
  if (CheckSongFile(bytes.data(), bytes.size(), *this, &layout) != SongFileCheck::OK) {
    ShowMessage(*this, MSG_FILE_UNUSABLE, CAPTION_LOAD);
    return 0;
  }

  const uint8_t* p = bytes.data();
  wait_ms = GetU16(p + 6);
  beats_per_bar = p[8];
  steps_per_beat = p[9];
  loop_start = GetS32(p + 10);
  loop_end = GetS32(p + 14);
  for (int t = 0; t < TRACK_COUNT; ++t) {
    const uint8_t* entry = p + SONG_FILE_TRACKS_OFFSET + SONG_FILE_TRACK_SIZE * t;
    Track& track = tracks[t];
    track.settings.freq_adjust = GetU16(entry);
    track.settings.wave_index = entry[2];

    const size_t n = size_t(layout.counts[t]);
    const uint8_t* pos = p + layout.offsets[t];
    const uint8_t* key = pos + 4 * n;
    const uint8_t* length = key + n;
    const uint8_t* volume = length + n;
    const uint8_t* pan = volume + n;
    NoteEvent* pool = track.pool.begin();
    // Events fill the pool from its start in file order, so each one's neighbours on the list are
    // also its neighbours in memory. The first gets no prev and the last no next.
    for (size_t i = 0; i < n; ++i) {
      // One whole-entry store per event: the entry is written in a few wide stores.
      pool[i] = NoteEvent{i > 0 ? &pool[i - 1] : nullptr,
                          i + 1 < n ? &pool[i + 1] : nullptr,
                          GetS32(pos + 4 * i),
                          length[i],
                          key[i],
                          volume[i],
                          pan[i]};
    }
    // Entries the previous song used beyond the new list are free again.
    for (NoteEvent* e = pool + n; e < track.pool.end(); ++e)
      *e = NoteEvent{};
    // An empty track needs a null head, because its first pool entry is free and must not be on
    // the list.
    track.head = n > 0 ? pool : nullptr;
  }

  // The hooks run after all tracks are stored, so whatever they read from the song is already the
  // new one.
  for (int t = 0; t < MELODY_TRACK_COUNT; ++t) {
    if (hooks.select_melody_wave) hooks.select_melody_wave(t, tracks[t].settings.wave_index);
  }
  for (int d = 0; d < DRUM_TRACK_COUNT; ++d) {
    // Drum settings sit behind the melody tracks, while the hook counts drums from 0: drum 2 takes
    // its wave from track 10.
    const int wave = tracks[MELODY_TRACK_COUNT + d].settings.wave_index;
    if (hooks.load_drum_wave) hooks.load_drum_wave(d, wave);
  }
  if (hooks.seek_play_position) hooks.seek_play_position(0);
  if (hooks.scroll_set_measure) hooks.scroll_set_measure(0);
  if (hooks.show_wait) hooks.show_wait(wait_ms);
  if (hooks.show_play_position) hooks.show_play_position(0, 0);
  if (hooks.build_grid_strips) hooks.build_grid_strips(beats_per_bar, steps_per_beat);
  return 1;
}

// The shell's autosave: change detection by digest, the interval timer and the session.

#include "app/autosave.h"

#include <QTimer>
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

#include "app/autosave_store.h"
#include "app/autosave_writer.h"
#include "app/recovery_session.h"
#include "song/song.h"
#include "song/song_file_format.h"

namespace {

constexpr int DEFAULT_INTERVAL_SECONDS = 60;

std::unique_ptr<KeptCopyWriter> writer;
SessionMark session_mark;
QTimer* timer = nullptr;
uint64_t unchanged_digest = 0;
bool has_unchanged = false;
uint64_t restored_digest = 0;
bool has_restored = false;

// The events in use over all tracks, read from the encoded header (no second walk of the
// lists).
int NotesInUse(const std::vector<uint8_t>& bytes) {
  int n = 0;
  for (int t = 0; t < TRACK_COUNT; ++t) {
    const uint8_t* count = bytes.data() + SONG_FILE_TRACKS_OFFSET + SONG_FILE_TRACK_SIZE * t + 4;
    n += count[0] | (count[1] << 8);
  }
  return n;
}

}  // namespace

int AutosaveIntervalMs() {
  if (const char* s = std::getenv("MURVANE_AUTOSAVE_SECONDS")) {
    const double seconds = std::atof(s);
    // Not below 10 ms, so that a tiny value never turns the timer into a busy loop.
    if (seconds > 0 && seconds <= 24 * 60 * 60) return std::max(10, int(seconds * 1000));
  }
  return DEFAULT_INTERVAL_SECONDS * 1000;
}

void StartAutosave() {
  if (writer) return;
  const std::string folder = RecoveryFolder();
  if (folder.empty()) return;
  writer = std::make_unique<KeptCopyWriter>(folder, NewSessionId());
  MarkSession(folder, writer->session(), session_mark);
  MarkSongUnchanged();
  timer = new QTimer;
  QObject::connect(timer, &QTimer::timeout, [] { KeepChangedSong(); });
  timer->start(AutosaveIntervalMs());
}

void EndAutosave() {
  if (!writer) return;
  delete timer;
  timer = nullptr;
  writer.reset();  // writes what is queued
  EndSession(session_mark);
  has_unchanged = has_restored = false;
}

void AbandonAutosave() {
  writer.reset();  // writes what is queued
}

bool AutosaveRunning() {
  return writer != nullptr;
}

void MarkSongUnchanged() {
  if (!writer) return;
  unchanged_digest = SongDigest(EncodeSongFile(the_song));
  has_unchanged = true;
  has_restored = false;
}

void MarkSongKept() {
  if (!writer) return;
  restored_digest = SongDigest(EncodeSongFile(the_song));
  has_restored = true;
  has_unchanged = false;
}

void KeepChangedSong() {
  // Once the pools are released (the program is ending) there is no song left to keep: an
  // interval that still came would otherwise keep an empty one.
  if (!writer || !the_song.tracks[0].pool.entries) return;
  KeepJob job;
  job.bytes = EncodeSongFile(the_song);
  job.digest = SongDigest(job.bytes);
  if (has_unchanged && job.digest == unchanged_digest) return;
  if (has_restored && job.digest == restored_digest) return;
  if (writer->KeptOrQueued(job.digest)) return;
  job.info.song_path = the_song.song_path;
  job.info.time_ms = WallClockMs();
  job.info.notes = NotesInUse(job.bytes);
  writer->Submit(std::move(job));
}

KeptCopyWriter* AutosaveWriter() {
  return writer.get();
}

std::string AutosaveFolder() {
  return writer ? writer->folder() : std::string();
}

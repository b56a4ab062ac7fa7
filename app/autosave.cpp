// The shell's autosave: change detection by digest, song identities, the interval timer, the
// session, and telling the user when nothing could be kept.

#include "app/autosave.h"

#include <unistd.h>

#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <system_error>
#include <vector>

#include "app/recovery_texts.h"
#include "app/screens/windows.h"
#include "recovery/autosave_store.h"
#include "recovery/autosave_writer.h"
#include "recovery/recovery_session.h"
#include "song/song.h"
#include "song/song_file_format.h"

namespace {

constexpr int DEFAULT_INTERVAL_SECONDS = 60;
// How often the shell looks whether the copies it handed over were written.
constexpr int WATCH_MS = 50;
// How long a discarding command waits for its copy: a copy takes milliseconds, and a disk that
// hangs longer counts as one that failed (the user is asked).
constexpr std::chrono::milliseconds DISCARD_WAIT{5000};

std::unique_ptr<KeptCopyWriter> writer;
SessionMark session_mark;
QTimer* timer = nullptr;
QTimer* watch = nullptr;
uint64_t unchanged_digest = 0;
bool has_unchanged = false;
uint64_t restored_digest = 0;
bool has_restored = false;
// The identity of the song whose copy the song was restored from, until it changes.
std::string restored_from_id;
std::string song_id;
int songs_begun = 0;
bool song_has_copies = false;
// Whether the song had changes that were not saved when it was last looked at.
bool song_unsaved = false;
int failures_seen = 0;
bool failure_told = false;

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

void NewSongId() {
  song_id = writer->session() + "." + std::to_string(++songs_begun);
  song_has_copies = false;
  restored_from_id.clear();
}

// Whether a song with this digest has nothing to keep: saved, loaded or restored as it is.
bool NothingToKeep(uint64_t digest) {
  return (has_unchanged && digest == unchanged_digest) ||
         (has_restored && digest == restored_digest);
}

// Once a session: the message naming the folder and the reason.
void TellKeepFailure() {
  if (failure_told || !writer) return;
  failure_told = true;
  const std::string reason = writer->last_failure();
  std::vector<char> text(256 + writer->folder().size() + reason.size());
  std::snprintf(text.data(), text.size(), FORMAT_CANNOT_KEEP, writer->folder().c_str(),
                reason.c_str());
  ShowMessage(main_window, text.data(), CAPTION_CANNOT_KEEP);
}

// Runs on the GUI thread while copies are being written: once the writer is idle, a copy
// that failed is told about.
void WatchWriter() {
  if (!writer || !watch) return;
  if (!writer->FlushWithin(std::chrono::milliseconds(0))) return;
  watch->stop();
  if (writer->failed() > failures_seen) {
    failures_seen = writer->failed();
    TellKeepFailure();
  }
}

void SubmitCopy(std::vector<uint8_t> bytes, uint64_t digest) {
  KeepJob job;
  job.info.notes = NotesInUse(bytes);
  job.bytes = std::move(bytes);
  job.digest = digest;
  // An untitled song's path is where it would be saved, in the working folder.
  job.info.song_path = AbsolutePath(the_song.song_path);
  job.info.song_id = song_id;
  job.info.time_ms = WallClockMs();
  writer->Submit(std::move(job));
  song_has_copies = true;
  if (watch && !watch->isActive()) watch->start(WATCH_MS);
}

void StopTimers() {
  delete timer;
  timer = nullptr;
  delete watch;
  watch = nullptr;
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
  // With no folder at all the writer still runs: each copy fails, and the user is told.
  const std::string folder = RecoveryFolder();
  writer = std::make_unique<KeptCopyWriter>(folder, NewSessionId());
  MarkSession(folder, writer->session(), session_mark);
  songs_begun = 0;
  failures_seen = 0;
  failure_told = false;
  song_unsaved = false;
  BeginNewSong();
  timer = new QTimer;
  QObject::connect(timer, &QTimer::timeout, [] { KeepChangedSong(); });
  timer->start(AutosaveIntervalMs());
  watch = new QTimer;
  QObject::connect(watch, &QTimer::timeout, [] { WatchWriter(); });
}

void EndAutosave() {
  if (!writer) return;
  StopTimers();
  writer.reset();  // writes what is queued
  EndSession(session_mark);
  has_unchanged = has_restored = false;
}

void EndAutosaveAfterSignal() {
  if (!writer || !song_unsaved) return EndAutosave();
  StopTimers();
  writer.reset();  // writes what is queued
  // The marker stays, unlocked: the next start finds this session ended without a clean exit.
  if (session_mark.fd >= 0) ::close(session_mark.fd);
  session_mark = SessionMark{};
  has_unchanged = has_restored = false;
}

void AbandonAutosave() {
  writer.reset();  // writes what is queued
}

bool AutosaveRunning() {
  return writer != nullptr;
}

void BeginNewSong() {
  if (!writer) return;
  NewSongId();
  MarkSongUnchanged();
}

void MarkSongUnchanged() {
  if (!writer) return;
  unchanged_digest = SongDigest(EncodeSongFile(the_song));
  has_unchanged = true;
  has_restored = false;
  song_unsaved = false;
  // The newest copy of a song saved with exactly its bytes is not needed any more.
  if (song_has_copies) writer->SongSaved(song_id, unchanged_digest);
}

void MarkSongSaved() {
  if (!writer) return;
  const bool saved_as_restored = has_restored && !restored_from_id.empty() &&
                                 SongDigest(EncodeSongFile(the_song)) == restored_digest;
  const std::string restored_from = restored_from_id;
  MarkSongUnchanged();
  if (saved_as_restored) writer->SongSaved(restored_from, restored_digest);
}

void MarkSongKept(const std::string& restored_from) {
  if (!writer) return;
  NewSongId();
  restored_from_id = restored_from;
  restored_digest = SongDigest(EncodeSongFile(the_song));
  has_restored = true;
  has_unchanged = false;
  song_unsaved = true;  // not saved to its file yet
}

void KeepChangedSong() {
  // Once the pools are released (the program is ending) there is no song left to keep: an
  // interval that still came would otherwise keep an empty one.
  if (!writer || !the_song.tracks[0].pool.entries) return;
  std::vector<uint8_t> bytes = EncodeSongFile(the_song);
  const uint64_t digest = SongDigest(bytes);
  song_unsaved = !(has_unchanged && digest == unchanged_digest);
  if (NothingToKeep(digest) || writer->KeptOrQueued(digest)) return;
  SubmitCopy(std::move(bytes), digest);
}

bool KeepChangedSongBeforeDiscard() {
  if (!writer || !the_song.tracks[0].pool.entries) return true;
  std::vector<uint8_t> bytes = EncodeSongFile(the_song);
  const uint64_t digest = SongDigest(bytes);
  if (NothingToKeep(digest)) return true;
  if (!writer->KeptOrQueued(digest)) SubmitCopy(std::move(bytes), digest);
  if (writer->FlushWithin(DISCARD_WAIT) && writer->Kept(digest)) return true;
  if (writer->failed() > failures_seen) {
    failures_seen = writer->failed();
    TellKeepFailure();
  }
  return AskYesNo(main_window, MSG_DISCARD_UNKEPT, CAPTION_DISCARD_UNKEPT) != 0;
}

KeptCopyWriter* AutosaveWriter() {
  return writer.get();
}

std::string AutosaveFolder() {
  return writer ? writer->folder() : std::string();
}

std::string CurrentSongId() {
  return writer ? song_id : std::string();
}

#pragma once
// The kept copies of songs in the recovery folder: each copy is a valid song file
// ("<name>~<session>~<n>.mrv", the exact bytes a save would write) with a side file
// ("….mrv.info") that records the song's own file name, the session that kept it, when, and how
// many notes it uses. No Qt: the background writer and the tests use it directly.

#include <cstdint>
#include <string>
#include <vector>

inline constexpr int KEPT_COPIES_PER_SONG = 5;
inline constexpr int64_t KEPT_COPY_MAX_AGE_MS = int64_t(30) * 24 * 60 * 60 * 1000;

// What one copy records beside the song's bytes.
struct KeptCopyInfo {
  std::string song_path;  // the song's own file name when it was kept
  std::string session;    // the session (process) that kept it
  int64_t time_ms = 0;    // when it was kept, milliseconds since the epoch
  int notes = 0;          // events in use over all tracks
};

struct KeptCopy {
  std::string file;  // the copy itself, a song file
  KeptCopyInfo info;
};

// `$XDG_STATE_HOME/murvane/recovery`, else `$HOME/.local/state/murvane/recovery`; "" when
// neither variable names a folder.
std::string RecoveryFolder();

// Makes the recovery folder if it is missing: its parents as usual, the folder itself for the
// user alone (0700). False, with the reason in `error`, when it is not a folder afterwards.
bool MakeRecoveryFolder(const std::string& folder, std::string& error);

// A session id no other running program has: the process id and the start time.
std::string NewSessionId();

// Writes one copy and its side file into `folder` (made if missing) through the safe-file
// writer. `sequence` makes the name unique within the session. False, with the reason in
// `error`, when anything failed; then neither file is left behind.
bool WriteKeptCopy(const std::string& folder, const std::vector<uint8_t>& bytes,
                   const KeptCopyInfo& info, int sequence, std::string& error);

// Every copy in `folder` with a readable side file, newest first.
std::vector<KeptCopy> ListKeptCopies(const std::string& folder);

// Removes the copies older than 30 days before `now_ms`, and of each song all but its newest
// five.
void PruneKeptCopies(const std::string& folder, int64_t now_ms);

// Milliseconds since the epoch.
int64_t WallClockMs();

// A fast 64-bit digest of a song's bytes: the shell compares songs by it.
uint64_t SongDigest(const std::vector<uint8_t>& bytes);

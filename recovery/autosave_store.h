#pragma once
// The kept copies of songs in the recovery folder: each copy is a valid song file
// ("<name>~<song id>~<n>.mrv", the exact bytes a save would write, 0600) with a side file
// ("….mrv.info", 0600, recovery/side_file.h) that records the song's identity and absolute path,
// the session that kept it, when, its digest and how many notes it uses. Nothing in the folder
// is trusted that this user did not make: the folder must be a real folder of this user that
// no one else may write, and only this user's regular files in it are read, never more than a
// side file or a song file can hold. No Qt: the background writer and the tests use it
// directly.

#include <cstdint>
#include <string>
#include <vector>

#include "recovery/side_file.h"

// What pruning keeps: of each song (identity) its newest five copies; none older than 90 days;
// at most 256 MB in all. An identity's newest copy goes only when the song was saved with
// exactly its bytes, or after 90 days, never for the size.
struct KeepLimits {
  int copies_per_song = 5;
  int64_t max_age_ms = int64_t(90) * 24 * 60 * 60 * 1000;
  uint64_t max_bytes = uint64_t(256) << 20;
};

struct KeptCopy {
  std::string file;      // the copy itself, a song file
  KeptCopyInfo info;     // from its side file; for an unknown copy only the time (the file's)
  bool known = false;    // false: its side file is missing or unusable (listed as "不明")
  std::string identity;  // what pruning groups by: the song's id, else one read from the name
  uint64_t bytes = 0;    // the copy's size, with its side file's when known
};

// `$XDG_STATE_HOME/murvane/recovery`, else `$HOME/.local/state/murvane/recovery`; "" when
// neither variable names a folder.
std::string RecoveryFolder();

// `path` made absolute (against the working folder) and normalised, as a side file records a
// song's path; `path` itself when that fails.
std::string AbsolutePath(const std::string& path);

// Whether `folder` may hold kept copies: a real folder (not a link) of this user that neither
// group nor others may write, and that this user may write. Else false with the reason (a
// text for the user) in `reason`.
bool RecoveryFolderUsable(const std::string& folder, std::string& reason);
// Makes the recovery folder if it is missing (its parents as usual, the folder itself 0700),
// then checks it as RecoveryFolderUsable does.
bool MakeRecoveryFolder(const std::string& folder, std::string& reason);

// A session id no other running program has: the process id and the start time.
std::string NewSessionId();

// Writes one copy and its side file into `folder` (made if missing) through the safe-file
// writer, both 0600. `sequence` makes the name unique within the session. False, with the
// reason in `error`, when anything failed; then neither file is left behind.
bool WriteKeptCopy(const std::string& folder, const std::vector<uint8_t>& bytes,
                   const KeptCopyInfo& info, int sequence, std::string& error);

// Every copy in a usable `folder`, newest first: this user's regular files named "*.mrv" no
// larger than a song file can be, each with what its side file says (at most 4 KiB of it is
// read) or, without a usable one, as unknown with the file's own time. Anything else (links,
// named pipes, devices, other users' files, oversized files) is passed over and left alone.
// Entries are opened without following links and without waiting.
std::vector<KeptCopy> ListKeptCopies(const std::string& folder);

// The song that was just saved: its identity and the digest of the bytes it was saved with.
struct SavedSong {
  std::string identity;
  uint64_t digest = 0;
};

// Removes what `limits` no longer keeps, as of `now_ms`. When `saved` is given, the newest copy
// of that song goes too if it holds exactly the saved bytes. Unknown copies are pruned like
// the others; a side file is removed only with its copy and only when it was read as one.
void PruneKeptCopies(const std::string& folder, int64_t now_ms, const SavedSong* saved = nullptr,
                     const KeepLimits& limits = {});

// Milliseconds since the epoch.
int64_t WallClockMs();

// A fast 64-bit digest of a song's bytes: the shell compares songs by it.
uint64_t SongDigest(const std::vector<uint8_t>& bytes);

// The text for the user of a system error (read-only, disk full, no permission, ...).
std::string KeepFailureReason(int error);

#pragma once
// The side file beside each kept copy ("….mrv.info"): what the copy was kept of. A header line,
// then "key=value" lines, and last the song's path, which runs to the end of the file so that
// any byte a path may hold (a line feed too) survives. The parser reads at most
// SIDE_FILE_MAX_BYTES and accepts only fields it can check: a planted or damaged side file is
// refused, never half believed. No Qt and no file access, so the fuzzer drives it directly.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

inline constexpr size_t SIDE_FILE_MAX_BYTES = 4096;
inline constexpr size_t SIDE_FILE_MAX_ID_BYTES = 64;
inline constexpr int64_t SIDE_FILE_MAX_TIME_MS = int64_t(1) << 53;
inline constexpr int SIDE_FILE_MAX_NOTES = 16 * 65535;

struct KeptCopyInfo {
  std::string song_path;  // the song's absolute path (an untitled song's: where it would be saved)
  std::string song_id;    // the song's identity: each song a session holds has its own
  std::string session;    // the session (process) that kept it
  int64_t time_ms = 0;    // when it was kept, milliseconds since the epoch
  int notes = 0;          // events in use over all tracks
  uint64_t digest = 0;    // SongDigest of the copy's bytes
  bool has_digest = false;
};

bool operator==(const KeptCopyInfo& a, const KeptCopyInfo& b);

// The side file's text for `info` (the current form, with identity and digest).
std::string FormatSideFile(const KeptCopyInfo& info);

// Reads a side file's text into `info`. False, with `info` unspecified, unless the text is at
// most SIDE_FILE_MAX_BYTES, starts with a known header, holds no key twice, and every field
// is well formed: identity and session 1 to 64 of [A-Za-z0-9._-], time and notes plain
// decimals in range, digest 16 lower-case hex digits, and the path absolute, without a NUL
// byte. The first form (no identity, no digest) is still read; unknown keys are skipped.
bool ParseSideFile(std::string_view text, KeptCopyInfo& info);

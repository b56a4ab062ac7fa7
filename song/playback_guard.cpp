/*
 * Refuses song edits while the playback hook reports running; a song without that hook may change.
 */
#include "song/playback_guard.h"

#include <cstdio>
#include <cstdlib>

#include "song/song.h"

namespace {
bool unsafe_change_aborts = false;
}

int SongMayChange(const Song& song, const char* entry) {
  if (!song.hooks.playback_running || !song.hooks.playback_running()) return 1;
  std::fprintf(stderr, "Murvane: %s refused: the song must not change while it plays\n", entry);
  // The message comes first, so an abort still names the entry point.
  if (unsafe_change_aborts) std::abort();
  return 0;
}

void SetUnsafeSongChangeAborts(bool aborts) {
  unsafe_change_aborts = aborts;
}

#pragma once
// The invariants of one track's list and pool, checked without a test framework so that the
// fuzz target can use them too.

#include <string>

#include "song/song.h"

// "" when the track is sound, else the first fault found: links that do not match, positions
// not strictly ascending, a listed event of length 0 or with a value out of range, an entry
// outside the pool, or an entry marked in use that is on no list.
inline std::string CheckTrack(const Song& song, int track) {
  const Track& t = song.tracks[track];
  const std::string where = "track " + std::to_string(track) + ": ";
  int listed = 0;
  const NoteEvent* prev = nullptr;
  for (const NoteEvent* e = t.head; e; prev = e, e = e->next) {
    if (e < t.pool.begin() || e >= t.pool.end()) return where + "entry outside the pool";
    if (++listed > t.pool.capacity) return where + "list longer than the pool (a cycle?)";
    const std::string at = where + "event at " + std::to_string(e->pos) + ": ";
    if (e->prev != prev) return at + "prev link does not match";
    if (prev && prev->pos >= e->pos) return at + "not after the event before it";
    if (e->length == 0) return at + "listed with length 0";
    if (e->key != UNSET && e->key >= KEY_COUNT) return at + "key out of range";
    if (e->volume != UNSET && e->volume > VOLUME_MAX) return at + "volume out of range";
    if (e->pan != UNSET && e->pan > PAN_MAX) return at + "pan out of range";
  }
  int used = 0, free = 0;
  song.CountNoteUsage(track, &used, &free);
  if (used != listed) return where + "entries in use that are on no list";
  if (used + free != t.pool.capacity) return where + "used + free is not the capacity";
  return "";
}

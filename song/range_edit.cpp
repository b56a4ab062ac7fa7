// Range edits on any track: delete a stretch, copy a stretch (repeated) to a place on the same
// or another track, and raise or lower pan, key or volume over a stretch. Ranges are inclusive.
// Every operation walks the list and the pool at most a fixed number of times.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "song/event_list.h"
#include "song/playback_guard.h"
#include "song/song.h"

namespace {

constexpr int64_t POS_MAX = std::numeric_limits<int32_t>::max();

// The track `number`, or null when the number is outside 0..15 or the track has no pool.
Track* EditableTrack(Song& song, int number) {
  if (number < 0 || number >= TRACK_COUNT) return nullptr;
  Track& t = song.tracks[number];
  return t.HasPool() ? &t : nullptr;
}

// Frees every event with from <= pos <= to. Returns the result DeleteRange reports.
int DeleteEvents(Track& track, int32_t from, int32_t to) {
  if (!track.head) return 0;
  NoteEvent* e = FirstEventAtOrAfter(track, from);
  if (!e || to < track.head->pos) return 0;  // wholly after or wholly before the events
  while (e && e->pos <= to) {
    NoteEvent* next = e->next;
    FreeEvent(track, e);
    e = next;
  }
  return 1;
}

int CountFree(const NotePool& pool) {
  int n = 0;
  for (const NoteEvent* e = pool.begin(); e != pool.end(); ++e)
    n += e->length == 0;
  return n;
}

// Links the sorted chain first..last into the list. The destination stretch has been
// cleared, so every remaining event lies before `block_start` or after the chain.
void SpliceChain(Track& track, NoteEvent* first, NoteEvent* last, int32_t block_start) {
  NoteEvent* head = track.head;
  if (!head) {
    first->prev = last->next = nullptr;
    track.head = first;
    return;
  }
  if (head->pos > last->pos) {
    first->prev = nullptr;
    last->next = head;
    head->prev = last;
    track.head = first;
    return;
  }
  NoteEvent* at = head;
  while (at->next && at->next->pos < block_start)
    at = at->next;
  first->prev = at;
  last->next = at->next;
  if (at->next) at->next->prev = last;
  at->next = first;
}

enum class ShiftField { PAN, KEY, VOLUME };

int Shift(Song& song, const ShiftSpec& shift, ShiftField which) {
  Track* track = EditableTrack(song, shift.range.track);
  if (!track || !track->head) return 0;
  const int n = song.CountEvents(shift.range.track, shift.range.from_pos, shift.range.to_pos);
  if (n == 0) return 0;

  // Volume stops at 254, one below UNSET, so no value ever becomes "no value".
  uint8_t NoteEvent::*field = &NoteEvent::pan;
  int upper = PAN_MAX;
  if (which == ShiftField::KEY) {
    field = &NoteEvent::key;
    upper = KEY_COUNT - 1;
  } else if (which == ShiftField::VOLUME) {
    field = &NoteEvent::volume;
    upper = VOLUME_MAX;
  }
  NoteEvent* e = FirstEventAtOrAfter(*track, shift.range.from_pos);
  for (int i = 0; i < n; ++i, e = e->next) {
    const int value = e->*field;
    if (value == UNSET) continue;
    const int moved = shift.direction == 0 ? std::min(value + shift.amount, upper)
                                           : std::max(value - shift.amount, 0);
    e->*field = uint8_t(moved);
  }
  return 1;
}

}  // namespace

int Song::DeleteRange(const RangeSpec& range) {
  if (!SongMayChange(*this, "DeleteRange")) return 0;
  Track* track = EditableTrack(*this, range.track);
  if (!track) return 0;
  return DeleteEvents(*track, range.from_pos, range.to_pos);
}

int Song::CopyRange(const CopySpec& copy, CopyRefusal* refusal) {
  CopyRefusal ignored;
  CopyRefusal& why = refusal ? *refusal : ignored;
  why = CopyRefusal::BAD_REQUEST;
  if (!SongMayChange(*this, "CopyRange")) return 0;
  const RangeSpec& src = copy.source;
  Track* source = EditableTrack(*this, src.track);
  Track* dest = EditableTrack(*this, copy.dest_track);
  // A reversed source range or a count below 1 asks for no copy: refuse, change nothing.
  if (!source || !dest || copy.repeat < 1 || src.from_pos > src.to_pos) return 0;

  // The block the copies cover, in 64 bits; a block that would run past the largest step
  // is refused rather than wrapped onto negative steps.
  const int64_t span = int64_t(src.to_pos) - src.from_pos + 1;
  const int64_t block_last = copy.dest_pos + span * copy.repeat - 1;
  if (block_last > POS_MAX) {
    why = CopyRefusal::PAST_LAST_STEP;
    return 0;
  }

  const int n = CountEvents(src.track, src.from_pos, src.to_pos);
  NoteEvent* from = FirstEventAtOrAfter(*source, src.from_pos);
  why = CopyRefusal::NONE;
  if (!from) return 1;  // nothing at or after the source range: nothing changes
  // The snapshot needs room for the n source events; the room is missing only when its
  // allocation failed, and then the copy is refused before anything changes.
  if (size_t(n) > copy_scratch.capacity) {
    why = CopyRefusal::BAD_REQUEST;
    return 0;
  }

  // Before anything changes: the destination must hold every copy, counting the entries the
  // clear of the destination stretch will give back.
  const int64_t needed = int64_t(n) * copy.repeat;
  const int32_t block_end = int32_t(block_last);
  if (needed > 0) {
    const int64_t available =
        CountFree(dest->pool) + CountEvents(copy.dest_track, copy.dest_pos, block_end);
    if (needed > available) {
      why = CopyRefusal::NO_ROOM;
      return 0;
    }
  }

  // Taken before the clear, so a copy onto an overlapping part of the same track copies the
  // events as they were.
  NoteEvent* scratch = copy_scratch.begin();
  NoteEvent* e = from;
  for (int i = 0; i < n; ++i, e = e->next)
    scratch[i] = *e;

  DeleteEvents(*dest, copy.dest_pos, block_end);
  if (needed == 0) return 1;

  // One pass over the pool takes the entries in the order repeated lowest-index searches
  // would, and fills them copy by copy, in ascending position.
  NoteEvent* entry = dest->pool.begin();
  NoteEvent* first = nullptr;
  NoteEvent* last = nullptr;
  for (int32_t r = 0; r < copy.repeat; ++r) {
    const int64_t start = copy.dest_pos + span * r;
    for (int i = 0; i < n; ++i) {
      while (entry->length != 0)
        ++entry;  // the check above guarantees one is left
      // The offset in the source range may need more than 32 bits; the copy's step does not.
      const NoteEvent& c = scratch[i];
      const int64_t offset = int64_t(c.pos) - src.from_pos;
      *entry = NoteEvent{last, nullptr, int32_t(start + offset), c.length, c.key, c.volume, c.pan};
      if (last)
        last->next = entry;
      else
        first = entry;
      last = entry++;
    }
  }
  SpliceChain(*dest, first, last, copy.dest_pos);
  return 1;
}

int Song::ShiftPan(const ShiftSpec& shift) {
  if (!SongMayChange(*this, "ShiftPan")) return 0;
  return Shift(*this, shift, ShiftField::PAN);
}
int Song::ShiftKey(const ShiftSpec& shift) {
  if (!SongMayChange(*this, "ShiftKey")) return 0;
  return Shift(*this, shift, ShiftField::KEY);
}
int Song::ShiftVolume(const ShiftSpec& shift) {
  if (!SongMayChange(*this, "ShiftVolume")) return 0;
  return Shift(*this, shift, ShiftField::VOLUME);
}

#pragma once
// Small walks and links on one track's sorted event list, shared by the note and range edits
// and the sequencer's seek.
// Every walk starts at the head or at a given event; nothing here allocates.

#include <cstdint>

#include "song/song.h"

// The first event whose `pos` is at or after `pos`, or null when every event lies before it.
inline NoteEvent* FirstEventAtOrAfter(const Track& track, int32_t pos) {
  NoteEvent* e = track.head;
  while (e && e->pos < pos)
    e = e->next;
  return e;
}

// The last event of the list, or null for an empty list.
inline NoteEvent* LastEvent(const Track& track) {
  NoteEvent* e = track.head;
  while (e && e->next)
    e = e->next;
  return e;
}

// The nearest note before `e` (pan and volume events, whose key is UNSET, are stepped over).
inline NoteEvent* SoundingNoteBefore(NoteEvent* e) {
  NoteEvent* r = e->prev;
  while (r && r->key == UNSET)
    r = r->prev;
  return r;
}

// The nearest note after `e`.
inline NoteEvent* SoundingNoteAfter(NoteEvent* e) {
  NoteEvent* s = e->next;
  while (s && s->key == UNSET)
    s = s->next;
  return s;
}

// Links the entry `fresh` into the list right before `at`.
inline void LinkBefore(Track& track, NoteEvent* at, NoteEvent* fresh) {
  fresh->prev = at->prev;
  fresh->next = at;
  if (at->prev)
    at->prev->next = fresh;
  else
    track.head = fresh;
  at->prev = fresh;
}

// Links the entry `fresh` into the list right after `at`.
inline void LinkAfter(NoteEvent* at, NoteEvent* fresh) {
  fresh->prev = at;
  fresh->next = at->next;
  if (at->next) at->next->prev = fresh;
  at->next = fresh;
}

// The step after the last one a note sounds on, in 64 bits so a note near the largest
// position cannot overflow.
inline int64_t NoteEnd(const NoteEvent& e) {
  return int64_t(e.pos) + e.length;
}

// Single-event edits on the list of the edited track: the mouse's place, lengthen, re-key,
// cut and remove, and the pan and volume lanes.

#include "song/event_list.h"
#include "song/playback_guard.h"
#include "song/song.h"

namespace {

constexpr uint8_t NEW_NOTE_VOLUME = 200;
constexpr uint8_t MAX_NOTE_LENGTH = 255;

// The edited track, or null when it is out of range or has no pool (then nothing is edited).
Track* EditedTrack(Song& song) {
  if (song.current_track < 0 || song.current_track >= TRACK_COUNT) return nullptr;
  Track& t = song.tracks[song.current_track];
  return t.HasPool() ? &t : nullptr;
}

void MakeNewNote(NoteEvent* e, int32_t pos, int key) {
  e->pos = pos;
  e->length = 1;
  e->key = uint8_t(key);
  e->volume = NEW_NOTE_VOLUME;
  e->pan = PAN_CENTRE;
}

void MakeLaneEvent(NoteEvent* e, int32_t pos, uint8_t volume, uint8_t pan) {
  e->pos = pos;
  e->length = 1;
  e->key = UNSET;
  e->volume = volume;
  e->pan = pan;
}

// Keeps the note before `e` from sounding on into `e`'s step.
void ShortenNoteBefore(NoteEvent* e) {
  NoteEvent* r = SoundingNoteBefore(e);
  if (r && e->pos < NoteEnd(*r)) r->length = uint8_t(e->pos - r->pos);
}

void Preview(Song& song, int key) {
  if (song.hooks.preview_note)
    song.hooks.preview_note(key, song.current_track,
                            song.tracks[song.current_track].settings.freq_adjust);
}

// The pan lane and the volume lane: set the value on the event at `pos`, or add a lane event.
// `field` picks `pan` or `volume`.
int SetLaneValue(Song& song, int32_t pos, uint8_t value, uint8_t NoteEvent::*field) {
  Track* track = EditedTrack(song);
  if (!track) return 0;
  NoteEvent* fresh = Song::FindFreeNote(track->pool);
  if (!fresh) return 0;  // a full pool refuses even a change of an existing event

  const bool is_pan = field == &NoteEvent::pan;
  const uint8_t volume = is_pan ? UNSET : value;
  const uint8_t pan = is_pan ? value : UNSET;
  if (!track->head) {
    MakeLaneEvent(fresh, pos, volume, pan);
    fresh->prev = fresh->next = nullptr;
    track->head = fresh;
    return 1;
  }
  NoteEvent* e = FirstEventAtOrAfter(*track, pos);
  if (e && e->pos == pos) {
    e->*field = value;
    return 1;
  }
  MakeLaneEvent(fresh, pos, volume, pan);
  if (e)
    LinkBefore(*track, e, fresh);
  else
    LinkAfter(LastEvent(*track), fresh);
  return 1;
}

}  // namespace

int Song::PlaceNote(int32_t pos, int key) {
  if (!SongMayChange(*this, "PlaceNote")) return 0;
  Track* track = EditedTrack(*this);
  if (!track || key < 0 || key >= KEY_COUNT) return 0;
  NoteEvent* fresh = FindFreeNote(track->pool);
  if (!fresh) return 0;  // also when the click would only lengthen or re-key

  if (!track->head) {
    Preview(*this, key);
    MakeNewNote(fresh, pos, key);
    fresh->prev = fresh->next = nullptr;
    track->head = fresh;
    return 1;
  }

  NoteEvent* e = FirstEventAtOrAfter(*track, pos);
  if (!e) {  // every event lies before `pos`: append
    Preview(*this, key);
    MakeNewNote(fresh, pos, key);
    LinkAfter(LastEvent(*track), fresh);
    ShortenNoteBefore(fresh);
    return 1;
  }
  if (e->pos > pos) {  // insert before E
    Preview(*this, key);
    MakeNewNote(fresh, pos, key);
    LinkBefore(*track, e, fresh);
    ShortenNoteBefore(fresh);
    return 1;
  }
  if (e->key == key) {  // lengthen by one step
    if (e->length == MAX_NOTE_LENGTH) return 0;
    ++e->length;
    // Only the next note is freed; lane events in between stay.
    NoteEvent* s = SoundingNoteAfter(e);
    if (s && s->pos < NoteEnd(*e)) FreeEvent(*track, s);
    return 1;
  }
  // Re-key: a lane event becomes a note of length 1 and keeps its pan and volume.
  Preview(*this, key);
  e->key = uint8_t(key);
  ShortenNoteBefore(e);
  return 1;
}

int Song::CutNote(int32_t pos, int key) {
  if (!SongMayChange(*this, "CutNote")) return 0;
  Track* track = EditedTrack(*this);
  if (!track || !track->head) return 0;
  NoteEvent* e = FirstEventAtOrAfter(*track, pos);
  if (!e) return 0;
  // A note is cut only at its start; lane events never match a real key.
  if (e->pos != pos || e->key == UNSET || e->key != key) return 1;
  if (--e->length == 0) FreeEvent(*track, e);
  return 1;
}

int Song::SetPanEvent(int32_t pos, int pan) {
  if (!SongMayChange(*this, "SetPanEvent")) return 0;
  if (pan < 0 || pan > PAN_MAX) return 0;
  return SetLaneValue(*this, pos, uint8_t(pan), &NoteEvent::pan);
}

int Song::SetVolumeEvent(int32_t pos, int volume) {
  if (!SongMayChange(*this, "SetVolumeEvent")) return 0;
  if (volume < 0 || volume > VOLUME_MAX) return 0;
  return SetLaneValue(*this, pos, uint8_t(volume), &NoteEvent::volume);
}

int Song::RemoveEventAt(int32_t pos) {
  if (!SongMayChange(*this, "RemoveEventAt")) return 0;
  Track* track = EditedTrack(*this);
  if (!track || !track->head) return 0;
  NoteEvent* e = FirstEventAtOrAfter(*track, pos);
  if (!e) return 0;
  if (e->pos != pos) return 1;
  FreeEvent(*track, e);
  return 1;
}

/*
 * Sets up the song, copies its settings in and out, and manages the event pools. InitDefaults
 * fills in the fields and passes them through SetSettings, which replaces the pools by way of
 * ReleaseNotes and AllocateNotes. Pools and track lists share the same entries: a nonzero length
 * marks one as used, and FreeEvent updates both sides. The members that change the song ask
 * SongMayChange first; FreeEvent does not, leaving that to its callers.
 */
#include "song/song.h"

#include <new>

#include "song/playback_guard.h"
#include "song/song_messages.h"

Song the_song;

namespace {

void MarkFree(NoteEvent& e) {
  e = NoteEvent{};
}

}  // namespace

void FreeEvent(Track& track, NoteEvent* event) {
  if (event->prev)
    event->prev->next = event->next;
  else
    track.head = event->next;
  if (event->next) event->next->prev = event->prev;
  // Comes last because it clears prev and next too; length 0 is what lets FindFreeNote hand the
  // entry out again.
  MarkFree(*event);
}

int Song::InitDefaults() {
  if (!SongMayChange(*this, "InitDefaults")) return 0;
  current_track = 0;
  beats_per_bar = 4;
  steps_per_beat = 4;
  note_capacity = DEFAULT_NOTE_CAPACITY;
  wait_ms = 128;
  loop_start = 0;
  loop_end = 4080;
  for (Track& t : tracks)
    t.settings = TrackSettings{1000, 0};
  SongSettings s;
  // Reading the fields back and applying them with every bit set allocates the pools and calls the
  // hooks; notes already in the song are lost.
  GetSettings(s);
  return SetSettings(s, SETTINGS_ALL);
}

void Song::GetSettings(SongSettings& out) const {
  out.wait_ms = wait_ms;
  out.beats_per_bar = beats_per_bar;
  out.steps_per_beat = steps_per_beat;
  out.note_capacity = note_capacity;
  out.loop_start = loop_start;
  out.loop_end = loop_end;
  for (int t = 0; t < TRACK_COUNT; ++t)
    out.track_settings[t] = tracks[t].settings;
}

int Song::SetSettings(const SongSettings& in, SettingsMask mask) {
  if (!SongMayChange(*this, "SetSettings")) return 0;
  if (mask & SETTINGS_GRID) {
    steps_per_beat = in.steps_per_beat;
    beats_per_bar = in.beats_per_bar;
    if (hooks.build_grid_strips) hooks.build_grid_strips(beats_per_bar, steps_per_beat);
  }
  if (mask & SETTINGS_CAPACITY) {
    note_capacity = in.note_capacity;
    // Frees the old pools before new ones are requested, so both sets are never held at once and a
    // failure leaves no track with an old pool.
    ReleaseNotes();
    if (!AllocateNotes(note_capacity)) {
      // Without a pool on every track no edit can work: say so and stop in order.
      if (hooks.message_box) hooks.message_box(MSG_OUT_OF_MEMORY, CAPTION_MEMORY);
      if (hooks.stop_program) hooks.stop_program();
    }
  }
  if (mask & SETTINGS_WAIT) {
    wait_ms = in.wait_ms;
    if (hooks.show_wait) hooks.show_wait(wait_ms);
  }
  if (mask & SETTINGS_LOOP) {
    loop_start = in.loop_start;
    loop_end = in.loop_end;
  }
  if (mask & SETTINGS_FREQ_ADJUST) {
    for (int t = 0; t < MELODY_TRACK_COUNT; ++t)
      tracks[t].settings.freq_adjust = in.track_settings[t].freq_adjust;
  }
  // Follows the capacity step because AllocateNotes resets wave_index to 0, which would wipe waves
  // applied earlier.
  if (mask & SETTINGS_WAVE) {
    for (int t = 0; t < TRACK_COUNT; ++t)
      tracks[t].settings.wave_index = in.track_settings[t].wave_index;
  }
  return 1;
}

int Song::AllocateNotes(uint16_t capacity) {
  if (!SongMayChange(*this, "AllocateNotes")) return 0;
  for (Track& t : tracks) {
    t.settings.wave_index = 0;
    t.head = nullptr;
    t.pool.entries.reset(new (std::nothrow) NoteEvent[capacity]);
    // Capacity 0 on failure keeps begin() equal to end(), so loops over the pool do nothing.
    t.pool.capacity = t.pool.entries ? capacity : 0;
    if (!t.pool.entries) return 0;
  }
  copy_scratch.entries.reset(new (std::nothrow) NoteEvent[capacity]);
  copy_scratch.capacity = copy_scratch.entries ? capacity : 0;
  if (!copy_scratch.entries) return 0;
  for (int t = 0; t < MELODY_TRACK_COUNT; ++t) {
    if (hooks.select_melody_wave) hooks.select_melody_wave(t, tracks[t].settings.wave_index);
  }
  for (int d = 0; d < DRUM_TRACK_COUNT; ++d) {
    if (hooks.load_drum_wave) hooks.load_drum_wave(d, 0);  // "BassDram"
  }
  current_track = 0;
  return 1;
}

void Song::ReleaseNotes() {
  if (!SongMayChange(*this, "ReleaseNotes")) return;
  for (Track& t : tracks) {
    t.pool.entries.reset();
    t.pool.capacity = 0;
    t.head = nullptr;
  }
  copy_scratch.entries.reset();
  copy_scratch.capacity = 0;
}

NoteEvent* Song::FindFreeNote(const NotePool& pool) {
  for (NoteEvent* e = pool.begin(); e != pool.end(); ++e) {
    if (e->length == 0) return e;
  }
  return nullptr;
}

int Song::CountEvents(int track) const {
  if (track < 0 || track >= TRACK_COUNT) return 0;
  int n = 0;
  for (const NoteEvent* e = tracks[track].head; e; e = e->next)
    ++n;
  return n;
}

// Relies on the list being sorted by pos. With events at 0, 4, 8 and 12, the range 4..8 skips one,
// counts two and stops at 12; a reversed range gives 0.
int Song::CountEvents(int track, int32_t first, int32_t last) const {
  if (track < 0 || track >= TRACK_COUNT) return 0;
  const NoteEvent* e = tracks[track].head;
  while (e && e->pos < first)
    e = e->next;
  int n = 0;
  for (; e && e->pos <= last; e = e->next)
    ++n;
  return n;
}

void Song::CountNoteUsage(int track, int* used, int* free) const {
  int u = 0, f = 0;
  if (track >= 0 && track < TRACK_COUNT) {
    for (const NoteEvent* e = tracks[track].pool.begin(); e != tracks[track].pool.end(); ++e) {
      if (e->length)
        ++u;
      else
        ++f;
    }
  }
  if (used) *used = u;
  if (free) *free = f;
}

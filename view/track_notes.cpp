// The notes of the tracks of the edited track's kind, and the edited track's lane markers.

#include "song/song.h"
#include "view/bitmaps.h"
#include "view/redraw.h"

namespace {

struct NoteStyle {
  SpriteRect head, tail;
  bool lane_markers;
};

constexpr NoteStyle OTHER_TRACK{RECT_HEAD_OTHER, RECT_TAIL_OTHER, false};
constexpr NoteStyle EDITED_TRACK{RECT_HEAD_EDIT, RECT_TAIL_EDIT, true};

// Where drawing a track starts: the last note (an event with a key) before the first event at
// or after `first_step`, whose tail may reach into the view, or the list's head. Notes of one
// track never overlap, so no earlier note can reach further. A track whose events all lie
// before the view starts from its last note the same way, so a long last note still shows.
const NoteEvent* FirstEventToDraw(const Track& track, int64_t first_step) {
  const NoteEvent* last_before = nullptr;
  const NoteEvent* e = track.head;
  while (e && e->pos < first_step) {
    last_before = e;
    e = e->next;
  }
  const NoteEvent* start = e ? (e->prev ? e->prev : e) : last_before;
  while (start && start->prev && start->key == UNSET)
    start = start->prev;
  return start;
}

void DrawTrack(const Track& track, const NoteStyle& style, int64_t first_step, int key_offset) {
  for (const NoteEvent* e = FirstEventToDraw(track, first_step); e; e = e->next) {
    const int64_t x = StepX(e->pos, first_step);
    if (x > VIEW_WIDTH) break;
    // An UNSET key always lands above the roll.
    const int y = KEY_ROW_HEIGHT * (HIGHEST_KEY - e->key - key_offset);
    if (y >= 0 && y < ROLL_HEIGHT - HEAD_TOP) {
      if (x > -STEP_WIDTH) BlitSprite(int(x), y + HEAD_TOP, style.head, SHEET_NOTE);
      for (int j = 1; j < e->length; ++j) {
        const int64_t tail_x = x + STEP_WIDTH * j;
        if (tail_x >= VIEW_WIDTH) break;
        if (tail_x > -STEP_WIDTH) BlitSprite(int(tail_x), y + TAIL_TOP, style.tail, SHEET_NOTE);
      }
    }
    if (!style.lane_markers || x <= -STEP_WIDTH) continue;
    if (e->pan != UNSET)
      BlitSprite(int(x), PAN_MARK_BASE - PAN_MARK_STEP * e->pan, RECT_LANE_MARK, SHEET_NOTE);
    if (e->volume != UNSET)
      BlitSprite(int(x), VOLUME_MARK_BASE - e->volume / VOLUME_MARK_DIVISOR, RECT_LANE_MARK,
                 SHEET_NOTE);
  }
}

}  // namespace

void DrawTrackNotes(int64_t first_step, int key_offset) {
  const int edited = the_song.current_track;
  if (edited < 0 || edited >= TRACK_COUNT) return;
  // Melody and drum tracks are never shown together.
  const int first = edited < MELODY_TRACK_COUNT ? 0 : MELODY_TRACK_COUNT;
  const int last = edited < MELODY_TRACK_COUNT ? MELODY_TRACK_COUNT : TRACK_COUNT;
  for (int t = first; t < last; ++t) {
    if (t != edited) DrawTrack(the_song.tracks[t], OTHER_TRACK, first_step, key_offset);
  }
  // The edited track's notes lie on top.
  DrawTrack(the_song.tracks[edited], EDITED_TRACK, first_step, key_offset);
}

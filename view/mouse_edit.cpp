#include "view/mouse_edit.h"

#include "player/play_state.h"
#include "song/song.h"
#include "song/song_history.h"
#include "view/geometry.h"
#include "view/redraw.h"
#include "view/scroll.h"
#include "view/view_windows.h"

namespace {

SongHistory* press_history = nullptr;

// The zones under the roll, in client y; the rows between them belong to none.
constexpr int PAN_ZONE_TOP = 292, PAN_ZONE_BOTTOM = 357;        // inclusive
constexpr int VOLUME_ZONE_TOP = 365, VOLUME_ZONE_BOTTOM = 427;  // inclusive
constexpr int PAN_ZONE_BASE = 356;                              // pan = (356 - y) / 5
constexpr int VOLUME_ZONE_BASE = 428;                           // volume = 4 * (428 - y)

// The edits a press can make, by zone and button.
enum class MouseEdit { NONE, PLACE_NOTE, CUT_NOTE, SET_PAN, SET_VOLUME, REMOVE_EVENT };

// What a press means: the edit, its step and its key, pan or volume.
struct PressTarget {
  MouseEdit edit = MouseEdit::NONE;
  int step = 0;
  int value = 0;
};

PressTarget TargetOfPress(ClientPoint p, bool right_button, int first_step, int key_offset) {
  if (p.x < GRID_LEFT) return {};
  const int step = first_step + (p.x - GRID_LEFT) / STEP_WIDTH;
  if (p.y >= 0 && p.y < ROLL_HEIGHT) {
    const int key = HIGHEST_KEY - p.y / KEY_ROW_HEIGHT - key_offset;
    return {right_button ? MouseEdit::CUT_NOTE : MouseEdit::PLACE_NOTE, step, key};
  }
  if (p.y >= PAN_ZONE_TOP && p.y <= PAN_ZONE_BOTTOM) {
    if (right_button) return {MouseEdit::REMOVE_EVENT, step, 0};
    return {MouseEdit::SET_PAN, step, (PAN_ZONE_BASE - p.y) / PAN_MARK_STEP};
  }
  if (p.y >= VOLUME_ZONE_TOP && p.y <= VOLUME_ZONE_BOTTOM) {
    if (right_button) return {MouseEdit::REMOVE_EVENT, step, 0};
    return {MouseEdit::SET_VOLUME, step, VOLUME_MARK_DIVISOR * (VOLUME_ZONE_BASE - p.y)};
  }
  return {};
}

void HandlePress(bool right_button) {
  if (play_state.playing) return;  // the song does not change while it plays
  const ScrollState view = ScrollGet();
  const int first_step = view.measure * the_song.StepsPerMeasure();
  const PressTarget t = TargetOfPress(CursorClientPos(), right_button, first_step, view.key_offset);
  if (t.edit == MouseEdit::NONE) return;  // and no redraw
  // The edits report a change even where they made none, so the step itself finds out.
  if (press_history) BeginPressStep(*press_history, the_song, t.step);
  switch (t.edit) {
    case MouseEdit::NONE:
      break;
    case MouseEdit::PLACE_NOTE:
      the_song.PlaceNote(t.step, t.value);
      break;
    case MouseEdit::CUT_NOTE:
      the_song.CutNote(t.step, t.value);
      break;
    case MouseEdit::SET_PAN:
      the_song.SetPanEvent(t.step, t.value);
      break;
    case MouseEdit::SET_VOLUME:
      the_song.SetVolumeEvent(t.step, t.value);
      break;
    case MouseEdit::REMOVE_EVENT:
      the_song.RemoveEventAt(t.step);
      break;
  }
  if (press_history) CommitStep(*press_history, the_song);
  // Whatever the edit gave, as a refused one changes nothing.
  RedrawEditor();
  InvalidateView(EDITING_AREA);
}

}  // namespace

ClientPoint CursorClientPos() {
  ClientPoint p;
  CursorClientPos(AttachedViewWindows().main_window, &p.x, &p.y);
  return p;
}

void OnLeftClick() {
  HandlePress(false);
}

void OnRightClick() {
  HandlePress(true);
}

void RecordPressesIn(SongHistory* history) {
  press_history = history;
}

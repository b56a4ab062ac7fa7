/*
 * Holds the single view position and turns scroll bar actions into new values for it. A change is
 * stored first, then the thumb moves, RedrawEditor rebuilds the back buffer and the affected area
 * is invalidated. The store must precede the redraw, which reads the position back through
 * ScrollGet and would otherwise paint the old view.
 */
#include "view/scroll.h"

#include <algorithm>

#include "platform/ui/frame_window.h"
#include "player/play_state.h"
#include "song/song.h"
#include "view/geometry.h"
#include "view/redraw.h"
#include "view/view_windows.h"

namespace {

ScrollState scroll_state;

WindowHandle MainWindow() {
  return AttachedViewWindows().main_window;
}

// The new value for a scroll action; the others keep `value`.
int32_t Scrolled(int32_t value, int code, int position, int32_t page, int32_t maximum) {
  // With `value` already in 0..maximum, a step can overrun only the end it moves towards, so one
  // bound is enough: key offset 70 plus a page of 6 gives 76, cut to 72. A thumb position is held
  // at both ends.
  switch (code) {
    case SCROLL_LINE_BACK:
      return std::max(value - 1, 0);
    case SCROLL_LINE_FORWARD:
      return std::min(value + 1, maximum);
    case SCROLL_PAGE_BACK:
      return std::max(value - page, 0);
    case SCROLL_PAGE_FORWARD:
      return std::min(value + page, maximum);
    case SCROLL_THUMB_POSITION:
    case SCROLL_THUMB_TRACK:
      return std::clamp<int32_t>(position, 0, maximum);
    default:
      return value;
  }
}

}  // namespace

ScrollState ScrollGet() {
  return scroll_state;
}

int ScrollInit() {
  SetScrollRange(MainWindow(), SCROLL_HORZ, 0, MEASURE_MAX);
  SetScrollRange(MainWindow(), SCROLL_VERT, 0, KEY_OFFSET_MAX);
  SetScrollPageStep(MainWindow(), SCROLL_VERT, KEY_PAGE);
  scroll_state.measure = 0;
  scroll_state.key_offset = KEY_OFFSET_START;
  SetScrollPosition(MainWindow(), SCROLL_VERT, KEY_OFFSET_START);
  return 1;
}

void ScrollSetMeasure(int m) {
  scroll_state.measure = std::min(m, MEASURE_MAX);
  SetScrollPosition(MainWindow(), SCROLL_HORZ, scroll_state.measure);
  RedrawEditor();
  InvalidateView(EDITING_AREA);
}

void OnHScroll(int code, int position) {
  // A measure page is one measure, as a line is.
  scroll_state.measure = Scrolled(scroll_state.measure, code, position, 1, MEASURE_MAX);
  if (const auto& show = AttachedViewWindows().show_play_position) show(scroll_state.measure, 0);
  // The seek takes steps, not measures: measure 3 at 16 steps per measure gives step 48.
  SeekPlayPosition(the_song, scroll_state.measure * the_song.StepsPerMeasure());
  SetScrollPosition(MainWindow(), SCROLL_HORZ, scroll_state.measure);
  RedrawEditor();
  InvalidateView(EDITING_AREA);
}

void OnVScroll(int code, int position) {
  scroll_state.key_offset =
      Scrolled(scroll_state.key_offset, code, position, KEY_PAGE, KEY_OFFSET_MAX);
  SetScrollPosition(MainWindow(), SCROLL_VERT, scroll_state.key_offset);
  RedrawEditor();
  // The lane band does not change.
  InvalidateView(ROLL_AREA);
}

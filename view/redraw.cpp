#include "view/redraw.h"

#include "song/song.h"
#include "view/bitmaps.h"
#include "view/scroll.h"

namespace {

// Sprites whose x lies here can show at least one px; the rest need no copy.
bool MayShow(int64_t x, int width) {
  return x > -width && x < VIEW_WIDTH;
}

void CopyStrip(const Surface* strip, int y) {
  CopySurfaceRect(back_buffer, GRID_LEFT, y, strip, 0, 0, GRID_WIDTH, STRIP_HEIGHT);
}

}  // namespace

void DrawLoopMarkers(int64_t first_step) {
  const int64_t start_x = StepX(the_song.loop_start, first_step);
  const int64_t end_x = StepX(the_song.loop_end, first_step);
  if (MayShow(start_x, RECT_LOOP_START.Width()))
    BlitSprite(int(start_x), LOOP_MARK_TOP, RECT_LOOP_START, SHEET_NOTE);
  if (MayShow(end_x, RECT_LOOP_END.Width()))
    BlitSprite(int(end_x), LOOP_MARK_TOP, RECT_LOOP_END, SHEET_NOTE);
}

void DrawLabels(int measure, int steps_per_measure, int key_offset) {
  if (steps_per_measure > 0) {
    const int numbers = MEASURE_NUMBER_REACH / steps_per_measure + 1;
    for (int i = 0; i < numbers; ++i) {
      const int m = measure + i;
      const int digits[MEASURE_DIGITS] = {m / 100 % 10, m / 10 % 10, m % 10};
      const int64_t left = GRID_LEFT + int64_t(STEP_WIDTH) * steps_per_measure * i;
      for (int k = 0; k < MEASURE_DIGITS; ++k) {
        const int64_t x = left + DIGIT_WIDTH * k;
        if (MayShow(x, DIGIT_WIDTH)) BlitSprite(int(x), 0, RECT_DIGIT_TOP[digits[k]], SHEET_NUMBER);
      }
    }
  }
  // Each octave's label stands in the row of its C; labels off the roll are covered or cut.
  for (int o = 0; o < OCTAVES; ++o)
    BlitSprite(OCTAVE_LABEL_LEFT, KEY_ROW_HEIGHT * (HIGHEST_KEY - OCTAVE_KEYS * o - key_offset),
               RECT_DIGIT_LOW[o], SHEET_NUMBER);
}

void RedrawEditor() {
  const ScrollState view = ScrollGet();
  const int steps_per_measure = the_song.StepsPerMeasure();
  const int64_t first_step = int64_t(view.measure) * steps_per_measure;
  // The strips' top row is a key of semitone 11; lay them from the octave above the top row.
  const int y0 = -KEY_ROW_HEIGHT * (view.key_offset % OCTAVE_KEYS);

  for (int k = 0; k < 3; ++k)
    CopyStrip(roll_strip, y0 + OCTAVE_HEIGHT * k);
  CopyStrip(lane_strip, LANE_TOP);
  DrawLoopMarkers(first_step);
  DrawTrackNotes(first_step, view.key_offset);
  // The keyboard covers whatever the markers and notes left of the grid.
  for (int k = 0; k < 3; ++k)
    BlitSprite(0, y0 + OCTAVE_HEIGHT * k, RECT_KEYBOARD, SHEET_MUSIC);
  DrawLabels(view.measure, steps_per_measure, view.key_offset);
  // The lane labels cover the keyboard rows, labels and markers that fell into the band.
  BlitSprite(0, LANE_TOP, RECT_KEYBOARD, SHEET_PAN);
}

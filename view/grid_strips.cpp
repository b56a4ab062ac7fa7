#include "view/grid_strips.h"

#include "view/bitmaps.h"

void BuildGridStrips(int beats_per_bar, int steps_per_beat) {
  const int steps_per_measure = beats_per_bar * steps_per_beat;
  // Column 0 is always drawn at the first step of a measure, so the strip fits every view.
  for (int c = 0; c < VISIBLE_STEPS; ++c) {
    const SpriteRect& column = steps_per_measure > 0 && c % steps_per_measure == 0
                                   ? RECT_GRID_MEASURE
                               : steps_per_beat > 0 && c % steps_per_beat == 0 ? RECT_GRID_BEAT
                                                                               : RECT_GRID_STEP;
    CopySurfaceRect(roll_strip, STEP_WIDTH * c, 0, sprite_sheets[SHEET_MUSIC], column.left,
                    column.top, column.right, column.bottom);
    CopySurfaceRect(lane_strip, STEP_WIDTH * c, 0, sprite_sheets[SHEET_PAN], column.left,
                    column.top, column.right, column.bottom);
  }
}

#pragma once
// The editor's picture: where everything stands in the 700 x 432 px client area, and the
// rectangles of the sprite sheets it is built from.

// The client area and the back buffer.
constexpr int VIEW_WIDTH = 700;
constexpr int VIEW_HEIGHT = 432;

// The left column: the keyboard above, the lane labels below.
constexpr int KEY_COLUMN_WIDTH = 64;
// Step columns: column c starts at x GRID_LEFT + STEP_WIDTH * c; the last is cut to 12 px.
constexpr int GRID_LEFT = 64;
constexpr int STEP_WIDTH = 16;
constexpr int VISIBLE_STEPS = 40;
constexpr int GRID_WIDTH = STEP_WIDTH * VISIBLE_STEPS;  // 640, what a strip copy lays down

// The piano roll: row r shows key 95 - key_offset - r.
constexpr int KEY_ROW_HEIGHT = 12;
constexpr int ROLL_ROWS = 24;
constexpr int ROLL_HEIGHT = KEY_ROW_HEIGHT * ROLL_ROWS;  // 288
constexpr int HIGHEST_KEY = 95;
constexpr int OCTAVE_KEYS = 12;
constexpr int OCTAVE_HEIGHT = KEY_ROW_HEIGHT * OCTAVE_KEYS;  // 144, one strip or sheet tall

// Notes inside their key row.
constexpr int HEAD_TOP = 2;
constexpr int TAIL_TOP = 3;

// The lane band under the roll.
constexpr int LANE_TOP = 288;
constexpr int PAN_MARK_BASE = 351;  // a pan marker stands at y 351 - 5 * pan
constexpr int PAN_MARK_STEP = 5;
constexpr int VOLUME_MARK_BASE = 426;  // a volume marker at y 426 - volume / 4
constexpr int VOLUME_MARK_DIVISOR = 4;

// Labels and markers.
constexpr int LOOP_MARK_TOP = 276;  // the lowest key row of the roll
constexpr int DIGIT_WIDTH = 8;
constexpr int MEASURE_DIGITS = 3;
constexpr int OCTAVE_LABEL_LEFT = 55;
constexpr int OCTAVES = 8;
// Measures whose first step may lie in the grid: 43 / steps_per_measure + 1.
constexpr int MEASURE_NUMBER_REACH = 43;

// The strips: one octave of the roll background, and the lane band background.
constexpr int STRIP_WIDTH = 700;
constexpr int STRIP_HEIGHT = 144;

// The sprite sheets, by slot.
constexpr int SHEET_SLOTS = 64;
constexpr int SHEET_MUSIC = 0;
constexpr int SHEET_NOTE = 1;
constexpr int SHEET_NUMBER = 2;
constexpr int SHEET_PAN = 3;

// A rectangle of a sheet; right and bottom are exclusive.
struct SpriteRect {
  int left, top, right, bottom;
  constexpr int Width() const { return right - left; }
  constexpr int Height() const { return bottom - top; }
};

// MUSIC: the keyboard octave; PAN: the lane labels.
constexpr SpriteRect RECT_KEYBOARD{0, 0, 64, 144};
// MUSIC and PAN: the background of a step column.
constexpr SpriteRect RECT_GRID_MEASURE{64, 0, 80, 144};  // a step that begins a measure
constexpr SpriteRect RECT_GRID_BEAT{80, 0, 96, 144};     // a step that begins a beat
constexpr SpriteRect RECT_GRID_STEP{96, 0, 112, 144};    // any other step
// NOTE.
constexpr SpriteRect RECT_HEAD_EDIT{0, 0, 16, 6};
constexpr SpriteRect RECT_HEAD_OTHER{0, 6, 16, 12};
constexpr SpriteRect RECT_TAIL_EDIT{16, 0, 32, 4};
constexpr SpriteRect RECT_TAIL_OTHER{16, 4, 32, 8};
constexpr SpriteRect RECT_LANE_MARK{16, 16, 32, 21};
constexpr SpriteRect RECT_LOOP_START{0, 32, 16, 44};
constexpr SpriteRect RECT_LOOP_END{16, 32, 32, 44};

// NUMBER: digit d, upper row for measure numbers, lower row for octave labels.
constexpr SpriteRect DigitRect(int d, int top) {
  return {DIGIT_WIDTH * d, top, DIGIT_WIDTH * d + DIGIT_WIDTH, top + 12};
}
constexpr SpriteRect RECT_DIGIT_TOP[10] = {
    DigitRect(0, 0), DigitRect(1, 0), DigitRect(2, 0), DigitRect(3, 0), DigitRect(4, 0),
    DigitRect(5, 0), DigitRect(6, 0), DigitRect(7, 0), DigitRect(8, 0), DigitRect(9, 0)};
constexpr SpriteRect RECT_DIGIT_LOW[10] = {
    DigitRect(0, 12), DigitRect(1, 12), DigitRect(2, 12), DigitRect(3, 12), DigitRect(4, 12),
    DigitRect(5, 12), DigitRect(6, 12), DigitRect(7, 12), DigitRect(8, 12), DigitRect(9, 12)};

// The rectangles the editor invalidates after a change.
constexpr SpriteRect EDITING_AREA{64, 0, 700, 432};  // edits, horizontal scrolls, redraws
constexpr SpriteRect ROLL_AREA{0, 0, 700, 288};      // vertical scrolls

// The editor's picture: what RedrawEditor lays where, for the start-up view, other views and
// grids, and the notes and lane markers of the tracks.

#include <functional>

#include "tests/view/view_fixture.h"

namespace {

using Picture_ = ViewTest;

// Rows 12 and below of a grid column (the measure numbers cover the top row of some).
constexpr SpriteRect Below(const SpriteRect& r, int top) {
  return {r.left, r.top + top, r.right, r.bottom};
}
constexpr SpriteRect Rows(const SpriteRect& r, int top, int bottom) {
  return {r.left, r.top + top, r.right, r.top + bottom};
}

// The picture after start-up: keys 47 to 24 (an octave picture from y 0 and another from y 144,
// its top row the semitone-11 key 47), octave labels 3 and 2, the lane labels over label 1,
// the measure numbers 000, 001, 002 and the loop start.
const Placed START_UP[] = {
    {0, 0, SHEET_MUSIC, {0, 0, 64, 132}},
    {0, 144, SHEET_MUSIC, {0, 0, 64, 132}},
    {0, 132, SHEET_MUSIC, {0, 132, 55, 144}},
    {0, 276, SHEET_MUSIC, {0, 132, 55, 144}},
    {55, 132, SHEET_NUMBER, RECT_DIGIT_LOW[3]},
    {55, 276, SHEET_NUMBER, RECT_DIGIT_LOW[2]},
    {0, 288, SHEET_PAN, RECT_KEYBOARD},
    {64, 0, SHEET_NUMBER, RECT_DIGIT_TOP[0]},
    {72, 0, SHEET_NUMBER, RECT_DIGIT_TOP[0]},
    {80, 0, SHEET_NUMBER, RECT_DIGIT_TOP[0]},
    {320, 0, SHEET_NUMBER, RECT_DIGIT_TOP[0]},
    {328, 0, SHEET_NUMBER, RECT_DIGIT_TOP[0]},
    {336, 0, SHEET_NUMBER, RECT_DIGIT_TOP[1]},
    {576, 0, SHEET_NUMBER, RECT_DIGIT_TOP[0]},
    {584, 0, SHEET_NUMBER, RECT_DIGIT_TOP[0]},
    {592, 0, SHEET_NUMBER, RECT_DIGIT_TOP[2]},
    {64, 276, SHEET_NOTE, RECT_LOOP_START},
    // The roll background: step columns by their place in the 4 x 4 grid, in both octaves.
    {64, 12, SHEET_MUSIC, Below(RECT_GRID_MEASURE, 12)},
    {64, 144, SHEET_MUSIC, Rows(RECT_GRID_MEASURE, 0, 132)},
    {96, 0, SHEET_MUSIC, RECT_GRID_STEP},
    {128, 0, SHEET_MUSIC, RECT_GRID_BEAT},
    {128, 144, SHEET_MUSIC, RECT_GRID_BEAT},
    {320, 12, SHEET_MUSIC, Below(RECT_GRID_MEASURE, 12)},
    {688, 0, SHEET_MUSIC, RECT_GRID_STEP},  // the last column, cut to 12 px
    // The lane band's background.
    {64, 288, SHEET_PAN, RECT_GRID_MEASURE},
    {80, 288, SHEET_PAN, RECT_GRID_STEP},
    {128, 288, SHEET_PAN, RECT_GRID_BEAT},
    {688, 288, SHEET_PAN, RECT_GRID_STEP},
};

TEST_F(Picture_, StartUpShowsKeys47To24WithLabelsNumbersAndTheLoopStart) {
  for (const Placed& p : START_UP)
    ExpectPlaced(p, "start-up");
}

TEST_F(Picture_, TheProgramsOwnSheetsLoadAndBuildTheStartUpPicture) {
  const struct {
    const char* name;
    int slot, width, height;
  } sheets[] = {{"MUSIC", SHEET_MUSIC, 112, 144},
                {"NOTE", SHEET_NOTE, 32, 64},
                {"NUMBER", SHEET_NUMBER, 80, 24},
                {"PAN", SHEET_PAN, 112, 144}};
  for (const auto& s : sheets) {
    LoadSpriteSheet(s.name, s.slot);
    ASSERT_NE(sprite_sheets[s.slot], nullptr) << s.name;
    EXPECT_EQ(SurfaceWidth(sprite_sheets[s.slot]), s.width) << s.name;
    EXPECT_EQ(SurfaceHeight(sprite_sheets[s.slot]), s.height) << s.name;
  }
  BuildGridStrips(4, 4);
  RedrawEditor();
  for (const Placed& p : START_UP)
    ExpectPlaced(p, "start-up with the program's sheets");
}

TEST_F(Picture_, KeyOffset49LaysTheOctavesFromAboveTheTop) {
  ShowView(0, 49);
  // The top row shows key 46, the semitone-10 row of the octave picture.
  const Placed expected[] = {
      {0, 0, SHEET_MUSIC, {0, 12, 55, 144}},
      {0, 132, SHEET_MUSIC, {0, 0, 55, 144}},
      {0, 276, SHEET_MUSIC, {0, 0, 55, 12}},
      {55, RowY(36, 49), SHEET_NUMBER, RECT_DIGIT_LOW[3]},
      {55, RowY(24, 49), SHEET_NUMBER, RECT_DIGIT_LOW[2]},
      {96, 0, SHEET_MUSIC, Below(RECT_GRID_STEP, 12)},
      {96, 132, SHEET_MUSIC, RECT_GRID_STEP},
      {0, 288, SHEET_PAN, RECT_KEYBOARD},
  };
  for (const Placed& p : expected)
    ExpectPlaced(p, "key offset 49");
}

TEST_F(Picture_, SheetsThatDidNotLoadLeaveTheirPartsAsTheyWere) {
  DeleteSurface(sprite_sheets[SHEET_NOTE]);
  sprite_sheets[SHEET_NOTE] = nullptr;
  LoadSpriteSheet("NO_SUCH_SHEET", SHEET_NUMBER);
  EXPECT_EQ(sprite_sheets[SHEET_NUMBER], nullptr);
  AddNote(0, 0, 40, 2);
  RedrawEditor();  // no crash; notes, markers and digits simply do not appear
  ExpectPlaced({64, 0, SHEET_MUSIC, {64, 0, 80, 144}}, "grid under the missing digits");
  ExpectPlaced({64, 144, SHEET_MUSIC, {64, 0, 80, 144}}, "grid under the missing loop marker");
}

// The notes and markers a song adds to the picture of the same view with no events.
struct NotesCase {
  const char* name;
  int measure;
  int edited_track;
  std::function<void()> events;
  std::vector<Placed> added;
};

const int Y40 = RowY(40), Y41 = RowY(41), Y42 = RowY(42);

Placed Head(int x, int y, bool edited = true) {
  return {x, y + 2, SHEET_NOTE, edited ? RECT_HEAD_EDIT : RECT_HEAD_OTHER};
}
Placed Tail(int x, int y, bool edited = true) {
  return {x, y + 3, SHEET_NOTE, edited ? RECT_TAIL_EDIT : RECT_TAIL_OTHER};
}
// A new note's markers: pan 6 and volume 200.
Placed PanMark(int x, int pan = 6) {
  return {x, 351 - 5 * pan, SHEET_NOTE, RECT_LANE_MARK};
}
Placed VolumeMark(int x, int volume = 200) {
  return {x, 426 - volume / 4, SHEET_NOTE, RECT_LANE_MARK};
}

TEST_F(Picture_, NotesTailsAndLaneMarkersStandWhereTheirStepsAndKeysAre) {
  const NotesCase cases[] = {
      {"a note of length 4 at the first visible step",
       0,
       0,
       [] { AddNote(0, 0, 40, 4); },
       {Head(64, Y40), Tail(80, Y40), Tail(96, Y40), Tail(112, Y40), PanMark(64), VolumeMark(64)}},
      {"a note of length 1 has a head only",
       0,
       0,
       [] { AddNote(0, 3, 40, 1); },
       {Head(112, Y40), PanMark(112), VolumeMark(112)}},
      {"a note begun two steps before the view shows only its tails",
       1,
       0,
       [] {
         AddNote(0, 14, 40, 5);
         AddNote(0, 30, 41, 1);
       },
       {Tail(64, Y40), Tail(80, Y40), Tail(96, Y40), Head(288, Y41), PanMark(288),
        VolumeMark(288)}},
      {"so it does across a pan event between it and the view",
       1,
       0,
       [] {
         AddNote(0, 14, 40, 5);
         the_song.SetPanEvent(15, 3);
         AddNote(0, 30, 41, 1);
       },
       {Tail(64, Y40), Tail(80, Y40), Tail(96, Y40), Head(288, Y41), PanMark(288),
        VolumeMark(288)}},
      {"a track's last note begun before the view still shows its tails",
       1,
       0,
       [] { AddNote(0, 12, 40, 8); },
       {Tail(64, Y40), Tail(80, Y40), Tail(96, Y40), Tail(112, Y40)}},
      {"a note above the roll shows only its markers",
       0,
       0,
       [] { AddNote(0, 2, 80, 3); },
       {PanMark(96), VolumeMark(96)}},
      {"pan and volume markers by value",
       0,
       0,
       [] {
         the_song.SetPanEvent(0, 0);
         the_song.SetPanEvent(1, 6);
         the_song.SetPanEvent(2, 12);
         the_song.SetVolumeEvent(3, 0);
         the_song.SetVolumeEvent(4, 200);
         the_song.SetVolumeEvent(5, 254);
       },
       {{64, 351, SHEET_NOTE, RECT_LANE_MARK},
        {80, 321, SHEET_NOTE, RECT_LANE_MARK},
        {96, 291, SHEET_NOTE, RECT_LANE_MARK},
        {112, 426, SHEET_NOTE, RECT_LANE_MARK},
        {128, 376, SHEET_NOTE, RECT_LANE_MARK},
        {144, 363, SHEET_NOTE, RECT_LANE_MARK}}},
      {"an event at F + 39 is drawn in the last column, one at F + 40 is not",
       2,
       0,
       [] {
         AddNote(0, 32 + 39, 40, 1);
         AddNote(0, 32 + 40, 41, 1);
       },
       {Head(688, Y40), PanMark(688), VolumeMark(688)}},
      {"a drum track edited shows the other drum tracks and no melody track",
       0,
       9,
       [] {
         AddNote(0, 0, 40, 1);
         AddNote(8, 1, 41, 1);
         AddNote(9, 2, 40, 1);
         AddNote(10, 3, 42, 2);
       },
       {Head(80, Y41, false), Head(112, Y42, false), Tail(128, Y42, false), Head(96, Y40),
        PanMark(96), VolumeMark(96)}},
      {"the edited track lies over the others, notes over the loop marker",
       0,
       1,
       [] {
         AddNote(0, 0, 40, 2);
         AddNote(1, 0, 40, 1);
         AddNote(1, 1, 24, 1);
       },
       {Head(64, Y40, false), Tail(80, Y40, false), Head(64, Y40), PanMark(64), VolumeMark(64),
        Head(80, RowY(24)), PanMark(80), VolumeMark(80)}},
      {"the loop start under a note in the lowest row",
       0,
       0,
       [] { AddNote(0, 0, 24, 1); },
       {Head(64, RowY(24)), PanMark(64), VolumeMark(64)}},
  };
  for (const NotesCase& c : cases) {
    the_song.InitDefaults();
    the_song.current_track = int8_t(c.edited_track);
    ShowView(c.measure, 48);
    const Picture before = Snapshot();
    c.events();
    RedrawEditor();
    ExpectOnlyChanges(before, c.added, c.name);
  }
}

TEST_F(Picture_, GridsSetTheColumnsAndHowManyMeasureNumbersShow) {
  struct Column {
    int c;
    SpriteRect kind;
  };
  const struct {
    int beats_per_bar, steps_per_beat;
    std::vector<Column> columns;
    std::vector<int> number_x;  // the measures 0, 1, ... begin here
  } grids[] = {
      {3,
       4,
       {{0, RECT_GRID_MEASURE},
        {4, RECT_GRID_BEAT},
        {5, RECT_GRID_STEP},
        {8, RECT_GRID_BEAT},
        {12, RECT_GRID_MEASURE},
        {36, RECT_GRID_MEASURE},
        {39, RECT_GRID_STEP}},
       {64, 256, 448, 640}},
      {4,
       2,
       {{0, RECT_GRID_MEASURE},
        {1, RECT_GRID_STEP},
        {2, RECT_GRID_BEAT},
        {8, RECT_GRID_MEASURE},
        {38, RECT_GRID_BEAT}},
       {64, 192, 320, 448, 576}},  // the sixth, at 704, is cut off
  };
  for (const auto& g : grids) {
    SetGrid(g.beats_per_bar, g.steps_per_beat);
    RedrawEditor();
    const std::string name =
        std::to_string(g.beats_per_bar) + " x " + std::to_string(g.steps_per_beat);
    for (const Column& col : g.columns) {
      ExpectPlaced({64 + 16 * col.c, 12, SHEET_MUSIC, Below(col.kind, 12)}, name);
      ExpectPlaced({64 + 16 * col.c, 288 - 144, SHEET_MUSIC, Rows(col.kind, 0, 132)}, name);
      ExpectPlaced({64 + 16 * col.c, 288, SHEET_PAN, col.kind}, name);
    }
    for (int m = 0; m < int(g.number_x.size()); ++m) {
      ExpectPlaced({g.number_x[m], 0, SHEET_NUMBER, RECT_DIGIT_TOP[0]}, name);
      ExpectPlaced({g.number_x[m] + 8, 0, SHEET_NUMBER, RECT_DIGIT_TOP[0]}, name);
      ExpectPlaced({g.number_x[m] + 16, 0, SHEET_NUMBER, RECT_DIGIT_TOP[m]}, name);
    }
  }
}

TEST_F(Picture_, MeasureNumbersHaveThreeDigits) {
  const struct {
    int measure;
    int digits[3];
  } views[] = {{7, {0, 0, 7}}, {42, {0, 4, 2}}, {256, {2, 5, 6}}};
  for (const auto& v : views) {
    ScrollSetMeasure(v.measure);
    for (int k = 0; k < 3; ++k)
      ExpectPlaced({64 + 8 * k, 0, SHEET_NUMBER, RECT_DIGIT_TOP[v.digits[k]]},
                   "measure " + std::to_string(v.measure));
    // The next measure's number, a measure of 16 steps later.
    ExpectPlaced({320 + 16, 0, SHEET_NUMBER, RECT_DIGIT_TOP[(v.measure + 1) % 10]},
                 "measure " + std::to_string(v.measure + 1));
  }
}

// Every px of the roll, down to its bottom row, shows the background of its step and key after a
// redraw at any key offset, whatever was there before: the octave pictures are laid from
// above the top row often enough to reach the bottom even when the offset is not a whole
// octave (at 47 the bottom 11 rows would otherwise keep old notes). The grid is the roll
// strip's column of the step, at the row of the key's semitone (semitone 11 on top); the
// keyboard is the MUSIC sheet's at the same row.
TEST_F(Picture_, TheWholeRollShowsItsBackgroundAtEveryKeyOffset) {
  constexpr uint32_t OLD = 0xfe00fe;  // no sheet px has this colour
  ScrollSetMeasure(10);               // no loop marker in view
  for (int key_offset : {0, 1, 5, 11, 12, 13, 23, 35, 47, 48, 49, 60, 71, 72}) {
    for (int y = 0; y < VIEW_HEIGHT; ++y)
      for (int x = 0; x < VIEW_WIDTH; ++x)
        SetSurfacePixel(back_buffer, x, y, OLD);
    OnVScroll(SCROLL_THUMB_POSITION, key_offset);
    int faults = 0;
    // Row 0 holds the measure numbers; the octave labels stand at x 55 to 62.
    for (int y = KEY_ROW_HEIGHT; y < ROLL_HEIGHT && faults < 3; ++y) {
      const int key = HIGHEST_KEY - key_offset - y / KEY_ROW_HEIGHT;
      const int strip_y = (11 - key % 12) * KEY_ROW_HEIGHT + y % KEY_ROW_HEIGHT;
      for (int x = 0; x < VIEW_WIDTH && faults < 3; ++x) {
        if (x >= OCTAVE_LABEL_LEFT && x < OCTAVE_LABEL_LEFT + DIGIT_WIDTH) continue;
        const uint32_t want = x < GRID_LEFT ? SurfacePixel(sprite_sheets[SHEET_MUSIC], x, strip_y)
                                            : SurfacePixel(roll_strip, x - GRID_LEFT, strip_y);
        if (SurfacePixel(back_buffer, x, y) != want) {
          ADD_FAILURE() << "key offset " << key_offset << ": px (" << x << "," << y
                        << ") is not the background of key " << key;
          ++faults;
        }
      }
    }
  }
}

// A sprite that begins in the last column, cut to 12 px by the edge of the picture, shows
// those 12 px and nothing beyond: the loop markers at step 39, and at step 40 none.
TEST_F(Picture_, ASpriteInTheLastColumnShowsItsVisiblePart) {
  const struct {
    const char* name;
    int32_t loop_start, loop_end;
    std::vector<Placed> added;
  } cases[] = {
      {"the loop start at step 39", 39, 4080, {{688, 276, SHEET_NOTE, RECT_LOOP_START}}},
      {"the loop end at step 39", 2000, 39, {{688, 276, SHEET_NOTE, RECT_LOOP_END}}},
      {"both at step 40", 40, 40, {}},
  };
  for (const auto& c : cases) {
    the_song.loop_start = 3000;  // neither marker in view
    the_song.loop_end = 4080;
    RedrawEditor();
    const Picture before = Snapshot();
    the_song.loop_start = c.loop_start;
    the_song.loop_end = c.loop_end;
    RedrawEditor();
    ExpectOnlyChanges(before, c.added, c.name);
  }
}

}  // namespace

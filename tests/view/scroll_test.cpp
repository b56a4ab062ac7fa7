// The view position: the start, ScrollSetMeasure, and every code of the two scroll handlers
// with what follows each (read-out, seek, redraw).

#include <utility>

#include "player/play_state.h"
#include "tests/ui/scroll_bar_menu.h"
#include "tests/view/view_fixture.h"

namespace {

// Drives the scroll functions against the fixture's back buffer and follows three traces of a
// call: the position from ScrollGet, the read-outs gathered in `readouts`, and
// play_state.play_step, which a seek overwrites. Tests set play_step to a value no expected seek
// gives, so both a missing and an unwanted seek show up.
class Scroll : public ViewTest {
 protected:
  void SetUp() override {
    ViewTest::SetUp();
    // Must follow the base SetUp, which attaches an empty set of windows and would drop this
    // recorder. The frame is null, so these tests run without a window unless they attach one.
    AttachViewWindows({nullptr, [this](int m, int s) { readouts.push_back({m, s}); }});
  }
  // The handler left the picture of the new view, as a fresh redraw makes it.
  void ExpectRedrawn(const std::string& context) {
    // Taken before RedrawEditor overwrites the back buffer; the other way round, the picture would
    // be compared with itself and a handler that forgot to redraw would pass.
    const Picture shown = Snapshot();
    RedrawEditor();
    EXPECT_TRUE(shown == Snapshot()) << context;
  }
  std::vector<std::pair<int, int>> readouts;
};

TEST_F(Scroll, StartsAtMeasure0WithKeys47To24) {
  the_song.PlaceNote(0, 40);
  // Moves both coordinates off their start values (measure 9, key offset 49) so that ScrollInit
  // has something to reset.
  ScrollSetMeasure(9);
  OnVScroll(SCROLL_LINE_FORWARD, 0);
  EXPECT_EQ(ScrollInit(), 1);
  EXPECT_EQ(ScrollGet().measure, 0);
  EXPECT_EQ(ScrollGet().key_offset, 48);
}

TEST_F(Scroll, SetMeasureShowsTheMeasureUpTo256AndRedrawsWithoutSeeking) {
  // A seek to the measures asked for below would give 48, 4096 or 0 at 16 steps a measure, so 5
  // survives only if none happens.
  play_state.play_step = 5;
  for (const auto& [asked, shown] : {std::pair{3, 3}, {256, 256}, {300, 256}, {0, 0}}) {
    ScrollSetMeasure(asked);
    EXPECT_EQ(ScrollGet().measure, shown) << asked;
    ExpectRedrawn("ScrollSetMeasure " + std::to_string(asked));
  }
  EXPECT_EQ(play_state.play_step, 5);
  EXPECT_TRUE(readouts.empty());
}

TEST_F(Scroll, EveryHorizontalCodeWritesTheReadOutSeeksAndRedraws) {
  const struct {
    // Line and page codes both move by one measure and stop at 0 and 256. Only codes 4 and 5 take
    // the position; 6 to 9 get 99 and must ignore it, yet still write the read-out and seek.
    int from, code, position, to;
  } cases[] = {
      {5, 0, 0, 4},  {0, 0, 0, 0},  {5, 1, 0, 6},     {256, 1, 0, 256}, {5, 2, 0, 4},
      {0, 2, 0, 0},  {5, 3, 0, 6},  {256, 3, 0, 256}, {5, 4, 77, 77},   {5, 5, 200, 200},
      {5, 6, 99, 5}, {5, 7, 99, 5}, {5, 8, 99, 5},    {5, 9, 99, 5},
  };
  SongSettings s;
  the_song.GetSettings(s);
  // A measure length other than the default 16 shows that the seek follows the grid: measure 77
  // must give step 924, not 1232.
  s.beats_per_bar = 3;  // 12 steps a measure
  the_song.SetSettings(s, SETTINGS_GRID);
  for (const auto& c : cases) {
    const std::string name = "code " + std::to_string(c.code) + " from " + std::to_string(c.from);
    ScrollSetMeasure(c.from);
    readouts.clear();
    // Reset after the set-up scroll; with -1 even a seek to step 0, as from measure 0 with code 0,
    // is visible.
    play_state.play_step = -1;
    OnHScroll(c.code, c.position);
    EXPECT_EQ(ScrollGet().measure, c.to) << name;
    EXPECT_EQ(readouts, (std::vector<std::pair<int, int>>{{c.to, 0}})) << name;
    EXPECT_EQ(play_state.play_step, 12 * c.to) << name;
    EXPECT_EQ(ScrollGet().key_offset, 48) << name;
    ExpectRedrawn(name);
  }
}

TEST_F(Scroll, EveryVerticalCodeMovesTheRollOnly) {
  // A line moves one key and a page six, held to 0 to 72: 3 - 6 stops at 0 and 70 + 6 at 72.
  const struct {
    int from, code, position, to;
  } cases[] = {
      {48, 0, 0, 47}, {0, 0, 0, 0},   {48, 1, 0, 49}, {72, 1, 0, 72},  {48, 2, 0, 42},
      {3, 2, 0, 0},   {48, 3, 0, 54}, {70, 3, 0, 72}, {48, 4, 10, 10}, {48, 5, 72, 72},
      {48, 6, 9, 48}, {48, 7, 9, 48}, {48, 8, 9, 48}, {48, 9, 9, 48},
  };
  // A measure other than 0, so a vertical scroll that reset it would be noticed.
  ScrollSetMeasure(2);
  for (const auto& c : cases) {
    const std::string name = "code " + std::to_string(c.code) + " from " + std::to_string(c.from);
    OnVScroll(SCROLL_THUMB_POSITION, c.from);
    play_state.play_step = -1;
    OnVScroll(c.code, c.position);
    EXPECT_EQ(ScrollGet().key_offset, c.to) << name;
    EXPECT_EQ(ScrollGet().measure, 2) << name;
    EXPECT_EQ(play_state.play_step, -1) << name;
    ExpectRedrawn(name);
  }
  EXPECT_TRUE(readouts.empty());
}

// The scroll bars' own context menu moves the view as the bars themselves do: "Scroll here"
// shows the measure under the press, writes the read-out and seeks there (or scrolls the roll),
// and an entry the view leaves alone ("Right edge", "Bottom") leaves the thumb where it was.
TEST_F(Scroll, TheBarsOwnMenuMovesTheViewWithTheThumb) {
  FrameEvents events;
  events.hscroll = OnHScroll;
  events.vscroll = OnVScroll;
  FrameSpec spec;
  spec.caption = "Murvane";
  spec.canvas_width = VIEW_WIDTH;
  spec.canvas_height = VIEW_HEIGHT;
  WindowHandle frame = CreateFrameWindow(spec, events);
  ShowWindow(frame);
  AttachViewWindows({frame, [this](int m, int s) { readouts.push_back({m, s}); }});
  ScrollInit();
  ScrollSetMeasure(3);
  QScrollBar* h = FrameScrollBar(frame, Qt::Horizontal);
  QScrollBar* v = FrameScrollBar(frame, Qt::Vertical);
  ASSERT_TRUE(h && v);

  play_state.play_step = -1;
  ASSERT_TRUE(ChooseFromContextMenu(h, AlongBar(h, 0.8), 0));
  const int measure = h->value();
  // Only a rough bound, since the exact value depends on the bar's layout; the checks after it use
  // the value the bar really took.
  EXPECT_GT(measure, MEASURE_MAX / 2) << "the thumb did not move to the press";
  EXPECT_EQ(ScrollGet().measure, measure);
  ASSERT_FALSE(readouts.empty());
  EXPECT_EQ(readouts.back(), std::make_pair(measure, 0));
  EXPECT_EQ(play_state.play_step, 16 * measure);
  ExpectRedrawn("Scroll here, horizontal");

  // Pressed far from the thumb, so a jump to the press would change the measure.
  ASSERT_TRUE(ChooseFromContextMenu(h, AlongBar(h, 0.2), 2));
  EXPECT_EQ(ScrollGet().measure, measure);
  EXPECT_EQ(h->value(), measure);

  ASSERT_TRUE(ChooseFromContextMenu(v, AlongBar(v, 0.1), 0));
  const int key_offset = v->value();
  EXPECT_LT(key_offset, 24) << "the thumb did not move to the press";
  EXPECT_EQ(ScrollGet().key_offset, key_offset);
  ExpectRedrawn("Scroll here, vertical");

  ASSERT_TRUE(ChooseFromContextMenu(v, AlongBar(v, 0.5), 2));
  EXPECT_EQ(ScrollGet().key_offset, key_offset);
  EXPECT_EQ(v->value(), key_offset);

  // Detached before the frame is destroyed, so the view keeps neither its handle nor the callback
  // that captures this test.
  AttachViewWindows({});
  DestroyFrameWindow(frame);
}

}  // namespace

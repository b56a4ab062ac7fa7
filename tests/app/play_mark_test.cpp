// The play-position mark in the running program: the heard-frame ring driven as the read-out
// tests drive it, the painted canvas against the back buffer, a real play and Stop.

#include <QImage>
#include <QPixmap>
#include <QTest>
#include <QWidget>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/screens/screens.h"
#include "app/screens/windows.h"
#include "app/wiring.h"
#include "player/play_state.h"
#include "player/play_ticks.h"
#include "resources/art.h"
#include "resources/templates.h"
#include "tests/app/app_fixture.h"
#include "tests/app/editor_picture.h"
#include "view/play_mark.h"
#include "view/scroll.h"

namespace {

using namespace editor_picture;

constexpr int STEPS_PER_MEASURE = 16;  // the default song's

uint8_t Channel(uint32_t rgb, int shift) {
  return uint8_t(rgb >> shift);
}

// Each channel of `under` halfway to `band`, halves rounded up.
uint32_t Blended(uint32_t band, uint32_t under) {
  uint32_t out = 0;
  for (int shift : {16, 8, 0})
    out |= uint32_t((Channel(band, shift) + Channel(under, shift) + 1) / 2) << shift;
  return out;
}

int LargestChannelDifference(uint32_t a, uint32_t b) {
  int d = 0;
  for (int shift : {16, 8, 0})
    d = std::max(d, std::abs(Channel(a, shift) - Channel(b, shift)));
  return d;
}

// The canvas as painted: at one device px per px what the window shows (so a column the mark
// left must have been repainted); on a high-density screen a new paint of the canvas, the top
// left device px of each block.
Picture Painted() {
  QWidget* canvas = FrameCanvas(main_window);
  if (qRound(canvas->devicePixelRatioF()) == 1) return PaintedCanvas();
  const QPixmap grabbed = canvas->grab();
  const QImage image = grabbed.toImage();
  const int scale = qRound(grabbed.devicePixelRatio());
  Picture p(VIEW_WIDTH * VIEW_HEIGHT);
  for (int y = 0; y < VIEW_HEIGHT; ++y)
    for (int x = 0; x < VIEW_WIDTH; ++x)
      p[y * VIEW_WIDTH + x] = image.pixel(x * scale, y * scale) & 0xFFFFFF;
  return p;
}

class PlayMark : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    DiscardPlayTicks(play_ticks);
  }
  void TearDown() override {
    if (play_state.playing) PlayerPanelProc(player_panel, DLG_COMMAND, PLAYER_STOP_ID, 0);
    play_state.playing = 0;
    DiscardPlayTicks(play_ticks);
    ShellTest::TearDown();
  }

  // As while playing, but with no step clock: only the records a test pushes arrive.
  static void PretendPlaying() { play_state.playing = 1; }

  // Pushes a record heard at `frame` and lets the read-out timer take what is heard.
  static void Push(int measure, int step, int64_t frame = 0, bool turn_page = false) {
    PlayTick tick;
    tick.frame = frame;
    tick.measure = measure;
    tick.step = step;
    tick.turn_page = turn_page ? 1 : 0;
    ASSERT_EQ(PushPlayTick(play_ticks, tick), 1);
  }
  // Lets the read-out timer take every record pushed but the last `waiting`.
  static void WaitForRecordsTaken(uint64_t waiting = 0) {
    const uint64_t target = play_ticks.written.load() - waiting;
    for (int i = 0; i < 400 && play_ticks.read.load() < target; ++i)
      QTest::qWait(5);
    ASSERT_EQ(play_ticks.read.load(), target);
  }
  static bool ReadOutIs(int measure, int step) {
    return GetItemText(player_panel, PLAYER_MEASURE_ID, 16) == std::to_string(measure) &&
           GetItemText(player_panel, PLAYER_STEP_ID, 16) == std::to_string(step);
  }
  // Once the records heard are taken (all but the last `waiting`), the read-out shows them.
  static void WaitForReadOut(int measure, int step, uint64_t waiting = 0) {
    WaitForRecordsTaken(waiting);
    ASSERT_TRUE(ReadOutIs(measure, step)) << measure << ":" << step;
  }

  // "" when the painted canvas is the back buffer with the mark over column x (none for -1):
  // the light band halfway over every px of the column, its side lines in the ink.
  static std::string MarkedOnlyAt(int x) {
    const Picture painted = Painted();
    const Picture back = Snapshot();
    for (int y = 0; y < VIEW_HEIGHT; ++y) {
      for (int px = 0; px < VIEW_WIDTH; ++px) {
        const uint32_t under = back[y * VIEW_WIDTH + px];
        const uint32_t got = painted[y * VIEW_WIDTH + px];
        const bool in_column = x >= 0 && px >= x && px < x + STEP_WIDTH;
        const bool side = in_column && (px == x || px == x + STEP_WIDTH - 1);
        const uint32_t want = !in_column ? under
                              : side     ? ART_PLAY_MARK_EDGE
                                         : Blended(ART_PLAY_MARK_BAND, under);
        if (got != want) {
          char where[96];
          std::snprintf(where, sizeof where, "(%d, %d): %06x instead of %06x", px, y, got, want);
          return where;
        }
      }
    }
    return "";
  }
};

TEST_F(PlayMark, IdleThereIsNoMarkAndTheCanvasIsAFreshRedraw) {
  EXPECT_EQ(PlayMarkColumnX(), -1);
  EXPECT_EQ(Difference(Painted(), FreshRedraw()), "");
  // Records of an earlier play arriving after Stop write the read-out only.
  Push(0, 5);
  WaitForReadOut(0, 5);
  EXPECT_EQ(PlayMarkColumnX(), -1);
  EXPECT_EQ(Difference(Painted(), FreshRedraw()), "");
}

TEST_F(PlayMark, TheMarkStandsOnTheHeardStepsColumnAndMovesWithTheReadOut) {
  // Notes of the edited track and of another track in the columns the mark will cross, so it
  // is painted over every kind of px the picture has.
  the_song.current_track = 1;
  for (int step = 0; step < 4; ++step)
    ASSERT_EQ(the_song.PlaceNote(step, 40), 1);
  the_song.current_track = 0;
  for (int step = 2; step < 6; ++step) {
    ASSERT_EQ(the_song.PlaceNote(step, 41), 1);
    ASSERT_EQ(the_song.SetPanEvent(step, step), 1);
    ASSERT_EQ(the_song.SetVolumeEvent(step, 40 * step), 1);
  }
  RedrawEditingArea();
  const Picture idle = FreshRedraw();
  PretendPlaying();
  const struct { int step; } heard[] = {{0}, {1}, {3}, {4}, {39}, {2}};
  for (const auto& h : heard) {
    Push(h.step / STEPS_PER_MEASURE, h.step % STEPS_PER_MEASURE);
    WaitForReadOut(h.step / STEPS_PER_MEASURE, h.step % STEPS_PER_MEASURE);
    EXPECT_EQ(PlayMarkColumnX(), GRID_LEFT + STEP_WIDTH * h.step) << h.step;
    EXPECT_EQ(MarkedOnlyAt(GRID_LEFT + STEP_WIDTH * h.step), "") << h.step;
    // The back buffer keeps its own picture.
    EXPECT_EQ(Difference(Snapshot(), idle), "") << h.step;
  }
}

TEST_F(PlayMark, ARecordNotYetHeardMovesNeitherTheReadOutNorTheMark) {
  PretendPlaying();
  Push(0, 3);
  Push(0, 4, INT64_MAX / 2);  // heard only in a far future
  WaitForReadOut(0, 3, 1);
  QTest::qWait(60);  // several read-out timer ticks
  EXPECT_TRUE(ReadOutIs(0, 3));
  EXPECT_EQ(PlayMarkColumnX(), GRID_LEFT + STEP_WIDTH * 3);
  EXPECT_EQ(MarkedOnlyAt(GRID_LEFT + STEP_WIDTH * 3), "");
}

TEST_F(PlayMark, AHeardStepOutsideTheViewDrawsNothingUntilThePageTurnBringsItBack) {
  PretendPlaying();
  Push(0, 6);
  WaitForReadOut(0, 6);
  Push(3, 1);  // measure 3 while the view shows 0 to 2
  WaitForReadOut(3, 1);
  EXPECT_EQ(PlayMarkColumnX(), -1);
  EXPECT_EQ(MarkedOnlyAt(-1), "");
  Push(4, 0, 0, true);  // the step that turns the page
  WaitForReadOut(4, 0);
  EXPECT_EQ(ScrollGet().measure, 4);
  EXPECT_EQ(PlayMarkColumnX(), GRID_LEFT);
  EXPECT_EQ(MarkedOnlyAt(GRID_LEFT), "");
  // A step before the measure at the left edge is outside as well.
  Push(3, 15);
  WaitForReadOut(3, 15);
  EXPECT_EQ(PlayMarkColumnX(), -1);
  EXPECT_EQ(MarkedOnlyAt(-1), "");
}

TEST_F(PlayMark, TheMarkReadsOverEveryColourOfThePicture) {
  // Over each px row of the column, the mark changes at least one px clearly: over the dark
  // rows and lanes the band does, over light notes and lines the side lines do.
  the_song.current_track = 9;  // a drum track's notes are the other tracks' colour for track 0
  for (int key = 24; key < 48; ++key)
    ASSERT_EQ(the_song.PlaceNote(key - 24, key), 1);
  the_song.current_track = 0;
  for (int key = 24; key < 48; ++key) {
    ASSERT_EQ(the_song.PlaceNote(key - 24, key), 1);
    ASSERT_EQ(the_song.SetPanEvent(key - 24, (key - 24) % 13), 1);
    ASSERT_EQ(the_song.SetVolumeEvent(key - 24, 10 * (key - 24)), 1);
  }
  RedrawEditingArea();
  PretendPlaying();
  for (int step = 0; step < 32; step += 1) {
    Push(step / STEPS_PER_MEASURE, step % STEPS_PER_MEASURE);
    WaitForReadOut(step / STEPS_PER_MEASURE, step % STEPS_PER_MEASURE);
    const Picture painted = Painted();
    const Picture back = Snapshot();
    const int x = GRID_LEFT + STEP_WIDTH * step;
    for (int y = 0; y < VIEW_HEIGHT; ++y) {
      int clearest = 0;
      for (int px = x; px < x + STEP_WIDTH; ++px)
        clearest = std::max(clearest, LargestChannelDifference(painted[y * VIEW_WIDTH + px],
                                                               back[y * VIEW_WIDTH + px]));
      ASSERT_GE(clearest, 40) << "step " << step << ", row " << y;
    }
  }
}

TEST_F(PlayMark, ARealPlayKeepsTheMarkOnTheReadOutsStepAndStopTakesItAway) {
  SongSettings s;
  the_song.GetSettings(s);
  s.wait_ms = 20;
  the_song.SetSettings(s, SETTINGS_WAIT);
  PlayerPanelProc(player_panel, DLG_COMMAND, PLAYER_PLAY_ID, 0);
  ASSERT_EQ(play_state.playing, 1);
  int marks_seen = 0;
  for (int i = 0; i < 200; ++i) {
    QTest::qWait(2);
    const int measure = std::stoi(GetItemText(player_panel, PLAYER_MEASURE_ID, 16));
    const int step = std::stoi(GetItemText(player_panel, PLAYER_STEP_ID, 16));
    const int column = (measure - ScrollGet().measure) * STEPS_PER_MEASURE + step;
    const int x = PlayMarkColumnX();
    if (x < 0) continue;  // before the first heard step
    ++marks_seen;
    ASSERT_EQ(x, GRID_LEFT + STEP_WIDTH * column) << measure << ":" << step;
  }
  EXPECT_GT(marks_seen, 0);
  PlayerPanelProc(player_panel, DLG_COMMAND, PLAYER_STOP_ID, 0);
  EXPECT_EQ(PlayMarkColumnX(), -1);
  QTest::qWait(120);  // records of steps rendered before Stop and heard after it
  EXPECT_EQ(PlayMarkColumnX(), -1);
  EXPECT_EQ(Difference(Painted(), Snapshot()), "");
  EXPECT_EQ(Difference(Snapshot(), FreshRedraw()), "");
}

}  // namespace

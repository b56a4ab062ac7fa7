// The editor in the running program: presses on the canvas through Qt's own mouse events, the
// scroll bars, the page turn, the picture on the canvas, and a whole session saved to a file.

#include <QImage>
#include <QPixmap>
#include <QScrollBar>
#include <QTest>
#include <QWindow>
#include <tuple>
#include <vector>

#include "app/main_window.h"
#include "app/screens/windows.h"
#include "app/wiring.h"
#include "platform/ui/frame_window.h"
#include "player/play_state.h"
#include "player/play_ticks.h"
#include "resources/templates.h"
#include "tests/app/app_fixture.h"
#include "tests/view/view_fixture.h"
#include "view/bitmaps.h"
#include "view/scroll.h"

namespace {

// One event of a list: pos, length, key, volume, pan.
using Event = std::tuple<int, int, int, int, int>;
constexpr int NONE = UNSET;

std::vector<Event> EventsOf(const Song& song, int track) {
  std::vector<Event> out;
  for (const NoteEvent* e = song.tracks[track].head; e; e = e->next)
    out.emplace_back(e->pos, e->length, e->key, e->volume, e->pan);
  return out;
}

// A new note: volume 200, pan 6.
Event Note(int pos, int key, int length = 1) {
  return {pos, length, key, 200, 6};
}

// How a press reaches the canvas: as an event sent to the widget, or through the window the
// way the window system delivers it (with Qt's own double-click detection and screen scaling).
enum class Delivery { WIDGET, WINDOW };

class Editor : public ShellTest {
 protected:
  QWidget* Canvas() { return FrameCanvas(main_window); }
  QScrollBar* Bar(Qt::Orientation o) {
    // The frame's own bars, not those of the panels it owns.
    for (QScrollBar* b : main_window->findChildren<QScrollBar*>())
      if (b->orientation() == o && b->parentWidget() &&
          b->parentWidget()->parentWidget() == main_window)
        return b;
    return nullptr;
  }
  void Press(Qt::MouseButton button, QPoint p, Delivery d = Delivery::WIDGET) {
    if (d == Delivery::WIDGET) {
      QTest::mouseClick(Canvas(), button, {}, p);
    } else {
      QTest::mouseClick(Canvas()->window()->windowHandle(), button, {},
                        Canvas()->mapTo(Canvas()->window(), p));
    }
  }
  void DoubleClick(QPoint p) {
    QTest::mouseDClick(Canvas()->window()->windowHandle(), Qt::LeftButton, {},
                       Canvas()->mapTo(Canvas()->window(), p));
  }
  void Restart() {
    Answer({{1, ""}});
    MainWindowCommand(CMD_NEW);
    asked.clear();
  }
};

TEST_F(Editor, StartUpDrawsTheEditorFromTheProgramsSheetsAndItsGrid) {
  // The sheets are loaded and the strips built (by the song's first settings) before the
  // first redraw: keyboard, a measure, a beat and a plain step column, the lane band.
  const Placed shown[] = {
      {0, 0, SHEET_MUSIC, {0, 0, 55, 144}},   {64, 12, SHEET_MUSIC, {64, 12, 80, 144}},
      {96, 0, SHEET_MUSIC, RECT_GRID_STEP},   {128, 0, SHEET_MUSIC, RECT_GRID_BEAT},
      {0, 288, SHEET_PAN, RECT_KEYBOARD},     {128, 288, SHEET_PAN, RECT_GRID_BEAT},
      {64, 276, SHEET_NOTE, RECT_LOOP_START}, {80, 0, SHEET_NUMBER, RECT_DIGIT_TOP[0]},
  };
  for (const Placed& p : shown)
    ExpectPlaced(p, "start-up");
}

TEST_F(Editor, EachZoneOfTheCanvasMakesItsEdit) {
  const struct {
    int measure;
    int x, y;
    std::vector<Event> events;
  } lefts[] = {
      {0, 64, 0, {Note(0, 47)}},
      {0, 699, 287, {Note(39, 24)}},
      {2, 100, 100, {Note(34, 39)}},
      {0, 100, 292, {{2, 1, NONE, NONE, 12}}},
      {0, 100, 321, {{2, 1, NONE, NONE, 7}}},
      {0, 100, 322, {{2, 1, NONE, NONE, 6}}},
      {0, 100, 357, {{2, 1, NONE, NONE, 0}}},
      {1, 100, 365, {{18, 1, NONE, 252, NONE}}},
      {0, 100, 376, {{2, 1, NONE, 208, NONE}}},
      {0, 100, 427, {{2, 1, NONE, 4, NONE}}},
      {0, 63, 100, {}},
      {0, 100, 288, {}},
      {0, 100, 291, {}},
      {0, 100, 358, {}},
      {0, 100, 364, {}},
      {0, 100, 428, {}},
      {0, 100, 431, {}},
  };
  for (Delivery d : {Delivery::WIDGET, Delivery::WINDOW}) {
    for (const auto& c : lefts) {
      Restart();
      ScrollSetMeasure(c.measure);
      Press(Qt::LeftButton, {c.x, c.y}, d);
      EXPECT_EQ(EventsOf(the_song, 0), c.events)
          << "left press at (" << c.x << ", " << c.y << "), measure " << c.measure;
    }
  }
}

TEST_F(Editor, RightPressesCutNotesAndRemoveEvents) {
  // A note of key 39 and length 2 at step 2 (x 96 to 111, row y 96 to 107).
  const struct {
    int x, y;
    std::vector<Event> events;
  } rights[] = {
      {100, 100, {Note(2, 39, 1)}},  // shortened by one step
      {100, 112, {Note(2, 39, 2)}},  // no note of key 38 starts there
      {116, 100, {Note(2, 39, 2)}},  // nor does one start at step 3
      {100, 320, {}},                // the pan lane removes the whole event
      {100, 400, {}},                // so does the volume lane
      {100, 290, {Note(2, 39, 2)}},  // between the zones
      {60, 100, {Note(2, 39, 2)}},   // on the keyboard
  };
  for (const auto& c : rights) {
    Restart();
    Press(Qt::LeftButton, {100, 100});
    Press(Qt::LeftButton, {100, 100});
    ASSERT_EQ(EventsOf(the_song, 0), (std::vector<Event>{Note(2, 39, 2)}));
    Press(Qt::RightButton, {c.x, c.y});
    EXPECT_EQ(EventsOf(the_song, 0), c.events) << "right press at (" << c.x << ", " << c.y << ")";
  }
  Restart();
  Press(Qt::LeftButton, {100, 100});
  Press(Qt::RightButton, {100, 100});
  EXPECT_TRUE(EventsOf(the_song, 0).empty()) << "a note cut to length 0 is gone";
}

TEST_F(Editor, PressesOutsideTheZonesNeitherEditNorRedraw) {
  const std::vector<uint32_t> shown = Snapshot();
  the_song.PlaceNote(5, 40);  // not drawn yet
  for (QPoint p :
       {QPoint(63, 100), QPoint(10, 300), QPoint(200, 289), QPoint(200, 360), QPoint(200, 430)}) {
    Press(Qt::LeftButton, p);
    Press(Qt::RightButton, p);
  }
  EXPECT_EQ(EventsOf(the_song, 0), (std::vector<Event>{Note(5, 40)}));
  EXPECT_TRUE(Snapshot() == shown);
  Press(Qt::RightButton, {100, 100});  // in the roll: nothing to cut, but redrawn
  EXPECT_FALSE(Snapshot() == shown);
}

TEST_F(Editor, NothingIsEditedWhilePlaying) {
  the_song.PlaceNote(2, 39);
  the_song.PlaceNote(2, 39);
  const std::vector<Event> before = EventsOf(the_song, 0);
  play_state.playing = 1;
  for (Qt::MouseButton b : {Qt::LeftButton, Qt::RightButton})
    for (QPoint p : {QPoint(100, 100), QPoint(200, 200), QPoint(100, 320), QPoint(100, 400)})
      Press(b, p);
  DoubleClick({300, 50});
  play_state.playing = 0;
  EXPECT_EQ(EventsOf(the_song, 0), before);
}

TEST_F(Editor, ADoubleClickPlacesANoteOfLength2) {
  DoubleClick({100, 100});
  EXPECT_EQ(EventsOf(the_song, 0), (std::vector<Event>{Note(2, 39, 2)}));
}

TEST_F(Editor, TheScrollBarsMoveTheViewAndTheHorizontalOneSeeks) {
  QScrollBar* h = Bar(Qt::Horizontal);
  QScrollBar* v = Bar(Qt::Vertical);
  ASSERT_TRUE(h && v);
  EXPECT_EQ(v->pageStep(), 6);

  h->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  EXPECT_EQ(ScrollGet().measure, 1);
  EXPECT_EQ(h->value(), 1);
  EXPECT_EQ(play_state.play_step, 16);
  EXPECT_EQ(GetItemText(player_panel, PLAYER_MEASURE_ID, 16), "1");
  EXPECT_EQ(GetItemText(player_panel, PLAYER_STEP_ID, 16), "0");

  h->setSliderDown(true);  // dragging the thumb: the view follows it
  h->setSliderPosition(9);
  EXPECT_EQ(ScrollGet().measure, 9);
  h->setSliderDown(false);
  EXPECT_EQ(ScrollGet().measure, 9);
  EXPECT_EQ(h->value(), 9);
  EXPECT_EQ(play_state.play_step, 9 * 16);
  EXPECT_EQ(GetItemText(player_panel, PLAYER_MEASURE_ID, 16), "9");

  v->triggerAction(QAbstractSlider::SliderPageStepAdd);
  EXPECT_EQ(ScrollGet().key_offset, 54);
  EXPECT_EQ(v->value(), 54);
  v->triggerAction(QAbstractSlider::SliderSingleStepSub);
  EXPECT_EQ(ScrollGet().key_offset, 53);
  EXPECT_EQ(v->value(), 53);
  EXPECT_EQ(play_state.play_step, 9 * 16);

  // A press now lands on the shown measure and key.
  Press(Qt::LeftButton, {100, 100});
  EXPECT_EQ(EventsOf(the_song, 0), (std::vector<Event>{Note(9 * 16 + 2, 95 - 8 - 53)}));
}

TEST_F(Editor, TheSequencersPageTurnMovesTheView) {
  DiscardPlayTicks(play_ticks);
  PlayTick tick;
  tick.measure = 4;
  tick.turn_page = 1;
  ASSERT_EQ(PushPlayTick(play_ticks, tick), 1);
  for (int i = 0; i < 400 && ScrollGet().measure != 4; ++i)
    QTest::qWait(5);
  EXPECT_EQ(ScrollGet().measure, 4);
  EXPECT_EQ(Bar(Qt::Horizontal)->value(), 4);
}

TEST_F(Editor, TheCanvasShowsTheBackBufferPxForPx) {
  Press(Qt::LeftButton, {100, 100});
  Press(Qt::LeftButton, {100, 320});
  const QPixmap grabbed = Canvas()->grab();
  const qreal ratio = grabbed.devicePixelRatio();
  const QImage shown = grabbed.toImage();
  ASSERT_EQ(shown.width(), qRound(700 * ratio));
  const int scale = qRound(ratio);
  ASSERT_EQ(scale, ratio) << "a whole number of device px per px";
  for (int y = 0; y < 432; ++y) {
    for (int x = 0; x < 700; ++x) {
      const uint32_t want = SurfacePixel(back_buffer, x, y);
      for (int j = 0; j < scale; ++j)
        for (int i = 0; i < scale; ++i)
          if ((shown.pixel(x * scale + i, y * scale + j) & 0xFFFFFF) != want)
            FAIL() << "device px (" << x * scale + i << ", " << y * scale + j << ")";
    }
  }
}

TEST_F(Editor, ASessionOfPressesIsSavedAndReopensToTheSamePicture) {
  // Melody track 0: notes of lengths 1, 2 and 3, a pan and a volume.
  Press(Qt::LeftButton, {70, 100});  // step 0, key 39
  Press(Qt::LeftButton, {90, 124});  // step 1, key 37
  Press(Qt::LeftButton, {90, 124});
  Press(Qt::LeftButton, {130, 76});  // step 4, key 41
  Press(Qt::LeftButton, {130, 76});
  Press(Qt::LeftButton, {130, 76});
  Press(Qt::LeftButton, {130, 296});  // pan 12 on the note at step 4
  Press(Qt::LeftButton, {90, 400});   // volume 4 * 28 on the note at step 1
  // A note in the second measure, reached with the horizontal bar.
  Bar(Qt::Horizontal)->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  Press(Qt::LeftButton, {70, 10});  // step 16, key 47
  Bar(Qt::Horizontal)->triggerAction(QAbstractSlider::SliderSingleStepSub);
  // Drum track 8: two hits, one removed again, and a pan event of its own.
  the_song.current_track = 8;
  RedrawEditingArea();
  Press(Qt::LeftButton, {70, 200});   // step 0, key 31
  Press(Qt::LeftButton, {134, 200});  // step 4
  Press(Qt::LeftButton, {166, 340});  // step 6, pan 3
  Press(Qt::RightButton, {134, 420});
  const std::vector<uint32_t> drum_picture = Snapshot();

  const std::vector<Event> melody = {
      Note(0, 39), {1, 2, 37, 112, 6}, {4, 3, 41, 200, 12}, Note(16, 47)};
  const std::vector<Event> drums = {Note(0, 31), {6, 1, NONE, NONE, 3}};
  ASSERT_EQ(EventsOf(the_song, 0), melody);
  ASSERT_EQ(EventsOf(the_song, 8), drums);

  the_song.song_path = Path("placed.mrv");
  ASSERT_EQ(TriggerMenuCommand(main_window, CMD_SAVE), 1);
  Song reread;
  reread.InitDefaults();
  reread.song_path = Path("placed.mrv");
  ASSERT_EQ(reread.Load(), 1);
  EXPECT_EQ(EventsOf(reread, 0), melody);
  EXPECT_EQ(EventsOf(reread, 8), drums);
  for (int t : {1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 12, 13, 14, 15})
    EXPECT_TRUE(EventsOf(reread, t).empty()) << t;

  Restart();
  EXPECT_FALSE(Snapshot() == drum_picture);
  Answer({{1, Path("placed.mrv")}});
  ASSERT_EQ(TriggerMenuCommand(main_window, CMD_OPEN), 1);
  the_song.current_track = 8;  // the edited track is not part of the file
  RedrawEditingArea();
  EXPECT_TRUE(Snapshot() == drum_picture);
}

}  // namespace

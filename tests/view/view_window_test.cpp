// The view on a real frame window (offscreen): what it has repainted after a scroll, and where
// presses on the canvas land.

#include <QApplication>
#include <QEvent>
#include <QPaintEvent>
#include <QRegion>
#include <QTest>

#include "tests/view/view_fixture.h"
#include "view/mouse_edit.h"

namespace {

// Everything the canvas repaints while one of these watches it.
class PaintedRegion : public QObject {
 public:
  explicit PaintedRegion(QWidget* canvas) { canvas->installEventFilter(this); }
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) region += static_cast<QPaintEvent*>(e)->region();
    return false;
  }
  QRegion region;
};

class ViewWindow : public ViewTest {
 protected:
  void SetUp() override {
    ViewTest::SetUp();
    FrameEvents events;
    events.paint = [](QPainter& painter) { PresentSurface(back_buffer, painter, 0, 0); };
    events.hscroll = OnHScroll;
    events.vscroll = OnVScroll;
    events.left_button = OnLeftClick;
    events.right_button = OnRightClick;
    FrameSpec spec;
    spec.caption = "Murvane";
    spec.canvas_width = VIEW_WIDTH;
    spec.canvas_height = VIEW_HEIGHT;
    frame = CreateFrameWindow(spec, events);
    AttachViewWindows({frame, nullptr});
    ScrollInit();
    ShowWindow(frame);
    canvas = FrameCanvas(frame);
    Settle();
  }
  void TearDown() override {
    AttachViewWindows({});
    DestroyFrameWindow(frame);
    ViewTest::TearDown();
  }
  // Lets every repaint asked for so far happen.
  static void Settle() {
    for (int i = 0; i < 3; ++i)
      QApplication::processEvents();
  }
  WindowHandle frame = nullptr;
  QWidget* canvas = nullptr;
};

// A scroll repaints what it changed: a vertical one the roll with its keyboard column (x 0 to
// 63 moves with the keys), a horizontal one the grid, its numbers and the lanes.
TEST_F(ViewWindow, AScrollRepaintsWhatItMoved) {
  const struct {
    const char* name;
    std::function<void()> scroll;
    QRect changed;
  } cases[] = {
      {"a key down", [] { OnVScroll(SCROLL_LINE_FORWARD, 0); }, {0, 0, 700, 288}},
      {"a key page up", [] { OnVScroll(SCROLL_PAGE_BACK, 0); }, {0, 0, 700, 288}},
      {"the roll dragged", [] { OnVScroll(SCROLL_THUMB_TRACK, 20); }, {0, 0, 700, 288}},
      {"a measure on", [] { OnHScroll(SCROLL_LINE_FORWARD, 0); }, {64, 0, 636, 432}},
      {"measure 9", [] { OnHScroll(SCROLL_THUMB_POSITION, 9); }, {64, 0, 636, 432}},
  };
  for (const auto& c : cases) {
    Settle();
    PaintedRegion painted(canvas);
    c.scroll();
    Settle();
    const QRect missed = (QRegion(c.changed) - painted.region).boundingRect();
    EXPECT_TRUE(missed.isEmpty()) << c.name << ": (" << missed.x() << "," << missed.y() << " "
                                  << missed.width() << "x" << missed.height()
                                  << ") was not repainted";
  }
}

// A press lands on the step of the column it is in: each column is 16 px from x 64, the last
// one cut to 12 px at x 688; left of x 64 is the keyboard.
TEST_F(ViewWindow, APressLandsOnTheStepOfItsColumn) {
  const struct {
    int measure, x;
    int step;  // -1: no note
  } cases[] = {
      {0, 63, -1},  {0, 64, 0},   {0, 79, 0},  {0, 80, 1},  {0, 95, 1},  {0, 96, 2},   {0, 687, 38},
      {0, 688, 39}, {0, 699, 39}, {2, 64, 32}, {2, 79, 32}, {2, 80, 33}, {2, 699, 71},
  };
  for (const auto& c : cases) {
    the_song.InitDefaults();
    ScrollSetMeasure(c.measure);
    QTest::mouseClick(canvas, Qt::LeftButton, {}, QPoint(c.x, 100));
    const NoteEvent* first = the_song.tracks[0].head;
    const std::string name =
        "x " + std::to_string(c.x) + " at measure " + std::to_string(c.measure);
    if (c.step < 0) {
      EXPECT_EQ(first, nullptr) << name;
      continue;
    }
    ASSERT_NE(first, nullptr) << name;
    EXPECT_EQ(first->pos, c.step) << name;
    EXPECT_EQ(first->next, nullptr) << name;
  }
}

}  // namespace

// The frame window: its menu, canvas and scroll bars, and what it hands to its callbacks.

#include <gtest/gtest.h>

#include <QAction>
#include <QEventLoop>
#include <QImage>
#include <QMainWindow>
#include <QMenuBar>
#include <QPainter>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <algorithm>
#include <string>
#include <vector>

#include "platform/ui/frame_window.h"
#include "resources/templates.h"
#include "tests/ui/scroll_bar_menu.h"

namespace {

class FrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FrameEvents e;
    e.paint = [this](QPainter&) { log.push_back("paint"); };
    e.close = [this] { log.push_back("close"); };
    e.destroy = [this] { log.push_back("destroy"); };
    e.hscroll = [this](int a, int p) {
      log.push_back("h" + std::to_string(a) + ":" + std::to_string(p));
    };
    e.vscroll = [this](int a, int p) {
      log.push_back("v" + std::to_string(a) + ":" + std::to_string(p));
    };
    e.left_button = [this] { log.push_back("left"); };
    e.right_button = [this] { log.push_back("right"); };
    e.command = [this](int id) { log.push_back("cmd" + std::to_string(id)); };
    FrameSpec spec;
    spec.caption = "Murvane";
    spec.x = 32;
    spec.y = 32;
    spec.canvas_width = 700;
    spec.canvas_height = 432;
    spec.menu = &MURVANE_MENU;
    frame = CreateFrameWindow(spec, e);
    ShowWindow(frame);
  }
  void TearDown() override {
    if (frame) DestroyFrameWindow(frame);
  }
  QScrollBar* Bar(Qt::Orientation o) { return FrameScrollBar(frame, o); }
  WindowHandle frame = nullptr;
  std::vector<std::string> log;
};

TEST_F(FrameTest, CanvasSitsAtTheTopLeftAndPaintsWhiteBeforeTheCallback) {
  QWidget* canvas = FrameCanvas(frame);
  ASSERT_NE(canvas, nullptr);
  EXPECT_EQ(canvas->size(), QSize(700, 432));
  EXPECT_EQ(canvas->pos(), QPoint(0, 0));
  const QImage shot = canvas->grab().toImage();
  EXPECT_EQ(shot.pixelColor(10, 10), QColor(Qt::white));
  EXPECT_NE(std::find(log.begin(), log.end(), "paint"), log.end());
  EXPECT_FALSE(frame->windowFlags() & Qt::WindowMaximizeButtonHint);
  EXPECT_EQ(frame->minimumSize(), frame->maximumSize());  // no resizing
}

TEST_F(FrameTest, EveryMenuItemDeliversItsIdAndADisabledPositionNone) {
  std::vector<int> ids;
  for (const MenuPositionTemplate& p : MURVANE_MENU.positions) {
    if (p.items.empty()) ids.push_back(p.command_id);
    for (const MenuItemTemplate& i : p.items)
      if (i.text) ids.push_back(i.id);
  }
  for (int id : ids)
    EXPECT_EQ(TriggerMenuCommand(frame, id), 1) << id;
  std::vector<std::string> expected;
  for (int id : ids)
    expected.push_back("cmd" + std::to_string(id));
  EXPECT_EQ(log, expected);

  log.clear();
  for (int p = 0; p < 5; ++p)
    EnableMenuPosition(frame, p, false);
  EXPECT_FALSE(IsMenuPositionEnabled(frame, 0));
  EXPECT_EQ(TriggerMenuCommand(frame, CMD_NEW), 0);
  EXPECT_EQ(TriggerMenuCommand(frame, CMD_MEMO), 0);
  EXPECT_TRUE(log.empty());
  EnableMenuPosition(frame, 0, true);
  EXPECT_EQ(TriggerMenuCommand(frame, CMD_NEW), 1);
  EXPECT_EQ(TriggerMenuCommand(frame, 40009), 0);
}

int EndOnOk(WindowHandle dialog, int event, int id, int) {
  if (event == DLG_COMMAND && id == ID_OK) EndDialog(dialog, 0);
  return 1;
}

// Closing the window is refused for as long as any modal dialog it owns runs, nested ones too.
TEST_F(FrameTest, CloseIsRefusedWhileAModalDialogRuns) {
  auto closes = [this] { return std::to_string(std::count(log.begin(), log.end(), "close")); };
  std::vector<std::string> seen;
  QTimer::singleShot(0, [&] {
    WindowHandle outer = ActiveModalDialog();
    QTimer::singleShot(0, [&] {
      frame->close();
      seen.push_back("inner:" + closes());
      SendDialogCommand(ActiveModalDialog(), ID_OK, NOTIFY_CLICKED);
    });
    RunModalDialog(DLGMEMO, frame, EndOnOk);
    frame->close();
    seen.push_back("outer:" + closes());
    SendDialogCommand(outer, ID_OK, NOTIFY_CLICKED);
  });
  RunModalDialog(DLGMEMO, frame, EndOnOk);
  EXPECT_EQ(seen, (std::vector<std::string>{"inner:0", "outer:0"}));
  frame->close();
  EXPECT_EQ(closes(), "1");
}

TEST_F(FrameTest, CloseAsksAndTheWindowStays) {
  frame->close();
  EXPECT_EQ(log, std::vector<std::string>{"close"});
  EXPECT_TRUE(frame->isVisible());
  DestroyFrameWindow(frame);
  frame = nullptr;
  EXPECT_EQ(log.back(), "destroy");
}

TEST_F(FrameTest, KeysAreSwallowedAndPressesReported) {
  QWidget* canvas = FrameCanvas(frame);
  QTest::keyClick(canvas, Qt::Key_Right);
  QTest::keyClick(frame, Qt::Key_Space);
  EXPECT_TRUE(std::find_if(log.begin(), log.end(),
                           [](const std::string& s) { return s != "paint"; }) == log.end());
  log.clear();
  QTest::mouseClick(canvas, Qt::LeftButton, {}, QPoint(100, 100));
  QTest::mouseClick(canvas, Qt::RightButton, {}, QPoint(100, 100));
  std::erase(log, "paint");
  EXPECT_EQ(log, (std::vector<std::string>{"left", "right"}));
  log.clear();
  // Through the window, so that the platform's double-click detection takes part.
  QTest::mouseDClick(frame->windowHandle(), Qt::LeftButton, {},
                     canvas->mapTo(frame, QPoint(100, 100)));
  std::erase(log, "paint");
  EXPECT_EQ(log, (std::vector<std::string>{"left", "left"}));  // a double click edits twice
}

// A menu item's shortcut keys deliver its command wherever a click on it would, and are shown
// beside its text; a greyed item, a disabled position or a disabled menu bar takes no key.
TEST_F(FrameTest, AMenuItemsKeysDeliverItsCommandOnlyWhereAClickWould) {
  QWidget* canvas = FrameCanvas(frame);
  auto keys = [&] {
    log.clear();
    QTest::keyClick(canvas, Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(canvas, Qt::Key_Y, Qt::ControlModifier);
    QTest::keyClick(frame, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    std::erase(log, "paint");
    return log;
  };
  const std::string undo = "cmd" + std::to_string(CMD_UNDO);
  const std::string redo = "cmd" + std::to_string(CMD_REDO);
  EXPECT_EQ(keys(), (std::vector<std::string>{undo, redo, redo}));

  EnableMenuCommand(frame, CMD_UNDO, false);
  EXPECT_FALSE(IsMenuCommandEnabled(frame, CMD_UNDO));
  EXPECT_TRUE(IsMenuCommandEnabled(frame, CMD_REDO));
  EXPECT_EQ(TriggerMenuCommand(frame, CMD_UNDO), 0);
  EXPECT_EQ(keys(), (std::vector<std::string>{redo, redo}));
  EnableMenuCommand(frame, CMD_UNDO, true);

  EnableMenuPosition(frame, 2, false);
  EXPECT_TRUE(keys().empty());
  EnableMenuPosition(frame, 2, true);
  frame->findChild<QMenuBar*>()->setEnabled(false);  // as while a modal dialog runs
  EXPECT_TRUE(keys().empty());
  frame->findChild<QMenuBar*>()->setEnabled(true);

  std::vector<std::string> shown;
  for (QAction* a : frame->findChildren<QAction*>()) {
    if (a->data().toInt() == CMD_UNDO || a->data().toInt() == CMD_REDO)
      shown.push_back(a->text().toStdString() + " " +
                      a->shortcut().toString(QKeySequence::PortableText).toStdString());
  }
  std::sort(shown.begin(), shown.end());
  EXPECT_EQ(shown, (std::vector<std::string>{"やり直し Ctrl+Y", "元に戻す Ctrl+Z"}));
}

TEST_F(FrameTest, ScrollActionsArriveAsCodesFollowedByEnd) {
  SetScrollRange(frame, SCROLL_HORZ, 0, 256);
  SetScrollRange(frame, SCROLL_VERT, 0, 72);
  SetScrollPosition(frame, SCROLL_VERT, 48);
  EXPECT_EQ(GetScrollPosition(frame, SCROLL_VERT), 48);
  QScrollBar* h = Bar(Qt::Horizontal);
  QScrollBar* v = Bar(Qt::Vertical);
  ASSERT_TRUE(h && v);
  EXPECT_EQ(h->maximum(), 256);
  log.clear();
  h->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  h->triggerAction(QAbstractSlider::SliderPageStepSub);
  v->triggerAction(QAbstractSlider::SliderPageStepAdd);
  v->triggerAction(QAbstractSlider::SliderSingleStepSub);
  h->setSliderPosition(9);  // a drag
  std::erase(log, "paint");
  EXPECT_EQ(log, (std::vector<std::string>{"h1:0", "h8:0", "h2:0", "h8:0", "v3:0", "v8:0", "v0:0",
                                           "v8:0", "h5:9"}));
}

// A program that keeps the view position itself and sets each thumb from it, as the editor
// does: line and page move it, a thumb position or drag takes the thumb's place, the rest keep
// it.
struct KeptPosition {
  WindowHandle frame = nullptr;
  int bar = SCROLL_HORZ;
  int page = 1, maximum = 0;
  int position = 0;
  std::vector<int> codes;
  void Scroll(int code, int at) {
    codes.push_back(code);
    if (code == SCROLL_LINE_BACK) position = std::max(position - 1, 0);
    if (code == SCROLL_LINE_FORWARD) position = std::min(position + 1, maximum);
    if (code == SCROLL_PAGE_BACK) position = std::max(position - page, 0);
    if (code == SCROLL_PAGE_FORWARD) position = std::min(position + page, maximum);
    if (code == SCROLL_THUMB_POSITION || code == SCROLL_THUMB_TRACK)
      position = std::clamp(at, 0, maximum);
    SetScrollPosition(frame, bar, position);
  }
};

// Every entry of a bar's own context menu ("Scroll here", the two ends, a page and a line each
// way) reaches the program through its scroll callback and ends with an end action, so the
// thumb never stands anywhere but where the program keeps its position.
TEST(FrameScrollMenu, EveryEntryGoesThroughTheScrollCallback) {
  KeptPosition kept[2];
  FrameEvents e;
  e.hscroll = [&](int code, int at) { kept[0].Scroll(code, at); };
  e.vscroll = [&](int code, int at) { kept[1].Scroll(code, at); };
  FrameSpec spec;
  spec.caption = "Murvane";
  spec.canvas_width = 700;
  spec.canvas_height = 432;
  WindowHandle frame = CreateFrameWindow(spec, e);
  ShowWindow(frame);
  kept[0] = {frame, SCROLL_HORZ, 1, 256, 3, {}};
  kept[1] = {frame, SCROLL_VERT, 6, 72, 48, {}};
  for (const KeptPosition& k : kept) {
    SetScrollRange(frame, k.bar, 0, k.maximum);
    SetScrollPageStep(frame, k.bar, k.page);
  }
  QScrollBar* bars[2] = {FrameScrollBar(frame, Qt::Horizontal),
                         FrameScrollBar(frame, Qt::Vertical)};
  ASSERT_TRUE(bars[0] && bars[1]);

  // From measure 3 and key offset 48; -1: wherever the press points.
  const struct {
    int entry;
    int code;  // what the callback receives first
    int to[2];
  } cases[] = {
      {0, SCROLL_THUMB_POSITION, {-1, -1}},  // "Scroll here"
      {1, SCROLL_TO_START, {3, 48}},        {2, SCROLL_TO_END, {3, 48}},
      {3, SCROLL_PAGE_BACK, {2, 42}},       {4, SCROLL_PAGE_FORWARD, {4, 54}},
      {5, SCROLL_LINE_BACK, {2, 47}},       {6, SCROLL_LINE_FORWARD, {4, 49}},
  };
  for (int b = 0; b < 2; ++b) {
    QScrollBar* bar = bars[b];
    KeptPosition& k = kept[b];
    const int from = b == 0 ? 3 : 48;
    // Nine tenths along the bar: far from every position a case starts at.
    const QPoint press = AlongBar(bar, 0.9);
    for (const auto& c : cases) {
      const int to = c.to[b];
      const std::string name =
          std::string(b == 0 ? "horizontal" : "vertical") + " entry " + std::to_string(c.entry);
      k.position = from;
      SetScrollPosition(frame, k.bar, from);
      k.codes.clear();
      ASSERT_TRUE(ChooseFromContextMenu(bar, press, c.entry)) << name << ": no menu";
      EXPECT_EQ(k.codes, (std::vector<int>{c.code, SCROLL_END})) << name;
      EXPECT_EQ(bar->value(), k.position) << name << ": the thumb left the program's position";
      EXPECT_EQ(bar->sliderPosition(), k.position) << name;
      if (to >= 0)
        EXPECT_EQ(k.position, to) << name;
      else
        EXPECT_GT(k.position, k.maximum * 3 / 4) << name << ": not moved to the press";
    }
  }
  DestroyFrameWindow(frame);
}

// The wheel over the canvas turns the bars as over the bars themselves: down shows lower keys
// (a larger position), Shift or a sideways wheel moves along the measures.
TEST_F(FrameTest, TheWheelOverTheCanvasTurnsTheScrollBars) {
  SetScrollRange(frame, SCROLL_HORZ, 0, 256);
  SetScrollRange(frame, SCROLL_VERT, 0, 72);
  SetScrollPosition(frame, SCROLL_VERT, 48);
  SetScrollPageStep(frame, SCROLL_VERT, 6);
  QWidget* canvas = FrameCanvas(frame);
  auto turn = [&](QPoint delta, Qt::KeyboardModifiers modifiers) {
    const QPointF at(300, 100);
    QWheelEvent e(at, canvas->mapToGlobal(at), QPoint(), delta, Qt::NoButton, modifiers,
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(canvas, &e);
  };
  // A notch moves the lines the platform asks for, at most a page.
  const int lines = QApplication::wheelScrollLines();
  const int keys = std::min(lines, Bar(Qt::Vertical)->pageStep());
  const int measures = std::min(lines, Bar(Qt::Horizontal)->pageStep());
  const struct {
    QPoint delta;
    Qt::KeyboardModifiers modifiers;
    std::string expected;
  } cases[] = {
      {{0, -120}, Qt::NoModifier, "v5:" + std::to_string(48 + keys)},
      {{0, 120}, Qt::NoModifier, "v5:" + std::to_string(48 - keys)},
      {{0, -120}, Qt::ShiftModifier, "h5:" + std::to_string(measures)},
      {{-120, 0}, Qt::NoModifier, "h5:" + std::to_string(measures)},
  };
  for (const auto& c : cases) {
    SetScrollPosition(frame, SCROLL_HORZ, 0);
    SetScrollPosition(frame, SCROLL_VERT, 48);
    log.clear();
    turn(c.delta, c.modifiers);
    std::erase(log, "paint");
    EXPECT_EQ(log, std::vector<std::string>{c.expected}) << c.expected;
  }
}

TEST_F(FrameTest, CursorPositionIsInCanvasCoordinates) {
  QWidget* canvas = FrameCanvas(frame);
  const QPoint global = canvas->mapToGlobal(QPoint(0, 0));
  QCursor::setPos(global + QPoint(70, 30));
  int x = -1, y = -1;
  CursorClientPos(frame, &x, &y);
  if (QCursor::pos() != global + QPoint(70, 30)) GTEST_SKIP() << "this platform has no cursor";
  EXPECT_EQ(x, 70);
  EXPECT_EQ(y, 30);
}

TEST(PostQuit, WithNoLoopRunningLeavesTheNextLoopAlone) {
  // The next loop (a modal dialog's, say) still runs.
  PostQuit(0);
  bool ran = false;
  QEventLoop later;
  QTimer::singleShot(0, [&] {
    ran = true;
    later.exit(5);
  });
  EXPECT_EQ(later.exec(), 5);
  EXPECT_TRUE(ran);
}

}  // namespace

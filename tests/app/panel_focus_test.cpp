// The panels keep out of the way: the keyboard stays with the main window from start-up on,
// a press on a panel gives it back when it is done, and a panel is a tool window that keeps
// the place the user gave it.

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <iterator>
#include <vector>

#include "app/main_window.h"
#include "app/screens/screens.h"
#include "app/undo_commands.h"
#include "app/screens/windows.h"
#include "platform/ui/frame_window.h"
#include "player/play_state.h"
#include "resources/templates.h"
#include "tests/app/app_fixture.h"

namespace {

class PanelFocus : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    QTest::qWait(50);  // the event loop runs, as it does once the program has started
  }
  void TearDown() override {
    if (play_state.playing) PlayerPanelProc(player_panel, DLG_COMMAND, PLAYER_STOP_ID, 0);
    ShellTest::TearDown();
  }

  // A key as the window system hands it over: to the window that has the keyboard focus.
  static void PressKey(Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
    QWindow* focused = QGuiApplication::focusWindow();
    ASSERT_NE(focused, nullptr) << "no window has the keyboard focus";
    QTest::keyClick(focused, key, modifiers);
    QApplication::processEvents();
  }
  static QWidget* FocusedWindow() {
    QWidget* w = QApplication::focusWidget();
    return w ? w->window() : QApplication::activeWindow();
  }
  // A press on a panel's button, and time for the keyboard to come back: the panel hands it
  // back as the press ends and asks again while a window manager's late activation may come,
  // which on a loaded machine or in a slow build takes longer than the 20 ms a press needs.
  static void PressButton(WindowHandle panel, int id) {
    QTest::mouseClick(DialogItem(panel, id), Qt::LeftButton);
    QTest::qWait(20);
    for (int waited = 0; waited < 2000 && FocusedWindow() != main_window; waited += 10)
      QTest::qWait(10);
  }
};

TEST_F(PanelFocus, AfterStartUpTheMainWindowHasTheKeyboardAndSpaceIsItsPlayKey) {
  // The windows shown at start-up are activated as the event loop gets to them, later on a
  // loaded machine or in a slow build: wait for that to settle (a panel that kept the keyboard
  // never lets it go, so the wait cannot hide one).
  for (int waited = 0; waited < 2000 && (FocusedWindow() != main_window ||
                                         QApplication::focusWidget() != FrameCanvas(main_window));
       waited += 10)
    QTest::qWait(10);
  EXPECT_EQ(FocusedWindow(), main_window);
  EXPECT_EQ(QApplication::focusWidget(), FrameCanvas(main_window));
  const int8_t track = the_song.current_track;
  for (Qt::Key key : {Qt::Key_Right, Qt::Key_Down, Qt::Key_Tab, Qt::Key_Return}) {
    PressKey(key);
    EXPECT_EQ(the_song.current_track, track) << key;
    EXPECT_EQ(play_state.playing, 0) << key;
  }
  // Space is the main window's play key, not a press of a focused panel button.
  PressKey(Qt::Key_Space);
  EXPECT_EQ(the_song.current_track, track);
  EXPECT_EQ(play_state.playing, 1);
}

TEST_F(PanelFocus, APressOnAPanelGivesTheKeyboardBackToTheMainWindow) {
  PressButton(track_panel, TRACK_BUTTON_IDS[3]);
  ASSERT_EQ(the_song.current_track, 3);
  EXPECT_EQ(FocusedWindow(), main_window);
  for (Qt::Key key : {Qt::Key_Right, Qt::Key_Left}) {
    PressKey(key);
    EXPECT_EQ(the_song.current_track, 3) << key;
  }
  // The main window's own keys still work: a press in the roll, then Ctrl+Z takes it back.
  QTest::mouseClick(FrameCanvas(main_window), Qt::LeftButton, {}, QPoint(100, 100));
  ASSERT_NE(the_song.tracks[3].head, nullptr);
  PressKey(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(the_song.tracks[3].head, nullptr);

  PressButton(player_panel, PLAYER_PLAY_ID);
  ASSERT_EQ(play_state.playing, 1);
  EXPECT_EQ(FocusedWindow(), main_window);
  // Space stops: a focused Play would have been pressed again and played on.
  PressKey(Qt::Key_Space);
  EXPECT_EQ(play_state.playing, 0);
  EXPECT_EQ(the_song.current_track, 3);
}

TEST_F(PanelFocus, OnlyTheEditedTracksButtonLooksPressed) {
  for (int track : {5, 12, 0, 15, 5}) {
    PressButton(track_panel, TRACK_BUTTON_IDS[track]);
    for (int t = 0; t < TRACK_COUNT; ++t) {
      auto* b = qobject_cast<QPushButton*>(DialogItem(track_panel, TRACK_BUTTON_IDS[t]));
      ASSERT_NE(b, nullptr);
      EXPECT_EQ(b->isChecked() || b->isDown(), t == track) << track << ": button " << t;
      EXPECT_FALSE(b->hasFocus()) << t;
    }
  }
}

TEST_F(PanelFocus, ThePanelsAreToolWindowsWithoutMinimiseOrMaximise) {
  for (WindowHandle panel : Panels()) {
    const Qt::WindowFlags flags = panel->windowFlags();
    EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Tool) << WindowCaption(panel);
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(flags & Qt::WindowTitleHint);
    EXPECT_EQ(panel->parentWidget(), main_window);
    EXPECT_TRUE(panel->testAttribute(Qt::WA_ShowWithoutActivating));
  }
}

TEST_F(PanelFocus, APanelMinimisedAloneComesBackButOneMinimisedWithItsOwnerWaitsForIt) {
  track_panel->showMinimized();  // the window manager's minimise box on the panel
  QTest::qWait(400);
  EXPECT_FALSE(track_panel->isMinimized());
  EXPECT_TRUE(track_panel->isVisible());

  // The manager minimises the owner's tool windows with it.
  main_window->showMinimized();
  for (WindowHandle panel : Panels())
    panel->showMinimized();
  QTest::qWait(400);
  for (WindowHandle panel : Panels())
    EXPECT_TRUE(panel->isMinimized()) << WindowCaption(panel);
  main_window->showNormal();
  for (WindowHandle panel : Panels())
    panel->showNormal();
}

TEST_F(PanelFocus, APanelMovedByTheUserStaysThereAcrossNewOpenAndDialogs) {
  // Each panel moved by the user, in its own direction.
  const QPoint moves[] = {{-23, 17}, {31, -11}};
  std::vector<QPoint> moved_to;
  for (WindowHandle panel : Panels()) {
    moved_to.push_back(panel->pos() + moves[moved_to.size() % std::size(moves)]);
    panel->move(moved_to.back());
  }
  const auto stayed = [&] {
    for (size_t i = 0; i < moved_to.size(); ++i)
      EXPECT_EQ(Panels()[i]->pos(), moved_to[i]) << WindowCaption(Panels()[i]);
  };
  QApplication::processEvents();
  the_song.song_path = Path("kept.mrv");
  ASSERT_EQ(the_song.Save(), 1);
  Answer({{1, Path("kept.mrv")}, {1, ""}});
  MainWindowCommand(CMD_OPEN);
  QApplication::processEvents();
  stayed();
  Answer({{1, ""}});
  MainWindowCommand(CMD_NEW);
  QApplication::processEvents();
  stayed();
  Qt::WindowFlags dialog_flags;
  QTimer::singleShot(0, [&] {
    WindowHandle dlg = ActiveModalDialog();
    if (!dlg) return;
    dialog_flags = dlg->windowFlags();
    QTest::keyClick(dlg, Qt::Key_Return);
  });
  MainWindowCommand(CMD_SONG_SETTINGS);
  EXPECT_EQ(dialog_flags & Qt::WindowType_Mask, Qt::Dialog);  // a modal dialog stays a dialog
  QApplication::processEvents();
  stayed();
  EXPECT_EQ(FocusedWindow(), main_window);
}

}  // namespace

// Every modal window over the main window keeps the panels from taking presses while it is
// open (the range edits and the exports leave the track panel usable), and its closing gives
// back exactly what the program meant to give back: no menu while the song plays, no panel a
// command keeps disabled.

#include <QApplication>
#include <QMenuBar>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <functional>

#include "app/screens/screens.h"
#include "app/screens/windows.h"
#include "platform/ui/frame_window.h"
#include "player/play_state.h"
#include "resources/templates.h"
#include "song/song.h"
#include "tests/app/app_fixture.h"

namespace {

constexpr int MENU_POSITIONS = 5;

void Click(WindowHandle dialog, int id) {
  ASSERT_NE(DialogItem(dialog, id), nullptr) << id;
  QTest::mouseClick(DialogItem(dialog, id), Qt::LeftButton);
}

bool AnyMenuPositionEnabled() {
  for (int p = 0; p < MENU_POSITIONS; ++p) {
    if (IsMenuPositionEnabled(main_window, p)) return true;
  }
  return false;
}

bool EveryMenuPositionEnabled() {
  for (int p = 0; p < MENU_POSITIONS; ++p) {
    if (!IsMenuPositionEnabled(main_window, p)) return false;
  }
  return true;
}

// Runs the screen's dialog as the program opens it and `inside` while it is open; the dialog
// is then ended from outside, as a signal or a test ends it.
void InScreen(const Screen& s, const std::function<void(WindowHandle)>& inside) {
  bool opened = false;
  QTimer::singleShot(0, [&] {
    WindowHandle dialog = ActiveModalDialog();
    if (!dialog) return;
    opened = true;
    inside(dialog);
    EndDialog(dialog, 0);
  });
  RunDialogScreen(*s.tpl);
  EXPECT_TRUE(opened);
  EXPECT_EQ(ActiveModalDialog(), nullptr);
}

bool LeavesTrackPanelUsable(const DialogTemplate* tpl) {
  for (const DialogTemplate* t :
       {&DLGCOPY, &DLGPAN, &DLGTRANS, &DLGVOLUME, &DLGDELETE, &DLGEXPORT, &DLGMIDIEXPORT}) {
    if (t == tpl) return true;
  }
  return false;
}

class ModalWindows : public ShellTest {
 protected:
  void TearDown() override {
    if (play_state.playing) Click(player_panel, PLAYER_STOP_ID);
    ShellTest::TearDown();
  }
};

TEST_F(ModalWindows, NoDialogLetsThePanelsPlayAndEachGivesThemBackWhenItEnds) {
  for (const Screen& s : AllScreens()) {
    if (s.panel) continue;
    SCOPED_TRACE(s.tpl->name);
    const bool track_usable = LeavesTrackPanelUsable(s.tpl);
    InScreen(s, [&](WindowHandle) {
      EXPECT_FALSE(IsWindowEnabled(player_panel));
      EXPECT_EQ(IsWindowEnabled(track_panel), track_usable);
      EXPECT_FALSE(main_window->findChild<QMenuBar*>()->isEnabled());
      Click(player_panel, PLAYER_PLAY_ID);
      EXPECT_EQ(play_state.playing, 0);
      Click(track_panel, TRACK_BUTTON_IDS[3]);
      EXPECT_EQ(the_song.current_track, track_usable ? 3 : 0);
    });
    the_song.current_track = 0;
    EXPECT_TRUE(IsWindowEnabled(player_panel));
    EXPECT_TRUE(IsWindowEnabled(track_panel));
    EXPECT_TRUE(main_window->findChild<QMenuBar*>()->isEnabled());
    EXPECT_TRUE(EveryMenuPositionEnabled());
  }
}

// A window that opens while the song plays (a message, the restore list opened from code)
// ends with the menu still out of reach, and a Stop afterwards gives it back.
TEST_F(ModalWindows, ADialogEndedWhileTheSongPlaysLeavesTheMenuDisabled) {
  Click(player_panel, PLAYER_PLAY_ID);
  ASSERT_EQ(play_state.playing, 1);
  ASSERT_FALSE(AnyMenuPositionEnabled());
  // The restore list cannot be opened while the song plays, by the menu or by its command.
  EXPECT_EQ(TriggerMenuCommand(main_window, CMD_RESTORE), 0);
  bool opened = false;
  QTimer::singleShot(0, [&] {
    if (WindowHandle d = ActiveModalDialog()) {
      opened = true;
      EndDialog(d, 0);
    }
  });
  MainWindowCommand(CMD_RESTORE);
  QApplication::processEvents();
  EXPECT_FALSE(opened);
  EXPECT_TRUE(asked.empty());
  InScreen(*ScreenOf(DLGRESTORE), [](WindowHandle) {});
  EXPECT_EQ(play_state.playing, 1);
  EXPECT_FALSE(AnyMenuPositionEnabled());
  Click(player_panel, PLAYER_STOP_ID);
  EXPECT_TRUE(EveryMenuPositionEnabled());
}

// What a command disables itself around its dialog stays so when the dialog ends, and a
// panel the command enables again while a dialog is still open waits for that one to end.
TEST_F(ModalWindows, APanelDisabledAroundADialogStaysSoUntilTheCommandEnablesIt) {
  EnableWindow(player_panel, false);
  InScreen(*ScreenOf(DLGMEMO), [](WindowHandle) {});
  EXPECT_FALSE(IsWindowEnabled(player_panel));
  EXPECT_TRUE(IsWindowEnabled(track_panel));
  InScreen(*ScreenOf(DLGMEMO), [](WindowHandle) {
    EnableWindow(player_panel, true);
    EXPECT_FALSE(IsWindowEnabled(player_panel));
  });
  EXPECT_TRUE(IsWindowEnabled(player_panel));
}

// A press on a blocked panel activates it (the window manager does, and Qt on a press of its
// own); the keyboard goes back to the dialog, so that Enter and Esc still reach it.
TEST_F(ModalWindows, APressOnABlockedPanelLeavesTheKeysWithTheDialog) {
  const struct {
    int command;
    Qt::Key close_key;
  } cases[] = {
      {CMD_SOUND_STATUS, Qt::Key_Return},   {CMD_SOUND_STATUS, Qt::Key_Escape},
      {CMD_NOTES_REMAINING, Qt::Key_Enter}, {CMD_RANGE_COPY, Qt::Key_Escape},
      {CMD_SONG_SETTINGS, Qt::Key_Escape},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    bool closed_by_key = false;
    QTimer::singleShot(0, [&] {
      WindowHandle dialog = ActiveModalDialog();
      if (!dialog) return;
      for (int waited = 0; waited < 2000 && !dialog->isActiveWindow(); waited += 10)
        QTest::qWait(10);
      ASSERT_TRUE(dialog->isActiveWindow());
      Click(player_panel, PLAYER_PLAY_ID);
      player_panel->activateWindow();
      QTest::qWait(20);
      for (int waited = 0; waited < 2000 && !dialog->isActiveWindow(); waited += 10)
        QTest::qWait(10);
      EXPECT_TRUE(dialog->isActiveWindow());
      EXPECT_EQ(play_state.playing, 0);
      QWindow* focused = QGuiApplication::focusWindow();
      if (focused) QTest::keyClick(focused, c.close_key);
      QApplication::processEvents();
      closed_by_key = ActiveModalDialog() != dialog;
      if (!closed_by_key) EndDialog(dialog, 0);
    });
    ASSERT_EQ(TriggerMenuCommand(main_window, c.command), 1);
    EXPECT_TRUE(closed_by_key);
    // What the dialog changed (settings, Esc: nothing) is not this test's concern.
  }
}

}  // namespace

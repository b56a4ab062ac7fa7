// Start-up and the main window's events: the window, the panels, the menu, close, keys and
// commands outside the table.

#include <QMenuBar>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include "app/event_loop.h"
#include "app/main_window.h"
#include "app/screens/windows.h"
#include "app/wiring.h"
#include "platform/audio/audio_output.h"
#include "platform/audio/engine.h"
#include "platform/ui/frame_window.h"
#include "player/play_ticks.h"
#include "player/play_timer.h"
#include "resources/templates.h"
#include "tests/app/app_fixture.h"

namespace {

using MainWindow = ShellTest;

// Checks the state the fixture leaves after start-up, before any test has acted: window, panels,
// menu, song and audio output. The other tests here start from this same state.
TEST_F(MainWindow, StartUpMakesTheWindowThePanelsAndTheDefaultSong) {
  ASSERT_NE(main_window, nullptr);
  EXPECT_EQ(WindowCaption(main_window), "Murvane");
  EXPECT_TRUE(IsWindowVisible(main_window));
  // Measured on the canvas, not the window, so the menu bar and frame do not count towards the 700
  // by 432.
  EXPECT_EQ(FrameCanvas(main_window)->size(), QSize(700, 432));
  EXPECT_EQ(GetScrollPosition(main_window, SCROLL_VERT), 48);
  EXPECT_EQ(GetScrollPosition(main_window, SCROLL_HORZ), 0);
  for (int p = 0; p < 5; ++p)
    EXPECT_TRUE(IsMenuPositionEnabled(main_window, p));

  ASSERT_NE(player_panel, nullptr);
  ASSERT_NE(track_panel, nullptr);
  EXPECT_EQ(WindowCaption(player_panel), "プレイヤー");
  EXPECT_EQ(WindowCaption(track_panel), "編集トラック");
  EXPECT_TRUE(IsWindowVisible(player_panel));
  EXPECT_TRUE(IsWindowVisible(track_panel));
  // The panel shows the wait as text, and the song holds it as a number. Checking both catches a
  // panel that was not filled from the song at start.
  EXPECT_EQ(GetItemText(track_panel, TRACK_WAIT_ID, 16), "128");

  EXPECT_EQ(the_song.wait_ms, 128);
  EXPECT_TRUE(the_song.tracks[15].HasPool());
  EXPECT_NE(RunningAudioOutput(), AudioOutputKind::NONE);  // a device or the null output
  EXPECT_FALSE(QuitRequested());
}

// Neither number belongs to a menu command. The keys go once to the canvas and once to the window
// itself, since either can receive them. The pool check shows that the song was not released on
// the way.
TEST_F(MainWindow, UnknownCommandsAndKeysDoNothing) {
  const std::string path = the_song.song_path;
  MainWindowCommand(40009);
  MainWindowCommand(0);
  QTest::keyClick(FrameCanvas(main_window), Qt::Key_Delete);
  QTest::keyClick(main_window, Qt::Key_A);
  EXPECT_TRUE(asked.empty());
  EXPECT_FALSE(QuitRequested());
  EXPECT_EQ(the_song.song_path, path);
  EXPECT_TRUE(the_song.tracks[0].HasPool());
  EXPECT_EQ(ActiveModalDialog(), nullptr);
}

TEST_F(MainWindow, ClosingStopsTheStepClockAndEndsTheLoopButKeepsTheWindow) {
  // Started directly, without pressing play, so that only the close can be what stops the clock.
  StartPlayTimer(128);
  ASSERT_TRUE(StepClockRunning());
  main_window->close();
  EXPECT_FALSE(StepClockRunning());
  EXPECT_TRUE(QuitRequested());
  // Closing only asks the loop to end: the window stays up and the audio output keeps running.
  // Both go when the window is destroyed, as the CloseMurvane test shows.
  EXPECT_TRUE(IsWindowVisible(main_window));
  EXPECT_NE(RunningAudioOutput(), AudioOutputKind::NONE);  // released with the window
}

TEST_F(MainWindow, TheSequencersReadOutReachesThePlayerPanel) {
  // Ticks left in the queue could reach the panel as well, so it is emptied before the one tick
  // under test goes in.
  DiscardPlayTicks(play_ticks);
  PlayTick tick;
  tick.measure = 3;
  tick.step = 2;
  ASSERT_EQ(PushPlayTick(play_ticks, tick), 1);
  // The panel is filled from the event loop, so the test keeps it running in 5 ms waits and stops
  // as soon as the text arrives. After 400 rounds, about two seconds, it gives up and the checks
  // below fail.
  for (int i = 0; i < 400 && GetItemText(player_panel, PLAYER_MEASURE_ID, 16) != "3"; ++i)
    QTest::qWait(5);
  EXPECT_EQ(GetItemText(player_panel, PLAYER_MEASURE_ID, 16), "3");
  EXPECT_EQ(GetItemText(player_panel, PLAYER_STEP_ID, 16), "2");
}

TEST_F(MainWindow, DestroyingTheWindowReleasesEverything) {
  CloseMurvane();
  EXPECT_EQ(main_window, nullptr);
  EXPECT_TRUE(QuitRequested());
  EXPECT_FALSE(the_song.tracks[0].HasPool());
  EXPECT_EQ(RunningAudioOutput(), AudioOutputKind::NONE);
}

TEST_F(MainWindow, MenuDialogsRunModallyAndDisableOnlyThePanelsTheyShould) {
  // The range edit dialogs stay open after "Go!" (Enter), so Esc closes them.
  const struct {
    int id;
    const char* caption;
    bool track_panel_usable;
    Qt::Key close_key;
  } dialogs[] = {
      {CMD_SONG_SETTINGS, "曲設定", false, Qt::Key_Return},
      {CMD_WAVE_SELECTION, "波形選択", false, Qt::Key_Return},
      {CMD_RANGE_COPY, "コピー", true, Qt::Key_Escape},
      {CMD_RANGE_PAN, "範囲パンポット変更", true, Qt::Key_Escape},
      {CMD_RANGE_VOLUME, "範囲ボリューム変更", true, Qt::Key_Escape},
      {CMD_RANGE_TRANSPOSE, "トランスポート変更", true, Qt::Key_Escape},
      {CMD_RANGE_DELETE, "範囲消去", true, Qt::Key_Escape},
      {CMD_NOTES_REMAINING, "使用音譜数", false, Qt::Key_Return},
      {CMD_MEMO, "メモ", false, Qt::Key_Return},
  };
  // The menu command does not return until its dialog closes, so the checks made while it is open
  // are queued on a zero timer first and run inside the dialog's own loop. If no dialog is up by
  // then, the caption stays empty and the comparison below fails.
  for (const auto& d : dialogs) {
    std::string seen;
    bool menu_blocked = false, panel_usable = false;
    QTimer::singleShot(0, [&] {
      WindowHandle dlg = ActiveModalDialog();
      if (!dlg) return;
      seen = WindowCaption(dlg);
      menu_blocked = !main_window->findChild<QMenuBar*>()->isEnabled() &&
                     !FrameCanvas(main_window)->isEnabled();
      panel_usable = IsWindowEnabled(track_panel);
      QTest::keyClick(dlg, d.close_key);
      // A dialog that ignored its key would keep the menu command from returning and hang the run,
      // so it is reported and ended by force.
      if (ActiveModalDialog() == dlg) {
        ADD_FAILURE() << d.caption << " stayed open";
        EndDialog(dlg, 0);
      }
    });
    EXPECT_EQ(TriggerMenuCommand(main_window, d.id), 1);
    EXPECT_EQ(seen, d.caption);
    EXPECT_TRUE(menu_blocked) << d.caption;
    EXPECT_EQ(panel_usable, d.track_panel_usable) << d.caption;
    EXPECT_EQ(ActiveModalDialog(), nullptr);
    // Whatever was disabled during the dialog, both panels must be usable again once it has
    // closed.
    EXPECT_TRUE(IsWindowEnabled(player_panel) && IsWindowEnabled(track_panel)) << d.caption;
  }
  EXPECT_TRUE(asked.empty());
}

TEST_F(MainWindow, EscClosesOnlyTheMenuDialogsThatHaveACancelButton) {
  const struct {
    int id;
    bool esc_closes;
  } dialogs[] = {
      {CMD_SONG_SETTINGS, true}, {CMD_WAVE_SELECTION, false},  {CMD_RANGE_COPY, true},
      {CMD_RANGE_PAN, true},     {CMD_RANGE_VOLUME, true},     {CMD_RANGE_TRANSPOSE, true},
      {CMD_RANGE_DELETE, true},  {CMD_NOTES_REMAINING, false}, {CMD_MEMO, false},
  };
  for (const auto& d : dialogs) {
    bool open_after_esc = false;
    QTimer::singleShot(0, [&] {
      WindowHandle dlg = ActiveModalDialog();
      if (!dlg) return;
      QTest::keyClick(dlg, Qt::Key_Escape);
      // Esc went to a dialog that is still the active one, so it was ignored. Enter then closes
      // it, which lets the menu command return.
      open_after_esc = ActiveModalDialog() == dlg;
      if (open_after_esc) QTest::keyClick(dlg, Qt::Key_Return);
    });
    EXPECT_EQ(TriggerMenuCommand(main_window, d.id), 1);
    EXPECT_EQ(open_after_esc, !d.esc_closes) << d.id;
    EXPECT_EQ(ActiveModalDialog(), nullptr);
  }
}

}  // namespace

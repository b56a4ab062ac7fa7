// The main window's keys: Space plays and stops as "再生" and "停止" do, Ctrl+S, Ctrl+Shift+S
// and Ctrl+O are the menu's 上書き保存, 別名で保存 and 開く (shown beside them); no key acts
// while a modal dialog is open, and no other key is taken.

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "platform/audio/engine.h"
#include "platform/ui/frame_window.h"
#include "player/play_state.h"
#include "resources/templates.h"
#include "tests/app/app_fixture.h"

namespace fs = std::filesystem;

namespace {

struct Keys : ShellTest {
  void TearDown() override {
    if (play_state.playing) PlayerPanelProc(player_panel, DLG_COMMAND, PLAYER_STOP_ID, 0);
    ShellTest::TearDown();
  }
  // As the keyboard delivers it to the editor, which has the keyboard focus.
  static void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
    QTest::keyClick(FrameCanvas(main_window), key, modifiers);
  }
  // Through the window system, which holds back input from a window a modal dialog blocks.
  static void PressOnWindow(Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
    QTest::keyClick(main_window->windowHandle(), key, modifiers);
    QApplication::processEvents();
  }
};

TEST_F(Keys, SpacePlaysAndStopsAsThePlayerButtonsDoAndNothingEditsMeanwhile) {
  Press(Qt::Key_Space);
  ASSERT_EQ(play_state.playing, 1);
  EXPECT_TRUE(StepClockRunning());
  // While it plays the song stays as it is: a press in the roll places nothing, Ctrl+S (the
  // menu is disabled) writes nothing.
  QTest::mouseClick(FrameCanvas(main_window), Qt::LeftButton, {}, QPoint(100, 100));
  EXPECT_EQ(the_song.tracks[0].head, nullptr);
  Press(Qt::Key_S, Qt::ControlModifier);
  EXPECT_FALSE(fs::exists("NewData.mrv"));
  // A key held down repeats: the repeats change nothing.
  QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "), true);
  QApplication::sendEvent(FrameCanvas(main_window), &repeat);
  EXPECT_EQ(play_state.playing, 1);
  Press(Qt::Key_Space);
  EXPECT_EQ(play_state.playing, 0);
  EXPECT_FALSE(StepClockRunning());
  // With a modifier it is another key, which the window does not take.
  for (Qt::KeyboardModifiers m : {Qt::ShiftModifier, Qt::ControlModifier, Qt::AltModifier}) {
    Press(Qt::Key_Space, m);
    EXPECT_EQ(play_state.playing, 0) << m;
  }
  Press(Qt::Key_Space);
  EXPECT_EQ(play_state.playing, 1);
  PressOnWindow(Qt::Key_Space);
  EXPECT_EQ(play_state.playing, 0);
  EXPECT_TRUE(asked.empty());
}

TEST_F(Keys, NoKeyActsWhileAModalDialogIsOpen) {
  for (bool playing : {false, true}) {
    SCOPED_TRACE(playing);
    if (playing) Press(Qt::Key_Space);
    ASSERT_EQ(play_state.playing, playing ? 1 : 0);
    bool opened = false;
    QTimer::singleShot(0, [&] {
      WindowHandle dialog = ActiveModalDialog();
      if (!dialog) return;
      opened = true;
      for (auto press : {Press, PressOnWindow}) {
        press(Qt::Key_Space, {});
        press(Qt::Key_S, Qt::ControlModifier);
        press(Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
        press(Qt::Key_O, Qt::ControlModifier);
        press(Qt::Key_Z, Qt::ControlModifier);
      }
      EXPECT_EQ(play_state.playing, playing ? 1 : 0);
      SendDialogCommand(dialog, ID_OK, NOTIFY_CLICKED);
    });
    // The memo dialog, straight from the command: while the song plays the menu is disabled, but
    // a message box can still come up then.
    MainWindowCommand(CMD_MEMO);
    EXPECT_TRUE(opened);
    EXPECT_TRUE(asked.empty());
    EXPECT_FALSE(fs::exists("NewData.mrv"));
    EXPECT_EQ(play_state.playing, playing ? 1 : 0);
    if (playing) Press(Qt::Key_Space);
  }
}

TEST_F(Keys, CtrlSSavesWithoutAQuestionUnderTheSongsNameOrAsNewData) {
  Press(Qt::Key_S, Qt::ControlModifier);
  EXPECT_TRUE(asked.empty());
  ASSERT_TRUE(fs::exists("NewData.mrv"));
  const auto empty_size = fs::file_size("NewData.mrv");

  the_song.song_path = Path("named.mrv");  // as after 開く or 別名で保存
  ASSERT_EQ(the_song.PlaceNote(0, 40), 1);
  Press(Qt::Key_S, Qt::ControlModifier);
  EXPECT_TRUE(asked.empty());
  ASSERT_TRUE(fs::exists(Path("named.mrv")));
  EXPECT_GT(fs::file_size(Path("named.mrv")), empty_size);
  EXPECT_EQ(fs::file_size("NewData.mrv"), empty_size);
}

TEST_F(Keys, CtrlOAndCtrlShiftSOpenTheirFileDialogs) {
  const std::pair<Qt::KeyboardModifiers, std::pair<PromptKind, const char*>> cases[] = {
      {Qt::ControlModifier, {PromptKind::OPEN_FILE, "曲データの読み込み"}},
      {Qt::ControlModifier | Qt::ShiftModifier, {PromptKind::SAVE_FILE, "別名で保存"}},
  };
  for (const auto& [modifiers, expected] : cases) {
    asked.clear();
    Answer({{0, ""}});  // cancelled
    Press(modifiers & Qt::ShiftModifier ? Qt::Key_S : Qt::Key_O, modifiers);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].kind, expected.first);
    EXPECT_EQ(asked[0].caption, expected.second);
  }
}

TEST_F(Keys, NoOtherKeyIsTaken) {
  ASSERT_EQ(the_song.PlaceNote(4, 40), 1);
  const std::string path = the_song.song_path;
  const struct {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
  } keys[] = {
      {Qt::Key_N, Qt::ControlModifier},
      {Qt::Key_Q, Qt::ControlModifier},
      {Qt::Key_W, Qt::ControlModifier},
      {Qt::Key_E, Qt::ControlModifier},
      {Qt::Key_P, Qt::ControlModifier},
      {Qt::Key_A, Qt::ControlModifier},
      {Qt::Key_C, Qt::ControlModifier},
      {Qt::Key_V, Qt::ControlModifier},
      {Qt::Key_X, Qt::ControlModifier},
      {Qt::Key_S, {}},
      {Qt::Key_O, {}},
      {Qt::Key_S, Qt::AltModifier},
      {Qt::Key_S, Qt::ControlModifier | Qt::AltModifier},
      {Qt::Key_O, Qt::ControlModifier | Qt::ShiftModifier},
      {Qt::Key_Return, {}},
      {Qt::Key_Enter, {}},
      {Qt::Key_Escape, {}},
      {Qt::Key_Delete, {}},
      {Qt::Key_Backspace, {}},
      {Qt::Key_F1, {}},
      {Qt::Key_Home, {}},
      {Qt::Key_Right, {}},
      {Qt::Key_P, {}},
      {Qt::Key_MediaPlay, {}},
  };
  for (const auto& k : keys) {
    Press(k.key, k.modifiers);
    EXPECT_TRUE(asked.empty()) << k.key << " " << k.modifiers;
    EXPECT_EQ(play_state.playing, 0) << k.key;
    EXPECT_NE(the_song.tracks[0].head, nullptr) << k.key;
    EXPECT_EQ(the_song.song_path, path) << k.key;
    EXPECT_EQ(main_window->isVisible(), true) << k.key;
  }
  EXPECT_FALSE(fs::exists("NewData.mrv"));
}

TEST_F(Keys, TheMenuShowsEachKeyBesideItsEntry) {
  std::map<int, std::string> shown;
  for (QAction* a : main_window->findChildren<QAction*>())
    if (!a->shortcut().isEmpty())
      shown[a->data().toInt()] = a->text().toStdString() + " " +
                                 a->shortcut().toString(QKeySequence::PortableText).toStdString();
  EXPECT_EQ(shown, (std::map<int, std::string>{{CMD_OPEN, "開く Ctrl+O"},
                                               {CMD_SAVE, "上書き保存 Ctrl+S"},
                                               {CMD_SAVE_AS, "別名で保存 Ctrl+Shift+S"},
                                               {CMD_UNDO, "元に戻す Ctrl+Z"},
                                               {CMD_REDO, "やり直し Ctrl+Y"}}));
  // Space has no menu entry: the player's buttons name it.
  EXPECT_NE(DialogItem(player_panel, PLAYER_PLAY_ID)->toolTip().indexOf("Space"), -1);
  EXPECT_NE(DialogItem(player_panel, PLAYER_STOP_ID)->toolTip().indexOf("Space"), -1);
}

}  // namespace

// Start-up, the main window's events and commands, and the program's run from start to end.

#include "app/main_window.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/autosave.h"
#include "app/event_loop.h"
#include "app/exit_signals.h"
#include "app/export_command.h"
#include "app/file_commands.h"
#include "app/kept_settings.h"
#include "app/limiter_command.h"
#include "app/midi_export_command.h"
#include "app/midi_import_command.h"
#include "app/screens/player_panel.h"
#include "app/program_end.h"
#include "app/recovery.h"
#include "app/screens/screens.h"
#include "app/shell_texts.h"
#include "app/sound_reconnect.h"
#include "app/screens/track_panel.h"
#include "app/undo_commands.h"
#include "app/screens/windows.h"
#include "app/wiring.h"
#include "platform/ui/frame_window.h"
#include "player/play_state.h"
#include "resources/art.h"
#include "resources/templates.h"
#include "song/song.h"
#include "view/bitmaps.h"
#include "view/mouse_edit.h"
#include "view/play_mark.h"
#include "view/redraw.h"
#include "view/scroll.h"

namespace {

// The menu commands the shell carries out itself; every other one opens its screen's dialog
// (app/screens/screens.cpp).
const ShellCommand SHELL_COMMANDS[] = {
    {CMD_NEW, CommandNew},         {CMD_OPEN, CommandOpen},
    {CMD_SAVE, CommandSave},       {CMD_SAVE_AS, CommandSaveAs},
    {CMD_EXIT, CommandExit},       {CMD_EXPORT_WAV, CommandExportWav},
    {CMD_RESTORE, CommandRestore}, {CMD_UNDO, CommandUndo},
    {CMD_REDO, CommandRedo},       {CMD_EXPORT_MIDI, CommandExportMidi},
    {CMD_LIMITER, CommandLimiter}, {CMD_IMPORT_MIDI, CommandImportMidi},
};

// The space bar does what a press on "再生" or "停止" would do, so nothing while the player
// panel is disabled.
void PlayOrStop() {
  if (!player_panel || !IsWindowEnabled(player_panel)) return;
  PlayerPanelProc(player_panel, DLG_COMMAND, play_state.playing ? PLAYER_STOP_ID : PLAYER_PLAY_ID,
                  NOTIFY_CLICKED);
}

FrameEvents MainWindowEvents() {
  FrameEvents e;
  e.paint = PresentEditor;
  e.close = MainWindowClose;
  e.destroy = MainWindowDestroy;
  e.hscroll = OnHScroll;
  e.vscroll = OnVScroll;
  e.left_button = [] {
    OnLeftClick();
    ShowUndoEntries();
  };
  e.right_button = [] {
    OnRightClick();
    ShowUndoEntries();
  };
  e.command = MainWindowCommand;
  e.space = PlayOrStop;
  return e;
}

// While the window system starts, a fatal message is one it cannot start with (no display to
// connect to): the program ends with status 1 and the message instead of aborting with a core
// dump; nothing runs yet that could be lost.
void EndOnStartupFatal(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  const QString line = qFormatLogMessage(type, context, text);
  std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
  if (type != QtFatalMsg) return;
  std::fflush(stderr);
  std::_Exit(1);
}

// Only for the exit tests: once the loop runs, presses Play if asked to and says on stdout
// that the program is ready ("idle" or "playing").
void AnnounceStartForTests() {
  const QByteArray state = qgetenv("MURVANE_TEST_START");
  if (state.isEmpty()) return;
  QTimer::singleShot(0, [state] {
    if (state == "playing") PlayerPanelProc(player_panel, DLG_COMMAND, PLAYER_PLAY_ID, 0);
    std::printf("started %s\n", state.constData());
    std::fflush(stdout);
  });
}

// Only for the recovery tests that run the real program: every message box and question is
// written on stdout ("prompt <caption>|<text>", a line feed as "\n"); each question is answered
// from the comma-separated MURVANE_TEST_ANSWERS (1 yes, 0 no; 0 once they run out), so that its
// texts can be checked without reading its windows. File dialogs are cancelled.
void AnswerPromptsForTests() {
  if (!qEnvironmentVariableIsSet("MURVANE_TEST_ANSWERS")) return;
  static std::vector<int> answers;
  for (const QByteArray& a : qgetenv("MURVANE_TEST_ANSWERS").split(','))
    if (!a.trimmed().isEmpty()) answers.push_back(a.trimmed().toInt());
  SetPromptHook([](Prompt& p) {
    std::string text;
    for (char c : p.text)
      text += c == '\n' ? std::string("\\n") : std::string(1, c);
    std::printf("prompt %s|%s\n", p.caption.c_str(), text.c_str());
    std::fflush(stdout);
    if (p.kind == PromptKind::MESSAGE) return 1;
    if (p.kind != PromptKind::YES_NO) return 0;
    int answer = 0;
    if (!answers.empty()) {
      answer = answers.front();
      answers.erase(answers.begin());
    }
    return answer;
  });
}

}  // namespace

int StartMurvane() {
  ForgetQuitRequest();
  ForgetRelease();

  FrameSpec spec;
  spec.caption = MAIN_CAPTION;
  spec.x = 32;
  spec.y = 32;
  spec.canvas_width = CLIENT_WIDTH;
  spec.canvas_height = CLIENT_HEIGHT;
  spec.menu = &MURVANE_MENU;
  spec.icon = ART_ICON;
  spec.cursor = ART_CURSOR;
  spec.cursor_mask = ART_CURSOR_MASK;
  spec.cursor_hot_x = CURSOR_HOT_X;
  spec.cursor_hot_y = CURSOR_HOT_Y;
  main_window = CreateFrameWindow(spec, MainWindowEvents());
  if (!main_window) return 0;
  PlaceKeptWindow(main_window, "main");
  ShowWindow(main_window);  // visible from here on; painted once the editor is drawn
  ConnectSongHooks();

  CreateViewSurfaces();
  StartSound();
  StartSessionLimiter();
  ScrollInit();
  CreatePanels();
  for (WindowHandle panel : Panels())
    PlaceKeptWindow(panel, panel->objectName().toUtf8().constData());
  ConnectPlayerReadout();
  WatchForLostSoundServer(main_window);
  the_song.InitDefaults();
  ShowEditedTrack();  // the panels were made before the defaults chose track 0
  ConnectUndoHistory();
  RedrawEditor();
  InvalidateRect(main_window, 0, 0, CLIENT_WIDTH, CLIENT_HEIGHT);
  return 1;
}

void CloseMurvane() {
  if (!main_window) return;
  KeepWindowPlaces();
  ForgetPanels();  // the panels belong to the main window and go with it
  WindowHandle w = main_window;
  DestroyFrameWindow(w);
  main_window = nullptr;
}

int RunMurvane(int argc, char** argv) {
  CatchExitSignals();
  const QtMessageHandler default_handler = qInstallMessageHandler(EndOnStartupFatal);
  QApplication app(argc, argv);
  qInstallMessageHandler(default_handler);
  app.setQuitOnLastWindowClosed(false);
  UseJapaneseQtTexts();  // Qt's own dialogs speak the program's language
  WatchExitSignals(EndOnSignal);
  AnswerPromptsForTests();
  if (!StartMurvane()) return 0;
  ReleaseAtExit();
  OpenCommandLineSong(argc, argv);
  StartAutosave();
  OfferRecovery();
  // Only for the start-up test: close the window as soon as the loop runs.
  if (qEnvironmentVariableIsSet("MURVANE_QUIT_AFTER_START")) {
    QTimer::singleShot(0, [] {
      if (main_window) main_window->close();
    });
  }
  AnnounceStartForTests();
  int code = 0;
  if (!QuitRequested()) code = app.exec();
  StopSequencer();
  CloseMurvane();
  // A logout or kill request is no choice of the user's to drop the work: with changes not
  // saved, the next start offers them as after a crash. 終了 and the close box end cleanly.
  if (EndedBySignal())
    EndAutosaveAfterSignal();
  else
    EndAutosave();
  return code;
}

std::span<const ShellCommand> ShellCommands() {
  return SHELL_COMMANDS;
}

namespace {

void RunMenuCommand(int id) {
  for (const ShellCommand& c : SHELL_COMMANDS) {
    if (c.id == id) return c.run();
  }
  if (const Screen* s = ScreenOfCommand(id)) RunDialogScreen(*s->tpl);
}

}  // namespace

void MainWindowCommand(int id) {
  BeginCommandStep(id);
  RunMenuCommand(id);
  EndCommandStep();
  ShowUndoEntries();
}

void MainWindowClose() {
  if (!KeepChangedSongBeforeDiscard()) return;  // the window stays, with the song
  StopSequencer();
  QuitLoop();
}

void MainWindowDestroy() {
  ReleaseResources();
  QuitLoop();
}

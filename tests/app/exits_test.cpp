// The program ends without aborting however it is ended from outside: its X display killed
// under it (a private Xvfb), or SIGTERM, SIGHUP, SIGINT or SIGQUIT sent to it; idle and
// playing, with a private sound server and with none reachable. A display loss may end it with
// status 1 (Qt's own exit), a signal ends it in order with status 0; it is never killed by a
// signal, never reports "terminate called" (a joinable thread destroyed at exit) and never
// hangs.
//
// The program is started with MURVANE_TEST_START, which makes it press Play if asked and say
// "started" on stdout once its event loop runs.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/event_loop.h"
#include "app/exit_signals.h"
#include "app/main_window.h"
#include "platform/ui/window_system.h"
#include "resources/templates.h"
#include "song/song.h"
#include "tests/app/app_fixture.h"
#include "tests/app/real_program.h"
#include "tests/audio/private_pulse_server.h"

namespace {

std::string DescribeStatus(int status) {
  if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return "killed by signal " + std::to_string(WTERMSIG(status));
  return "wait status " + std::to_string(status);
}

constexpr int DISPLAY_LOST = 0;  // the ending is the X server killed, not a signal

struct ExitCase {
  const char* name;
  int ending;         // DISPLAY_LOST or the signal sent
  bool sound_server;  // a private PulseAudio, or PULSE_SERVER naming no socket
  bool playing;       // Play pressed before the ending
};

const ExitCase EXIT_CASES[] = {
    {"DisplayLostIdleNoSoundServer", DISPLAY_LOST, false, false},
    {"DisplayLostPlayingNoSoundServer", DISPLAY_LOST, false, true},
    {"DisplayLostIdleWithSoundServer", DISPLAY_LOST, true, false},
    {"DisplayLostPlayingWithSoundServer", DISPLAY_LOST, true, true},
    {"SigtermIdle", SIGTERM, false, false},
    {"SigtermPlaying", SIGTERM, false, true},
    {"SigtermPlayingWithSoundServer", SIGTERM, true, true},
    {"SighupIdle", SIGHUP, false, false},
    {"SighupPlaying", SIGHUP, false, true},
    {"SighupPlayingWithSoundServer", SIGHUP, true, true},
    {"SigintIdle", SIGINT, false, false},
    {"SigintPlaying", SIGINT, false, true},
    {"SigquitPlaying", SIGQUIT, false, true},
};

void PrintTo(const ExitCase& c, std::ostream* os) {
  *os << c.name;
}

class ProgramExit : public testing::TestWithParam<ExitCase> {};

TEST_P(ProgramExit, EndsWithoutAbortingAndWithoutHanging) {
  const ExitCase& c = GetParam();
  std::vector<std::string> env = {
      std::string("MURVANE_TEST_START=") + (c.playing ? "playing" : "idle"),
  };

  PrivateXServer x;
  if (c.ending == DISPLAY_LOST) {
    const std::string why = x.Start();
    if (!why.empty()) GTEST_SKIP() << why;
    env.push_back("QT_QPA_PLATFORM=xcb");
    env.push_back("DISPLAY=" + x.Display());
  } else {
    env.push_back("QT_QPA_PLATFORM=offscreen");
  }

  PrivatePulseServer pulse;
  if (c.sound_server) {
    const std::string why = pulse.Start();
    if (!why.empty()) GTEST_SKIP() << why;
    env.push_back("PULSE_SERVER=" + pulse.ServerAddress());
  } else {
    env.push_back("PULSE_SERVER=unix:/nonexistent/murvane-no-sound-server");
  }

  Program program;
  ASSERT_TRUE(program.Start(env));
  ASSERT_TRUE(program.WaitUntilStarted()) << "the program did not start:\n" << program.Stderr();
  // Long enough for the sequencer to play some steps and the output to fill its buffers.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));

  if (c.ending == DISPLAY_LOST)
    x.Kill();
  else
    program.Send(c.ending);

  const std::optional<int> status = program.WaitForEnd();
  const std::string err = program.Stderr();
  ASSERT_TRUE(status.has_value()) << "the program did not end:\n" << err;
  EXPECT_TRUE(WIFEXITED(*status)) << DescribeStatus(*status) << "\n" << err;
  if (c.ending == DISPLAY_LOST) {
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) <= 1) << DescribeStatus(*status) << "\n"
                                                                 << err;
  } else {
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << DescribeStatus(*status) << "\n"
                                                                 << err;
  }
  EXPECT_EQ(err.find("terminate called"), std::string::npos) << err;
}

// Started where its display cannot be reached, the program says so and ends with status 1,
// without aborting (no core dump).
TEST(ProgramStart, WithoutADisplayEndsWithStatusOneAndSaysWhy) {
  Program program;
  ASSERT_TRUE(program.Start({"QT_QPA_PLATFORM=xcb", "DISPLAY=:4095",
                             "PULSE_SERVER=unix:/nonexistent/murvane-no-sound-server"}));
  const std::optional<int> status = program.WaitForEnd();
  const std::string err = program.Stderr();
  ASSERT_TRUE(status.has_value()) << "the program did not end:\n" << err;
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << DescribeStatus(*status) << "\n"
                                                               << err;
  EXPECT_NE(err.find("could not connect to display"), std::string::npos) << err;
}

// A song changed just before the ending is kept in the recovery folder. Losing the display is
// no clean exit: the session's marker stays, so the next start offers the copy; a signal (a
// logout, a kill request) is no choice of the user's to drop the work either, so with the
// song changed its marker stays too (only 終了 and the close box leave the copy to "復元...").
struct KeepCase {
  const char* name;
  int ending;
  bool marker_stays;
};

const KeepCase KEEP_CASES[] = {
    {"DisplayLost", DISPLAY_LOST, true},
    {"Sigterm", SIGTERM, true},
    {"Sighup", SIGHUP, true},
    {"Sigint", SIGINT, true},
    {"Sigquit", SIGQUIT, true},
};

void PrintTo(const KeepCase& c, std::ostream* os) {
  *os << c.name;
}

class ChangedSongAtExit : public testing::TestWithParam<KeepCase> {};

size_t CountStartingWith(const std::vector<std::string>& names, const std::string& start,
                         const std::string& end) {
  size_t n = 0;
  for (const std::string& name : names)
    n += name.rfind(start, 0) == 0 && name.size() >= end.size() &&
         name.compare(name.size() - end.size(), end.size(), end) == 0;
  return n;
}

TEST_P(ChangedSongAtExit, IsKeptForRecovery) {
  const KeepCase& c = GetParam();
  PrivateXServer x;
  const std::string why = x.Start();
  if (!why.empty()) GTEST_SKIP() << why;
  if (FindOnPath("xdotool").empty())
    GTEST_SKIP() << "xdotool is not installed (scripts/test.sh installs it)";
  Program program;
  ASSERT_TRUE(
      program.Start({"MURVANE_TEST_START=idle", "QT_QPA_PLATFORM=xcb", "DISPLAY=" + x.Display(),
                     "PULSE_SERVER=unix:/nonexistent/murvane-no-sound-server"}));
  ASSERT_TRUE(program.WaitUntilStarted()) << program.Stderr();
  // With no window manager the main window's client area is at (32, 32); this point is in the
  // piano roll, clear of the panels, and a left press there places a note.
  const std::string click = "DISPLAY=" + x.Display() + " xdotool mousemove 200 150 click 1";
  ASSERT_EQ(std::system(click.c_str()), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));

  if (c.ending == DISPLAY_LOST)
    x.Kill();
  else
    program.Send(c.ending);
  const std::optional<int> status = program.WaitForEnd();
  ASSERT_TRUE(status.has_value()) << "the program did not end:\n" << program.Stderr();
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) <= 1) << DescribeStatus(*status);

  const std::vector<std::string> names = program.RecoveryNames();
  std::string listed;
  for (const std::string& n : names)
    listed += n + "\n";
  EXPECT_EQ(CountStartingWith(names, "NewData~", ".mrv"), 1u) << listed;
  EXPECT_EQ(CountStartingWith(names, "session~", ".lock"), c.marker_stays ? 1u : 0u) << listed;
}

INSTANTIATE_TEST_SUITE_P(Endings, ChangedSongAtExit, testing::ValuesIn(KEEP_CASES),
                         [](const testing::TestParamInfo<KeepCase>& info) {
                           return std::string(info.param.name);
                         });

// In this process: each signal reaches the function given through the event loop, not inside
// the handler, and the process goes on.
TEST(ExitSignals, EachSignalRunsTheFunctionFromTheEventLoop) {
  for (int s : {SIGTERM, SIGHUP, SIGINT, SIGQUIT})
    signal(s, SIG_DFL);  // as a desktop starts the program
  CatchExitSignals();
  static int calls = 0;
  WatchExitSignals([] { calls++; });
  for (int s : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) {
    calls = 0;
    ASSERT_EQ(raise(s), 0);
    EXPECT_EQ(calls, 0) << "signal " << s << ": the function ran inside the handler";
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (calls == 0 && Clock::now() < deadline)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(calls, 1) << "signal " << s;
  }
}

// Started with all four ignored (nohup, a background job, a careless launcher): SIGHUP,
// SIGINT and SIGQUIT stay ignored, but SIGTERM, the request to end that a session manager,
// systemd and kill send, still ends the program in order.
TEST(ExitSignals, SigtermEndsAProgramStartedWithItIgnoredAndTheOthersStayIgnored) {
  // Whatever the test finds, the next test gets the signals as a desktop starts the program.
  struct Restore {
    ~Restore() {
      WatchExitSignals(nullptr);
      for (int s : {SIGTERM, SIGHUP, SIGINT, SIGQUIT})
        signal(s, SIG_DFL);
      CatchExitSignals();
    }
  } restore;
  for (int s : {SIGTERM, SIGHUP, SIGINT, SIGQUIT})
    signal(s, SIG_IGN);
  CatchExitSignals();
  static int calls = 0;
  WatchExitSignals([] { calls++; });
  const auto run_loop = [](std::chrono::milliseconds for_at_most) {
    const auto deadline = Clock::now() + for_at_most;
    while (calls == 0 && Clock::now() < deadline)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  };
  for (int s : {SIGHUP, SIGINT, SIGQUIT}) {
    calls = 0;
    ASSERT_EQ(raise(s), 0);  // the test would end here were it not ignored
    run_loop(std::chrono::milliseconds(200));
    EXPECT_EQ(calls, 0) << "signal " << s << " was not left ignored";
  }
  calls = 0;
  struct sigaction now = {};
  ASSERT_EQ(sigaction(SIGTERM, nullptr, &now), 0);
  ASSERT_NE(now.sa_handler, SIG_IGN) << "SIGTERM was left ignored: nothing could end the program";
  ASSERT_EQ(raise(SIGTERM), 0);
  run_loop(std::chrono::seconds(10));
  EXPECT_EQ(calls, 1);
}

// The shell in this process, with its own reaction to the signals.
struct SignalledShell : ShellTest {
  void SetUp() override {
    ShellTest::SetUp();
    for (int s : {SIGTERM, SIGHUP, SIGINT, SIGQUIT})
      signal(s, SIG_DFL);
    CatchExitSignals();
    WatchExitSignals(EndOnSignal);
  }
  void TearDown() override {
    WatchExitSignals(nullptr);
    // The ending leaves Qt's "quit now" behind, which would end the next test's dialogs at
    // once; only the application's own loop clears it.
    QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
    ShellTest::TearDown();
  }

  // Runs a menu command whose dialog opens; `in_dialog` runs once it is open. Returns whether
  // the command returned by itself; a dialog still open after 10 s is cancelled (the test
  // fails then, and does not hang).
  bool RunDialogCommand(int command, std::function<void(WindowHandle)> in_dialog) {
    bool had_to_cancel = false;
    QTimer::singleShot(0, [in_dialog] {
      if (WindowHandle d = ActiveModalDialog()) in_dialog(d);
    });
    QTimer fallback;
    fallback.setSingleShot(true);
    QObject::connect(&fallback, &QTimer::timeout, [&] {
      while (WindowHandle d = ActiveModalDialog()) {
        had_to_cancel = true;
        SendDialogCommand(d, ID_CANCEL, NOTIFY_CLICKED);
        QCoreApplication::processEvents();
      }
    });
    fallback.start(10000);
    MainWindowCommand(command);
    return !had_to_cancel;
  }
};

TEST_F(SignalledShell, ASignalEndsTheOpenDialogAndEveryDialogOpenedAfterIt) {
  bool dialog_was_open = false;
  EXPECT_TRUE(RunDialogCommand(CMD_SONG_SETTINGS, [&](WindowHandle d) {
    dialog_was_open = true;
    SetItemText(d, SETTINGS_WAIT_ID, "300");  // typed, never confirmed
    raise(SIGTERM);
  })) << "the settings dialog stayed open after SIGTERM";
  EXPECT_TRUE(dialog_was_open);
  EXPECT_TRUE(QuitRequested());
  EXPECT_NE(the_song.wait_ms, 300);
  // The next loop opened (as a caller may open a dialog after the first has ended) ends too.
  EXPECT_TRUE(RunDialogCommand(CMD_MEMO, [](WindowHandle) {}))
      << "a dialog opened after the signal stayed open";
}

TEST_F(SignalledShell, SavesGoOnUnharmedUnderAStormOfSignals) {
  // The handler interrupts system calls of the save; none may fail or be cut short for it.
  the_song.song_path = Path("stormy.mrv");
  ASSERT_EQ(the_song.Save(), 1);
  std::atomic<bool> saving{true};
  const pid_t self = getpid();
  std::thread sender([&] {
    while (saving.load()) {
      kill(self, SIGHUP);
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
  });
  int failed = 0;
  for (int i = 0; i < 200; i++) {
    the_song.wait_ms = static_cast<uint16_t>(100 + i);
    if (the_song.Save() != 1) failed++;
  }
  saving = false;
  sender.join();
  EXPECT_EQ(failed, 0);
  the_song.wait_ms = 1;
  ASSERT_EQ(the_song.Load(), 1);
  EXPECT_EQ(the_song.wait_ms, 299);
  // The signals reached the event loop after the saves.
  QCoreApplication::processEvents();
  EXPECT_TRUE(QuitRequested());
}

INSTANTIATE_TEST_SUITE_P(Endings, ProgramExit, testing::ValuesIn(EXIT_CASES),
                         [](const testing::TestParamInfo<ExitCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace

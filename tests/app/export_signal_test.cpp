// The menu export ended half-way through its file by what a signal to end the program does:
// the program's quit (the exit signals end the loop with it, seen while the progress window
// takes its events) and the program's signal handler, which asks the export to stop at once
// (RequestExportCancel, from whichever thread the signal lands on). Either way the export
// stops, says nothing, and leaves the old file and the folder as they were. In the test's own
// process, the export started through the menu command.
//
// The program takes events during an export only once its progress window has appeared (half
// a second in), and the demo song, mostly silence, renders in about that time. So another
// thread slows the render down (`SlowedRender`) as a loaded machine would, and the quit is
// asked while the file is still being written on any machine.

#include <QTest>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <csignal>
#include <functional>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/event_loop.h"
#include "app/exit_signals.h"
#include "app/main_window.h"
#include "platform/audio/audio_output.h"
#include "platform/audio/engine.h"
#include "player/song_export.h"
#include "resources/templates.h"
#include "sound/wave_table.h"
#include "tests/app/app_fixture.h"
#include "tests/render/export_fixture.h"

namespace {

using namespace export_test;

constexpr long long MID_WRITE_BYTES = 1 << 20;

// Holds the engine mutex 10 ms of every 12 from a thread of its own until released. The
// render takes the mutex for each of its pieces, so it runs about six times slower: far longer
// than the progress window's delay, whatever the machine's speed.
class SlowedRender {
 public:
  SlowedRender() : thread_([this] { Run(); }) {}
  ~SlowedRender() { Join(); }
  // Lets the render run at full speed again; from any thread.
  void Release() { released_ = true; }
  void Join() {
    Release();
    if (thread_.joinable()) thread_.join();
  }

 private:
  void Run() {
    while (!released_) {
      {
        std::lock_guard<std::recursive_mutex> lock(EngineMutex());
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }

  std::atomic<bool> released_{false};
  std::thread thread_;
};

struct ExportSignal : ShellTest {
  void SetUp() override {
    ShellTest::SetUp();
    ASSERT_EQ(LoadWaveTableFrom(MURVANE_WAVE_FILE), 1);
    MakeDemoSong(the_song);
    the_song.wait_ms = 1000;  // 53 minutes at 99 passes: far from done when it is ended
    out = dir / "out";
    fs::create_directory(out);
    std::ofstream(out / "old.wav") << "older contents";
  }
  void TearDown() override {
    ClearExportCancel();
    ShellTest::TearDown();
  }

  // Exports 99 passes over out/old.wav (answering the replacement question) while `slowed`
  // holds the render back, and checks that nothing changed and nothing was said.
  void ExportAndExpectNothingWritten(SlowedRender& slowed) {
    Answer({{1, (out / "old.wav").string()}, {1, ""}});
    QTimer::singleShot(0, [] {
      WindowHandle d = ActiveModalDialog();
      ASSERT_NE(d, nullptr);
      SetItemText(d, EXPORT_PASSES_ID, "99");
      QTest::keyClick(d, Qt::Key_Return);
    });
    MainWindowCommand(CMD_EXPORT_WAV);
    slowed.Join();
    QCoreApplication::processEvents();

    for (const Prompt& p : asked)
      EXPECT_NE(p.kind, PromptKind::MESSAGE) << p.text;
    EXPECT_EQ(FolderNames(out), std::vector<std::string>{"old.wav"});
    EXPECT_EQ(SmallFileText(out / "old.wav"), "older contents");
    EXPECT_NE(RunningAudioOutput(), AudioOutputKind::NONE);
    EXPECT_TRUE(IsWindowEnabled(player_panel));
  }

  bool MidWrite() const { return OpenFileSizeIn(::getpid(), out) >= MID_WRITE_BYTES; }

  fs::path out;
};

TEST_F(ExportSignal, TheProgramsQuitEndsTheExportMidWrite) {
  bool quit = false;
  SlowedRender slowed;
  QTimer watch;
  watch.setInterval(5);
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (quit || !MidWrite()) return;
    quit = true;
    QuitLoop();
    slowed.Release();
  });
  watch.start();
  ExportAndExpectNothingWritten(slowed);
  EXPECT_TRUE(quit) << "the export ended before it was asked to";
}

// The program's own handler, each of its signals sent from another thread while the file is
// written: the export stops at its next piece, before the event loop has seen the signal.
TEST_F(ExportSignal, EachExitSignalEndsTheExportMidWriteThroughTheHandler) {
  const int ends[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};
  struct sigaction old_actions[std::size(ends)];
  for (size_t i = 0; i < std::size(ends); ++i) {
    sigaction(ends[i], nullptr, &old_actions[i]);
    signal(ends[i], SIG_DFL);  // as a desktop starts the program
  }
  CatchExitSignals();
  for (int s : ends) {
    SCOPED_TRACE("signal " + std::to_string(s));
    ClearExportCancel();
    asked.clear();
    std::atomic<bool> sent{false}, done{false};
    SlowedRender slowed;
    std::thread sender([&] {
      const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(1);
      while (!done && !MidWrite() && std::chrono::steady_clock::now() < give_up)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      if (!done) sent = ::kill(::getpid(), s) == 0;
      slowed.Release();
    });
    ExportAndExpectNothingWritten(slowed);
    done = true;
    sender.join();
    EXPECT_TRUE(sent) << "the export ended before the signal";
  }
  for (size_t i = 0; i < std::size(ends); ++i)
    sigaction(ends[i], &old_actions[i], nullptr);
}

}  // namespace

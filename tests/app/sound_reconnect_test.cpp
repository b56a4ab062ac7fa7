// The sound server going away and coming back around a WAV export, in the shell with its 2 s
// retry running, against a private PulseAudio server: an export made while the server is away
// leaves it lost and tried again, so the sound comes back once it answers; a loss that ended
// through the export's reopen is told as over, and a second loss is told again.

#include <QCoreApplication>
#include <QTest>
#include <QTimer>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "app/main_window.h"
#include "app/sound_reconnect.h"
#include "platform/audio/audio_output.h"
#include "platform/audio/output_status.h"
#include "resources/templates.h"
#include "tests/app/app_fixture.h"
#include "tests/audio/private_pulse_server.h"

namespace {

constexpr const char* WENT_AWAY = "the sound server went away";
constexpr const char* BACK = "the sound server answers again; the sound is back";

int Count(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
    ++n;
  return n;
}

// Lets the shell's events (its retry timer included) run until `done`, for `limit_ms` at most.
bool WaitUntil(const std::function<bool()>& done, int limit_ms) {
  for (int waited = 0; !done(); waited += 50) {
    if (waited >= limit_ms) return false;
    QTest::qWait(50);
  }
  return true;
}

// The server comes up before the shell starts, so the program opens its stream on it.
class PulseServerFirst {
 protected:
  PulseServerFirst() {
    problem = server.Start();
    if (problem.empty()) setenv("PULSE_SERVER", server.ServerAddress().c_str(), 1);
  }
  ~PulseServerFirst() { unsetenv("PULSE_SERVER"); }
  PrivatePulseServer server;
  std::string problem;
};

class SoundReconnect : public PulseServerFirst, public ShellTest {
 protected:
  void SetUp() override {
    if (!problem.empty()) GTEST_SKIP() << "No PulseAudio server could be started: " << problem;
    ShellTest::SetUp();
    SongSettings short_song;  // a short export: one measure
    the_song.GetSettings(short_song);
    short_song.loop_start = 0;
    short_song.loop_end = 1;
    the_song.SetSettings(short_song, SETTINGS_LOOP);
    QTest::qWait(300);
    ASSERT_STREQ(AudioOutputApiName(), "pulse");
  }
  void TearDown() override {
    if (problem.empty()) ShellTest::TearDown();
  }

  // A server at a new address, as a session's server restarted.
  void RestartServer() {
    server.Stop();
    ASSERT_EQ(server.Start(), "");
    setenv("PULSE_SERVER", server.ServerAddress().c_str(), 1);
  }

  void LoseServer() {
    server.Stop();
    ASSERT_TRUE(WaitUntil([] { return AudioDeviceLost() == 1; }, 5000));
    ASSERT_EQ(RunningAudioOutput(), AudioOutputKind::NULL_OUTPUT);
  }

  // 音声書き出し... of one measure in one pass.
  void ExportWav() {
    const std::string path = Path("export.wav");
    std::filesystem::remove(path);
    Answer({{1, path}});
    QTimer::singleShot(0, [] {
      WindowHandle d = ActiveModalDialog();
      ASSERT_NE(d, nullptr);
      QTest::keyClick(d, Qt::Key_Return);
    });
    MainWindowCommand(CMD_EXPORT_WAV);
    ASSERT_TRUE(std::filesystem::exists(path));
  }
};

TEST_F(SoundReconnect, AnExportWhileTheServerIsAwayLeavesItTriedAgainUntilTheSoundIsBack) {
  testing::internal::CaptureStderr();
  LoseServer();
  ExportWav();
  QCoreApplication::processEvents();
  EXPECT_EQ(RunningAudioOutput(), AudioOutputKind::NULL_OUTPUT);
  EXPECT_EQ(AudioDeviceLost(), 1) << "the export forgot that the server is away";

  // A retry or two while the server is still away: the null output goes on.
  QTest::qWait(SOUND_RECONNECT_INTERVAL_MS + 500);
  EXPECT_EQ(RunningAudioOutput(), AudioOutputKind::NULL_OUTPUT);

  RestartServer();
  const bool back = WaitUntil([] { return RunningAudioOutput() == AudioOutputKind::DEVICE; },
                              3 * SOUND_RECONNECT_INTERVAL_MS);
  const int64_t callbacks = CurrentOutputStatus().callbacks;
  const bool asks =
      WaitUntil([&] { return CurrentOutputStatus().callbacks > callbacks + 3; }, 2000);
  const std::string told = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(back) << "the retry never reached the server again\n" << told;
  EXPECT_STREQ(AudioOutputApiName(), "pulse");
  EXPECT_STREQ(CurrentOutputStatus().api, "pulse");
  EXPECT_EQ(AudioDeviceLost(), 0);
  EXPECT_TRUE(asks) << "the server asks for sound";
  EXPECT_EQ(Count(told, WENT_AWAY), 1) << told;
  EXPECT_EQ(Count(told, BACK), 1) << told;
}

TEST_F(SoundReconnect, ALossEndedByAnExportsReopenIsToldAsOverAndASecondLossIsToldAgain) {
  testing::internal::CaptureStderr();
  LoseServer();
  CheckLostSoundServer();  // the look that tells the loss, if the timer's has not yet
  // The server answers again before any retry, and the export's reopen finds it.
  RestartServer();
  ExportWav();
  ASSERT_EQ(RunningAudioOutput(), AudioOutputKind::DEVICE);
  ASSERT_STREQ(AudioOutputApiName(), "pulse");
  CheckLostSoundServer();

  LoseServer();
  CheckLostSoundServer();
  const std::string told = testing::internal::GetCapturedStderr();
  EXPECT_EQ(Count(told, WENT_AWAY), 2) << "the second loss was not told\n" << told;
  EXPECT_EQ(Count(told, BACK), 1) << told;
}

}  // namespace

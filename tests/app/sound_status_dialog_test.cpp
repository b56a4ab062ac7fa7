// "音声の状態...": what the output reports, shown on the program's own PulseAudio stream
// against a private server, an underrun planted from outside (the test holds the engine mutex)
// appearing in the open dialog and on stderr, the latency raised after repeated underruns, and
// the null output when no server answers.

#include <QLabel>
#include <QTest>
#include <QTimer>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/main_window.h"
#include "platform/audio/audio_output.h"
#include "platform/audio/output_status.h"
#include "platform/audio/pulse_output.h"
#include "resources/templates.h"
#include "tests/app/dialog_fixture.h"
#include "tests/audio/private_pulse_server.h"
#include "tests/audio/render_stall.h"

namespace {

std::string Shown(WindowHandle dialog, int id) {
  auto* label = qobject_cast<QLabel*>(DialogItem(dialog, id));
  EXPECT_NE(label, nullptr) << id;
  return label ? label->text().toStdString() : std::string();
}

// Stalls the render until repeated underruns have raised the latency one step (three
// stalls at most), waiting after each until its underrun is counted.
void StallUntilTheLatencyIsRaised() {
  for (int i = 0; i < 3 && CurrentOutputStatus().latency_steps == 0; i++) {
    const int64_t counted = AudioOutputUnderruns();
    StallRenderFor(200);
    for (int j = 0; j < 60 && AudioOutputUnderruns() == counted; j++)
      QTest::qWait(50);
    QTest::qWait(300);
  }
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

class SoundStatusOnPulse : public PulseServerFirst, public DialogTest {
 protected:
  void SetUp() override {
    if (!problem.empty()) GTEST_SKIP() << "No PulseAudio server could be started: " << problem;
    DialogTest::SetUp();
  }
  void TearDown() override {
    if (problem.empty()) DialogTest::TearDown();
  }
};

TEST_F(SoundStatusOnPulse, ShowsTheOutputItsRateBlockAndBothLatencies) {
  ASSERT_STREQ(AudioOutputApiName(), "pulse");
  QTest::qWait(300);  // the server's first latency reports
  InDialog(CMD_SOUND_STATUS, [&](WindowHandle d) {
    const OutputStatus s = CurrentOutputStatus();
    EXPECT_EQ(Shown(d, SOUND_OUTPUT_ID), "pulse (test_out)");
    EXPECT_EQ(Shown(d, SOUND_RATE_ID), "48000 Hz");
    EXPECT_EQ(Shown(d, SOUND_BLOCK_ID), "240 フレーム (5.0 ms)");
    EXPECT_EQ(Shown(d, SOUND_ASKED_ID), "10 ms");
    const double reported = std::atof(Shown(d, SOUND_REPORTED_ID).c_str());
    EXPECT_GT(reported, 2.0);
    EXPECT_LE(reported, 15.0);
    EXPECT_NE(Shown(d, SOUND_RENDER_ID).find(" ms"), std::string::npos);
    EXPECT_EQ(Shown(d, SOUND_PRIORITY_ID), s.realtime ? "リアルタイム" : "通常");
    Press(d, ID_OK);
  });
  EXPECT_FALSE(left_open);
}

TEST_F(SoundStatusOnPulse, AnUnderrunOnTheAudioThreadShowsInTheOpenDialogAndOnStderr) {
  QTest::qWait(300);
  testing::internal::CaptureStderr();
  std::string before, after;
  InDialog(CMD_SOUND_STATUS, [&](WindowHandle d) {
    before = Shown(d, SOUND_UNDERRUNS_ID);
    const int64_t counted = AudioOutputUnderruns();
    StallRenderFor(200);
    for (int i = 0; i < 60 && AudioOutputUnderruns() == counted; i++)
      QTest::qWait(50);
    QTest::qWait(1200);  // the dialog reads again; the burst's line is written
    // The dialog shows the count as of its last reading, twice a second; on a loaded machine
    // a real underrun may come in between, so it gets one more reading to catch up.
    const auto shows_the_count = [&] {
      return Shown(d, SOUND_UNDERRUNS_ID) == std::to_string(AudioOutputUnderruns()) + " 回";
    };
    for (int i = 0; i < 30 && !shows_the_count(); i++)
      QTest::qWait(50);
    after = Shown(d, SOUND_UNDERRUNS_ID);
    EXPECT_EQ(after, std::to_string(AudioOutputUnderruns()) + " 回");
  });
  const std::string told = testing::internal::GetCapturedStderr();
  EXPECT_NE(before, after);
  EXPECT_GE(std::atoll(after.c_str()), 1);
  EXPECT_NE(told.find("audio underrun: "), std::string::npos) << told;
}

TEST_F(SoundStatusOnPulse, ALatencyRaisedByRepeatedUnderrunsShowsAsSuch) {
  QTest::qWait(300);
  StallUntilTheLatencyIsRaised();
  ASSERT_EQ(CurrentOutputStatus().latency_steps, 1);
  InDialog(CMD_SOUND_STATUS, [&](WindowHandle d) {
    EXPECT_EQ(Shown(d, SOUND_ASKED_ID), "20 ms (アンダーランで 1 回引き上げ)");
    Press(d, ID_OK);
  });
}

// The sound output opened again after a WAV export keeps what repeated underruns raised: a
// machine that needed 20 ms would otherwise drop out three more times after every export
// before the latency went up again, and 音声の状態... would count its underruns from 0.
TEST_F(SoundStatusOnPulse, AWavExportKeepsTheLatencyRaisedByUnderruns) {
  SongSettings short_song;  // a short export: one measure
  the_song.GetSettings(short_song);
  short_song.loop_start = 0;
  short_song.loop_end = 1;
  the_song.SetSettings(short_song, SETTINGS_LOOP);
  QTest::qWait(300);
  StallUntilTheLatencyIsRaised();
  const OutputStatus raised = CurrentOutputStatus();
  ASSERT_EQ(raised.latency_steps, 1);

  Answer({{1, Path("export.wav")}});
  QTimer::singleShot(0, [] {
    WindowHandle d = ActiveModalDialog();
    ASSERT_NE(d, nullptr);
    QTest::keyClick(d, Qt::Key_Return);  // one pass
  });
  MainWindowCommand(CMD_EXPORT_WAV);
  QCoreApplication::processEvents();
  ASSERT_TRUE(std::filesystem::exists(Path("export.wav")));
  ASSERT_STREQ(AudioOutputApiName(), "pulse");

  const OutputStatus after = CurrentOutputStatus();
  EXPECT_EQ(after.asked_latency_ms, raised.asked_latency_ms);
  EXPECT_EQ(after.latency_steps, raised.latency_steps);
  EXPECT_GE(after.underruns, raised.underruns);
}

TEST_F(DialogTest, WithoutASoundServerTheDialogShowsTheNullOutput) {
  ASSERT_EQ(RunningAudioOutput(), AudioOutputKind::NULL_OUTPUT);
  InDialog(CMD_SOUND_STATUS, [&](WindowHandle d) {
    EXPECT_EQ(Shown(d, SOUND_OUTPUT_ID), "null (-)");
    EXPECT_EQ(Shown(d, SOUND_RATE_ID), "48000 Hz");
    EXPECT_EQ(Shown(d, SOUND_ASKED_ID), "-");
    EXPECT_EQ(Shown(d, SOUND_REPORTED_ID), "0.0 ms");
    EXPECT_EQ(Shown(d, SOUND_UNDERRUNS_ID), "0 回");
    EXPECT_EQ(Shown(d, SOUND_PRIORITY_ID), "通常");
    Press(d, ID_OK);
  });
  EXPECT_FALSE(left_open);
}

}  // namespace

// "リミッター" at the end of "設定": checked at start, it turns the limiter off and on again for
// the session, is out of reach while the song plays, leaves the song alone, and the menu's
// export follows it (the files murvane-render writes with and without --no-limit).

#include <QTest>
#include <QTimer>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "app/screens/screens.h"
#include "app/screens/windows.h"
#include "platform/audio/limiter.h"
#include "platform/ui/frame_window.h"
#include "player/play_state.h"
#include "resources/templates.h"
#include "song/song_file_format.h"
#include "sound/wave_table.h"
#include "tests/app/app_fixture.h"
#include "tests/render/export_fixture.h"

namespace {

using namespace export_test;

struct LimiterCommand : ShellTest {
  void TearDown() override {
    if (play_state.playing) PlayerPanelProc(player_panel, DLG_COMMAND, PLAYER_STOP_ID, 0);
    ShellTest::TearDown();
  }

  bool Checked() const { return IsMenuCommandChecked(main_window, CMD_LIMITER); }

  // The menu's export into `name`, one pass.
  void ExportThroughMenu(const char* name) {
    Answer({{1, Path(name)}});
    QTimer::singleShot(0, [] {
      WindowHandle d = ActiveModalDialog();
      ASSERT_NE(d, nullptr);
      QTest::keyClick(d, Qt::Key_Return);
    });
    MainWindowCommand(CMD_EXPORT_WAV);
    QCoreApplication::processEvents();
  }
};

TEST_F(LimiterCommand, CheckedAtStartItTurnsTheLimiterOffAndOnAgain) {
  EXPECT_TRUE(Checked());
  EXPECT_TRUE(MixLimiterOn());
  EXPECT_EQ(MixLimiterDelayFrames(), LimiterDelayFrames(DEFAULT_MIX_RATE));
  MakeDemoSong(the_song);
  const std::vector<uint8_t> song_bytes = EncodeSongFile(the_song);

  ASSERT_EQ(TriggerMenuCommand(main_window, CMD_LIMITER), 1);
  EXPECT_FALSE(Checked());
  EXPECT_FALSE(MixLimiterOn());
  EXPECT_EQ(MixLimiterDelayFrames(), 0);

  ASSERT_EQ(TriggerMenuCommand(main_window, CMD_LIMITER), 1);
  EXPECT_TRUE(Checked());
  EXPECT_TRUE(MixLimiterOn());
  // The session's choice, not the song's: nothing of the song changed.
  EXPECT_EQ(EncodeSongFile(the_song), song_bytes);
  EXPECT_TRUE(asked.empty());
}

TEST_F(LimiterCommand, WhileTheSongPlaysTheEntryIsOutOfReach) {
  ASSERT_EQ(TriggerMenuCommand(main_window, CMD_LIMITER), 1);  // off
  PlayerPanelProc(player_panel, DLG_COMMAND, PLAYER_PLAY_ID, 0);
  ASSERT_EQ(play_state.playing, 1);
  EXPECT_EQ(TriggerMenuCommand(main_window, CMD_LIMITER), 0);
  EXPECT_FALSE(MixLimiterOn());
  EXPECT_FALSE(Checked());
  PlayerPanelProc(player_panel, DLG_COMMAND, PLAYER_STOP_ID, 0);
  EXPECT_EQ(TriggerMenuCommand(main_window, CMD_LIMITER), 1);
  EXPECT_TRUE(MixLimiterOn());
}

TEST_F(LimiterCommand, TheMenusExportFollowsTheSessionsChoice) {
  ASSERT_EQ(LoadWaveTableFrom(MURVANE_WAVE_FILE), 1);
  // Three melody tracks on one note at full volume, in phase: loud enough to clip.
  the_song.InitDefaults();
  the_song.loop_start = 0;
  the_song.loop_end = 0;
  for (int t = 0; t < 3; ++t)
    SetList(the_song, t, {{0, 40, 4, 255, 6}, {8, 45, 4, 255, 6}});
  the_song.song_path = Path("loud.mrv");
  WriteSongFile(the_song, dir / "loud.mrv");
  ASSERT_EQ(RunRenderProgram({"loud.mrv", "limited.wav"}, dir).code, 0);
  ASSERT_EQ(RunRenderProgram({"loud.mrv", "clipped.wav", "--no-limit"}, dir).code, 0);
  ASSERT_NE(ReadAll(dir / "limited.wav"), ReadAll(dir / "clipped.wav"));

  ExportThroughMenu("on.wav");
  ASSERT_EQ(TriggerMenuCommand(main_window, CMD_LIMITER), 1);
  ExportThroughMenu("off.wav");
  EXPECT_FALSE(MixLimiterOn());  // the export put the session's choice back
  ASSERT_EQ(TriggerMenuCommand(main_window, CMD_LIMITER), 1);
  ExportThroughMenu("on-again.wav");

  EXPECT_EQ(ReadAll(dir / "on.wav"), ReadAll(dir / "limited.wav"));
  EXPECT_EQ(ReadAll(dir / "off.wav"), ReadAll(dir / "clipped.wav"));
  EXPECT_EQ(ReadAll(dir / "on-again.wav"), ReadAll(dir / "limited.wav"));
}

}  // namespace

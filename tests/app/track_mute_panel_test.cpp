// Mute and solo through the track panel's real buttons, idle and while playing: which tracks
// sound, what the buttons show, that a muted track's note does not start, that New and Open
// clear it, and that the saved file knows nothing of it.

#include <QTest>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <vector>

#include "app/main_window.h"
#include "app/screens/track_panel.h"
#include "platform/audio/engine.h"
#include "player/play_state.h"
#include "player/track_mute.h"
#include "resources/templates.h"
#include "sound/melody_voice.h"
#include "tests/app/app_fixture.h"

namespace {

// In the cases below RIGHT toggles a track's mute, MIDDLE and SHIFT_RIGHT both toggle its solo,
// and LEFT only picks the edited track.
enum Press { LEFT, RIGHT, SHIFT_RIGHT, MIDDLE };

// Goes through the panel's own widget, so the button's click handling is tested as well. A missing
// button ends only this helper: the ASSERT returns from here and the calling test runs on.
void PressTrack(int track, Press press) {
  QWidget* b = DialogItem(track_panel, TRACK_BUTTON_IDS[track]);
  ASSERT_NE(b, nullptr);
  switch (press) {
    case LEFT:
      QTest::mouseClick(b, Qt::LeftButton);
      break;
    case RIGHT:
      QTest::mouseClick(b, Qt::RightButton);
      break;
    case SHIFT_RIGHT:
      QTest::mouseClick(b, Qt::RightButton, Qt::ShiftModifier);
      break;
    case MIDDLE:
      QTest::mouseClick(b, Qt::MiddleButton);
      break;
  }
}

// Each qWait runs the event loop, so the shell's timers go on while the test waits. The limit
// counts nominal 5 ms waits, not clock time: with 5000, `done` is asked up to 1001 times around
// 1000 waits, the last time just before giving up.
bool WaitFor(const std::function<bool()>& done, int ms = 5000) {
  for (int waited = 0; !done(); waited += 5) {
    if (waited >= ms) return false;
    QTest::qWait(5);
  }
  return true;
}

// A file that cannot be opened gives an empty vector, not an error.
std::vector<char> Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

struct TrackMutePanel : ShellTest {
  void SetUp() override {
    ShellTest::SetUp();
    ClearTrackMutesShown();
  }
  void TearDown() override {
    // Playback has to end while the player panel still exists, so before ShellTest::TearDown.
    if (play_state.playing)
      QTest::mouseClick(DialogItem(player_panel, PLAYER_STOP_ID), Qt::LeftButton);
    ClearTrackMutesShown();
    ShellTest::TearDown();
  }
  void Play() {
    QTest::mouseClick(DialogItem(player_panel, PLAYER_PLAY_ID), Qt::LeftButton);
    ASSERT_EQ(play_state.playing, 1);
  }
  // Reads what the button displays, which the tests check separately from the mask of sounding
  // tracks.
  static ButtonMark Mark(int track) { return GetButtonMark(track_panel, TRACK_BUTTON_IDS[track]); }
};

TEST_F(TrackMutePanel, PressesIdleOrPlayingChooseWhichTracksSoundAndTheButtonsShowIt) {
  struct Step {
    int track;
    Press press;
  };
  struct Case {
    std::vector<Step> presses;
    TrackMask sounding;
    std::vector<std::pair<int, ButtonMark>> marks;
  };
  const TrackMask all = ALL_TRACKS;
  const Case cases[] = {
      {{{3, RIGHT}}, TrackMask(all & ~TrackBit(3)), {{3, ButtonMark::MUTED}}},
      {{{3, RIGHT}, {3, RIGHT}}, all, {{3, ButtonMark::NONE}}},
      {{{12, RIGHT}, {0, RIGHT}},
       TrackMask(all & ~(TrackBit(12) | TrackBit(0))),
       {{12, ButtonMark::MUTED}, {0, ButtonMark::MUTED}}},
      {{{5, MIDDLE}}, TrackBit(5), {{5, ButtonMark::SOLOED}, {4, ButtonMark::SILENCED}}},
      // A muted track keeps its own mark while another's solo silences it too.
      {{{3, RIGHT}, {5, MIDDLE}},
       TrackBit(5),
       {{3, ButtonMark::MUTED}, {5, ButtonMark::SOLOED}, {12, ButtonMark::SILENCED}}},
      {{{5, SHIFT_RIGHT}}, TrackBit(5), {{5, ButtonMark::SOLOED}}},
      {{{5, MIDDLE}, {5, SHIFT_RIGHT}}, all, {{5, ButtonMark::NONE}}},
      {{{5, MIDDLE}, {9, MIDDLE}}, TrackMask(TrackBit(5) | TrackBit(9)), {{9, ButtonMark::SOLOED}}},
      // A solo outweighs a mute; unsoloed, the mute holds again and nothing is silenced.
      {{{2, RIGHT}, {2, MIDDLE}}, TrackBit(2), {{2, ButtonMark::SOLOED}}},
      {{{2, RIGHT}, {2, MIDDLE}, {2, MIDDLE}},
       TrackMask(all & ~TrackBit(2)),
       {{2, ButtonMark::MUTED}, {7, ButtonMark::NONE}}},
      // The left press still only chooses the edited track.
      {{{6, LEFT}}, all, {{6, ButtonMark::NONE}}},
  };
  // Idle comes first because nothing in the loop stops playback: Play is pressed once, and every
  // case of the second pass runs in that same playback. TearDown stops it.
  for (bool playing : {false, true}) {
    if (playing) Play();
    for (const Case& c : cases) {
      // Presses toggle, so marks left by one case would invert the next. The edited track is not
      // reset, which is why it is read anew here: after the LEFT case of the idle pass it is still
      // 6 when the playing pass begins.
      ClearTrackMutesShown();
      const int edited = the_song.current_track;
      int last_left = -1;
      for (const Step& s : c.presses) {
        PressTrack(s.track, s.press);
        if (s.press == LEFT) last_left = s.track;
      }
      EXPECT_EQ(SoundingTrackMask(), c.sounding) << "playing " << playing;
      for (auto [track, mark] : c.marks)
        EXPECT_EQ(Mark(track), mark) << "track " << track << " playing " << playing;
      EXPECT_EQ(the_song.current_track, last_left >= 0 ? last_left : edited);
      EXPECT_EQ(play_state.playing, playing ? 1 : 0);
      EXPECT_EQ(StepClockRunning(), playing);
    }
  }
}

TEST_F(TrackMutePanel, AMutedTracksNotesDoNotStartWhilePlayingAndUnmutedTheyDo) {
  the_song.current_track = 2;
  for (int pos = 0; pos < 16; ++pos)
    ASSERT_EQ(the_song.PlaceNote(pos, 40), 1);
  // Every one of the 16 steps gets key 40, so whichever step the clock reaches would start that
  // key on track 2 if it were not muted.
  auto sounding_key = [] {
    // The voice is shared with the engine, so its key is copied out under the engine mutex.
    std::lock_guard<std::recursive_mutex> lock(EngineMutex());
    return int(melody_voices[2].sounding_key);
  };
  PressTrack(2, RIGHT);
  Play();
  const int32_t start = play_state.play_step;
  // Four steps must pass first; otherwise the check below could succeed merely because no note had
  // been due yet.
  ASSERT_TRUE(WaitFor([&] {
    std::lock_guard<std::recursive_mutex> lock(EngineMutex());
    return play_state.play_step >= start + 4;
  }));
  EXPECT_NE(sounding_key(), 40);
  PressTrack(2, RIGHT);
  EXPECT_TRUE(WaitFor([&] { return sounding_key() == 40; }));
}

TEST_F(TrackMutePanel, NewAndOpenClearMuteAndSolo) {
  const std::string file = Path("kept.mrv");
  the_song.song_path = file;
  ASSERT_TRUE(the_song.Save());
  // The second round relies on the first: had New left track 1 muted or track 10 soloed, these
  // toggling presses would switch them off and the mask assertion would fail.
  for (int command : {CMD_NEW, CMD_OPEN}) {
    PressTrack(1, RIGHT);
    PressTrack(10, MIDDLE);
    ASSERT_EQ(SoundingTrackMask(), TrackBit(10));
    // The answers are queued before the command runs, since it asks for them while it executes.
    if (command == CMD_OPEN)
      Answer({{1, file}});
    else
      Answer({{1, ""}});  // the message New shows
    MainWindowCommand(command);
    EXPECT_EQ(SoundingTrackMask(), ALL_TRACKS) << command;
    EXPECT_EQ(Mark(1), ButtonMark::NONE) << command;
    EXPECT_EQ(Mark(10), ButtonMark::NONE) << command;
  }
}

TEST_F(TrackMutePanel, TheSavedFileIsTheSameWithMuteAndSolo) {
  the_song.current_track = 0;
  ASSERT_EQ(the_song.PlaceNote(3, 40), 1);
  the_song.song_path = Path("plain.mrv");
  ASSERT_TRUE(the_song.Save());
  // Mutes track 0, which holds the note, and solos 9 and 4, so both kinds of state are set when
  // the second file is written.
  PressTrack(0, RIGHT);
  PressTrack(9, MIDDLE);
  PressTrack(4, SHIFT_RIGHT);
  the_song.song_path = Path("muted.mrv");
  ASSERT_TRUE(the_song.Save());
  const std::vector<char> plain = Bytes(Path("plain.mrv"));
  // Without this, two unreadable files would compare equal and the test would pass.
  EXPECT_FALSE(plain.empty());
  EXPECT_TRUE(plain == Bytes(Path("muted.mrv")));
}

}  // namespace

// The player and track panels and the note-usage and memo dialogs, driven through their real
// buttons while the program runs offscreen on the null output, and the rule that nothing
// changes the song while it plays.

#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <functional>
#include <mutex>
#include <utility>
#include <vector>

#include "app/event_loop.h"
#include "app/file_commands.h"
#include "app/main_window.h"
#include "app/screens/screens.h"
#include "app/screens/windows.h"
#include "platform/audio/audio_output.h"
#include "platform/audio/engine.h"
#include "platform/ui/frame_window.h"
#include "platform/ui/surface.h"
#include "player/play_state.h"
#include "player/play_ticks.h"
#include "player/play_timer.h"
#include "resources/templates.h"
#include "sound/drum_voice.h"
#include "sound/melody_voice.h"
#include "sound/note_preview.h"
#include "tests/app/app_fixture.h"
#include "tests/song/set_grid.h"
#include "tests/song/song_recorder.h"
#include "tests/view/snapshot.h"
#include "view/bitmaps.h"
#include "view/scroll.h"

namespace {

using Position = std::pair<int, int>;  // measure, step within the measure

void Click(WindowHandle dialog, int id) {
  ASSERT_NE(DialogItem(dialog, id), nullptr) << id;
  QTest::mouseClick(DialogItem(dialog, id), Qt::LeftButton);
}

// Runs the event loop until `done` holds; false if it does not within `ms`.
bool WaitFor(const std::function<bool()>& done, int ms = 5000) {
  for (int waited = 0; !done(); waited += 5) {
    if (waited >= ms) return false;
    QTest::qWait(5);
  }
  return true;
}

struct Panels : ShellTest {
  std::vector<Position> shown;  // every read-out the player panel was given, in order

  void SetUp() override {
    ShellTest::SetUp();
    auto show = player_hooks.show_play_position;
    player_hooks.show_play_position = [this, show](int measure, int step) {
      shown.push_back({measure, step});
      show(measure, step);
    };
    SetWait(30);  // quick steps; the tests do not depend on the pace
  }
  void TearDown() override {
    StopPlaying();
    ShellTest::TearDown();
  }

  static void SetWait(int wait_ms) {
    SongSettings s;
    the_song.GetSettings(s);
    s.wait_ms = uint16_t(wait_ms);
    the_song.SetSettings(s, SETTINGS_WAIT);
  }
  static void SetLoop(int start, int end) {
    SongSettings s;
    the_song.GetSettings(s);
    s.loop_start = start;
    s.loop_end = end;
    the_song.SetSettings(s, SETTINGS_LOOP);
  }
  static void PlaceNote(int track, int pos, int key, int length) {
    the_song.current_track = int8_t(track);
    ASSERT_EQ(the_song.PlaceNote(pos, key), 1);
    for (int i = 1; i < length; ++i)
      ASSERT_EQ(the_song.PlaceNote(pos, key), 1);  // each further click lengthens it
  }

  void Play() {
    Click(player_panel, PLAYER_PLAY_ID);
    ASSERT_EQ(play_state.playing, 1);
  }
  void StopPlaying() {
    if (play_state.playing) Click(player_panel, PLAYER_STOP_ID);
  }
  // Waits until `n` more read-outs have been shown.
  void WaitForReadOuts(size_t n) {
    const size_t target = shown.size() + n;
    ASSERT_TRUE(WaitFor([&] { return shown.size() >= target; }));
  }
  static std::string Shown(WindowHandle panel, int id) { return GetItemText(panel, id, 16); }
  static bool AllMenuPositions(bool enabled) {
    for (int p = 0; p < 5; ++p)
      if (IsMenuPositionEnabled(main_window, p) != enabled) return false;
    return true;
  }
};

QScrollBar* HorizontalBar() {
  for (QScrollBar* b : main_window->findChildren<QScrollBar*>())
    if (b->orientation() == Qt::Horizontal && b->parentWidget() &&
        b->parentWidget()->parentWidget() == main_window)
      return b;
  return nullptr;
}

uint8_t SoundingKey(int track) {
  std::lock_guard<std::recursive_mutex> lock(EngineMutex());
  return melody_voices[track].sounding_key;
}

bool AnyMelodyBufferPlays() {
  std::lock_guard<std::recursive_mutex> lock(EngineMutex());
  for (const MelodyVoice& v : melody_voices)
    for (const auto& octave : v.buffers)
      for (const SoundBuffer* b : octave)
        if (b && GetSoundBufferState(b).playing) return true;
  return false;
}

// Read-outs that follow one another step by step from `first`, 16 steps to the measure.
bool Consecutive(const std::vector<Position>& shown, size_t first) {
  for (size_t i = first + 1; i < shown.size(); ++i)
    if (shown[i].first * 16 + shown[i].second != shown[i - 1].first * 16 + shown[i - 1].second + 1)
      return false;
  return true;
}

TEST_F(Panels, StartUpShowsZerosAndTheDefaultWait) {
  EXPECT_EQ(Shown(player_panel, PLAYER_MEASURE_ID), "0");
  EXPECT_EQ(Shown(player_panel, PLAYER_STEP_ID), "0");
  EXPECT_EQ(Shown(track_panel, TRACK_CURRENT_ID), "0");
  EXPECT_EQ(play_state.playing, 0);
  EXPECT_EQ(play_state.play_step, 0);
}

TEST_F(Panels, PlayWhilePlayingAndStopWhileIdleDoNothing) {
  // Stop while idle leaves the menu, the voices and the clock as they are.
  EnableMenuPosition(main_window, 2, false);
  MelodyControl(40, MELODY_NOTE_ON, 0, 1000);
  Click(player_panel, PLAYER_STOP_ID);
  EXPECT_FALSE(IsMenuPositionEnabled(main_window, 2));
  EXPECT_TRUE(IsMenuPositionEnabled(main_window, 1));
  EXPECT_EQ(SoundingKey(0), 40);
  EXPECT_FALSE(StepClockRunning());
  MelodyControl(0, MELODY_RELEASE, 0, 0);
  EnableMenuPosition(main_window, 2, true);

  Play();
  EXPECT_TRUE(AllMenuPositions(false));
  EXPECT_TRUE(StepClockRunning());
  WaitForReadOuts(3);
  // A second Play neither seeks to the view's measure nor restarts the clock: the read-out
  // goes on step by step from where it was.
  ScrollSetMeasure(7);
  Play();
  WaitForReadOuts(3);
  EXPECT_EQ(shown.front(), Position(0, 0));
  EXPECT_TRUE(Consecutive(shown, 0));
  EXPECT_TRUE(AllMenuPositions(false));

  Click(player_panel, PLAYER_STOP_ID);
  EXPECT_EQ(play_state.playing, 0);
  EXPECT_FALSE(StepClockRunning());
  EXPECT_TRUE(AllMenuPositions(true));
}

TEST_F(Panels, RewindIsIgnoredWhilePlayingAndGoesBackToTheStartWhenIdle) {
  SetLoop(48, 64);  // playback stays in measure 3
  ScrollSetMeasure(3);
  Play();
  WaitForReadOuts(2);
  Click(player_panel, PLAYER_REWIND_ID);
  EXPECT_EQ(ScrollGet().measure, 3);
  EXPECT_EQ(Shown(player_panel, PLAYER_MEASURE_ID), "3");
  const size_t before = shown.size();
  WaitForReadOuts(2);
  for (size_t i = before; i < shown.size(); ++i)
    EXPECT_EQ(shown[i].first, 3);

  StopPlaying();
  Click(player_panel, PLAYER_REWIND_ID);
  EXPECT_EQ(Shown(player_panel, PLAYER_MEASURE_ID), "0");
  EXPECT_EQ(Shown(player_panel, PLAYER_STEP_ID), "0");
  EXPECT_EQ(ScrollGet().measure, 0);
  EXPECT_EQ(play_state.play_step, 0);
}

TEST_F(Panels, PlayStartsAtTheFirstStepOfTheMeasureAtTheEditorsLeftEdge) {
  SetGrid(3, 4);              // 12 steps to the measure
  PlaceNote(0, 60, 50, 255);  // measure 5, step 0
  PlaceNote(0, 80, 40, 1);    // where a 16-step grid would start
  ScrollSetMeasure(5);
  Play();
  WaitForReadOuts(1);
  EXPECT_EQ(shown.front(), Position(5, 0));
  EXPECT_EQ(SoundingKey(0), 50);

  // Stop and play again without scrolling: the same start, not where it stopped.
  WaitForReadOuts(2);
  StopPlaying();
  const size_t second = shown.size();
  Play();
  WaitForReadOuts(1);
  EXPECT_EQ(shown[second], Position(5, 0));
}

TEST_F(Panels, AfterStopNoMelodyVoiceSoundsAndNoStepComes) {
  for (int t = 0; t < MELODY_TRACK_COUNT; ++t)
    PlaceNote(t, 0, 36 + 5 * t, 200);
  Play();
  ASSERT_TRUE(WaitFor([] {
    for (int t = 0; t < MELODY_TRACK_COUNT; ++t)
      if (SoundingKey(t) == SILENT_KEY) return false;
    return true;
  }));
  Click(player_panel, PLAYER_STOP_ID);
  for (int t = 0; t < MELODY_TRACK_COUNT; ++t)
    EXPECT_EQ(SoundingKey(t), SILENT_KEY) << t;
  // Each released buffer ends its pass, and nothing starts a note again.
  EXPECT_TRUE(WaitFor([] { return !AnyMelodyBufferPlays(); }));
  const int32_t stopped_at = play_state.play_step;
  QTest::qWait(200);
  EXPECT_FALSE(AnyMelodyBufferPlays());
  EXPECT_EQ(play_state.play_step, stopped_at);
}

TEST_F(Panels, ATrackButtonDuringPlaybackChangesTheEditedTrackAndPlaybackGoesOn) {
  SongSettings s;
  the_song.GetSettings(s);
  s.track_settings[3].freq_adjust = 1100;  // the preview ignores it
  the_song.SetSettings(s, SETTINGS_FREQ_ADJUST);
  Play();
  WaitForReadOuts(1);
  Click(track_panel, TRACK_BUTTON_IDS[3]);
  EXPECT_EQ(the_song.current_track, 3);
  EXPECT_EQ(Shown(track_panel, TRACK_CURRENT_ID), "3");
  {
    std::lock_guard<std::recursive_mutex> lock(EngineMutex());
    const SoundBufferState preview = GetSoundBufferState(melody_voices[3].buffers[3][0]);
    EXPECT_EQ(preview.volume, PREVIEW_LEVEL);
    EXPECT_EQ(preview.frequency, 128 * 8 * 261 / 8);  // key 36 with the neutral adjustment
  }
  EXPECT_EQ(play_state.playing, 1);
  EXPECT_TRUE(StepClockRunning());
  WaitForReadOuts(2);
  EXPECT_TRUE(Consecutive(shown, 0));
}

TEST_F(Panels, TheFirstDrumButtonMakesTrack8CurrentAndFiresItsSample) {
  Click(track_panel, TRACK_BUTTON_IDS[8]);
  EXPECT_EQ(DialogItem(track_panel, TRACK_BUTTON_IDS[8])->property("text").toString(), "⑧");
  EXPECT_EQ(the_song.current_track, 8);
  EXPECT_EQ(Shown(track_panel, TRACK_CURRENT_ID), "8");
  std::lock_guard<std::recursive_mutex> lock(EngineMutex());
  EXPECT_EQ(GetSoundBufferState(drum_voices[0].buffer).volume, PREVIEW_LEVEL);
  EXPECT_EQ(GetSoundBufferState(drum_voices[1].buffer).volume, 0);
}

// The panel shows which track is edited by holding that track's button down, also after the
// same button is pressed again and after New puts track 0 back.
TEST_F(Panels, TheEditedTracksButtonIsHeldDown) {
  auto held = [] {
    std::vector<int> tracks;
    for (int t = 0; t < TRACK_COUNT; ++t)
      if (IsButtonLatched(track_panel, TRACK_BUTTON_IDS[t])) tracks.push_back(t);
    return tracks;
  };
  Click(track_panel, TRACK_BUTTON_IDS[4]);
  EXPECT_EQ(held(), std::vector<int>{4});
  Click(track_panel, TRACK_BUTTON_IDS[9]);
  EXPECT_EQ(held(), std::vector<int>{9});
  Click(track_panel, TRACK_BUTTON_IDS[9]);
  EXPECT_EQ(held(), std::vector<int>{9});
  Answer({{1, ""}});
  MainWindowCommand(CMD_NEW);
  EXPECT_EQ(held(), std::vector<int>{0});
  EXPECT_EQ(Shown(track_panel, TRACK_CURRENT_ID), "0");
}

// Each button redraws the editor with the tracks of its own kind only: what a track of the
// other kind holds makes no difference to the picture.
TEST_F(Panels, ATrackButtonShowsOnlyTheTracksOfItsKind) {
  const struct {
    int button;  // the track whose button is pressed
    int other;   // a track of the other kind
    int same;    // another track of the same kind
  } cases[] = {{8, 0, 11}, {2, 9, 5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.button);
    PlaceNote(c.other, 2, 50, 3);
    PlaceNote(c.same, 6, 44, 2);
    Click(track_panel, TRACK_BUTTON_IDS[c.button]);
    const std::vector<uint32_t> with_both = Snapshot();
    the_song.current_track = int8_t(c.other);
    ASSERT_EQ(the_song.RemoveEventAt(2), 1);
    Click(track_panel, TRACK_BUTTON_IDS[c.button]);
    EXPECT_TRUE(Snapshot() == with_both);
    the_song.current_track = int8_t(c.same);
    ASSERT_EQ(the_song.RemoveEventAt(6), 1);
    Click(track_panel, TRACK_BUTTON_IDS[c.button]);
    EXPECT_FALSE(Snapshot() == with_both);
  }
}

// Opens a menu dialog, runs `inside` while it is open and closes it with its button.
void WithMenuDialog(int command, const std::function<void(WindowHandle)>& inside) {
  bool opened = false;
  QTimer::singleShot(0, [&] {
    WindowHandle dialog = ActiveModalDialog();
    if (!dialog) return;
    opened = true;
    inside(dialog);
    Click(dialog, ID_OK);
  });
  EXPECT_EQ(TriggerMenuCommand(main_window, command), 1);
  EXPECT_TRUE(opened);
  EXPECT_EQ(ActiveModalDialog(), nullptr);
}

std::vector<std::pair<long, long>> UsageShown(WindowHandle dialog) {
  std::vector<std::pair<long, long>> out;
  for (int t = 0; t < TRACK_COUNT; ++t)
    out.push_back({GetItemNumber(dialog, USAGE_FIELD_IDS[t], 16),
                   GetItemNumber(dialog, USAGE_FIELD_IDS[TRACK_COUNT + t], 16)});
  return out;
}

TEST_F(Panels, TheUsageDialogShowsUsedAndFreeEntriesOfEveryTrack) {
  std::vector<std::pair<long, long>> expected(TRACK_COUNT, {0, 10000});
  WithMenuDialog(CMD_NOTES_REMAINING, [&](WindowHandle d) {
    EXPECT_EQ(UsageShown(d), expected);
    EXPECT_EQ(GetItemText(d, USAGE_FIELD_IDS[0], 16), "0");
    EXPECT_EQ(GetItemText(d, USAGE_FIELD_IDS[TRACK_COUNT], 16), "10000");
  });

  PlaceNote(0, 0, 40, 1);
  PlaceNote(0, 4, 41, 1);
  PlaceNote(0, 8, 42, 1);
  PlaceNote(7, 2, 50, 3);  // one note, however long
  the_song.current_track = 9;
  ASSERT_EQ(the_song.PlaceNote(16, 36), 1);
  ASSERT_EQ(the_song.SetPanEvent(20, 3), 1);
  ASSERT_EQ(the_song.SetVolumeEvent(16, 90), 1);  // on the note: no new entry
  expected[0] = {3, 9997};
  expected[7] = {1, 9999};
  expected[9] = {2, 9998};
  WithMenuDialog(CMD_NOTES_REMAINING, [&](WindowHandle d) { EXPECT_EQ(UsageShown(d), expected); });
}

TEST_F(Panels, WhileTheUsageOrMemoDialogIsOpenNeitherPanelReacts) {
  for (int command : {CMD_NOTES_REMAINING, CMD_MEMO}) {
    SCOPED_TRACE(command);
    WithMenuDialog(command, [](WindowHandle) {
      EXPECT_FALSE(IsWindowEnabled(player_panel));
      EXPECT_FALSE(IsWindowEnabled(track_panel));
      Click(player_panel, PLAYER_PLAY_ID);
      Click(track_panel, TRACK_BUTTON_IDS[5]);
      EXPECT_EQ(play_state.playing, 0);
      EXPECT_EQ(the_song.current_track, 0);
    });
    // Both react again once it is closed.
    Click(track_panel, TRACK_BUTTON_IDS[5]);
    EXPECT_EQ(the_song.current_track, 5);
    Click(track_panel, TRACK_BUTTON_IDS[0]);
    Play();
    StopPlaying();
  }
}

// A press on the canvas, however it comes, edits nothing while the song plays (an edit that got
// through would abort this test program).
TEST_F(Panels, PressesOnTheCanvasEditNothingWhilePlaying) {
  PlaceNote(0, 2, 39, 2);
  const std::vector<EventSpec> before = ListOf(the_song, 0);
  Play();
  QWindow* window = main_window->windowHandle();
  QWidget* canvas = FrameCanvas(main_window);
  for (Qt::MouseButton b : {Qt::LeftButton, Qt::RightButton})
    for (QPoint p :
         {QPoint(100, 100), QPoint(96, 96), QPoint(300, 200), QPoint(100, 320), QPoint(100, 400)}) {
      QTest::mouseClick(canvas, b, {}, p);
      QTest::mouseClick(window, b, {}, canvas->mapTo(main_window, p));
    }
  QTest::mouseDClick(window, Qt::LeftButton, {}, canvas->mapTo(main_window, QPoint(300, 50)));
  EXPECT_EQ(ListOf(the_song, 0), before);
  EXPECT_EQ(play_state.playing, 1);
}

// A horizontal scroll during playback moves the play position between two steps: the next
// step is the new measure's first, and no record of the old position shows afterwards.
TEST_F(Panels, AScrollDuringPlaybackMovesThePlayPositionToTheNewMeasure) {
  Play();
  WaitForReadOuts(2);
  QScrollBar* bar = HorizontalBar();
  ASSERT_NE(bar, nullptr);
  bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
  const int measure = ScrollGet().measure;
  ASSERT_GT(measure, 0);
  EXPECT_EQ(Shown(player_panel, PLAYER_MEASURE_ID), std::to_string(measure));
  EXPECT_EQ(Shown(player_panel, PLAYER_STEP_ID), "0");
  const size_t after = shown.size();
  WaitForReadOuts(3);
  EXPECT_EQ(shown[after], Position(measure, 0));
  EXPECT_TRUE(Consecutive(shown, after));
}

// Closing the window while a song plays: the clock stops and every note ends at once.
TEST_F(Panels, ClosingTheWindowWhilePlayingEndsEveryNoteAtOnce) {
  for (int t = 0; t < 2; ++t)
    PlaceNote(t, 0, 48 + t, 255);
  Play();
  ASSERT_TRUE(WaitFor([] { return SoundingKey(1) == 49; }));
  main_window->close();
  EXPECT_TRUE(QuitRequested());
  EXPECT_FALSE(StepClockRunning());
  EXPECT_EQ(SoundingKey(0), SILENT_KEY);
  EXPECT_EQ(SoundingKey(1), SILENT_KEY);
  EXPECT_TRUE(WaitFor([] { return !AnyMelodyBufferPlays(); }));
}

TEST_F(Panels, ExitWhilePlayingStopsTheClockBeforeTheSoundAndTheNotesAreReleased) {
  PlaceNote(0, 0, 48, 255);
  Play();
  ASSERT_TRUE(WaitFor([] { return SoundingKey(0) == 48; }));
  CommandExit();  // through the menu it cannot be reached while playing (see below)
  EXPECT_FALSE(StepClockRunning());
  EXPECT_EQ(RunningAudioOutput(), AudioOutputKind::NONE);
  EXPECT_FALSE(the_song.tracks[0].HasPool());
  EXPECT_TRUE(QuitRequested());
}

// Every path that changes the song is out of reach while it plays: every menu command is
// refused, and what the panels can still do leaves the song alone.
TEST_F(Panels, NoMenuCommandOrPanelButtonChangesTheSongWhilePlaying) {
  PlaceNote(0, 0, 48, 4);
  PlaceNote(9, 8, 36, 1);
  the_song.current_track = 0;
  std::vector<int> commands;
  for (const MenuPositionTemplate& p : MURVANE_MENU.positions) {
    if (p.items.empty()) commands.push_back(p.command_id);
    for (const MenuItemTemplate& i : p.items)
      if (i.id != 0) commands.push_back(i.id);
  }
  const std::vector<std::vector<EventSpec>> lists = {ListOf(the_song, 0), ListOf(the_song, 9)};
  Play();
  for (int id : commands) {
    EXPECT_EQ(TriggerMenuCommand(main_window, id), 0) << id;
    EXPECT_EQ(ActiveModalDialog(), nullptr) << id;
  }
  for (int t = 0; t < TRACK_COUNT; ++t)
    Click(track_panel, TRACK_BUTTON_IDS[t]);
  Click(player_panel, PLAYER_REWIND_ID);
  Click(player_panel, PLAYER_PLAY_ID);
  WaitForReadOuts(2);
  EXPECT_EQ(ListOf(the_song, 0), lists[0]);
  EXPECT_EQ(ListOf(the_song, 9), lists[1]);
  EXPECT_EQ(the_song.wait_ms, 30);
  EXPECT_TRUE(asked.empty());
  EXPECT_FALSE(QuitRequested());
  StopPlaying();
  EXPECT_TRUE(AllMenuPositions(true));
}

}  // namespace

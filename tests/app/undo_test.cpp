// Undo and redo in the running window: every kind of change a user makes, undone and redone
// through the menu and the keys, brings back exactly the song a save wrote at that point, the
// picture a fresh redraw gives, the panels' read-outs and the sound of that file opened anew;
// what makes no step, the redo list cleared by a new change, and the entries and keys unusable
// while the song plays, while a dialog is open and when there is nothing to undo or redo.

#include <stdlib.h>
#include <QTest>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "app/autosave.h"
#include "app/main_window.h"
#include "app/screens/settings_dialog.h"
#include "app/undo_commands.h"
#include "app/screens/windows.h"
#include "platform/audio/engine.h"
#include "platform/ui/frame_window.h"
#include "player/play_state.h"
#include "player/play_ticks.h"
#include "player/song_render.h"
#include "recovery/autosave_writer.h"
#include "resources/templates.h"
#include "song/song_file_format.h"
#include "song/song_history.h"
#include "sound/sound_device.h"
#include "sound/wave_table.h"
#include "tests/app/dialog_fixture.h"
#include "tests/app/editor_picture.h"
#include "view/geometry.h"
#include "view/scroll.h"

namespace {

using namespace editor_picture;
using Bytes = std::vector<char>;
using Samples = std::vector<int16_t>;

constexpr int SOUND_STEPS = 48;  // three measures of the first grid

Bytes ReadAll(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

void WriteAll(const std::filesystem::path& p, const Bytes& bytes) {
  std::ofstream out(p, std::ios::binary);
  out.write(bytes.data(), std::streamsize(bytes.size()));
}

void PressCanvas(Qt::MouseButton button, QPoint p) {
  QTest::mouseClick(FrameCanvas(main_window), button, {}, p);
}

// A key pressed where the window's keys arrive: on the canvas, which has the focus.
void Key(int key, Qt::KeyboardModifiers mods) {
  QTest::keyClick(FrameCanvas(main_window), Qt::Key(key), mods);
}

// The largest difference of two renders sample by sample; a render of another length differs
// by the whole range. The mixer sums its buffers in floating point in the order they were
// made, so voices built in another order may round a sample the other way: 1 is the same sound.
int LargestDifference(const std::vector<int16_t>& a, const std::vector<int16_t>& b) {
  if (a.size() != b.size()) return 65536;
  int largest = 0;
  for (size_t i = 0; i < a.size(); ++i)
    largest = std::max(largest, std::abs(int(a[i]) - int(b[i])));
  return largest;
}

Bytes EncodedSong() {
  const std::vector<uint8_t> bytes = EncodeSongFile(the_song);
  return Bytes(bytes.begin(), bytes.end());
}

// What the song looks like from outside at one point: its file, its name, the panels.
struct Point {
  Bytes bytes;
  std::string path;
  std::string wait_shown, track_shown;
};

class Undo : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    // The engine rendered offline, so a test hears exactly what it renders.
    SoundShutdown();
    ASSERT_EQ(SoundInit(SoundOutput::OFFLINE), 1);
    ASSERT_EQ(LoadWaveTableFrom(MURVANE_TEST_WAVE_DAT), 1);
    the_song.InitDefaults();
    ClearHistory(the_song_history);
    ShowUndoEntries();
  }

  // The song's file as Save writes it, without changing its name.
  Bytes SavedBytes() {
    const std::string name = the_song.song_path;
    the_song.song_path = Path("probe.mrv");
    EXPECT_EQ(the_song.Save(), 1);
    the_song.song_path = name;
    return ReadAll(Path("probe.mrv"));
  }

  Point Now() {
    return {SavedBytes(), the_song.song_path, GetItemText(track_panel, TRACK_WAIT_ID, 16),
            GetItemText(track_panel, TRACK_CURRENT_ID, 16)};
  }

  static Samples Render(size_t frames) {
    Samples out(2 * frames);
    RenderOffline(out.data(), frames);
    return out;
  }

  // The first measures of the song as an offline render plays them, after every preview has
  // played out.
  static Samples SoundNow() {
    for (int i = 0; i < 400; ++i) {
      const Samples s = Render(4800);
      if (std::all_of(s.begin(), s.end(), [](int16_t v) { return v == 0; })) break;
    }
    Samples out;
    EXPECT_EQ(RenderSong(the_song, 0, FramesForSteps(the_song, SOUND_STEPS), out), 1);
    DiscardPlayTicks(play_ticks);  // the render's read-out is not the program's
    return out;
  }

  // The sound of a song file opened as Open opens it.
  Samples SoundOfFile(const Bytes& bytes) {
    WriteAll(Path("reference.mrv"), bytes);
    the_song.song_path = Path("reference.mrv");
    EXPECT_EQ(the_song.Load(), 1);
    return SoundNow();
  }

  static QPoint RollPoint(int step, int key) {
    return {GRID_LEFT + STEP_WIDTH * step + STEP_WIDTH / 2,
            (HIGHEST_KEY - ScrollGet().key_offset - key) * KEY_ROW_HEIGHT + KEY_ROW_HEIGHT / 2};
  }
  static QPoint PanPoint(int step, int pan) {
    return {GRID_LEFT + STEP_WIDTH * step + 2, 356 - PAN_MARK_STEP * pan - 2};
  }
  static QPoint VolumePoint(int step, int volume) {
    return {GRID_LEFT + STEP_WIDTH * step + 2, 428 - volume / VOLUME_MARK_DIVISOR};
  }

  // Runs a range dialog's "Go!" once with these fields, then closes it.
  void RangeGo(int command, const Fields& typed, bool subtract = false) {
    InDialog(command, [&](WindowHandle dlg) {
      TypeAll(dlg, typed);
      if (subtract) Press(dlg, SHIFT_SUBTRACT_ID);
      Press(dlg, ID_OK);
      Press(dlg, ID_CANCEL);
    });
  }

  // Notes, pans and volumes on a melody and a drum track, all in the first measures.
  static void PlaceFirstSong() {
    const struct {
      int track, pos, key, pan, volume;
    } notes[] = {
        {0, 0, 40, 2, 60},  {0, 5, 42, 10, 240}, {0, 12, 35, 6, 120}, {0, 17, 44, 4, 180},
        {1, 3, 30, 8, 90},  {1, 20, 33, 1, 30},  {8, 0, 36, 6, 200},  {8, 8, 36, 6, 150},
        {9, 4, 40, 3, 200}, {9, 12, 40, 9, 200},
    };
    for (const auto& n : notes) {
      the_song.current_track = int8_t(n.track);
      ASSERT_EQ(the_song.PlaceNote(n.pos, n.key), 1);
      ASSERT_EQ(the_song.SetPanEvent(n.pos, n.pan), 1);
      ASSERT_EQ(the_song.SetVolumeEvent(n.pos, n.volume), 1);
    }
    the_song.current_track = 0;
  }

  static std::string PictureDifference() {
    const Picture fresh = FreshRedraw();
    const std::string buffer = Difference(Snapshot(), fresh);
    if (!buffer.empty()) return "the back buffer: " + buffer;
    const std::string painted = Difference(PaintedCanvas(), fresh);
    return painted.empty() ? "" : "the painted canvas: " + painted;
  }

  void ExpectAt(const Point& want, const std::string& when) {
    const Point got = Now();
    EXPECT_TRUE(got.bytes == want.bytes) << when << ": the saved file";
    EXPECT_EQ(got.path, want.path) << when;
    EXPECT_EQ(got.wait_shown, want.wait_shown) << when << ": the Wait display";
    EXPECT_EQ(got.track_shown, want.track_shown) << when << ": the edited track";
    EXPECT_EQ(PictureDifference(), "") << when;
  }
};

// One change as the user makes it.
struct Change {
  const char* what;
  std::function<void()> make;
};

// Undoes by the menu and both keys' ways in turn; redoes by the menu and both keys in turn.
void UndoOnce(int i) {
  if (i % 2)
    QTest::keyClick(FrameCanvas(main_window), Qt::Key_Z, Qt::ControlModifier);
  else
    ASSERT_EQ(TriggerMenuCommand(main_window, CMD_UNDO), 1);
}
void RedoOnce(int i) {
  switch (i % 3) {
    case 0:
      QTest::keyClick(FrameCanvas(main_window), Qt::Key_Y, Qt::ControlModifier);
      break;
    case 1:
      QTest::keyClick(main_window, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
      break;
    default:
      ASSERT_EQ(TriggerMenuCommand(main_window, CMD_REDO), 1);
  }
}

TEST_F(Undo, EveryChangeIsOneStepAndUndoAndRedoBringBackEachPointExactly) {
  PlaceFirstSong();
  RedrawEditingArea();
  std::vector<Point> points{Now()};
  const Change changes[] = {
      {"a note placed", [] { PressCanvas(Qt::LeftButton, RollPoint(2, 38)); }},
      {"the note lengthened", [] { PressCanvas(Qt::LeftButton, RollPoint(2, 38)); }},
      {"a note placed inside a longer one", [] { PressCanvas(Qt::LeftButton, RollPoint(3, 30)); }},
      {"a note cut", [] { PressCanvas(Qt::RightButton, RollPoint(12, 35)); }},
      {"a pan set", [] { PressCanvas(Qt::LeftButton, PanPoint(5, 3)); }},
      {"a volume set", [] { PressCanvas(Qt::LeftButton, VolumePoint(17, 100)); }},
      {"an event removed in a lane", [] { PressCanvas(Qt::RightButton, PanPoint(0, 0)); }},
      {"a range deleted",
       [this] {
         RangeGo(CMD_RANGE_DELETE,
                 {{DELETE_TRACK_ID, "1"}, {DELETE_FROM_ID, "1"}, {DELETE_TO_ID, "2"}});
       }},
      {"a range copied onto another track",
       [this] {
         RangeGo(CMD_RANGE_COPY, {{COPY_DEST_TRACK_ID, "3"},
                                  {COPY_TO_MEASURE_ID, "1"},
                                  {COPY_DEST_STEP_ID, "8"},
                                  {COPY_REPEAT_ID, "2"}});
       }},
      {"pans shifted",
       [this] {
         RangeGo(CMD_RANGE_PAN, {{SHIFT_FROM_ID, "0"}, {SHIFT_TO_ID, "2"}, {SHIFT_AMOUNT_ID, "3"}});
       }},
      {"a drum track transposed down",
       [this] {
         RangeGo(CMD_RANGE_TRANSPOSE,
                 {{SHIFT_TRACK_ID, "8"},
                  {SHIFT_FROM_ID, "0"},
                  {SHIFT_TO_ID, "1"},
                  {SHIFT_AMOUNT_ID, "5"}},
                 true);
       }},
      {"volumes shifted",
       [this] {
         RangeGo(CMD_RANGE_VOLUME,
                 {{SHIFT_FROM_ID, "0"}, {SHIFT_TO_ID, "2"}, {SHIFT_AMOUNT_ID, "100"}}, true);
       }},
      {"the settings: wait, grid, loop and a tuning",
       [this] {
         InDialog(CMD_SONG_SETTINGS, [&](WindowHandle dlg) {
           TypeAll(dlg, {{SETTINGS_WAIT_ID, "90"},
                         {SETTINGS_LOOP_START_ID, "1"},
                         {SETTINGS_LOOP_END_ID, "2"},
                         {SETTINGS_FREQ_IDS[0], "1100"}});
           ClickListRow(dlg, SETTINGS_GRID_LIST_ID, 1);  // 4 beats of 3 steps
           Press(dlg, ID_OK);
         });
       }},
      {"waves and drums chosen in one opening of the wave dialog",
       [this] {
         InDialog(CMD_WAVE_SELECTION, [&](WindowHandle dlg) {
           ClickListRow(dlg, WAVE_MELODY_LIST_IDS[0], 25);
           ClickListRow(dlg, WAVE_MELODY_LIST_IDS[1], 50);
           ClickListRow(dlg, WAVE_MELODY_LIST_IDS[0], 66);
           ClickListRow(dlg, WAVE_DRUM_LIST_IDS[0], 6);
           Press(dlg, WAVE_EXIT_ID);
         });
       }},
      {"New",
       [this] {
         Answer({{1, ""}});  // "初期化しました"
         ASSERT_EQ(TriggerMenuCommand(main_window, CMD_NEW), 1);
       }},
      {"Open of a song saved earlier under another name",
       [this, &points] {
         WriteAll(Path("other.mrv"), points[9].bytes);
         Answer({{1, Path("other.mrv")}});
         ASSERT_EQ(TriggerMenuCommand(main_window, CMD_OPEN), 1);
         ASSERT_EQ(the_song.song_path, Path("other.mrv"));
       }},
  };
  for (const Change& c : changes) {
    c.make();
    points.push_back(Now());
    ASSERT_FALSE(points.back().bytes == points[points.size() - 2].bytes &&
                 points.back().path == points[points.size() - 2].path)
        << c.what << " changed nothing";
    EXPECT_TRUE(IsMenuCommandEnabled(main_window, CMD_UNDO)) << c.what;
    EXPECT_FALSE(IsMenuCommandEnabled(main_window, CMD_REDO)) << c.what;
  }
  asked.clear();

  const size_t n = std::size(changes);
  std::vector<Samples> heard(n + 1);
  heard[n] = SoundNow();
  for (size_t k = 1; k <= n; ++k) {
    const std::string when = std::string("undone: ") + changes[n - k].what;
    UndoOnce(int(k));
    ExpectAt(points[n - k], when);
    heard[n - k] = SoundNow();
    EXPECT_TRUE(IsMenuCommandEnabled(main_window, CMD_REDO)) << when;
    EXPECT_EQ(IsMenuCommandEnabled(main_window, CMD_UNDO), k < n) << when;
  }
  // Nothing is left to undo: the entry and both keys do nothing.
  EXPECT_EQ(TriggerMenuCommand(main_window, CMD_UNDO), 0);
  Key(Qt::Key_Z, Qt::ControlModifier);
  ExpectAt(points[0], "after one undo too many");
  for (size_t k = 1; k <= n; ++k) {
    const std::string when = std::string("redone: ") + changes[k - 1].what;
    RedoOnce(int(k));
    ExpectAt(points[k], when);
    EXPECT_LE(LargestDifference(SoundNow(), heard[k]), 1) << when << ": the sound differs";
  }
  EXPECT_FALSE(IsMenuCommandEnabled(main_window, CMD_REDO));
  EXPECT_EQ(TriggerMenuCommand(main_window, CMD_REDO), 0);
  EXPECT_TRUE(asked.empty()) << "undo and redo ask nothing";

  // The voices are heard: the settings (wait, tuning) and the wave choices change the sound.
  for (const char* heard_change : {"the settings", "waves"}) {
    size_t i = 0;
    while (i < n && std::string(changes[i].what).rfind(heard_change, 0) != 0)
      ++i;
    ASSERT_LT(i, n);
    EXPECT_GT(LargestDifference(heard[i], heard[i + 1]), 100) << changes[i].what;
  }

  // Each point sounds as its file does when opened.
  for (size_t k = 0; k <= n; ++k) {
    EXPECT_LE(LargestDifference(SoundOfFile(points[k].bytes), heard[k]), 1)
        << "at " << (k ? changes[k - 1].what : "the start")
        << ": the voices differ from the file's";
  }
}

TEST_F(Undo, WhatChangesNothingMakesNoStep) {
  PlaceFirstSong();
  const Bytes song = SavedBytes();
  const Change changes[] = {
      {"a right press where there is no note",
       [] { PressCanvas(Qt::RightButton, RollPoint(30, 40)); }},
      {"a right press on a lane without an event",
       [] { PressCanvas(Qt::RightButton, VolumePoint(30, 100)); }},
      {"a pan set to what it is", [] { PressCanvas(Qt::LeftButton, PanPoint(5, 10)); }},
      {"a press beside the grid", [] { PressCanvas(Qt::LeftButton, QPoint(10, 100)); }},
      {"a refused settings value, then Exit!",
       [this] {
         Answer({{1, ""}});
         InDialog(CMD_SONG_SETTINGS, [&](WindowHandle dlg) {
           Type(dlg, SETTINGS_WAIT_ID, "10");
           Press(dlg, ID_OK);
           Press(dlg, ID_CANCEL);
         });
       }},
      {"the settings confirmed as they are",
       [this] { InDialog(CMD_SONG_SETTINGS, [](WindowHandle dlg) { Press(dlg, ID_OK); }); }},
      {"the wave dialog opened and closed",
       [this] {
         InDialog(CMD_WAVE_SELECTION, [](WindowHandle dlg) { Press(dlg, WAVE_EXIT_ID); });
       }},
      {"a range refused",
       [this] {
         RangeGo(CMD_RANGE_DELETE, {{DELETE_TRACK_ID, "20"}});
       }},
      {"a copy of an empty range refused", [this] { RangeGo(CMD_RANGE_COPY, {}); }},
      {"a copy of no times",
       [this] {
         RangeGo(CMD_RANGE_COPY, {{COPY_TO_MEASURE_ID, "1"}});
       }},
      {"a cancelled Open",
       [this] {
         Answer({{0, ""}});
         MainWindowCommand(CMD_OPEN);
       }},
      {"Open of a file that is no song",
       [this] {
         WriteAll(Path("noise.mrv"), Bytes{'n', 'o', 'i', 's', 'e'});
         Answer({{1, Path("noise.mrv")}, {1, ""}});
         MainWindowCommand(CMD_OPEN);
       }},
      {"Open of a missing file",
       [this] {
         Answer({{1, Path("missing.mrv")}, {1, ""}, {1, ""}});
         MainWindowCommand(CMD_OPEN);
       }},
      {"Save", [] { MainWindowCommand(CMD_SAVE); }},
  };
  for (const Change& c : changes) {
    c.make();
    EXPECT_FALSE(CanUndo(the_song_history)) << c.what;
    EXPECT_FALSE(IsMenuCommandEnabled(main_window, CMD_UNDO)) << c.what;
    EXPECT_TRUE(SavedBytes() == song) << c.what;
    EXPECT_EQ(the_song.song_path, "NewData.mrv") << c.what;
  }
}

TEST_F(Undo, OpenAndNewUndoneBringBackTheSongItsNameAndItsEditedTrack) {
  PlaceFirstSong();
  the_song.song_path = Path("first.mrv");
  ASSERT_EQ(the_song.Save(), 1);
  const Bytes first = ReadAll(Path("first.mrv"));
  Press(track_panel, TRACK_BUTTON_IDS[9]);
  ScrollSetMeasure(2);

  Answer({{1, ""}});
  MainWindowCommand(CMD_NEW);
  EXPECT_EQ(the_song.song_path, "NewData.mrv");
  EXPECT_EQ(GetItemText(track_panel, TRACK_CURRENT_ID, 16), "0");
  WriteAll(Path("second.mrv"), SavedBytes());
  Answer({{1, Path("second.mrv")}});
  MainWindowCommand(CMD_OPEN);
  ASSERT_EQ(the_song.song_path, Path("second.mrv"));

  Key(Qt::Key_Z, Qt::ControlModifier);  // the Open
  EXPECT_EQ(the_song.song_path, "NewData.mrv");
  Key(Qt::Key_Z, Qt::ControlModifier);  // the New
  EXPECT_EQ(the_song.song_path, Path("first.mrv"));
  EXPECT_TRUE(SavedBytes() == first);
  EXPECT_EQ(the_song.current_track, 9);
  EXPECT_EQ(GetItemText(track_panel, TRACK_CURRENT_ID, 16), "9");
  // As after Open: the view and the read-out at the start.
  EXPECT_EQ(ScrollGet().measure, 0);
  EXPECT_EQ(GetItemText(player_panel, PLAYER_MEASURE_ID, 16), "0");
  EXPECT_EQ(PictureDifference(), "");
  // A following Save writes the name that came back.
  std::filesystem::remove(Path("first.mrv"));
  MainWindowCommand(CMD_SAVE);
  EXPECT_TRUE(ReadAll(Path("first.mrv")) == first);
}

TEST_F(Undo, AGridChangeUndoneStartsTheViewAndTheReadOutAtMeasureZero) {
  PlaceFirstSong();
  InDialog(CMD_SONG_SETTINGS, [&](WindowHandle dlg) {
    ClickListRow(dlg, SETTINGS_GRID_LIST_ID, 2);  // 3 beats of 4 steps
    Press(dlg, ID_OK);
  });
  ASSERT_EQ(the_song.StepsPerMeasure(), 12);
  ScrollSetMeasure(3);
  OnHScroll(SCROLL_THUMB_POSITION, 3);
  OnHScroll(SCROLL_END, 0);
  ASSERT_EQ(GetItemText(player_panel, PLAYER_MEASURE_ID, 16), "3");

  ASSERT_EQ(TriggerMenuCommand(main_window, CMD_UNDO), 1);
  EXPECT_EQ(the_song.StepsPerMeasure(), 16);
  EXPECT_EQ(ScrollGet().measure, 0);
  EXPECT_EQ(GetScrollPosition(main_window, SCROLL_HORZ), 0);
  EXPECT_EQ(GetItemText(player_panel, PLAYER_MEASURE_ID, 16), "0");
  EXPECT_EQ(play_state.play_step, 0);
  EXPECT_EQ(PictureDifference(), "");
}

// A press edits the shown track; undone or redone while another track is shown, the editor
// and the track panel show that track again. A range edit never changed the shown track, and
// its undo does not either.
TEST_F(Undo, UndoAndRedoOfAPressShowTheTrackItWasMadeOn) {
  const auto click_track = [](int t) {
    QTest::mouseClick(DialogItem(track_panel, TRACK_BUTTON_IDS[t]), Qt::LeftButton);
  };
  const auto expect_shown = [](int t, const char* when) {
    EXPECT_EQ(the_song.current_track, t) << when;
    EXPECT_EQ(GetItemText(track_panel, TRACK_CURRENT_ID, 16), std::to_string(t)) << when;
    EXPECT_TRUE(IsButtonLatched(track_panel, TRACK_BUTTON_IDS[t])) << when;
    EXPECT_EQ(PictureDifference(), "") << when;
  };
  click_track(3);
  const Bytes without_note = SavedBytes();
  PressCanvas(Qt::LeftButton, RollPoint(2, 38));
  const Bytes with_note = SavedBytes();
  ASSERT_FALSE(with_note == without_note);
  click_track(5);
  UndoOnce(0);
  expect_shown(3, "undone");
  EXPECT_TRUE(SavedBytes() == without_note);
  click_track(9);
  RedoOnce(2);
  expect_shown(3, "redone");
  EXPECT_TRUE(SavedBytes() == with_note);
  // Undone and redone while its own track is shown, the track stays.
  UndoOnce(1);
  expect_shown(3, "undone on its own track");
  RedoOnce(0);
  expect_shown(3, "redone on its own track");

  click_track(0);
  RangeGo(CMD_RANGE_DELETE, {{DELETE_TRACK_ID, "3"}, {DELETE_FROM_ID, "0"}, {DELETE_TO_ID, "1"}});
  ASSERT_TRUE(SavedBytes() == without_note);
  UndoOnce(0);
  EXPECT_TRUE(SavedBytes() == with_note);
  expect_shown(0, "a range edit undone");
}

TEST_F(Undo, ANewChangeClearsWhatCouldBeRedone) {
  PressCanvas(Qt::LeftButton, RollPoint(1, 40));
  PressCanvas(Qt::LeftButton, RollPoint(4, 41));
  Key(Qt::Key_Z, Qt::ControlModifier);
  ASSERT_TRUE(IsMenuCommandEnabled(main_window, CMD_REDO));
  const Bytes before_change = SavedBytes();

  PressCanvas(Qt::LeftButton, RollPoint(6, 42));
  EXPECT_FALSE(CanRedo(the_song_history));
  EXPECT_FALSE(IsMenuCommandEnabled(main_window, CMD_REDO));
  const Bytes after_change = SavedBytes();
  Key(Qt::Key_Y, Qt::ControlModifier);  // nothing to redo
  EXPECT_TRUE(SavedBytes() == after_change);
  Key(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_TRUE(SavedBytes() == before_change);
}

TEST_F(Undo, OtherKeysDoNothing) {
  PressCanvas(Qt::LeftButton, RollPoint(1, 40));
  PressCanvas(Qt::LeftButton, RollPoint(4, 41));
  Key(Qt::Key_Z, Qt::ControlModifier);
  const Bytes song = SavedBytes();
  const struct {
    int key;
    Qt::KeyboardModifiers mods;
  } keys[] = {
      {Qt::Key_Z, Qt::NoModifier},
      {Qt::Key_Y, Qt::NoModifier},
      {Qt::Key_Z, Qt::AltModifier},
      {Qt::Key_Z, Qt::ControlModifier | Qt::AltModifier},
      {Qt::Key_Y, Qt::ControlModifier | Qt::ShiftModifier},
      {Qt::Key_X, Qt::ControlModifier},
      {Qt::Key_Delete, Qt::NoModifier},
      {Qt::Key_Backspace, Qt::ControlModifier},
      {Qt::Key_S, Qt::ControlModifier},
      {Qt::Key_N, Qt::ControlModifier},
  };
  for (const auto& k : keys) {
    Key(k.key, k.mods);
    QTest::keyClick(main_window, Qt::Key(k.key), k.mods);
    EXPECT_TRUE(SavedBytes() == song) << k.key;
    EXPECT_TRUE(CanUndo(the_song_history) && CanRedo(the_song_history)) << k.key;
  }
  EXPECT_TRUE(asked.empty());
  EXPECT_EQ(ActiveModalDialog(), nullptr);
}

// The keys while a dialog is open: the dialog's edits are its own, and the main window's
// keys are out of reach like its men
TEST_F(Undo, TheKeysDoNothingWhileADialogIsOpen) {
  PressCanvas(Qt::LeftButton, RollPoint(1, 40));
  const Bytes song = SavedBytes();
  InDialog(CMD_RANGE_DELETE, [&](WindowHandle) {
    QTest::keyClick(main_window, Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(FrameCanvas(main_window), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(SavedBytes() == song);
  });
  EXPECT_TRUE(CanUndo(the_song_history));
}

// The shell with its own sound output, as the program plays.
using UndoEntries = DialogTest;

TEST_F(UndoEntries, WhilePlayingTheyAndTheirKeysDoNothingAndStopMakesThemUsableAgain) {
  const QPoint at(GRID_LEFT + 8 * STEP_WIDTH + 4, 100);
  QTest::mouseClick(FrameCanvas(main_window), Qt::LeftButton, {}, at);
  QTest::mouseClick(FrameCanvas(main_window), Qt::LeftButton, {}, at + QPoint(STEP_WIDTH, 0));
  ASSERT_EQ(TriggerMenuCommand(main_window, CMD_UNDO), 1);
  ASSERT_TRUE(CanUndo(the_song_history) && CanRedo(the_song_history));
  auto listed = [] {
    int n = 0;
    for (const NoteEvent* e = the_song.tracks[0].head; e; e = e->next)
      ++n;
    return n;
  };
  const int before = listed();

  Press(player_panel, PLAYER_PLAY_ID);
  ASSERT_EQ(play_state.playing, 1);
  // A test build aborts on any song change while the clock runs, so reaching Undo or Redo
  // here would end the test.
  EXPECT_EQ(TriggerMenuCommand(main_window, CMD_UNDO), 0);
  EXPECT_EQ(TriggerMenuCommand(main_window, CMD_REDO), 0);
  for (QWidget* target : {static_cast<QWidget*>(main_window), FrameCanvas(main_window)}) {
    QTest::keyClick(target, Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(target, Qt::Key_Y, Qt::ControlModifier);
    QTest::keyClick(target, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
  }
  MainWindowCommand(CMD_UNDO);  // even when called directly, the shell refuses
  MainWindowCommand(CMD_REDO);
  EXPECT_EQ(listed(), before);

  Press(player_panel, PLAYER_STOP_ID);
  ASSERT_EQ(play_state.playing, 0);
  Key(Qt::Key_Y, Qt::ControlModifier);
  EXPECT_EQ(listed(), before + 1);
  Key(Qt::Key_Z, Qt::ControlModifier);
  Key(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(listed(), before - 1);
}

TEST_F(UndoEntries, AreGreyedWithNothingToUndoOrRedo) {
  EXPECT_FALSE(IsMenuCommandEnabled(main_window, CMD_UNDO));
  EXPECT_FALSE(IsMenuCommandEnabled(main_window, CMD_REDO));
  EXPECT_EQ(TriggerMenuCommand(main_window, CMD_UNDO), 0);
  QTest::mouseClick(FrameCanvas(main_window), Qt::LeftButton, {}, QPoint(GRID_LEFT + 4, 100));
  EXPECT_TRUE(IsMenuCommandEnabled(main_window, CMD_UNDO));
  EXPECT_FALSE(IsMenuCommandEnabled(main_window, CMD_REDO));
}

}  // namespace

// "復元..." opens a kept copy as Open opens a file: one step, and undoing it brings back the
// song and the name before it.
class UndoRestore : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    if (HasFatalFailure()) return;
    ::setenv("XDG_STATE_HOME", (dir / "state").c_str(), 1);
    ::unsetenv("MURVANE_AUTOSAVE_SECONDS");
    StartAutosave();
    ASSERT_TRUE(AutosaveRunning());
  }
  void TearDown() override {
    EndAutosave();
    DialogTest::TearDown();
  }
};

TEST_F(UndoRestore, ARestoredCopyIsOneStepThatUndoTakesBack) {
  for (int i = 0; i < 3; ++i)
    ASSERT_EQ(the_song.PlaceNote(i * 4, 30 + i), 1);
  the_song.song_path = Path("kept.mrv");
  const Bytes kept = EncodedSong();
  KeepChangedSong();
  AutosaveWriter()->Flush();
  Answer({{1, ""}});
  MainWindowCommand(CMD_NEW);
  ClearHistory(the_song_history);
  ShowUndoEntries();
  const Bytes fresh = EncodedSong();

  InDialog(CMD_RESTORE, [&](WindowHandle d) {
    ASSERT_EQ(ListCount(d, RESTORE_LIST_ID), 1);
    ClickListRow(d, RESTORE_LIST_ID, 0);
    Press(d, ID_OK);
  });
  ASSERT_TRUE(EncodedSong() == kept);
  ASSERT_EQ(the_song.song_path, Path("kept.mrv"));
  EXPECT_TRUE(IsMenuCommandEnabled(main_window, CMD_UNDO));

  Key(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_TRUE(EncodedSong() == fresh);
  EXPECT_EQ(the_song.song_path, "NewData.mrv");
  Key(Qt::Key_Y, Qt::ControlModifier);
  EXPECT_TRUE(EncodedSong() == kept);
  EXPECT_EQ(the_song.song_path, Path("kept.mrv"));
  // A restore that is cancelled makes no step.
  Key(Qt::Key_Z, Qt::ControlModifier);
  InDialog(CMD_RESTORE, [&](WindowHandle d) { Press(d, ID_CANCEL); });
  EXPECT_TRUE(CanRedo(the_song_history));
}

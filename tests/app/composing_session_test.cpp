// A short composing session through the real dialogs, as a new user works: the song's
// settings, a wave and a drum, a measure copied four times, a transposition, a pan and a
// volume change and a deletion, then Save. The saved file, read back, holds all of it.

#include <tuple>
#include <vector>

#include "app/screens/windows.h"
#include "resources/templates.h"
#include "tests/app/dialog_fixture.h"

namespace {

using ComposingSession = DialogTest;

using Ev = std::tuple<int, int, int, int>;  // pos, key, volume, pan

std::vector<Ev> Events(const Song& song, int track) {
  std::vector<Ev> out;
  for (const NoteEvent* e = song.tracks[track].head; e; e = e->next)
    out.push_back({e->pos, e->key, e->volume, e->pan});
  return out;
}

TEST_F(ComposingSession, EverythingDoneInTheDialogsIsInTheSavedFile) {
  // Settings: wait 150, four beats of six steps, loop over measures 1 to 6, track 2 tuned up.
  InDialog(CMD_SONG_SETTINGS, [&](WindowHandle dlg) {
    Type(dlg, SETTINGS_WAIT_ID, "150");
    ClickListRow(dlg, SETTINGS_GRID_LIST_ID, 4);  // "４拍：６分割"
    Type(dlg, SETTINGS_LOOP_START_ID, "1");
    Type(dlg, SETTINGS_LOOP_END_ID, "6");
    Type(dlg, SETTINGS_FREQ_IDS[2], "1200");
    Press(dlg, ID_OK);
  });
  // Instruments: Wave-42 on track 0, "Tom" on drum track 9.
  InDialog(CMD_WAVE_SELECTION, [&](WindowHandle dlg) {
    ClickListRow(dlg, WAVE_MELODY_LIST_IDS[0], 42);
    ClickListRow(dlg, WAVE_DRUM_LIST_IDS[1], 3);
    Press(dlg, WAVE_EXIT_ID);
  });

  // One measure of track 0 (placed notes start centred at volume 200), two of them moved to
  // pan 3 and volume 100.
  the_song.current_track = 0;
  for (auto [pos, key] : {std::pair{0, 48}, {6, 52}, {12, 55}, {18, 60}})
    ASSERT_EQ(the_song.PlaceNote(pos, key), 1);
  for (int pos : {0, 12}) {
    ASSERT_EQ(the_song.SetPanEvent(pos, 3), 1);
    ASSERT_EQ(the_song.SetVolumeEvent(pos, 100), 1);
  }

  InDialog(CMD_RANGE_COPY, [&](WindowHandle dlg) {
    TypeAll(dlg, {{COPY_TO_MEASURE_ID, "1"}, {COPY_DEST_MEASURE_ID, "1"}, {COPY_REPEAT_ID, "4"}});
    Press(dlg, ID_OK);
    Press(dlg, ID_CANCEL);
  });
  const struct {
    int command;
    Fields typed;
    bool subtract;
  } shifts[] = {
      {CMD_RANGE_TRANSPOSE,
       {{SHIFT_FROM_ID, "2"}, {SHIFT_TO_ID, "3"}, {SHIFT_AMOUNT_ID, "5"}},
       false},
      {CMD_RANGE_PAN, {{SHIFT_FROM_ID, "1"}, {SHIFT_TO_ID, "2"}, {SHIFT_AMOUNT_ID, "2"}}, true},
      {CMD_RANGE_VOLUME, {{SHIFT_FROM_ID, "3"}, {SHIFT_TO_ID, "4"}, {SHIFT_AMOUNT_ID, "50"}}, true},
  };
  for (const auto& s : shifts) {
    InDialog(s.command, [&](WindowHandle dlg) {
      if (s.subtract) Press(dlg, SHIFT_SUBTRACT_ID);
      TypeAll(dlg, s.typed);
      Press(dlg, ID_OK);
      Press(dlg, ID_CANCEL);
    });
  }
  InDialog(CMD_RANGE_DELETE, [&](WindowHandle dlg) {
    TypeAll(dlg, {{DELETE_FROM_ID, "4"}, {DELETE_TO_ID, "5"}});
    Press(dlg, ID_OK);
    Press(dlg, ID_CANCEL);
  });
  EXPECT_FALSE(left_open);
  EXPECT_EQ(TakeMessages(), (std::vector<std::string>{
                                "通知|0トラックの0から23までを、0トラックの24に4回コピーしました",
                                "通知|指定範囲のキーを変更しました",
                                "通知|指定範囲のパンを変更しました",
                                "通知|指定範囲のボリュームを変更しました",
                            }));

  ASSERT_EQ(TriggerMenuCommand(main_window, CMD_SAVE), 1);
  EXPECT_TRUE(asked.empty());

  Song saved;
  saved.song_path = Path("NewData.mrv");
  ASSERT_EQ(saved.InitDefaults(), 1);
  std::string refused;
  saved.hooks.message_box = [&](const std::string& text, const std::string&) { refused = text; };
  ASSERT_EQ(saved.Load(), 1) << refused;
  EXPECT_EQ(saved.wait_ms, 150);
  EXPECT_EQ(saved.beats_per_bar, 4);
  EXPECT_EQ(saved.steps_per_beat, 6);
  EXPECT_EQ(saved.loop_start, 24);
  EXPECT_EQ(saved.loop_end, 144);
  for (int t = 0; t < 8; ++t)
    EXPECT_EQ(saved.tracks[t].settings.freq_adjust, t == 2 ? 1200 : 1000) << t;
  for (int t = 0; t < 16; ++t)
    EXPECT_EQ(saved.tracks[t].settings.wave_index, t == 0 ? 42 : t == 9 ? 3 : 0) << t;
  const std::vector<Ev> expected = {
      // measure 0 as placed
      {0, 48, 100, 3},
      {6, 52, 200, 6},
      {12, 55, 100, 3},
      {18, 60, 200, 6},
      // measure 1: pan 2 to the left
      {24, 48, 100, 1},
      {30, 52, 200, 4},
      {36, 55, 100, 1},
      {42, 60, 200, 4},
      // measure 2: five semitones up
      {48, 53, 100, 3},
      {54, 57, 200, 6},
      {60, 60, 100, 3},
      {66, 65, 200, 6},
      // measure 3: volume 50 down; measure 4 deleted
      {72, 48, 50, 3},
      {78, 52, 150, 6},
      {84, 55, 50, 3},
      {90, 60, 150, 6},
  };

  EXPECT_EQ(Events(saved, 0), expected);
  EXPECT_EQ(Events(the_song, 0), expected);
}

}  // namespace

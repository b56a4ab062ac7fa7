// The song settings dialog driven by typing into its fields: what each typed value is refused
// with, what an accepted set of fields applies, and what stays as it was.

#include "resources/templates.h"
#include "tests/app/dialog_fixture.h"

namespace {

using SettingsDialog = DialogTest;

// The tests compare these with the whole recorded message, the part before the bar and the part
// after it, so a change to either wording in the dialog has to be made here too.
const std::string WAIT_REFUSED = "ERROR(ウエイト)|60～2000にしてください";
const std::string LOOP_REFUSED = "ERROR(リピート範囲)|あたま＜おわり に設定してください";
const std::string FREQ_REFUSED = "ERROR(周波数)|100～1900に設定";

// Puts the song into a known state without going through the dialog, so it can also set what the
// dialog would not offer, such as a 5 x 5 grid. It starts from the song's present settings and
// passes the flags for wait, grid and loop. Loop points are given in steps, whereas the dialog's
// fields take measures.
void ApplySettings(uint16_t wait, int beats, int steps, int32_t loop_start, int32_t loop_end) {
  SongSettings s;
  the_song.GetSettings(s);
  s.wait_ms = wait;
  s.beats_per_bar = uint8_t(beats);
  s.steps_per_beat = uint8_t(steps);
  s.loop_start = loop_start;
  s.loop_end = loop_end;
  the_song.SetSettings(s, SETTINGS_WAIT | SETTINGS_GRID | SETTINGS_LOOP);
}

TEST_F(SettingsDialog, OpensWithTheSongsSettingsAndBothPanelsDisabled) {
  // A 3 x 4 grid has 12 steps to a measure, so the fields should show 12 / 12 = 1 and 125 / 12 =
  // 10, the 5 steps left over being dropped.
  ApplySettings(90, 3, 4, 12, 125);  // loop end inside measure 10 shows as measure 10
  // Each melody track gets a different tuning, 1000 to 1700, so a field tied to the wrong track
  // would show.
  for (int t = 0; t < 8; ++t)
    the_song.tracks[t].settings.freq_adjust = uint16_t(1000 + 100 * t);
  InDialog(CMD_SONG_SETTINGS, [&](WindowHandle dlg) {
    EXPECT_EQ(Text(dlg, SETTINGS_WAIT_ID), "90");
    EXPECT_EQ(Text(dlg, SETTINGS_LOOP_START_ID), "1");
    EXPECT_EQ(Text(dlg, SETTINGS_LOOP_END_ID), "10");
    const char* const freqs[] = {"1000", "1100", "1200", "1300", "1400", "1500", "1600", "1700"};
    for (int t = 0; t < 8; ++t)
      EXPECT_EQ(Text(dlg, SETTINGS_FREQ_IDS[t]), freqs[t]) << t;
    // The order matters as well as the wording: other tests choose a grid by its row number, and
    // row 2 here is the 3 x 4 grid set above.
    const char* const labels[] = {"４拍：４分割", "４拍：３分割", "３拍：４分割", "３拍：３分割",
                                  "４拍：６分割", "３拍：６分割", "４拍：２分割"};
    ASSERT_EQ(ListCount(dlg, SETTINGS_GRID_LIST_ID), 7);
    for (int i = 0; i < 7; ++i)
      EXPECT_EQ(ListItemText(dlg, SETTINGS_GRID_LIST_ID, i), labels[i]);
    EXPECT_EQ(ListGetSelection(dlg, SETTINGS_GRID_LIST_ID), 2);
    EXPECT_FALSE(IsWindowEnabled(player_panel));
    EXPECT_FALSE(IsWindowEnabled(track_panel));
    // 500 would be accepted by OK, so the 90 found afterwards shows that Cancel dropped it.
    Type(dlg, SETTINGS_WAIT_ID, "500");
    Press(dlg, ID_CANCEL);  // "No!" applies nothing
  });
  EXPECT_FALSE(left_open);
  EXPECT_EQ(the_song.wait_ms, 90);
  EXPECT_TRUE(IsWindowEnabled(player_panel));
  EXPECT_TRUE(IsWindowEnabled(track_panel));
  EXPECT_TRUE(asked.empty());
}

TEST_F(SettingsDialog, WaitIsAcceptedFrom60To2000) {
  // Both limits are tried with their neighbours just outside. "0060" has to be read as decimal: as
  // octal it would be 48 and be refused.
  const struct {
    const char* typed;
    int applied;  // 0: refused
  } cases[] = {{"59", 0}, {"60", 60}, {"2000", 2000}, {"2001", 0}, {"", 0}, {"0060", 60}};
  for (const auto& c : cases) {
    // The wait goes back to 128 in each round, a value no case types, so a refused entry that got
    // through would be noticed.
    ApplySettings(128, 4, 4, 0, 4080);
    InDialog(CMD_SONG_SETTINGS, [&](WindowHandle dlg) {
      Type(dlg, SETTINGS_WAIT_ID, c.typed);
      Press(dlg, ID_OK);
      // OK closes the dialog on an accepted value, so the checks below, which need it open, run
      // for refused values only.
      if (c.applied) return;
      // Taking the refusal here empties the list, so the check after the dialog sees only what the
      // corrected OK may have reported.
      EXPECT_EQ(TakeMessages(), std::vector<std::string>{WAIT_REFUSED}) << c.typed;
      ASSERT_EQ(ActiveModalDialog(), dlg) << c.typed;
      EXPECT_EQ(asked.size(), 0u);
      EXPECT_EQ(Text(dlg, SETTINGS_WAIT_ID), c.typed);
      EXPECT_EQ(the_song.wait_ms, 128);
      // Corrected, the same dialog applies it.
      Type(dlg, SETTINGS_WAIT_ID, "300");
      Press(dlg, ID_OK);
    });
    EXPECT_FALSE(left_open) << c.typed;
    EXPECT_TRUE(TakeMessages().empty()) << c.typed;
    // A refused case ends with the corrected 300, so every round applies something, and the track
    // panel must show the same number.
    const int expected = c.applied ? c.applied : 300;
    EXPECT_EQ(the_song.wait_ms, expected) << c.typed;
    EXPECT_EQ(GetItemText(track_panel, TRACK_WAIT_ID, 16), std::to_string(expected));
    EXPECT_TRUE(IsWindowEnabled(track_panel));
  }
}

TEST_F(SettingsDialog, LoopRangeInMeasuresMustEndAfterItStarts) {
  const struct {
    const char* start;
    const char* end;
    int32_t loop_start, loop_end;  // steps in the 4 x 4 grid; -1: refused
  } cases[] = {
      {"3", "2", -1, -1},     {"5", "5", -1, -1},
      {"", "", -1, -1},       {"0", "999", 0, 15984},  // the end has no upper bound
      {"65537", "2", 16, 32},                          // measures are 16-bit numbers: 65537 is 1
  };
  for (const auto& c : cases) {
    ApplySettings(128, 4, 4, 0, 4080);
    InDialog(CMD_SONG_SETTINGS, [&](WindowHandle dlg) {
      Type(dlg, SETTINGS_LOOP_START_ID, c.start);
      Type(dlg, SETTINGS_LOOP_END_ID, c.end);
      Press(dlg, ID_OK);
      // Zero is a valid loop start, as in the "0" to "999" case, so a refusal is marked by -1 and
      // tested by sign.
      if (c.loop_start >= 0) return;
      EXPECT_EQ(TakeMessages(), std::vector<std::string>{LOOP_REFUSED}) << c.start << c.end;
      EXPECT_EQ(ActiveModalDialog(), dlg);
      EXPECT_EQ(Text(dlg, SETTINGS_LOOP_START_ID), c.start);
      EXPECT_EQ(Text(dlg, SETTINGS_LOOP_END_ID), c.end);
      Press(dlg, ID_CANCEL);
    });
    EXPECT_FALSE(left_open);
    EXPECT_TRUE(TakeMessages().empty());
    // A refused range must leave the loop set before the dialog, 0 to 4080, which is measures 0 to
    // 255 of 16 steps.
    EXPECT_EQ(the_song.loop_start, c.loop_start >= 0 ? c.loop_start : 0) << c.start;
    EXPECT_EQ(the_song.loop_end, c.loop_end >= 0 ? c.loop_end : 4080) << c.end;
  }
}

TEST_F(SettingsDialog, EachMelodyTuningIsAcceptedFrom100To1900AndOnlyTheFirstBadOneReports) {
  const struct {
    std::vector<std::pair<int, const char*>> typed;  // track, text
    bool refused;
  } cases[] = {
      {{{5, "99"}}, true},
      {{{2, "1901"}}, true},
      {{{7, ""}}, true},
      {{{4, "99"}, {1, "2000"}}, true},                  // one message, for track 1
      {{{0, "100"}, {7, "1900"}, {3, "66536"}}, false},  // 66536 is 1000 in 16 bits
  };
  // The rounds share one song and only the tunings are reset. The accepted case leaves the wait at
  // 200, so it has to stay last: a refused case after it would not find the 128 it expects.
  for (const auto& c : cases) {
    for (int t = 0; t < 8; ++t)
      the_song.tracks[t].settings.freq_adjust = 1000;
    InDialog(CMD_SONG_SETTINGS, [&](WindowHandle dlg) {
      // This wait is valid in every round. When a tuning is refused it must not be applied either,
      // which shows that nothing is written until all the checks have passed.
      Type(dlg, SETTINGS_WAIT_ID, "200");
      for (auto [track, text] : c.typed)
        Type(dlg, SETTINGS_FREQ_IDS[track], text);
      Press(dlg, ID_OK);
      if (!c.refused) return;
      EXPECT_EQ(TakeMessages(), std::vector<std::string>{FREQ_REFUSED});
      EXPECT_EQ(ActiveModalDialog(), dlg);
      for (auto [track, text] : c.typed)
        EXPECT_EQ(Text(dlg, SETTINGS_FREQ_IDS[track]), text);
      Press(dlg, ID_CANCEL);
    });
    EXPECT_FALSE(left_open);
    EXPECT_TRUE(TakeMessages().empty());
    EXPECT_EQ(the_song.wait_ms, c.refused ? 128 : 200);
    for (int t = 0; t < 8; ++t) {
      int expected = 1000;
      // Only tracks 0 and 7 end up different: track 3 was typed as 66536, which comes back to the
      // 1000 it already had.
      if (!c.refused) expected = t == 0 ? 100 : t == 7 ? 1900 : 1000;
      EXPECT_EQ(the_song.tracks[t].settings.freq_adjust, expected) << t;
    }
  }
}

TEST_F(SettingsDialog, ChecksRunWaitThenLoopThenTuningAndOnlyTheFirstFailureReports) {
  // Each row corrects the fault that the row before reported and keeps the later ones: three bad
  // fields, then two, then one. A loop end of 0 can lie after no start.
  const struct {
    const char *wait, *loop_end, *freq;
    std::string message;
  } cases[] = {
      {"10", "0", "50", WAIT_REFUSED},
      {"100", "0", "50", LOOP_REFUSED},
      {"100", "8", "50", FREQ_REFUSED},
  };
  for (const auto& c : cases) {
    InDialog(CMD_SONG_SETTINGS, [&](WindowHandle dlg) {
      Type(dlg, SETTINGS_WAIT_ID, c.wait);
      Type(dlg, SETTINGS_LOOP_END_ID, c.loop_end);
      Type(dlg, SETTINGS_FREQ_IDS[0], c.freq);
      Press(dlg, ID_OK);
      EXPECT_EQ(TakeMessages(), std::vector<std::string>{c.message});
      EXPECT_EQ(asked.size(), 0u);
      Press(dlg, ID_CANCEL);
    });
    // Rows two and three type a valid wait of 100, yet the song keeps 128, since a later check
    // failed. That is also why the rounds need no reset.
    EXPECT_EQ(the_song.wait_ms, 128);
    EXPECT_EQ(the_song.loop_end, 4080);
  }
}

// A loop point is turned into a whole measure of the old grid and then into steps of the new one.
// From 4 x 4 to 3 x 4, step 256 is measure 256 / 16 = 16 and becomes 16 * 12 = 192. With the grid
// unchanged, step 70 is measure 4 and becomes 64.
TEST_F(SettingsDialog, ANewGridMovesTheLoopPointsAndNothingOutsideTheDialogChanges) {
  const struct {
    int beats, steps;          // the song's grid before
    int32_t start, end;        // its loop in steps
    int row;                   // the grid chosen, -1 for none
    int new_beats, new_steps;  // after OK
    int32_t new_start, new_end;
  } cases[] = {
      {4, 4, 0, 256, 2, 3, 4, 0, 192},    // measures 0..16 stay measures 0..16
      {4, 4, 20, 70, -1, 4, 4, 16, 64},   // loop points move to the start of their measure
      {5, 5, 50, 100, -1, 4, 4, 32, 64},  // a grid that is not offered becomes 4 x 4
      {3, 3, 18, 36, 4, 4, 6, 48, 96},    // measures 2..4 of 24 steps
  };
  for (const auto& c : cases) {
    ApplySettings(128, c.beats, c.steps, c.start, c.end);
    the_song.tracks[9].settings.freq_adjust = 1234;
    the_song.tracks[2].settings.wave_index = 5;
    the_song.current_track = 1;
    ASSERT_EQ(the_song.PlaceNote(3, 40), 1);
    InDialog(CMD_SONG_SETTINGS, [&](WindowHandle dlg) {
      // With -1 no row is clicked, so OK applies the row the dialog selected by itself; for the 5
      // x 5 song that gives 4 x 4.
      if (c.row >= 0) ClickListRow(dlg, SETTINGS_GRID_LIST_ID, c.row);
      QTest::keyClick(Edit(dlg, SETTINGS_WAIT_ID), Qt::Key_Return);  // Enter is "Ok!"
    });
    EXPECT_FALSE(left_open);
    EXPECT_TRUE(TakeMessages().empty());
    EXPECT_EQ(the_song.beats_per_bar, c.new_beats);
    EXPECT_EQ(the_song.steps_per_beat, c.new_steps);
    EXPECT_EQ(the_song.loop_start, c.new_start);
    EXPECT_EQ(the_song.loop_end, c.new_end);
    // Drum tuning, wave indices, the note pools and their notes are left alone.
    EXPECT_EQ(the_song.tracks[9].settings.freq_adjust, 1234);
    EXPECT_EQ(the_song.tracks[2].settings.wave_index, 5);
    EXPECT_EQ(the_song.note_capacity, DEFAULT_NOTE_CAPACITY);
    ASSERT_NE(the_song.tracks[1].head, nullptr);
    EXPECT_EQ(the_song.tracks[1].head->pos, 3);
    EXPECT_EQ(the_song.tracks[1].head->key, 40);
  }
}

// Every field is read from its first six characters, so it takes no seventh: a wait typed as
// "0000600" would otherwise show 600 and be applied, unseen, as 60.
TEST_F(SettingsDialog, AFieldTakesNoMoreCharactersThanItIsReadWith) {
  ApplySettings(128, 4, 4, 0, 4080);
  InDialog(CMD_SONG_SETTINGS, [&](WindowHandle dlg) {
    std::vector<int> ids = {SETTINGS_WAIT_ID, SETTINGS_LOOP_START_ID, SETTINGS_LOOP_END_ID};
    ids.insert(ids.end(), std::begin(SETTINGS_FREQ_IDS), std::end(SETTINGS_FREQ_IDS));
    // Seven characters are typed and six stay, which leaves every field holding 000100, that is
    // 100.
    for (int id : ids) {
      Type(dlg, id, "0001000");
      EXPECT_EQ(Text(dlg, id), "000100") << id;
    }
    Type(dlg, SETTINGS_WAIT_ID, "0000600");
    EXPECT_EQ(Text(dlg, SETTINGS_WAIT_ID), "000060");
    // Both loop fields now hold 100, a range that would be refused. With the start at 0 the end
    // can stay at 100, which gives the 1600 steps expected below.
    Type(dlg, SETTINGS_LOOP_START_ID, "0");
    for (int id : SETTINGS_FREQ_IDS)
      Type(dlg, id, "1000");
    Press(dlg, ID_OK);
  });
  EXPECT_FALSE(left_open);
  EXPECT_TRUE(TakeMessages().empty());
  EXPECT_EQ(the_song.wait_ms, 60);  // what the field showed
  EXPECT_EQ(the_song.loop_end, 100 * 16);
}

TEST_F(SettingsDialog, EscAndTheCloseBoxCancel) {
  for (bool close_box : {false, true}) {
    InDialog(CMD_SONG_SETTINGS, [&](WindowHandle dlg) {
      // 700 is within the accepted range, so finding 128 afterwards means the dialog was
      // cancelled, not that the value was refused.
      Type(dlg, SETTINGS_WAIT_ID, "700");
      if (close_box)
        dlg->close();
      else
        QTest::keyClick(Edit(dlg, SETTINGS_WAIT_ID), Qt::Key_Escape);
    });
    EXPECT_FALSE(left_open);
    EXPECT_EQ(the_song.wait_ms, 128);
    EXPECT_TRUE(IsWindowEnabled(player_panel));
    EXPECT_TRUE(IsWindowEnabled(track_panel));
  }
}

}  // namespace

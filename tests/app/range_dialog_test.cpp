// The five range edit dialogs driven by typing into their fields: each typed set of values
// to the message and caption it is refused with, or to what it does to the song and the
// report it shows. The dialogs stay open after "Go!"; Esc closes them.

#include <map>
#include <string>
#include <vector>

#include "resources/templates.h"
#include "tests/app/dialog_fixture.h"
#include "tests/song/set_grid.h"

namespace {

using RangeDialog = DialogTest;

// A value copy of the four event fields the tests compare. The defaulted equality lets whole
// vectors of them go into one EXPECT_EQ, so an extra, missing or reordered event fails as well as
// a changed value.
struct Ev {
  int pos, key, volume, pan;
  bool operator==(const Ev&) const = default;
};

// GoogleTest picks this up when a comparison fails and prints readable events, e.g. {16 k56 v200
// p3}, instead of raw bytes.
std::ostream& operator<<(std::ostream& o, const Ev& e) {
  return o << "{" << e.pos << " k" << e.key << " v" << e.volume << " p" << e.pan << "}";
}

// Follows the track's linked list from its head and keeps the list's order. The tests expect
// ascending positions without sorting here, so an event linked in at the wrong place shows up as a
// failure too.
std::vector<Ev> Events(int track) {
  std::vector<Ev> out;
  for (const NoteEvent* e = the_song.tracks[track].head; e; e = e->next)
    out.push_back({e->pos, e->key, e->volume, e->pan});
  return out;
}

// Notes of key 40 + position on `track`.
void PlaceNotes(int track, const std::vector<int>& positions) {
  // PlaceNote takes no track and works on the current one, so that is switched for the loop and
  // put back afterwards. Tests can therefore fill another track even while a dialog is open.
  const int8_t was = the_song.current_track;
  the_song.current_track = int8_t(track);
  // The modulo keeps the keys within 40 to 89 however late the step: step 48 gives key 88, step
  // 1600 gives key 40 again.
  for (int pos : positions)
    ASSERT_EQ(the_song.PlaceNote(pos, 40 + pos % 50), 1);
  the_song.current_track = was;
}

// Every field of each range dialog: those that open with the current track, those with 0.
const struct DialogFields {
  int command;
  // The first field in zero_fields also receives the Esc key in the opening test, so that list
  // must not be empty.
  std::vector<int> track_fields, zero_fields;
} RANGE_DIALOG_FIELDS[] = {
    {CMD_RANGE_DELETE, {DELETE_TRACK_ID}, {DELETE_FROM_ID, DELETE_TO_ID}},
    {CMD_RANGE_COPY,
     {COPY_SOURCE_TRACK_ID, COPY_DEST_TRACK_ID},
     {COPY_FROM_MEASURE_ID, COPY_FROM_STEP_ID, COPY_TO_MEASURE_ID, COPY_TO_STEP_ID,
      COPY_DEST_MEASURE_ID, COPY_DEST_STEP_ID, COPY_REPEAT_ID}},
    {CMD_RANGE_PAN, {SHIFT_TRACK_ID}, {SHIFT_FROM_ID, SHIFT_TO_ID, SHIFT_AMOUNT_ID}},
    {CMD_RANGE_TRANSPOSE, {SHIFT_TRACK_ID}, {SHIFT_FROM_ID, SHIFT_TO_ID, SHIFT_AMOUNT_ID}},
    {CMD_RANGE_VOLUME, {SHIFT_TRACK_ID}, {SHIFT_FROM_ID, SHIFT_TO_ID, SHIFT_AMOUNT_ID}},
};

TEST_F(RangeDialog, EachOpensWithTheCurrentTrackAndZerosAndDisablesOnlyThePlayerPanel) {
  // Any track but 0 would do: with track 0 a field filled from the current track would look the
  // same as one that merely starts at 0.
  the_song.current_track = 11;
  for (const auto& c : RANGE_DIALOG_FIELDS) {
    InDialog(c.command, [&](WindowHandle dlg) {
      for (int id : c.track_fields)
        EXPECT_EQ(Text(dlg, id), "11") << c.command << " " << id;
      for (int id : c.zero_fields)
        EXPECT_EQ(Text(dlg, id), "0") << c.command << " " << id;
      // Only a dialog that has the add button is checked for the radio pair; add must be the
      // choice it opens with.
      if (DialogItem(dlg, SHIFT_ADD_ID)) {
        EXPECT_TRUE(IsRadioChecked(dlg, SHIFT_ADD_ID));
        EXPECT_FALSE(IsRadioChecked(dlg, SHIFT_SUBTRACT_ID));
      }
      // The track panel has to stay usable while the dialog is open; a later test presses one of
      // its buttons from inside a dialog.
      EXPECT_FALSE(IsWindowEnabled(player_panel)) << c.command;
      EXPECT_TRUE(IsWindowEnabled(track_panel)) << c.command;
      // The key goes to an edit field rather than to the dialog, which shows that Esc still closes
      // it while the user is typing.
      QTest::keyClick(Edit(dlg, c.zero_fields[0]), Qt::Key_Escape);
    });
    EXPECT_FALSE(left_open) << c.command;
    EXPECT_TRUE(IsWindowEnabled(player_panel)) << c.command;
    EXPECT_TRUE(asked.empty()) << c.command;
  }
}

// The notes sit on both sides of the measure borders. With 16 steps a measure, 1 to 3 covers steps
// 16 to 47: the notes at 16 and 47 go, those at 15 and 48 stay.
TEST_F(RangeDialog, DeleteTakesMeasuresFromUpToButNotIncludingTo) {
  const struct {
    Fields typed;
    std::string message;  // empty: deleted, nothing shown
    // Positions expected to remain, without the note at step 1600, which is checked separately
    // because it must survive in all the cases.
    std::vector<int> left;
  } cases[] = {
      {{}, "Erorr(track)|範囲が異常です", {0, 15, 16, 47, 48}},  // Go! at once: 0 to 0
      {{{DELETE_TRACK_ID, "16"}, {DELETE_FROM_ID, "1"}, {DELETE_TO_ID, "3"}},
       "Erorr(track)|トラックが異常です",
       {0, 15, 16, 47, 48}},
      {{{DELETE_FROM_ID, "2"}, {DELETE_TO_ID, "2"}},
       "Erorr(track)|範囲が異常です",
       {0, 15, 16, 47, 48}},
      {{{DELETE_FROM_ID, "1"}, {DELETE_TO_ID, "3"}}, "", {0, 15, 48}},
      {{{DELETE_FROM_ID, "0"}, {DELETE_TO_ID, "100"}}, "", {}},  // measures 0 to 99: 0..1599
  };
  for (const auto& c : cases) {
    // Each case starts from a fresh song, since the deletions of the one before would otherwise
    // carry over.
    the_song.InitDefaults();
    PlaceNotes(2, {0, 15, 16, 47, 48, 1600});
    the_song.current_track = 2;
    InDialog(CMD_RANGE_DELETE, [&](WindowHandle dlg) {
      TypeAll(dlg, c.typed);
      QTest::keyClick(Edit(dlg, DELETE_TO_ID), Qt::Key_Return);  // Enter is "Go!"
      // Accepted or refused, the dialog must still be open and its fields must hold what was
      // typed, so that the user can correct a value and go on.
      EXPECT_EQ(ActiveModalDialog(), dlg);
      for (const auto& [id, text] : c.typed)
        EXPECT_EQ(Text(dlg, id), text);
      Press(dlg, ID_CANCEL);
    });
    EXPECT_FALSE(left_open);
    // A successful delete must show nothing at all, so the expected list stays empty then; a
    // refusal must show exactly one message.
    std::vector<std::string> expected;
    if (!c.message.empty()) expected.push_back(c.message);
    EXPECT_EQ(TakeMessages(), expected);
    const std::vector<Ev> events = Events(2);
    std::vector<int> left;
    for (const Ev& e : events)
      if (e.pos != 1600) left.push_back(e.pos);
    EXPECT_EQ(left, c.left);
    EXPECT_FALSE(events.empty()) << "the note at step 1600 was deleted too";
    // The expectation above does not stop the test when it fails, and back() on an empty vector is
    // undefined.
    if (!events.empty()) {
      EXPECT_EQ(events.back().pos, 1600);
    }
  }
}

// A field is read from its first three characters, so it takes no fourth: a "1000" typed for
// measure 1000 would otherwise be read, unseen, as measure 100 and edit the wrong place.
TEST_F(RangeDialog, AFieldTakesNoMoreDigitsThanItIsReadWith) {
  for (const auto& c : RANGE_DIALOG_FIELDS) {
    InDialog(c.command, [&](WindowHandle dlg) {
      // Both lists are walked, so the limit is checked on track fields as well as on measure,
      // step, amount and repeat fields.
      for (const auto& ids : {c.track_fields, c.zero_fields})
        for (int id : ids) {
          Type(dlg, id, "1000");
          EXPECT_EQ(Text(dlg, id), "100") << c.command << " " << id;
        }
      Press(dlg, ID_CANCEL);
    });
    EXPECT_FALSE(left_open) << c.command;
  }
  // What the field shows is what is deleted: measures 0 to 99, the note at step 1600 stays.
  PlaceNotes(2, {0, 1599, 1600});
  the_song.current_track = 2;
  InDialog(CMD_RANGE_DELETE, [&](WindowHandle dlg) {
    Type(dlg, DELETE_TO_ID, "1000");
    Press(dlg, ID_OK);
    Press(dlg, ID_CANCEL);
  });
  // This has to be an ASSERT: the next line indexes the first event and must not run on an empty
  // list.
  ASSERT_EQ(Events(2).size(), 1u);
  EXPECT_EQ(Events(2)[0].pos, 1600);
}

// Both tracks hold a note at step 20, inside measure 1 (steps 16 to 31), so whichever track the
// edit works on loses its note. It must be track 2, which the field still shows, although track 5
// has become the current one.
TEST_F(RangeDialog, ATrackChosenInTheTrackPanelMeanwhileChangesNeitherTheFieldsNorTheEdit) {
  PlaceNotes(2, {20});
  PlaceNotes(5, {20});
  the_song.current_track = 2;
  InDialog(CMD_RANGE_DELETE, [&](WindowHandle dlg) {
    TypeAll(dlg, {{DELETE_FROM_ID, "1"}, {DELETE_TO_ID, "2"}});
    Press(track_panel, TRACK_BUTTON_IDS[5]);
    EXPECT_EQ(the_song.current_track, 5);
    EXPECT_EQ(Text(dlg, DELETE_TRACK_ID), "2");
    Press(dlg, ID_OK);
    Press(dlg, ID_CANCEL);
  });
  EXPECT_TRUE(Events(2).empty());
  EXPECT_EQ(Events(5).size(), 1u);
}

// Several cases hold two bad fields, and the message shows which check comes first: source track,
// destination track, the from and to steps, then the destination step. A bad to step is reported
// with the "From Beat" text as well.
TEST_F(RangeDialog, CopyChecksItsFieldsInOrderAndReportsWhatItCopiedInSteps) {
  const std::string COPY = "Erorr(Copy)|";
  const struct {
    // With 4 a measure has 16 steps and a step field of 16 is refused; with 6 it has 24 and 16 is
    // valid. There 0:16 to 1:0 is steps 16 to 23, and two copies to measure 2 put the note at 16
    // on 48 and 56.
    int steps_per_beat;  // of a 4-beat measure
    Fields typed;
    std::string message;
    // The end is exclusive, as the report shows: 0:0 to 1:0 copies steps 0 to 15. Sent to 2:4,
    // which is step 36, the notes at 0, 5 and 15 land on 36, 41 and 51, and the one at 16 stays
    // behind.
    std::vector<int> track4;  // positions after
  } cases[] = {
      {4, {}, COPY + "コピー範囲が異常です", {0, 5, 15, 16}},
      {4,
       {{COPY_SOURCE_TRACK_ID, "16"}, {COPY_DEST_TRACK_ID, "99"}},
       COPY + "From Trackが異常です",
       {0, 5, 15, 16}},
      {4,
       {{COPY_DEST_TRACK_ID, "99"}, {COPY_FROM_STEP_ID, "16"}},
       COPY + "To Trackが異常です",
       {0, 5, 15, 16}},
      {4,
       {{COPY_FROM_STEP_ID, "16"}, {COPY_DEST_STEP_ID, "16"}},
       COPY + "From Beatが異常です",
       {0, 5, 15, 16}},
      {4,
       {{COPY_TO_STEP_ID, "16"}, {COPY_DEST_STEP_ID, "16"}},
       COPY + "From Beatが異常です",
       {0, 5, 15, 16}},
      {4,
       {{COPY_TO_MEASURE_ID, "1"}, {COPY_DEST_STEP_ID, "16"}},
       COPY + "To Beatが異常です",
       {0, 5, 15, 16}},
      {4,
       {{COPY_TO_STEP_ID, "1"}, {COPY_REPEAT_ID, "1"}, {COPY_DEST_MEASURE_ID, "3"}},
       COPY + "コピー範囲が異常です",
       {0, 5, 15, 16}},  // 0:0 to 0:1 is one step
      {4,
       {{COPY_TO_STEP_ID, "2"}, {COPY_REPEAT_ID, "1"}, {COPY_DEST_MEASURE_ID, "3"}},
       "通知|4トラックの0から1までを、4トラックの48に1回コピーしました",
       {0, 5, 15, 16, 48}},
      {4,
       {{COPY_TO_MEASURE_ID, "1"},
        {COPY_DEST_MEASURE_ID, "2"},
        {COPY_DEST_STEP_ID, "4"},
        {COPY_REPEAT_ID, "1"}},
       "通知|4トラックの0から15までを、4トラックの36に1回コピーしました",
       {0, 5, 15, 16, 36, 41, 51}},
      {4,
       {{COPY_TO_MEASURE_ID, "1"}, {COPY_DEST_MEASURE_ID, "2"}, {COPY_DEST_STEP_ID, "4"}},
       "通知|4トラックの0から15までを、4トラックの36に0回コピーしました",  // the count left at 0
       {0, 5, 15, 16}},
      {6,
       {{COPY_FROM_STEP_ID, "16"},
        {COPY_TO_MEASURE_ID, "1"},
        {COPY_DEST_MEASURE_ID, "2"},
        {COPY_REPEAT_ID, "2"}},
       "通知|4トラックの16から23までを、4トラックの48に2回コピーしました",
       {0, 5, 15, 16, 48, 56}},
  };
  for (const auto& c : cases) {
    the_song.InitDefaults();
    // The grid must be in place before the dialog's "Go!", because the measure fields are turned
    // into steps with it.
    SetGrid(4, c.steps_per_beat);
    PlaceNotes(4, {0, 5, 15, 16});
    the_song.current_track = 4;
    InDialog(CMD_RANGE_COPY, [&](WindowHandle dlg) {
      TypeAll(dlg, c.typed);
      Press(dlg, ID_OK);
      EXPECT_EQ(ActiveModalDialog(), dlg);
      for (const auto& [id, text] : c.typed)
        EXPECT_EQ(Text(dlg, id), text);
      Press(dlg, ID_CANCEL);
    });
    EXPECT_FALSE(left_open);
    // Unlike the delete dialog, a copy that succeeds also reports, so one message is expected in
    // all the cases, even for a repeat count of 0.
    EXPECT_EQ(TakeMessages(), std::vector<std::string>{c.message});
    std::vector<int> positions;
    for (const Ev& e : Events(4))
      positions.push_back(e.pos);
    EXPECT_EQ(positions, c.track4) << c.message;
  }
}

// The dialog is used twice without closing. The first copy repeats a 16-step range from step 16,
// so the notes at 0 and 4 become 16, 20, 32, 36 and so on up to 68.
TEST_F(RangeDialog, CopyOntoAnotherTrackAgainAndAgainAndACopyWithoutRoomIsNotReportedAsDone) {
  PlaceNotes(1, {0, 4});
  the_song.current_track = 1;
  InDialog(CMD_RANGE_COPY, [&](WindowHandle dlg) {
    TypeAll(dlg, {{COPY_DEST_TRACK_ID, "6"},
                  {COPY_TO_MEASURE_ID, "1"},
                  {COPY_DEST_MEASURE_ID, "1"},
                  {COPY_REPEAT_ID, "4"}});
    Press(dlg, ID_OK);
    EXPECT_EQ(TakeMessages(),
              std::vector<std::string>{
                  "通知|1トラックの0から15までを、6トラックの16に4回コピーしました"});
    // Enough room for four copies but not for a thousand: refused, nothing changed.
    ASSERT_EQ(the_song.tracks[6].pool.capacity, DEFAULT_NOTE_CAPACITY);
    // This note lies within the stretch the refused copy would cover, so it also shows whether the
    // destination was touched before the refusal.
    PlaceNotes(6, {200});
    Type(dlg, COPY_REPEAT_ID, "999");
    Type(dlg, COPY_DEST_MEASURE_ID, "0");
    // Fills the source up to 13 notes in steps 0 to 15. At 999 repeats the copy then needs 12987
    // notes instead of 1998.
    PlaceNotes(1, [] {
      std::vector<int> p;
      for (int i = 5; i < 16; ++i)
        p.push_back(i);
      return p;
    }());
    Press(dlg, ID_OK);
    EXPECT_EQ(TakeMessages(),
              std::vector<std::string>{"Erorr(Copy)|コピー先トラックの空き音譜が足り"
                                       "ないのでコピーできませんでした"});
    Press(dlg, ID_CANCEL);
  });
  // What remains is the first copy's eight notes and the one placed at 200; the refused copy must
  // have added and removed nothing.
  std::vector<int> positions;
  for (const Ev& e : Events(6))
    positions.push_back(e.pos);
  EXPECT_EQ(positions, (std::vector<int>{16, 20, 32, 36, 48, 52, 64, 68, 200}));
}

// With the largest grid (255 x 255 steps a measure) three-digit fields reach past the last
// step a song has: 99 copies of one note fit the pool, but not the song, and the refusal
// says so rather than blaming the room.
TEST_F(RangeDialog, ACopyThatWouldRunPastTheLastStepSaysSo) {
  // A measure is now 65025 steps, so the range of 999 measures is 64959975 steps long, and 99 of
  // them reach past step 6.4 billion, more than a 32-bit int can hold.
  SetGrid(255, 255);
  PlaceNotes(2, {0});
  the_song.current_track = 2;
  InDialog(CMD_RANGE_COPY, [&](WindowHandle dlg) {
    TypeAll(dlg,
            {{COPY_TO_MEASURE_ID, "999"}, {COPY_DEST_MEASURE_ID, "1"}, {COPY_REPEAT_ID, "99"}});
    Press(dlg, ID_OK);
    EXPECT_EQ(TakeMessages(),
              std::vector<std::string>{
                  "Erorr(Copy)|コピー先が曲の最後を越えるのでコピーできませんでした"});
    Press(dlg, ID_CANCEL);
  });
  // The refusal covers the whole copy: the source note is still alone, with no early repeats left
  // behind.
  EXPECT_EQ(Events(2).size(), 1u);
}

// Amounts wrap at 256 and results stop at their limits. Transposing by 300 adds 44: key 42 becomes
// 86, but 56 would reach 100 and stops at 95. Subtracting 5 from pan 3 stops at 0.
TEST_F(RangeDialog, ShiftsChangeTheirValueInTheRangeAndReportEveryTime) {
  const struct {
    int command;
    bool subtract;
    Fields typed;
    // Repeated presses add up because the dialog stays open: pan 6 raised by 3 twice gives 12.
    // That case ends at measure 1, so step 16 keeps its pan of 3.
    int presses;
    std::string message;
    Ev at2, at16;  // the events at steps 2 and 16 after; step 32 never changes
  } cases[] = {
      {CMD_RANGE_PAN,
       false,
       {{SHIFT_TO_ID, "1"}, {SHIFT_AMOUNT_ID, "3"}},
       2,
       "通知|指定範囲のパンを変更しました",
       {2, 42, 100, 12},
       {16, 56, 200, 3}},
      {CMD_RANGE_PAN,
       true,
       {{SHIFT_TO_ID, "2"}, {SHIFT_AMOUNT_ID, "5"}},
       1,
       "通知|指定範囲のパンを変更しました",
       {2, 42, 100, 1},
       {16, 56, 200, 0}},
      {CMD_RANGE_TRANSPOSE,
       false,
       {{SHIFT_TO_ID, "2"}, {SHIFT_AMOUNT_ID, "300"}},
       1,
       "通知|指定範囲のキーを変更しました",
       {2, 86, 100, 6},
       {16, 95, 200, 3}},  // 300 is 44
      {CMD_RANGE_VOLUME,
       true,
       {{SHIFT_TO_ID, "2"}, {SHIFT_AMOUNT_ID, "300"}},
       1,
       "通知|指定範囲のボリュームを変更しました",
       {2, 42, 56, 6},
       {16, 56, 156, 3}},
      {CMD_RANGE_VOLUME,
       false,
       {{SHIFT_TO_ID, "2"}, {SHIFT_AMOUNT_ID, "300"}},
       1,
       "通知|指定範囲のボリュームを変更しました",
       {2, 42, 144, 6},
       {16, 56, 244, 3}},
      {CMD_RANGE_PAN,
       false,
       {{SHIFT_TRACK_ID, "16"}, {SHIFT_TO_ID, "2"}},
       1,
       "Erorr(Pan)|Trackが異常です",
       {2, 42, 100, 6},
       {16, 56, 200, 3}},
      {CMD_RANGE_TRANSPOSE,
       false,
       {{SHIFT_AMOUNT_ID, "9"}},
       1,
       "Erorr(Trans)|範囲が異常です",
       {2, 42, 100, 6},
       {16, 56, 200, 3}},  // 0 to 0
      {CMD_RANGE_VOLUME,
       false,
       {{SHIFT_FROM_ID, "3"}, {SHIFT_TO_ID, "1"}},
       1,
       "Erorr(Volume)|範囲が異常です",
       {2, 42, 100, 6},
       {16, 56, 200, 3}},
      {CMD_RANGE_VOLUME,
       false,
       {{SHIFT_TRACK_ID, "99"}, {SHIFT_TO_ID, "0"}},
       1,
       "Erorr(Volume)|Trackが異常です",
       {2, 42, 100, 6},
       {16, 56, 200, 3}},  // track first
  };
  for (const auto& c : cases) {
    the_song.InitDefaults();
    the_song.current_track = 3;
    // The three notes lie in measures 0, 1 and 2. Ranges here end at measure 2 at the latest,
    // exclusive, so the note at 32 guards the upper end. Note, pan and volume must share one event
    // per step for the final comparison to hold.
    for (auto [pos, pan, volume] : {std::tuple{2, 6, 100}, {16, 3, 200}, {32, 9, 50}}) {
      ASSERT_EQ(the_song.PlaceNote(pos, 40 + pos), 1);
      ASSERT_EQ(the_song.SetPanEvent(pos, pan), 1);
      ASSERT_EQ(the_song.SetVolumeEvent(pos, volume), 1);
    }
    InDialog(c.command, [&](WindowHandle dlg) {
      if (c.subtract) Press(dlg, SHIFT_SUBTRACT_ID);
      // Pressing subtract must also clear add, since the two exclude each other.
      EXPECT_EQ(IsRadioChecked(dlg, SHIFT_ADD_ID), !c.subtract);
      TypeAll(dlg, c.typed);
      for (int i = 0; i < c.presses; ++i)
        Press(dlg, ID_OK);
      EXPECT_EQ(ActiveModalDialog(), dlg);
      Press(dlg, ID_CANCEL);
    });
    EXPECT_FALSE(left_open);
    // One report per press is expected, so a second "Go!" that changed the values silently would
    // fail here.
    EXPECT_EQ(TakeMessages(), std::vector<std::string>(c.presses, c.message));
    // Refused cases list the values as they were set up, so this comparison also proves that a
    // refusal changes nothing.
    EXPECT_EQ(Events(3), (std::vector<Ev>{c.at2, c.at16, {32, 72, 50, 9}})) << c.message;
  }
}

}  // namespace

// The single-event edits behind the mouse: place, lengthen, re-key, cut, pan and volume,
// remove; with the note preview and the full pool.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "song/song.h"
#include "tests/song/list_invariants.h"

namespace {

using Events = std::vector<EventSpec>;
using Calls = std::vector<std::string>;

// One row of a table: `before` is loaded into track 0, `edit` runs on the song, and then its
// return value, the resulting list and the recorded hook calls are each compared.
struct EditCase {
  const char* name;
  Events before;
  std::function<int(Song&)> edit;
  int result;
  Events after;
  Calls calls;  // what the hooks saw: only previews are expected from these edits
};

struct NoteEditTest : EditFixture {
  // Each row loads its own list, so rows do not build on one another, but the pool size is
  // whatever the last `Allocate` set. The checks are EXPECTs, so one failing row does not hide the
  // rows after it.
  void Run(const std::vector<EditCase>& cases) {
    for (const EditCase& c : cases) {
      SCOPED_TRACE(c.name);
      SetList(song, 0, c.before);
      // Cleared after the list is loaded, so that `calls` holds only what the edit itself
      // triggers.
      calls.clear();
      EXPECT_EQ(c.edit(song), c.result);
      EXPECT_EQ(ListOf(song, 0), c.after);
      EXPECT_EQ(calls, c.calls);
      // An empty string means the track passed. This goes beyond the comparison with `after`,
      // which sees only the events `ListOf` returns.
      EXPECT_EQ(CheckTrack(song, 0), "");
    }
  }
};

// The builders return the edit for `Run` to call later, so they capture by value: the parameters
// are gone by then. The key stays an int, which lets -1 and 96 reach the call unchanged.
auto Place(int32_t pos, int key) {
  return [=](Song& s) { return s.PlaceNote(pos, key); };
}
auto Cut(int32_t pos, int key) {
  return [=](Song& s) { return s.CutNote(pos, key); };
}
auto Pan(int32_t pos, int pan) {
  return [=](Song& s) { return s.SetPanEvent(pos, pan); };
}
auto Volume(int32_t pos, int volume) {
  return [=](Song& s) { return s.SetVolumeEvent(pos, volume); };
}
auto Remove(int32_t pos) {
  return [=](Song& s) { return s.RemoveEventAt(pos); };
}
// The text recorded for a preview is the key, the track and the track's `freq_adjust`. 0 and 1000
// are the values for track 0 here; the test that edits track 9 expects "9 1500" instead.
std::string Preview(int key) {
  return "preview " + std::to_string(key) + " 0 1000";
}

// A new note gets length 1, volume 200 and pan 6, the defaults of `Note`. The note before it is
// cut back to end where the new one starts: a note at 10 of length 4 covers steps 10 to 13, so
// placing at 12 leaves it length 2, while placing at 14 leaves it alone. Pan and volume events in
// between are skipped when looking for that note.
TEST_F(NoteEditTest, PlaceNoteInsertsAppendsAndShortensTheNoteBefore) {
  Run({
      {"first note of an empty track", {}, Place(10, 40), 1, {Note(10, 40, 1)}, {Preview(40)}},
      {"before the head: new head",
       {Note(10, 40, 1)},
       Place(5, 30),
       1,
       {Note(5, 30, 1), Note(10, 40, 1)},
       {Preview(30)}},
      {"after the last event",
       {Note(10, 40, 1)},
       Place(30, 50),
       1,
       {Note(10, 40, 1), Note(30, 50, 1)},
       {Preview(50)}},
      {"inside a sounding note: it is shortened",
       {Note(10, 40, 4), Note(20, 41, 1)},
       Place(12, 50),
       1,
       {Note(10, 40, 2), Note(12, 50, 1), Note(20, 41, 1)},
       {Preview(50)}},
      {"appended inside the last note",
       {Note(10, 40, 4)},
       Place(12, 50),
       1,
       {Note(10, 40, 2), Note(12, 50, 1)},
       {Preview(50)}},
      {"just after a note: it keeps its length",
       {Note(10, 40, 4)},
       Place(14, 50),
       1,
       {Note(10, 40, 4), Note(14, 50, 1)},
       {Preview(50)}},
      {"a pan event between does not stop the shortening",
       {Note(10, 40, 8), PanAt(11, 3), Note(20, 41, 1)},
       Place(12, 50),
       1,
       {Note(10, 40, 2), PanAt(11, 3), Note(12, 50, 1), Note(20, 41, 1)},
       {Preview(50)}},
      {"appended after a volume event, the note before it is shortened",
       {Note(10, 40, 8), VolumeAt(11, 90)},
       Place(13, 50),
       1,
       {Note(10, 40, 3), VolumeAt(11, 90), Note(13, 50, 1)},
       {Preview(50)}},
  });
}

// Placing the same key on a note's start adds one step and sounds no preview. A length is held in
// 8 bits, so 255 is the ceiling. Growing 10 from length 2 to 3 covers steps 10 to 12: a next note
// at 12 is freed, one at 13 stays. At most one note is freed per call, so in the last row the note
// at 13 survives under a note now reaching step 13, and `CheckTrack` must accept that overlap.
TEST_F(NoteEditTest, PlaceNoteOnTheSameKeyLengthensUpTo255) {
  Run({
      {"one more step", {Note(10, 40, 1)}, Place(10, 40), 1, {Note(10, 40, 2)}, {}},
      {"254 becomes 255", {Note(10, 40, 254)}, Place(10, 40), 1, {Note(10, 40, 255)}, {}},
      {"256 is refused", {Note(10, 40, 255)}, Place(10, 40), 0, {Note(10, 40, 255)}, {}},
      {"growing into the next note frees it",
       {Note(10, 40, 2), Note(12, 50, 1), Note(13, 51, 1)},
       Place(10, 40),
       1,
       {Note(10, 40, 3), Note(13, 51, 1)},
       {}},
      {"a next note that starts exactly at the new end stays",
       {Note(10, 40, 2), Note(13, 51, 1)},
       Place(10, 40),
       1,
       {Note(10, 40, 3), Note(13, 51, 1)},
       {}},
      {"so does one that starts there behind a lane event",
       {Note(10, 40, 2), VolumeAt(12, 9), Note(13, 51, 1)},
       Place(10, 40),
       1,
       {Note(10, 40, 3), VolumeAt(12, 9), Note(13, 51, 1)},
       {}},
      {"a pan event in the way stays",
       {Note(10, 40, 2), PanAt(12, 3)},
       Place(10, 40),
       1,
       {Note(10, 40, 3), PanAt(12, 3)},
       {}},
      {"only the next note goes, even when a later one is covered too",
       {Note(10, 40, 3), Note(11, 50, 1), PanAt(12, 2), Note(13, 51, 1)},
       Place(10, 40),
       1,
       {Note(10, 40, 4), PanAt(12, 2), Note(13, 51, 1)},
       {}},
  });
}

// The event is changed in place, so values it lacked stay UNSET rather than taking a new note's
// defaults. Once a lane event has a key it counts as a note and shortens the one before: 8 with
// length 4 becomes length 2 when the pan event at 10 turns into a note.
TEST_F(NoteEditTest, PlaceNoteOnAnotherKeyReKeysTheEvent) {
  Run({
      {"a note takes the new key and keeps the rest",
       {Note(10, 40, 3, 120, 2)},
       Place(10, 41),
       1,
       {Note(10, 41, 3, 120, 2)},
       {Preview(41)}},
      {"a pan event becomes a note and shortens the note before",
       {Note(8, 30, 4), PanAt(10, 3)},
       Place(10, 45),
       1,
       {Note(8, 30, 2), Note(10, 45, 1, UNSET, 3)},
       {Preview(45)}},
      {"a volume event becomes a note with its volume and no pan",
       {VolumeAt(10, 77)},
       Place(10, 45),
       1,
       {Note(10, 45, 1, 77, UNSET)},
       {Preview(45)}},
  });
}

// A refusal returns 0, leaves the list alone and sounds no preview. The UNSET row matters because
// a lane event stores that same value as its key: without a range check first, the keys would
// compare equal and the event would be lengthened.
TEST_F(NoteEditTest, PlaceNoteRefusesKeysOutsideTheRoll) {
  Run({
      {"key 96", {Note(10, 40, 1)}, Place(10, 96), 0, {Note(10, 40, 1)}, {}},
      {"key -1", {}, Place(10, -1), 0, {}, {}},
      {"key 255 (no value) cannot lengthen a pan event",
       {PanAt(10, 3)},
       Place(10, UNSET),
       0,
       {PanAt(10, 3)},
       {}},
  });
}

// A result of 1 does not mean that something was cut. The rows give 0 when no event starts at or
// after the step, and 1 otherwise, even if the key differs or the step lies inside a note. With
// notes at 10 and 20, cutting at 11 gives 1; with only the note at 10 it gives 0.
TEST_F(NoteEditTest, CutNoteShortensOnlyAtTheStartWithTheSameKey) {
  Run({
      {"one step shorter", {Note(10, 40, 3)}, Cut(10, 40), 1, {Note(10, 40, 2)}, {}},
      {"length 1 is removed",
       {Note(5, 30, 1), Note(10, 40, 1), Note(12, 41, 1)},
       Cut(10, 40),
       1,
       {Note(5, 30, 1), Note(12, 41, 1)},
       {}},
      {"the head of length 1 is removed", {Note(10, 40, 1)}, Cut(10, 40), 1, {}, {}},
      {"inside the note: nothing",
       {Note(10, 40, 3), Note(20, 41, 1)},
       Cut(11, 40),
       1,
       {Note(10, 40, 3), Note(20, 41, 1)},
       {}},
      {"inside the last note: nothing, and 0",
       {Note(10, 40, 3)},
       Cut(11, 40),
       0,
       {Note(10, 40, 3)},
       {}},
      {"another key: nothing", {Note(10, 40, 3)}, Cut(10, 41), 1, {Note(10, 40, 3)}, {}},
      {"a pan event never matches", {PanAt(10, 3)}, Cut(10, 40), 1, {PanAt(10, 3)}, {}},
      {"key 255 does not cut a lane event", {PanAt(10, 3)}, Cut(10, UNSET), 1, {PanAt(10, 3)}, {}},
      {"after the last event", {Note(10, 40, 3)}, Cut(20, 40), 0, {Note(10, 40, 3)}, {}},
      {"empty track", {}, Cut(10, 40), 0, {}, {}},
  });
}

// A step holds one event, so a value set where an event already starts is written into it, and a
// pan and a volume can share one. Pan 0 and 12 and volume 0 and 254 are accepted; 255 is refused
// because it is the UNSET mark. Unlike a placed note, a lane event leaves the note it falls inside
// at full length.
TEST_F(NoteEditTest, PanAndVolumeSetTheEventAtTheStepOrAddOne) {
  Run({
      {"pan on an empty track", {}, Pan(10, 3), 1, {PanAt(10, 3)}, {}},
      {"volume on an empty track", {}, Volume(10, 90), 1, {VolumeAt(10, 90)}, {}},
      {"pan on a note's start sets its pan, no new event",
       {Note(10, 40, 4)},
       Pan(10, 0),
       1,
       {Note(10, 40, 4, 200, 0)},
       {}},
      {"volume on a pan event joins them",
       {PanAt(10, 3)},
       Volume(10, 254),
       1,
       {{10, UNSET, 1, 254, 3}},
       {}},
      {"pan before the head",
       {Note(10, 40, 4)},
       Pan(2, 12),
       1,
       {PanAt(2, 12), Note(10, 40, 4)},
       {}},
      {"volume inside a note is its own event and shortens nothing",
       {Note(10, 40, 4), Note(20, 41, 1)},
       Volume(12, 0),
       1,
       {Note(10, 40, 4), VolumeAt(12, 0), Note(20, 41, 1)},
       {}},
      {"pan after the last event",
       {Note(10, 40, 4)},
       Pan(30, 6),
       1,
       {Note(10, 40, 4), PanAt(30, 6)},
       {}},
      {"pan 13 is refused", {Note(10, 40, 4)}, Pan(10, 13), 0, {Note(10, 40, 4)}, {}},
      {"volume 255 (no value) is refused",
       {VolumeAt(10, 9)},
       Volume(10, 255),
       0,
       {VolumeAt(10, 9)},
       {}},
  });
}

// The key and length play no part: the event goes in one call, even at length 8. The result
// follows the same rule as for `CutNote`, 0 only when no event starts at or after the step.
TEST_F(NoteEditTest, RemoveEventAtRemovesWhateverStartsThere) {
  Run({
      {"a whole note of length 8",
       {Note(2, 30, 1), Note(10, 40, 8), PanAt(20, 1)},
       Remove(10),
       1,
       {Note(2, 30, 1), PanAt(20, 1)},
       {}},
      {"a pan event at the end",
       {Note(2, 30, 1), PanAt(20, 1)},
       Remove(20),
       1,
       {Note(2, 30, 1)},
       {}},
      {"inside a note: nothing",
       {Note(10, 40, 8), PanAt(30, 1)},
       Remove(11),
       1,
       {Note(10, 40, 8), PanAt(30, 1)},
       {}},
      {"inside the last note: nothing, and 0",
       {Note(10, 40, 8)},
       Remove(11),
       0,
       {Note(10, 40, 8)},
       {}},
      {"after the last event", {Note(10, 40, 8)}, Remove(30), 0, {Note(10, 40, 8)}, {}},
      {"empty track", {}, Remove(10), 0, {}, {}},
  });
}

// With no free entry, even edits that need none (lengthening, re-keying, setting a pan on an
// existing event) are refused, and without a preview.
TEST_F(NoteEditTest, FullPoolRefusesEveryPlacingEditButCutAndRemoveWork) {
  Allocate(4);
  // Four events for the four entries, so not one is free at the start of each row.
  const Events full = {Note(10, 40, 2), PanAt(12, 3), VolumeAt(14, 50), Note(20, 41, 2)};
  Run({
      {"no new note", full, Place(30, 40), 0, full, {}},
      {"no lengthening", full, Place(10, 40), 0, full, {}},
      {"no re-key", full, Place(12, 45), 0, full, {}},
      {"no pan, even on an existing event", full, Pan(10, 0), 0, full, {}},
      {"no volume, even on an existing event", full, Volume(14, 100), 0, full, {}},
      {"cut works",
       full,
       Cut(20, 41),
       1,
       {Note(10, 40, 2), PanAt(12, 3), VolumeAt(14, 50), Note(20, 41, 1)},
       {}},
      {"remove works",
       full,
       Remove(12),
       1,
       {Note(10, 40, 2), VolumeAt(14, 50), Note(20, 41, 2)},
       {}},
  });
}

TEST_F(NoteEditTest, FreedEntryIsTakenAgainAndTheLastEntryFillsThePool) {
  Allocate(3);
  SetList(song, 0, {Note(0, 1, 1), Note(1, 2, 1), Note(2, 3, 1)});
  ASSERT_EQ(song.RemoveEventAt(1), 1);
  // Taken between the removal and the next placement. It points into the pool, so reading `pos`
  // through it afterwards shows whether the new note took this very entry.
  const NoteEvent* freed = Song::FindFreeNote(song.tracks[0].pool);
  ASSERT_EQ(song.PlaceNote(5, 9), 1);
  EXPECT_EQ(freed->pos, 5);
  EXPECT_EQ(Song::FindFreeNote(song.tracks[0].pool), nullptr);
  EXPECT_EQ(song.SetPanEvent(6, 1), 0);
  EXPECT_EQ(CheckTrack(song, 0), "");
}

// The edits take no track argument and follow `current_track`. Track 0 has a note at the same
// step, which would be re-keyed to 60 if the edit went to the wrong track.
TEST_F(NoteEditTest, EditsWorkOnTheEditedTrackAndPreviewWithItsPitch) {
  song.current_track = 9;
  song.tracks[9].settings.freq_adjust = 1500;
  SetList(song, 0, {Note(10, 40, 1)});
  EXPECT_EQ(song.PlaceNote(10, 60), 1);
  EXPECT_EQ(song.SetPanEvent(11, 2), 1);
  EXPECT_EQ(calls, Calls{"preview 60 9 1500"});
  EXPECT_EQ(ListOf(song, 9), (Events{Note(10, 60, 1), PanAt(11, 2)}));
  EXPECT_EQ(ListOf(song, 0), Events{Note(10, 40, 1)});
  ExpectSoundSong(song);
}

TEST_F(NoteEditTest, PreviewSoundsBeforeTheListChanges) {
  SetList(song, 0, {Note(10, 40, 4)});
  Events seen;
  // Replaces the recording hook with one that copies the list at the moment of the preview.
  // Placing at 12 will shorten the note at 10 from 4 to 2, so seeing length 4 proves the order;
  // had the hook not run, `seen` would be empty and the test would fail.
  song.hooks.preview_note = [&](int, int, int) { seen = ListOf(song, 0); };
  song.PlaceNote(12, 50);
  EXPECT_EQ(seen, Events{Note(10, 40, 4)});
}

TEST_F(NoteEditTest, TrackWithoutAPoolOrOutOfRangeIsNeverEdited) {
  for (int8_t track : {int8_t(16), int8_t(-1), int8_t(0)}) {  // pools exist for the first two
    SCOPED_TRACE(int(track));
    song.current_track = track;
    // Track 0 is a valid index, so here the refusal must come from the released pool. It comes
    // last in the loop so that the other two indexes are refused while pools still exist.
    if (track == 0) song.ReleaseNotes();
    calls.clear();
    EXPECT_EQ(song.PlaceNote(10, 40), 0);
    EXPECT_EQ(song.CutNote(10, 40), 0);
    EXPECT_EQ(song.SetPanEvent(10, 3), 0);
    EXPECT_EQ(song.SetVolumeEvent(10, 3), 0);
    EXPECT_EQ(song.RemoveEventAt(10), 0);
    EXPECT_EQ(calls, Calls{});
  }
  // Looks at every track, in case an edit with a bad index landed on another one.
  for (int t = 0; t < TRACK_COUNT; ++t)
    EXPECT_EQ(song.tracks[t].head, nullptr);
}

// Clicks as a user makes them, checked after each one.
TEST_F(NoteEditTest, ASequenceOfClicksKeepsTheListSound) {
  // Return values are ignored, as only the state of the list matters. Midway, `Place(1, 43)` turns
  // the pan event into a note and shortens the note at 0 to 1; the next `Place(0, 40)` grows it
  // back to 2 and frees that note again.
  const std::vector<std::function<int(Song&)>> clicks = {
      Place(0, 40), Place(0, 40), Place(0, 40), Place(4, 41), Place(2, 42), Pan(1, 3),
      Volume(2, 9), Place(1, 43), Place(0, 40), Cut(2, 42),   Remove(4),    Place(3, 44),
      Place(3, 44), Pan(3, 12),   Cut(1, 43),   Remove(0),    Place(0, 40), Volume(9, 1)};
  for (size_t i = 0; i < clicks.size(); ++i) {
    SCOPED_TRACE(i);
    clicks[i](song);
    // Stops at the first click that breaks the list, since later clicks would work on damaged
    // links; the trace gives its index.
    ASSERT_EQ(CheckTrack(song, 0), "");
  }
  // The note at 0 was removed and placed anew, hence length 1. The one at 3 was placed twice for
  // length 2, then given pan 12; `Cut(1, 43)` found nothing starting at 1.
  EXPECT_EQ(ListOf(song, 0), (Events{Note(0, 40, 1), Note(3, 44, 2, 200, 12), VolumeAt(9, 1)}));
}

}  // namespace

// The range edits: delete, copy with repeat (and its capacity check before anything changes),
// and the pan, key and volume shifts with clamping.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "song/song.h"
#include "song/song_file_format.h"
#include "tests/song/list_invariants.h"

namespace {

using Events = std::vector<EventSpec>;
// The largest step a position can hold; the cases below place blocks so that they end on it or run
// just past it.
constexpr int32_t POS_MAX = std::numeric_limits<int32_t>::max();

// Track 0 and track 1 before and after one range edit.
struct RangeCase {
  const char* name;
  Events track0, track1;
  std::function<int(Song&)> edit;
  int result;
  // Both tracks are compared in full after the edit, so a case on one track also shows that the
  // other was left alone.
  Events after0, after1;
};

struct RangeEditTest : EditFixture {
  // Both lists are set anew for each case, so no case depends on the one before it. After the edit
  // the result, the two lists, the recorded calls and the list structure are checked, and then the
  // song is encoded and put through the file check, which catches an edit that leaves values or an
  // order the format does not accept.
  void Run(const std::vector<RangeCase>& cases) {
    for (const RangeCase& c : cases) {
      SCOPED_TRACE(c.name);
      SetList(song, 0, c.track0);
      SetList(song, 1, c.track1);
      calls.clear();
      EXPECT_EQ(c.edit(song), c.result);
      EXPECT_EQ(ListOf(song, 0), c.after0);
      EXPECT_EQ(ListOf(song, 1), c.after1);
      EXPECT_TRUE(calls.empty()) << "range edits neither sound nor redraw";
      ExpectSoundSong(song);
      const std::vector<uint8_t> saved = EncodeSongFile(song);
      EXPECT_EQ(CheckSongFile(saved.data(), saved.size(), song, nullptr), SongFileCheck::OK)
          << "the song as saved must open again";
    }
  }
};

// The arguments are captured by value, since the edit runs later, inside Run. Tracks 16 and -1 fit
// in int8_t, so the bad numbers reach DeleteRange unchanged.
auto Delete(int track, int32_t from, int32_t to) {
  return [=](Song& s) { return s.DeleteRange({int8_t(track), from, to}); };
}
// The first three numbers are the source track and its inclusive range; the block written is
// repeat times as long as that range and begins at dest_pos.
auto Copy(int track, int32_t from, int32_t to, int dest_track, int32_t dest_pos, int32_t repeat) {
  return [=](Song& s) {
    return s.CopyRange({{int8_t(track), from, to}, int8_t(dest_track), dest_pos, repeat});
  };
}

// Events at steps 0, 10 and 20 leave gaps, so a range can begin or end before, on, between or
// after them.
const Events THREE = {Note(0, 40, 1), Note(10, 41, 3), PanAt(20, 4)};

// The result does not say whether anything was deleted. It is 1 for 11 to 19, which lies between
// two events and frees nothing, and 0 for 21 to 30 or -9 to -1, which lie wholly outside the list.
// A reversed range inside the list also gives 1 and frees nothing.
TEST_F(RangeEditTest, DeleteRangeFreesEveryEventInsideTheInclusiveRange) {
  Run({
      {"5 to 20 leaves step 0", THREE, {}, Delete(0, 5, 20), 1, {Note(0, 40, 1)}, {}},
      {"0 to 20 empties the track", THREE, {}, Delete(0, 0, 20), 1, {}, {}},
      {"5 to 15 leaves the ends",
       THREE,
       {},
       Delete(0, 5, 15),
       1,
       {Note(0, 40, 1), PanAt(20, 4)},
       {}},
      {"from before the head to between events: next event is the head",
       THREE,
       {},
       Delete(0, -5, 12),
       1,
       {PanAt(20, 4)},
       {}},
      {"ending exactly on the head",
       THREE,
       {},
       Delete(0, -5, 0),
       1,
       {Note(10, 41, 3), PanAt(20, 4)},
       {}},
      {"the head's step alone", THREE, {}, Delete(0, 0, 0), 1, {Note(10, 41, 3), PanAt(20, 4)}, {}},
      {"between two events: nothing, but 1", THREE, {}, Delete(0, 11, 19), 1, THREE, {}},
      {"reversed range: nothing, but 1", THREE, {}, Delete(0, 15, 5), 1, THREE, {}},
      {"after the last event: 0", THREE, {}, Delete(0, 21, 30), 0, THREE, {}},
      {"before the head: 0", THREE, {}, Delete(0, -9, -1), 0, THREE, {}},
      {"empty track: 0", {}, {}, Delete(0, 0, 100), 0, {}, {}},
      {"a note sounding into the range is not shortened",
       {Note(0, 40, 20), Note(30, 41, 1)},
       {},
       Delete(0, 5, 10),
       1,
       {Note(0, 40, 20), Note(30, 41, 1)},
       {}},
      {"the whole position range",
       THREE,
       THREE,
       Delete(1, std::numeric_limits<int32_t>::min(), POS_MAX),
       1,
       THREE,
       {}},
      {"track 16 is refused", THREE, {}, Delete(16, 0, 20), 0, THREE, {}},
      {"track -1 is refused", THREE, {}, Delete(-1, 0, 20), 0, THREE, {}},
  });
}

// The note carries its own volume and pan, and the pan event stands apart from it, so a copy that
// loses a field or an event kind shows up.
const Events SOURCE = {Note(0, 40, 4, 100, 2), PanAt(8, 11)};

// The span is to - from + 1, here 16, and the block ends at 32 + 3 x 16 - 1 = 79. An event keeps
// its offset from the start of the range, so the pan at 8 lands on 40, 56 and 72. In the last case
// the range 4 to 8 has a span of 5, so the note at 5 lands on 1 and 6 and keeps its length of 9,
// longer than the span.
TEST_F(RangeEditTest, CopyRangeRepeatsTheSpanAndClearsExactlyTheBlock) {
  // Steps 0..15 three times to step 32: the block is 32..79.
  Run({
      {"into an empty track",
       SOURCE,
       {},
       Copy(0, 0, 15, 1, 32, 3),
       1,
       SOURCE,
       {Note(32, 40, 4, 100, 2), PanAt(40, 11), Note(48, 40, 4, 100, 2), PanAt(56, 11),
        Note(64, 40, 4, 100, 2), PanAt(72, 11)}},
      {"79 is cleared, 80 survives, and no length is adjusted",
       SOURCE,
       {Note(30, 50, 10), Note(33, 51, 1), VolumeAt(79, 1), Note(80, 52, 1)},
       Copy(0, 0, 15, 1, 32, 3),
       1,
       SOURCE,
       {Note(30, 50, 10), Note(32, 40, 4, 100, 2), PanAt(40, 11), Note(48, 40, 4, 100, 2),
        PanAt(56, 11), Note(64, 40, 4, 100, 2), PanAt(72, 11), Note(80, 52, 1)}},
      {"the block ends on the destination's first event, which it clears",
       SOURCE,
       {VolumeAt(79, 1), Note(90, 52, 1)},
       Copy(0, 0, 15, 1, 32, 3),
       1,
       SOURCE,
       {Note(32, 40, 4, 100, 2), PanAt(40, 11), Note(48, 40, 4, 100, 2), PanAt(56, 11),
        Note(64, 40, 4, 100, 2), PanAt(72, 11), Note(90, 52, 1)}},
      {"a one-step block on the destination's only event",
       SOURCE,
       {Note(5, 50, 1)},
       Copy(0, 0, 0, 1, 5, 1),
       1,
       SOURCE,
       {Note(5, 40, 4, 100, 2)}},
      {"in front of the head",
       SOURCE,
       {Note(100, 50, 1)},
       Copy(0, 0, 15, 1, 32, 1),
       1,
       SOURCE,
       {Note(32, 40, 4, 100, 2), PanAt(40, 11), Note(100, 50, 1)}},
      {"after the last event",
       SOURCE,
       {Note(3, 50, 1)},
       Copy(0, 0, 15, 1, 32, 1),
       1,
       SOURCE,
       {Note(3, 50, 1), Note(32, 40, 4, 100, 2), PanAt(40, 11)}},
      {"only events inside the source range",
       {Note(0, 1, 1), Note(5, 2, 9), Note(9, 3, 1)},
       {},
       Copy(0, 4, 8, 1, 0, 2),
       1,
       {Note(0, 1, 1), Note(5, 2, 9), Note(9, 3, 1)},
       {Note(1, 2, 9), Note(6, 2, 9)}},
  });
}

// The source has to be read in full before the block is cleared, because the two can overlap.
// Copying 0 to 7 onto step 4 clears 4 to 11, which removes the notes with keys 41 and 42, yet key
// 41 must still arrive at step 8. Reading the list while writing it would lose that note or copy a
// copy.
TEST_F(RangeEditTest, CopyRangeOnTheSameTrackCopiesTheEventsAsTheyWere) {
  // In the repeated case the span is 4 and the block is 2 to 13: the notes at 4 and 8 go, and key
  // 40 lands on 2, 6 and 10.
  const Events abc = {Note(0, 40, 1), Note(4, 41, 1), Note(8, 42, 1)};
  Run({
      {"onto itself", abc, {}, Copy(0, 0, 8, 0, 0, 1), 1, abc, {}},
      {"forward over its own events",
       abc,
       {},
       Copy(0, 0, 7, 0, 4, 1),
       1,
       {Note(0, 40, 1), Note(4, 40, 1), Note(8, 41, 1)},
       {}},
      {"backward over its own events",
       abc,
       {},
       Copy(0, 4, 11, 0, 0, 1),
       1,
       {Note(0, 41, 1), Note(4, 42, 1), Note(8, 42, 1)},
       {}},
      {"repeated forward",
       abc,
       {},
       Copy(0, 0, 3, 0, 2, 3),
       1,
       {Note(0, 40, 1), Note(2, 40, 1), Note(6, 40, 1), Note(10, 40, 1)},
       {}},
  });
}

// Two kinds of nothing differ here. If the source track has an event after the range but none in
// it, the block is still cleared; if it has none at or after the start of the range, the
// destination is left alone. Both return 1, while a bad repeat, range or track returns 0.
TEST_F(RangeEditTest, CopyRangeWithNothingToCopy) {
  // The block is 100 to 119, so these notes sit on its first step, on its last step and one step
  // past it.
  const Events dest = {Note(100, 50, 1), Note(119, 51, 1), Note(120, 52, 1)};
  Run({
      {"an empty source range clears the block and returns 1",
       {Note(20, 40, 1)},
       dest,
       Copy(0, 0, 9, 1, 100, 2),
       1,
       {Note(20, 40, 1)},
       {Note(120, 52, 1)}},
      {"an empty source track changes nothing", {}, dest, Copy(0, 0, 9, 1, 100, 2), 1, {}, dest},
      {"nothing at or after the source range changes nothing",
       {Note(0, 40, 1)},
       dest,
       Copy(0, 10, 19, 1, 100, 2),
       1,
       {Note(0, 40, 1)},
       dest},
      {"repeat 0 is refused", SOURCE, dest, Copy(0, 0, 15, 1, 100, 0), 0, SOURCE, dest},
      {"a negative repeat is refused", SOURCE, dest, Copy(0, 0, 15, 1, 100, -2), 0, SOURCE, dest},
      {"a reversed source range is refused", SOURCE, dest, Copy(0, 15, 0, 1, 100, 1), 0, SOURCE,
       dest},
      {"source track 16 is refused", SOURCE, dest, Copy(16, 0, 15, 1, 100, 1), 0, SOURCE, dest},
      {"destination track -1 is refused", SOURCE, dest, Copy(0, 0, 15, -1, 100, 1), 0, SOURCE,
       dest},
  });
}

// A block fits when dest_pos + span x repeat - 1 is at most POS_MAX, and these sums exceed 32
// bits. From step 1, 2^27 repeats of 16 steps would end on 2^31, one step too far. With two notes
// and 2^30 repeats of 2 steps the block ends exactly on the last step, so there it is the count of
// 2^31 entries that must cause the refusal. The widest source range alone spans 2^32 steps.
TEST_F(RangeEditTest, CopyRangeRefusesBlocksBeyondTheLastStep) {
  Run({
      {"the block ends on the last step",
       SOURCE,
       {},
       Copy(0, 0, 15, 1, POS_MAX - 15, 1),
       1,
       SOURCE,
       {Note(POS_MAX - 15, 40, 4, 100, 2), PanAt(POS_MAX - 7, 11)}},
      {"one step further is refused",
       SOURCE,
       {Note(POS_MAX, 1, 1)},
       Copy(0, 0, 15, 1, POS_MAX - 14, 1),
       0,
       SOURCE,
       {Note(POS_MAX, 1, 1)}},
      {"a repeat that would run past it is refused",
       SOURCE,
       {},
       Copy(0, 0, 15, 1, 1, 1 << 27),
       0,
       SOURCE,
       {}},
      {"a repeat far beyond the pool is refused",
       SOURCE,
       {},
       Copy(0, 0, 0, 1, 0, POS_MAX),
       0,
       SOURCE,
       {}},
      {"n x repeat of 2^31 entries is refused, not taken for none",
       {Note(0, 40, 1), Note(1, 41, 1)},
       {Note(5, 50, 1)},
       Copy(0, 0, 1, 1, 0, 1 << 30),
       0,
       {Note(0, 40, 1), Note(1, 41, 1)},
       {Note(5, 50, 1)}},
      {"the widest source range",
       SOURCE,
       {},
       Copy(0, std::numeric_limits<int32_t>::min(), POS_MAX, 1, 0, 1),
       0,
       SOURCE,
       {}},
  });
}

// A refused copy tells its caller why, so that it can say so: running past the largest step
// is not a lack of room, even where the destination would have no room either.
TEST_F(RangeEditTest, ARefusedCopySaysWhy) {
  // Twenty entries hold ten copies of SOURCE's two events; the eleventh would need 22, which gives
  // the case its lack of room.
  Allocate(20);
  const struct {
    const char* name;
    CopySpec spec;
    int result;
    CopyRefusal why;
  } cases[] = {
      {"a copy", {{0, 0, 15}, 1, 32, 2}, 1, CopyRefusal::NONE},
      {"nothing to copy", {{0, 100, 115}, 1, 32, 2}, 1, CopyRefusal::NONE},
      {"ending on the last step", {{0, 0, 15}, 1, POS_MAX - 15, 1}, 1, CopyRefusal::NONE},
      {"a repeat of 0", {{0, 0, 15}, 1, 32, 0}, 0, CopyRefusal::BAD_REQUEST},
      {"a reversed range", {{0, 15, 0}, 1, 32, 1}, 0, CopyRefusal::BAD_REQUEST},
      {"track 16", {{16, 0, 15}, 1, 32, 1}, 0, CopyRefusal::BAD_REQUEST},
      {"one step past the last", {{0, 0, 15}, 1, POS_MAX - 14, 1}, 0, CopyRefusal::PAST_LAST_STEP},
      {"repeats that run past it", {{0, 0, 15}, 1, 1, 1 << 27}, 0, CopyRefusal::PAST_LAST_STEP},
      {"past it, and no room either", {{0, 0, 15}, 1, 0, 1 << 28}, 0, CopyRefusal::PAST_LAST_STEP},
      {"no room for 11 copies", {{0, 0, 15}, 1, 32, 11}, 0, CopyRefusal::NO_ROOM},
      {"no room for a repeat to the last step",
       {{0, 0, 0}, 1, 0, POS_MAX},
       0,
       CopyRefusal::NO_ROOM},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The lists are reset for each case because the accepted copies fill track 1 and would use up
    // the room of later ones.
    SetList(song, 0, SOURCE);
    SetList(song, 1, {});
    CopyRefusal why = CopyRefusal::BAD_REQUEST;
    if (c.why == CopyRefusal::BAD_REQUEST) why = CopyRefusal::NONE;  // seen to be written
    EXPECT_EQ(song.CopyRange(c.spec, &why), c.result);
    EXPECT_EQ(why, c.why);
  }
  // Without room for the snapshot of the source.
  song.copy_scratch.entries.reset();
  // The capacity goes to 0 together with the buffer, so the two agree that there is no snapshot
  // room.
  song.copy_scratch.capacity = 0;
  CopyRefusal why = CopyRefusal::NONE;
  EXPECT_EQ(song.CopyRange({{0, 0, 15}, 1, 32, 1}, &why), 0);
  // A missing snapshot buffer is reported as BAD_REQUEST; NO_ROOM in the cases above is about the
  // destination's pool.
  EXPECT_EQ(why, CopyRefusal::BAD_REQUEST);
}

// The destination pool must hold n x repeat copies, counting what the clear gives back;
// otherwise nothing at all changes.
TEST_F(RangeEditTest, CopyRangeChecksTheDestinationPoolBeforeItClearsAnything) {
  // What counts is the free entries plus those the clear gives back. With 15 filler events and 2
  // in the block, 3 + 2 = 5 is one short of 6; with 14 it is 4 + 2 = 6, and the copy goes through.
  Allocate(20);
  const Events in_block = {Note(40, 60, 1), PanAt(50, 0)};
  struct Case {
    const char* name;
    int filler;  // events on the destination after the block
    Events block;
    int result;
  };
  // SOURCE has 2 events; 3 copies need 6 entries.
  for (const Case& c : std::vector<Case>{
           {"5 free, none in the block", 15, {}, 0},
           {"6 free", 14, {}, 1},
           {"3 free and 2 in the block", 15, in_block, 0},
           {"4 free and 2 in the block: exactly enough", 14, in_block, 1},
       }) {
    SCOPED_TRACE(c.name);
    SetList(song, 0, SOURCE);
    // The filler starts at step 1000, well past the block's end at 79, so the clear cannot free
    // any of it.
    SetList(song, 1, WithFiller(c.block, 1000, c.filler));
    const SongState before(song);
    EXPECT_EQ(song.CopyRange({{0, 0, 15}, 1, 32, 3}), c.result);
    if (c.result == 0) {
      EXPECT_TRUE(SongState(song) == before) << "a refused copy must change nothing";
    } else {
      EXPECT_EQ(song.CountEvents(1, 32, 79), 6);
      EXPECT_EQ(song.CountEvents(1, 1000, 2000), c.filler);
    }
    ExpectSoundSong(song);
  }
}

// With four entries per pool and all of them used, the clear has to come before the first
// insertion, or there would be no entry to insert with. The first case clears steps 2 and 3 and
// fills them again with keys 40 and 41.
TEST_F(RangeEditTest, CopyRangeOnAFullPoolReusesTheEntriesOfTheBlock) {
  Allocate(4);
  const Events full = {Note(0, 40, 1), Note(1, 41, 1), Note(2, 42, 1), Note(3, 43, 1)};
  const Events full_later = {Note(10, 40, 1), Note(11, 41, 1), Note(12, 42, 1), Note(13, 43, 1)};
  Run({{"the clear frees the two entries the copy needs",
        full,
        {},
        Copy(0, 0, 1, 0, 2, 1),
        1,
        {Note(0, 40, 1), Note(1, 41, 1), Note(2, 40, 1), Note(3, 41, 1)},
        {}},
       // The source holds every entry of its pool: the snapshot must take all of them.
       {"every entry of a full pool onto another track",
        full,
        {},
        Copy(0, 0, 3, 1, 10, 1),
        1,
        full,
        full_later},
       {"every entry of a full pool over a full track's every entry",
        full,
        {Note(10, 50, 1), Note(11, 51, 1), Note(12, 52, 1), Note(13, 53, 1)},
        Copy(0, 0, 3, 1, 10, 1),
        1,
        full,
        full_later},
       {"every entry of a full pool onto itself", full, {}, Copy(0, 0, 3, 0, 0, 1), 1, full, {}}});
}

// A pool of 10000 with 9990 entries in use and nothing in the block: a copy that needs 20
// entries is refused and leaves everything as it was.
TEST_F(RangeEditTest, CopyRangeNeedingMoreThanTheFreeEntriesOfAFullSizePool) {
  Allocate(DEFAULT_NOTE_CAPACITY);
  Events source;
  for (int i = 0; i < 10; ++i)
    source.push_back(Note(i, 30 + i, 1));
  SetList(song, 0, source);
  // This leaves 10 free entries, so two repeats of ten notes fail and one repeat fills the pool
  // exactly to 10000.
  SetList(song, 1, WithFiller({}, 0, 9990));
  const SongState before(song);
  EXPECT_EQ(song.CopyRange({{0, 0, 9}, 1, 20000, 2}), 0);
  EXPECT_TRUE(SongState(song) == before);
  ExpectSoundSong(song);
  EXPECT_EQ(song.CopyRange({{0, 0, 9}, 1, 20000, 1}), 1);
  EXPECT_EQ(song.CountEvents(1), 10000);
  ExpectSoundSong(song);
}

// Takes the shift as a member pointer so one helper serves all three. The amount is stored in a
// byte, which makes 255 the largest a case can ask for, and a direction of 0 adds while any other
// value subtracts.
auto Shift(int (Song::*op)(const ShiftSpec&), int32_t from, int32_t to, int amount, int direction,
           int track = 0) {
  return [=](Song& s) {
    return (s.*op)({{int8_t(track), from, to}, uint8_t(amount), uint8_t(direction)});
  };
}

// Keys stop at 0 and 95, volumes at 0 and 254, pans at 0 and 12. The sum has to be made wider than
// a byte: 250 + 255 kept in one would wrap to 249 instead of stopping at 254. Unlike DeleteRange,
// a shift returns 0 when no event lies in the range, so 9 to 29 between two events gives 0, and so
// does a reversed range.
TEST_F(RangeEditTest, ShiftsClampWithoutWrapAndLeaveUnsetAlone) {
  // A key shift must pass over the pan and volume events, a volume shift over the pan event and a
  // pan shift over the volume event, since those hold no such value to move.
  const Events mixed = {Note(0, 90, 1, 200, 6), Note(5, 50, 2, 10, 0), PanAt(7, 11),
                        VolumeAt(8, 250), Note(30, 5, 1, 100, 6)};
  const auto K = &Song::ShiftKey;
  const auto P = &Song::ShiftPan;
  const auto V = &Song::ShiftVolume;
  Run({
      {"key up 10",
       mixed,
       {},
       Shift(K, 0, 29, 10, 0),
       1,
       {Note(0, 95, 1, 200, 6), Note(5, 60, 2, 10, 0), PanAt(7, 11), VolumeAt(8, 250),
        Note(30, 5, 1, 100, 6)},
       {}},
      {"key down 55 (any direction but 0 subtracts)",
       mixed,
       {},
       Shift(K, 0, 30, 55, 7),
       1,
       {Note(0, 35, 1, 200, 6), Note(5, 0, 2, 10, 0), PanAt(7, 11), VolumeAt(8, 250),
        Note(30, 0, 1, 100, 6)},
       {}},
      {"volume down 255",
       mixed,
       {},
       Shift(V, 0, 30, 255, 1),
       1,
       {Note(0, 90, 1, 0, 6), Note(5, 50, 2, 0, 0), PanAt(7, 11), VolumeAt(8, 0),
        Note(30, 5, 1, 0, 6)},
       {}},
      {"volume up 255 stops at 254",
       mixed,
       {},
       Shift(V, 5, 8, 255, 0),
       1,
       {Note(0, 90, 1, 200, 6), Note(5, 50, 2, 254, 0), PanAt(7, 11), VolumeAt(8, 254),
        Note(30, 5, 1, 100, 6)},
       {}},
      {"pan up 200",
       mixed,
       {},
       Shift(P, 0, 30, 200, 0),
       1,
       {Note(0, 90, 1, 200, 12), Note(5, 50, 2, 10, 12), PanAt(7, 12), VolumeAt(8, 250),
        Note(30, 5, 1, 100, 12)},
       {}},
      {"pan down 3 inside 5..7 only",
       mixed,
       {},
       Shift(P, 5, 7, 3, 1),
       1,
       {Note(0, 90, 1, 200, 6), Note(5, 50, 2, 10, 0), PanAt(7, 8), VolumeAt(8, 250),
        Note(30, 5, 1, 100, 6)},
       {}},
      {"amount 0 changes nothing but returns 1", mixed, {}, Shift(P, 0, 30, 0, 0), 1, mixed, {}},
      {"no event in the range", mixed, {}, Shift(K, 9, 29, 1, 0), 0, mixed, {}},
      {"reversed range", mixed, {}, Shift(K, 8, 5, 1, 0), 0, mixed, {}},
      {"empty track", {}, mixed, Shift(V, 0, 30, 1, 0), 0, {}, mixed},
      {"track 16", mixed, {}, Shift(V, 0, 30, 1, 0, 16), 0, mixed, {}},
  });
}

// With the pools gone, each range edit has to return 0 before it touches a list.
TEST_F(RangeEditTest, TrackWithoutAPoolIsRefused) {
  song.ReleaseNotes();
  EXPECT_EQ(song.DeleteRange({0, 0, 10}), 0);
  EXPECT_EQ(song.CopyRange({{0, 0, 10}, 1, 0, 1}), 0);
  EXPECT_EQ(song.ShiftPan({{0, 0, 10}, 1, 0}), 0);
  EXPECT_EQ(song.ShiftKey({{0, 0, 10}, 1, 0}), 0);
  EXPECT_EQ(song.ShiftVolume({{0, 0, 10}, 1, 0}), 0);
}

TEST_F(RangeEditTest, CopyToATrackWithoutAPoolChangesNothing) {
  SetList(song, 0, SOURCE);
  // Only track 5 loses its pool, so the copy is tried with the missing pool first as destination
  // and then as source. The second is refused with 0, whereas an empty source track that has a
  // pool returns 1.
  song.tracks[5].pool.entries.reset();
  song.tracks[5].pool.capacity = 0;
  EXPECT_EQ(song.CopyRange({{0, 0, 15}, 5, 0, 1}), 0);
  EXPECT_EQ(song.CopyRange({{5, 0, 15}, 0, 32, 1}), 0);
  EXPECT_EQ(ListOf(song, 0), SOURCE);
}

// The copy's snapshot room is allocated with the pools; when that allocation failed, a copy
// that needs it is refused before the destination is cleared (it must not write through a
// missing buffer).
TEST_F(RangeEditTest, CopyWithoutSnapshotRoomChangesNothing) {
  SetList(song, 0, SOURCE);
  SetList(song, 1, {Note(32, 50, 1), Note(100, 51, 1)});
  song.copy_scratch.entries.reset();
  song.copy_scratch.capacity = 0;
  const SongState before(song);
  EXPECT_EQ(song.CopyRange({{0, 0, 15}, 1, 32, 2}), 0);
  // Here source and destination are the same track and the block 8 to 23 overlaps the range, so a
  // clear made before the refusal would destroy SOURCE's pan event.
  EXPECT_EQ(song.CopyRange({{0, 0, 15}, 0, 8, 1}), 0);
  EXPECT_TRUE(SongState(song) == before);
  // A copy with no source events needs no room: it clears the block as usual.
  EXPECT_EQ(song.CopyRange({{0, 1, 7}, 1, 30, 1}), 1);
  // The range 1 to 7 holds nothing, but the pan at 8 follows it, so the block 30 to 36 is cleared.
  // The note at 32 goes and the one at 100 stays.
  EXPECT_EQ(ListOf(song, 1), Events{Note(100, 51, 1)});
  ExpectSoundSong(song);
}

}  // namespace

// What one step does, in which order, with the voices replaced by a recorder: events, hold
// counts and releases, the read-out and page turn, the loop, and seeking.

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/audio/engine.h"
#include "player/play_state.h"
#include "player/play_ticks.h"
#include "tests/player/voice_recorder.h"
#include "tests/song/song_recorder.h"

namespace {

using Calls = std::vector<std::string>;

// Each test gets a fresh song, but play_state, play_ticks and voice_calls are globals that outlive
// a test, so SetUp puts them back to a blank start. A test fills tracks with SetList, then calls
// SeekPlayPosition so that the cursors point into the new lists, then runs Step and compares the
// recorded calls. A track below 8 is recorded as M and its number, a later one as D and its number
// less 8, so track 11 is D3.
struct PlayStepTest : ::testing::Test {
  std::unique_ptr<Song> song = std::make_unique<Song>();

  void SetUp() override {
    song->InitDefaults();
    play_state = PlayState{};
    DiscardPlayTicks(play_ticks);
    voice_calls.clear();
  }

  // Plays one step and returns what it did to `voice`.
  Calls Step(const std::string& voice) {
    // Calls of earlier steps are dropped first, so after Step returns a test can still ask CallsOf
    // about other voices in the same step.
    voice_calls.clear();
    {
      std::lock_guard<std::recursive_mutex> lock(EngineMutex());
      PlayStep(*song);
    }
    return CallsOf(voice);
  }

  void Steps(int n) {
    for (int i = 0; i < n; ++i)
      Step("");
  }

  // Empties the ring and keeps the newest record. With nothing waiting it returns a default
  // PlayTick, so a step has to run first.
  PlayTick LastTick() {
    PlayTick t, last;
    while (PopPlayTick(play_ticks, &t))
      last = t;
    return last;
  }
};

TEST_F(PlayStepTest, EventPlaysNoteThenPanThenVolume) {
  song->tracks[2].settings.freq_adjust = 1234;
  // An event is written as position, key, length, volume, pan. The later tests leave out the last
  // two and then see volume 200 and pan 6.
  SetList(*song, 2, {{0, 40, 3, 100, 4}});
  SetList(*song, 11, {{0, 36, 1, 90, 2}});
  SeekPlayPosition(*song, 0);
  Step("");
  EXPECT_EQ(CallsOf("M2"), (Calls{"on 40 1234", "pan 4", "vol 100"}));
  EXPECT_EQ(CallsOf("D3"), (Calls{"hit 36", "pan 2", "vol 90"}));
  // The step that starts the note already uses up one step of its length: 3 becomes 2.
  EXPECT_EQ(play_state.hold_count[2], 2);
}

TEST_F(PlayStepTest, EventsWithoutKeyOnlySetPanOrVolume) {
  SetList(*song, 0, {{0, UNSET, 1, UNSET, 3}, {1, UNSET, 1, 77, UNSET}});
  SetList(*song, 8, {{0, UNSET, 1, UNSET, 3}, {1, UNSET, 1, 77, UNSET}});
  SeekPlayPosition(*song, 0);
  // Without a key the hold count stays at zero, and a melody track at zero is released on every
  // step, even one that sets its pan. The drum track gets the pan alone.
  EXPECT_EQ(Step("M0"), (Calls{"pan 3", "release"}));
  EXPECT_EQ(CallsOf("D0"), (Calls{"pan 3"}));
  EXPECT_EQ(Step("M0"), (Calls{"vol 77", "release"}));
  EXPECT_EQ(CallsOf("D0"), (Calls{"vol 77"}));
}

TEST_F(PlayStepTest, NoteOfLengthFourIsReleasedInStepFourAndEveryStepAfter) {
  SetList(*song, 0, {{0, 40, 4}});
  SeekPlayPosition(*song, 0);
  EXPECT_EQ(Step("M0"), (Calls{"on 40 1000", "pan 6", "vol 200"}));
  for (int s = 1; s <= 3; ++s)
    EXPECT_EQ(Step("M0"), Calls{}) << "step " << s;
  // The hold count runs 3, 2, 1, 0 after steps 0 to 3. Step 4 is the first to begin at zero, and
  // the release repeats because nothing raises the count again.
  for (int s = 4; s <= 6; ++s)
    EXPECT_EQ(Step("M0"), Calls{"release"}) << "step " << s;
}

TEST_F(PlayStepTest, NoteOnTheReleaseStepTakesTheVoiceOver) {
  SetList(*song, 0, {{0, 40, 4}, {4, 43, 2}});
  SeekPlayPosition(*song, 0);
  Steps(4);
  // Step 4 would release the first note, but the new note sets the count before that is decided,
  // so no release cuts it off. Its length of 2 then covers steps 4 and 5, and step 6 releases.
  EXPECT_EQ(Step("M0"), (Calls{"on 43 1000", "pan 6", "vol 200"}));
  EXPECT_EQ(Step("M0"), Calls{});
  EXPECT_EQ(Step("M0"), Calls{"release"});
}

TEST_F(PlayStepTest, DrumsHaveNoHoldCountAndAreNeverReleased) {
  SetList(*song, 15, {{0, 50, 4}});
  SeekPlayPosition(*song, 0);
  EXPECT_EQ(Step("D7"), (Calls{"hit 50", "pan 6", "vol 200"}));
  for (int s = 1; s < 8; ++s)
    EXPECT_EQ(Step("D7"), Calls{});
}

TEST_F(PlayStepTest, EventIsPlayedOnlyOnTheStepOfItsPosition) {
  SetList(*song, 1, {{5, 30, 1}});
  SeekPlayPosition(*song, 0);
  for (int s = 0; s < 5; ++s)
    EXPECT_EQ(Step("M1"), Calls{"release"});
  EXPECT_EQ(Step("M1"), (Calls{"on 30 1000", "pan 6", "vol 200"}));
}

struct ReadOutCase {
  int beats_per_bar, steps_per_beat;
  int32_t step, loop_end;
  int measure, step_in_measure;
  bool turn_page;
};

TEST_F(PlayStepTest, ReadOutAndPageTurn) {
  // A measure has beats_per_bar * steps_per_beat steps: with 4 and 4, step 37 is measure 2, step
  // 5; with 3 and 2, step 13 is measure 2, step 1. The page turns on step 0 of a measure, except
  // where that step is the last before the loop end, as with step 32 and loop end 33.
  const ReadOutCase cases[] = {
      {4, 4, 37, 4080, 2, 5, false}, {4, 4, 32, 4080, 2, 0, true},  {4, 4, 32, 33, 2, 0, false},
      {4, 4, 0, 4080, 0, 0, true},   {3, 2, 13, 4080, 2, 1, false}, {3, 2, 12, 4080, 2, 0, true},
      {1, 1, 7, 4080, 7, 0, true},   {1, 1, 7, 8, 7, 0, false},
  };
  for (const ReadOutCase& c : cases) {
    song->beats_per_bar = uint8_t(c.beats_per_bar);
    song->steps_per_beat = uint8_t(c.steps_per_beat);
    song->loop_end = c.loop_end;
    SeekPlayPosition(*song, c.step);
    DiscardPlayTicks(play_ticks);
    Step("");
    const PlayTick t = LastTick();
    EXPECT_EQ(t.measure, c.measure) << "step " << c.step;
    EXPECT_EQ(t.step, c.step_in_measure) << "step " << c.step;
    EXPECT_EQ(t.turn_page, c.turn_page) << "step " << c.step << " loop end " << c.loop_end;
  }
}

TEST_F(PlayStepTest, LoopEndJumpsBackToLoopStartWithFreshCursors) {
  song->loop_start = 0;
  song->loop_end = 64;
  SetList(*song, 0, {{0, 40, 1}, {63, 41, 1}});
  SetList(*song, 9, {{10, 36, 1}});
  SeekPlayPosition(*song, 0);
  Steps(64);
  // The jump belongs to the call that plays step 63, so the position is 0 before the next step
  // runs. Both tracks have played their last event by then, so their cursors have to be set anew.
  EXPECT_EQ(play_state.play_step, 0);
  EXPECT_EQ(play_state.next_event[0], song->tracks[0].head);
  EXPECT_EQ(play_state.next_event[9], song->tracks[9].head);
  EXPECT_EQ(Step("M0"), (Calls{"on 40 1000", "pan 6", "vol 200"}));
}

TEST_F(PlayStepTest, LoopToAnotherStartSeeksThere) {
  song->loop_start = 16;
  song->loop_end = 20;
  SetList(*song, 0, {{2, 40, 1}, {17, 41, 1}});
  SeekPlayPosition(*song, 0);
  // Play starts before the loop, so steps 0 to 19 run once and the jump lands on 16. The event at
  // 2 lies before that, which makes the one at 17 the next.
  Steps(20);
  EXPECT_EQ(play_state.play_step, 16);
  EXPECT_EQ(play_state.next_event[0], song->tracks[0].head->next);
}

// The jump takes the cursors the seek found (a walk from the heads of full lists on the audio
// thread would cost a whole list per track at every pass): with the heads gone after the seek,
// it still lands on the loop start's events.
TEST_F(PlayStepTest, TheJumpBackWalksNoList) {
  song->loop_start = 16;
  song->loop_end = 20;
  SetList(*song, 0, {{2, 40, 1}, {17, 41, 1}});
  SetList(*song, 12, {{16, 36, 1}});
  SeekPlayPosition(*song, 0);
  // These pointers are taken before the heads are cleared, as the events can't be reached through
  // the song afterwards. The drum event sits exactly on the loop start and still counts as its
  // first.
  const NoteEvent* melody_at_loop = song->tracks[0].head->next;
  const NoteEvent* drum_at_loop = song->tracks[12].head;
  for (Track& t : song->tracks)
    t.head = nullptr;
  Steps(20);
  EXPECT_EQ(play_state.play_step, 16);
  EXPECT_EQ(play_state.next_event[0], melody_at_loop);
  EXPECT_EQ(play_state.next_event[12], drum_at_loop);
}

// Cursors found for another song or another loop start are never taken: the jump then finds
// the loop start's events itself.
TEST_F(PlayStepTest, TheJumpFindsTheEventsOfTheSongAndLoopStartItPlays) {
  std::unique_ptr<Song> other = std::make_unique<Song>();
  other->InitDefaults();
  for (Song* s : {song.get(), other.get()}) {
    s->loop_start = 8;
    s->loop_end = 12;
  }
  SetList(*song, 0, {{8, 40, 1}});
  SetList(*other, 0, {{9, 45, 1}});
  SeekPlayPosition(*song, 0);
  // Step plays only the fixture's song, so the other one is stepped directly. Both songs have the
  // same loop points, so only the song itself tells that the cursors from the seek don't fit.
  for (int s = 0; s < 12; ++s) {
    std::lock_guard<std::recursive_mutex> lock(EngineMutex());
    PlayStep(*other);
  }
  EXPECT_EQ(play_state.play_step, 8);
  EXPECT_EQ(play_state.next_event[0], other->tracks[0].head);

  SetList(*song, 0, {{4, 40, 1}, {8, 41, 1}});
  SeekPlayPosition(*song, 0);
  song->loop_start = 3;  // after the seek, as no play would
  // The seek found the event at 8 for loop start 8. From loop start 3 the event at 4 comes first,
  // so taking the old cursor would skip it.
  Steps(12);
  EXPECT_EQ(play_state.play_step, 3);
  EXPECT_EQ(play_state.next_event[0], song->tracks[0].head);
}

TEST_F(PlayStepTest, PlayStartedAtOrBeyondTheLoopEndNeverLoops) {
  song->loop_end = 64;
  for (int32_t start : {64, 160}) {
    SeekPlayPosition(*song, start);
    // Starting at 64, the first step moves the position to 65. A jump made whenever the position
    // is at or past the loop end would fire here; it must happen only on reaching the end from
    // below.
    Steps(300);
    EXPECT_EQ(play_state.play_step, start + 300);
  }
}

TEST_F(PlayStepTest, SeekFindsFirstEventAtOrAfterAndLeavesHoldCounts) {
  SetList(*song, 0, {{0, 40, 8}, {4, 41, 1}, {9, 42, 1}});
  SeekPlayPosition(*song, 0);
  Step("");
  ASSERT_EQ(play_state.hold_count[0], 7);
  SeekPlayPosition(*song, 4);
  EXPECT_EQ(play_state.play_step, 4);
  EXPECT_EQ(play_state.next_event[0]->pos, 4);
  EXPECT_EQ(play_state.hold_count[0], 7);
  SeekPlayPosition(*song, 5);
  EXPECT_EQ(play_state.next_event[0]->pos, 9);
  // The count of 7 from the first note survives these seeks and outlasts the four steps below,
  // which is why they show no release either.
  SeekPlayPosition(*song, 10);
  EXPECT_EQ(play_state.next_event[0], nullptr);
  EXPECT_EQ(play_state.next_event[1], nullptr);  // empty list
  // Past the last event the track stays silent.
  for (int s = 0; s < 4; ++s)
    EXPECT_EQ(Step("M0"), Calls{});
}

// Hold counts are zero here and no step has run, so the releases come from the call itself. The
// whole record is compared, so a drum call or a different order would fail too.
TEST_F(PlayStepTest, ReleaseMelodyVoicesReleasesAllEight) {
  ReleaseMelodyVoices();
  Calls expected;
  for (const char* voice : {"M0", "M1", "M2", "M3", "M4", "M5", "M6", "M7"})
    expected.push_back(std::string(voice) + " release");
  EXPECT_EQ(voice_calls, expected);
}

}  // namespace

// The hand-off ring between the audio thread and the GUI thread.

#include "player/play_ticks.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio/engine.h"
#include "player/play_state.h"

namespace {

// The frame is derived from the other two fields, so Tick(2, 1) has frame 2001. Tests use it as
// the time a record falls due and, with two threads, to tell whether a record arrived whole.
PlayTick Tick(int32_t measure, int32_t step, uint8_t turn_page = 0) {
  PlayTick t;
  t.frame = int64_t(measure) * 1000 + step;
  t.measure = measure;
  t.step = step;
  t.turn_page = turn_page;
  return t;
}

TEST(PlayTicks, PopsInOrderAndThenReportsEmpty) {
  auto ring = std::make_unique<PlayTickRing>();
  for (int i = 0; i < 5; ++i)
    ASSERT_EQ(PushPlayTick(*ring, Tick(i, i + 1)), 1);
  PlayTick out;
  for (int i = 0; i < 5; ++i) {
    ASSERT_EQ(PopPlayTick(*ring, &out), 1);
    EXPECT_EQ(out.measure, i);
    EXPECT_EQ(out.step, i + 1);
  }
  EXPECT_EQ(PopPlayTick(*ring, &out), 0);
}

// Every one of the PLAY_TICK_CAPACITY slots can be filled. A push into a full ring returns 0 and
// leaves the waiting records alone, so the oldest, measure 0, is still the first one popped.
TEST(PlayTicks, FullRingDropsNewTicksAndCountsThem) {
  auto ring = std::make_unique<PlayTickRing>();
  for (size_t i = 0; i < PLAY_TICK_CAPACITY; ++i)
    ASSERT_EQ(PushPlayTick(*ring, Tick(int32_t(i), 0)), 1);
  EXPECT_EQ(PushPlayTick(*ring, Tick(-1, 0)), 0);
  EXPECT_EQ(ring->dropped.load(), 1u);

  // One pop frees one slot; the ring then wraps around its end.
  PlayTick out;
  ASSERT_EQ(PopPlayTick(*ring, &out), 1);
  EXPECT_EQ(out.measure, 0);
  EXPECT_EQ(PushPlayTick(*ring, Tick(7777, 0)), 1);
  int32_t last = -1;
  while (PopPlayTick(*ring, &out))
    last = out.measure;
  EXPECT_EQ(last, 7777);
}

TEST(PlayTicks, DrainShowsEachReadOutThenTurnsThePage) {
  auto ring = std::make_unique<PlayTickRing>();
  PushPlayTick(*ring, Tick(1, 15));
  PushPlayTick(*ring, Tick(2, 0, 1));
  PushPlayTick(*ring, Tick(2, 1));
  std::vector<std::string> calls;
  PlayerHooks hooks;
  hooks.show_play_position = [&](int m, int s) {
    calls.push_back("show " + std::to_string(m) + " " + std::to_string(s));
  };
  hooks.scroll_set_measure = [&](int m) { calls.push_back("page " + std::to_string(m)); };
  // The result counts records, not hook calls: the page turn makes four calls out of three
  // records.
  EXPECT_EQ(DrainPlayTicks(*ring, hooks), 3);
  EXPECT_EQ(calls, (std::vector<std::string>{"show 1 15", "show 2 0", "page 2", "show 2 1"}));
  EXPECT_EQ(DrainPlayTicks(*ring, hooks), 0);
  // Empty hooks are allowed.
  PushPlayTick(*ring, Tick(3, 0, 1));
  EXPECT_EQ(DrainPlayTicks(*ring, PlayerHooks{}), 1);
}

TEST(PlayTicks, DiscardForgetsWaitingTicks) {
  auto ring = std::make_unique<PlayTickRing>();
  PushPlayTick(*ring, Tick(1, 1));
  PushPlayTick(*ring, Tick(1, 2));
  DiscardPlayTicks(*ring);
  PlayTick out;
  EXPECT_EQ(PopPlayTick(*ring, &out), 0);
  // The ring has to stay usable after a discard, with the next push being the first record popped.
  PushPlayTick(*ring, Tick(4, 4));
  ASSERT_EQ(PopPlayTick(*ring, &out), 1);
  EXPECT_EQ(out.measure, 4);
}

// Drains what is due at heard_frame and returns the hook calls as text, "2:0" for a read-out and
// "page 2" for a page turn. Records not yet due stay in the ring for a later call.
std::vector<std::string> Drained(PlayTickRing& ring, int64_t heard_frame) {
  std::vector<std::string> calls;
  PlayerHooks hooks;
  hooks.show_play_position = [&](int m, int s) {
    calls.push_back(std::to_string(m) + ":" + std::to_string(s));
  };
  hooks.scroll_set_measure = [&](int m) { calls.push_back("page " + std::to_string(m)); };
  DrainPlayTicksHeardBy(ring, hooks, heard_frame);
  return calls;
}

using Calls = std::vector<std::string>;

TEST(PlayTicks, ARecordWaitsUntilItsStepIsHeard) {
  auto ring = std::make_unique<PlayTickRing>();
  PushPlayTick(*ring, Tick(1, 15));    // frame 1015
  PushPlayTick(*ring, Tick(2, 0, 1));  // frame 2000, with the page turn
  PushPlayTick(*ring, Tick(2, 1));     // frame 2001
  // A record is due once the heard frame reaches its own: 1014 is one short of 1015. Likewise 2000
  // lets the page turn through but holds back the record at 2001.
  EXPECT_EQ(Drained(*ring, 1014), Calls{});
  EXPECT_EQ(Drained(*ring, 1015), Calls{"1:15"});
  EXPECT_EQ(Drained(*ring, 2000), (Calls{"2:0", "page 2"}));
  EXPECT_EQ(Drained(*ring, 1999), Calls{});
  EXPECT_EQ(Drained(*ring, 5000), Calls{"2:1"});
}

TEST(PlayTicks, RecordsMadeBeforeTheGuiMovedThePositionAreSkipped) {
  auto ring = std::make_unique<PlayTickRing>();
  PushPlayTick(*ring, Tick(1, 0, 1));
  PushPlayTick(*ring, Tick(1, 1));
  MarkPlayTicksStale(*ring);
  PushPlayTick(*ring, Tick(7, 0, 1));
  // Stale records go even before they are due; the new one waits for its frame.
  EXPECT_EQ(Drained(*ring, 0), Calls{});
  // The first two records have frames 1000 and 1001 and would be due by now, so their absence
  // shows that they were skipped and not merely waiting.
  EXPECT_EQ(Drained(*ring, 7000), (Calls{"7:0", "page 7"}));
}

TEST(PlayTicks, ASeekMakesEarlierRecordsStaleButTheLoopJumpDoesNot) {
  auto song = std::make_unique<Song>();
  song->beats_per_bar = 1;
  song->steps_per_beat = 2;
  song->loop_start = 0;
  song->loop_end = 3;
  // The ring is a global shared with other tests, so their leftovers have to go first.
  DiscardPlayTicks(play_ticks);
  SeekPlayPosition(*song, 0);
  {
    std::lock_guard<std::recursive_mutex> lock(EngineMutex());
    for (int i = 0; i < 4; ++i)
      PlayStep(*song);  // steps 0, 1, 2, then 0 again after the loop jump
  }
  // With two steps to a measure, step 2 is 1:0. It turns no page because the loop jump follows it.
  // INT64_MAX makes every record due, so only staleness could hold one back.
  EXPECT_EQ(Drained(play_ticks, INT64_MAX),
            (Calls{"0:0", "page 0", "0:1", "1:0", "0:0", "page 0"}));
  {
    std::lock_guard<std::recursive_mutex> lock(EngineMutex());
    PlayStep(*song);
  }
  SeekPlayPosition(*song, 2);  // as a scroll does while the song plays
  EXPECT_EQ(Drained(play_ticks, INT64_MAX), Calls{});
}

// A producer and a consumer on two threads: every tick arrives once, whole and in order, or
// is counted as dropped. Run under ThreadSanitizer this also checks the memory ordering.
TEST(PlayTicks, TwoThreadsSeeEveryTickWholeAndInOrder) {
  auto ring = std::make_unique<PlayTickRing>();
  constexpr int32_t COUNT = 200000;
  // Each tick can be checked from its number alone: tick 35 has step 3, frame 35003 and no page
  // turn.
  std::thread producer([&ring] {
    for (int32_t i = 0; i < COUNT; ++i)
      PushPlayTick(*ring, Tick(i, i % 16, uint8_t(i % 16 == 0)));
  });
  int64_t received = 0;
  int32_t last = -1;
  bool whole = true;
  PlayTick out;
  for (;;) {
    // This has to be read before the ring is emptied. Once the sum reaches COUNT no push is left,
    // so the pops that follow get everything; read after them, it could miss a tick pushed in
    // between.
    const bool finished = ring->written.load() + ring->dropped.load() == uint64_t(COUNT);
    while (PopPlayTick(*ring, &out)) {
      // Measures only have to rise, not follow each other by one, since dropped ticks leave gaps.
      whole = whole && out.measure > last && out.step == out.measure % 16 &&
              out.frame == int64_t(out.measure) * 1000 + out.step &&
              out.turn_page == (out.step == 0);
      last = out.measure;
      ++received;
    }
    if (finished) break;
    std::this_thread::yield();
  }
  producer.join();
  EXPECT_TRUE(whole);
  EXPECT_EQ(received + int64_t(ring->dropped.load()), COUNT);
}

}  // namespace

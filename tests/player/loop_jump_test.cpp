// The loop's jump back over full pools (16 tracks of 10000 events), wherever the loop lies:
// a render must sound exactly as one whose every step's cursors come from a walk of the lists
// from their heads. The reference render seeks to the step about to play before each step, so
// no cursor it plays from was carried over from an earlier step or from the jump.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench/dense_song.h"
#include "platform/audio/engine.h"
#include "player/play_state.h"
#include "player/play_ticks.h"
#include "player/song_render.h"
#include "tests/player/dense_song.h"
#include "tests/player/sound_setup.h"

namespace {

using Samples = std::vector<int16_t>;

// The last step that holds an event in the full pools below (events on every second step).
constexpr int32_t LAST_EVENT = 2 * (DEFAULT_NOTE_CAPACITY - 1);

// Renders `steps` steps from `from_step` in pieces of one step each, seeking to the step about
// to play between them: every step plays from cursors a walk of the lists has just found.
Samples RenderSeekingEveryStep(const Song& song, int32_t from_step, uint64_t steps) {
  const uint64_t frames = FramesForSteps(song, steps);
  Samples out(2 * frames);
  EXPECT_EQ(StartOfflinePlay(song, from_step), 1);
  for (uint64_t k = 0; k < steps; ++k) {
    const uint64_t begin = FramesForSteps(song, k), end = FramesForSteps(song, k + 1);
    // Piece k starts with step k (step 0 was played by the start itself).
    if (k > 0) SeekPlayPosition(song, play_state.play_step);
    RenderOffline(out.data() + 2 * begin, end - begin);
  }
  EndOfflinePlay();
  return out;
}

Samples RenderAtOnce(const Song& song, int32_t from_step, uint64_t steps) {
  Samples out;
  EXPECT_EQ(RenderSong(song, from_step, FramesForSteps(song, steps), out), 1);
  return out;
}

// The first frame where two renders of the same length part, or -1.
int64_t FirstDifference(const Samples& a, const Samples& b) {
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i]) return int64_t(i / 2);
  return -1;
}

bool Sounds(const Samples& s) {
  for (int16_t v : s)
    if (v != 0) return true;
  return false;
}

struct LoopJumpTest : ::testing::Test {
  std::unique_ptr<Song> song = std::make_unique<Song>();

  // The song with full pools, on fresh voices: each render starts from the same sound, with
  // nothing left ringing or alternating from the render before.
  void MakeSong(int32_t loop_start, int32_t loop_end) {
    PrepareSongVoices(*song);
    FillEveryPool(*song);
    LoadEightDrumSamples();
    song->wait_ms = 10;  // 480 frames a step: many passes in a short render
    song->loop_start = loop_start;
    song->loop_end = loop_end;
  }

  // Moves every event of every list `by` steps later (the entries and links stay).
  void MoveEveryEvent(int32_t by) {
    for (Track& t : song->tracks)
      for (NoteEvent* e = t.head; e; e = e->next)
        e->pos += by;
  }

  // Renders a play from `from` over the loop [loop_start, loop_end) both ways and expects the
  // same frames: to the loop end, `passes` whole passes and `extra` steps more. `before` runs
  // on the fresh song before each of the two renders.
  void ExpectSameAsWalking(
      int32_t loop_start, int32_t loop_end, int32_t from, int passes, int extra,
      const std::function<void()>& before = [] {}) {
    SCOPED_TRACE("loop " + std::to_string(loop_start) + ".." + std::to_string(loop_end) + " from " +
                 std::to_string(from));
    const int64_t range = loop_end - loop_start;
    const uint64_t steps = uint64_t(loop_end - from + passes * range + extra);
    MakeSong(loop_start, loop_end);
    before();
    const Samples reference = RenderSeekingEveryStep(*song, from, steps);
    MakeSong(loop_start, loop_end);
    before();
    const Samples played = RenderAtOnce(*song, from, steps);
    ASSERT_EQ(played.size(), reference.size());
    EXPECT_TRUE(Sounds(reference));
    EXPECT_EQ(FirstDifference(played, reference), -1);
    // Where the play ended shows that it jumped back every time.
    EXPECT_EQ(play_state.play_step, loop_start + extra % range);
  }
};

struct LoopCase {
  const char* what;
  int32_t loop_start, loop_end, from;
  int passes, extra;
};

TEST_F(LoopJumpTest, EveryLoopPlacementSoundsAsTheWalkOfTheListsWould) {
  const LoopCase cases[] = {
      {"the loop from step 0", 0, 40, 0, 3, 20},
      {"a start on an event, played from before it", 19980, 19990, 19970, 3, 4},
      {"a start between events, played from before it", 19981, 19991, 19960, 3, 5},
      {"a start on the last event", LAST_EVENT, LAST_EVENT + 6, LAST_EVENT - 4, 4, 3},
      {"a start after the last event, notes ringing into it", LAST_EVENT + 1, LAST_EVENT + 5,
       LAST_EVENT - 3, 5, 2},
      {"a loop wholly after the last event", LAST_EVENT + 9, LAST_EVENT + 12, LAST_EVENT - 1, 5, 1},
      {"a one-step loop on an event", 10000, 10001, 9996, 7, 0},
      {"a one-step loop between events, notes ringing into it", 10001, 10002, 9997, 8, 0},
      {"a one-step loop on an event, started on it", 10000, 10001, 10000, 8, 0},
      {"a play started inside the loop", 5000, 5012, 5007, 3, 6},
      {"a play started on the loop start", 12000, 12007, 12000, 4, 3},
      {"a play started on the step before the loop end", 12000, 12007, 12006, 4, 3},
      {"a loop over the whole lists, back to their heads", 0, LAST_EVENT + 1, LAST_EVENT - 2, 0, 9},
  };
  for (const LoopCase& c : cases) {
    SCOPED_TRACE(c.what);
    ExpectSameAsWalking(c.loop_start, c.loop_end, c.from, c.passes, c.extra);
  }
}

// Each play finds its own loop start's events, not those of the play before it: one over
// another loop, or over the same loop start before the lists moved (while nothing played).
TEST_F(LoopJumpTest, EachPlayJumpsToItsOwnLoopStartsEvents) {
  const auto play_over = [this](int32_t loop_start, int32_t loop_end) {
    const int32_t start = song->loop_start, end = song->loop_end;
    song->loop_start = loop_start;
    song->loop_end = loop_end;
    Samples earlier;
    ASSERT_EQ(RenderSong(*song, loop_start - 5, FramesForSteps(*song, 30), earlier), 1);
    song->loop_start = start;
    song->loop_end = end;
  };
  ExpectSameAsWalking(7001, 7009, 6995, 3, 4, [&] { play_over(6000, 6010); });
  for (int32_t by : {1, 2}) {
    SCOPED_TRACE("events moved by " + std::to_string(by));
    ExpectSameAsWalking(7001, 7009, 6995, 3, 4, [&] {
      play_over(7001, 7009);
      MoveEveryEvent(by);
    });
  }
}

}  // namespace

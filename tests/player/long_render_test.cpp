// An hour of the dense song rendered offline, piece by piece as a device would take it: every
// step starts on its exact frame, in order through every loop jump, and the render neither
// allocates nor grows the process.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include "platform/audio/engine.h"
#include "player/play_ticks.h"
#include "player/play_timer.h"
#include "player/song_render.h"
#include "tests/player/allocation_counter.h"
#include "tests/player/dense_song.h"

namespace {

// The process's resident memory that is not backed by a file (its heap, stacks and other
// anonymous pages; code pages that fault in later do not count), read without allocating: a
// stream would allocate, and count.
int64_t AnonymousResidentBytes() {
  char text[128] = {};
  const int fd = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  const ssize_t n = ::read(fd, text, sizeof text - 1);
  ::close(fd);
  long total = 0, resident = 0, file_backed = 0;
  if (n <= 0 || std::sscanf(text, "%ld %ld %ld", &total, &resident, &file_backed) != 3) return -1;
  return int64_t(resident - file_backed) * ::sysconf(_SC_PAGESIZE);
}

TEST(LongRender, AnHourOfTheDenseSongKeepsEveryStepOnItsFrameAndGrowsNothing) {
  std::unique_ptr<Song> song = FilledSong(4080);  // loops over its 4080 steps (the default loop)
  LoadEightDrumSamples();
  ASSERT_EQ(song->loop_start, 0);
  ASSERT_EQ(song->loop_end, 4080);
  const double frames_per_step = FramesPerStep(song->wait_ms);
  const uint64_t steps = uint64_t(std::ceil(3600.0 * 1000 / song->wait_ms));
  const uint64_t frames = FramesForSteps(*song, steps);
  const uint64_t first_loop_frames = FramesForSteps(*song, uint64_t(song->loop_end));
  ASSERT_GE(frames, uint64_t(3600) * uint64_t(MixRate()));

  constexpr size_t PIECE = 256;  // frames per render call, as a device callback asks
  int16_t buffer[2 * PIECE];
  ASSERT_EQ(StartOfflinePlay(*song, 0), 1);
  const int64_t start = RenderedFrames();
  const uint64_t dropped_before = play_ticks.dropped.load();
  const uint64_t allocations_before = AllocationsSoFar();
  int64_t resident_after_first_loop = 0;
  uint64_t step = 0;
  int64_t steps_off_their_frame = 0, steps_out_of_order = 0;
  for (uint64_t done = 0; done < frames;) {
    const size_t n = size_t(std::min<uint64_t>(PIECE, frames - done));
    RenderOffline(buffer, n);
    done += n;
    PlayTick t;
    while (PopPlayTick(play_ticks, &t)) {
      const int64_t expected_frame = start + int64_t(std::floor(double(step) * frames_per_step));
      if (t.frame != expected_frame && steps_off_their_frame++ == 0)
        ADD_FAILURE() << "step " << step << " at frame " << t.frame << ", not " << expected_frame;
      const uint64_t position = uint64_t(t.measure) * uint64_t(song->StepsPerMeasure()) + t.step;
      if (position != step % uint64_t(song->loop_end) && steps_out_of_order++ == 0)
        ADD_FAILURE() << "step " << step << " played position " << position;
      ++step;
    }
    if (done == first_loop_frames) resident_after_first_loop = AnonymousResidentBytes();
  }
  const uint64_t allocations = AllocationsSoFar() - allocations_before;
  const int64_t resident_at_end = AnonymousResidentBytes();
  EndOfflinePlay();

  EXPECT_EQ(step, steps);
  EXPECT_EQ(steps_off_their_frame, 0);
  EXPECT_EQ(steps_out_of_order, 0);
  EXPECT_EQ(play_ticks.dropped.load(), dropped_before);
  EXPECT_EQ(allocations, 0u);
  // Nothing allocates, so the process may not grow after the first pass through the song (a
  // leak of a few bytes a step would be several times the slack).
  ASSERT_GT(resident_after_first_loop, 0);
  EXPECT_LE(resident_at_end - resident_after_first_loop, 64 * 1024);
}

}  // namespace

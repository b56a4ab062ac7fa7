// The GUI's entry points to the play: seek, start, stop and the release of the melody voices.
// Each takes the engine mutex for one short step (a seek walks the lists before it).

#include <algorithm>
#include <cmath>
#include <iterator>
#include <mutex>

#include "platform/audio/engine.h"
#include "player/play_state.h"
#include "player/play_ticks.h"
#include "player/play_timer.h"
#include "song/song.h"
#include "sound/melody_voice.h"

void SeekPlayPosition(const Song& song, int32_t step) {
  // The lists do not change while a seek can run, so the walk needs no lock; only the
  // hand-over to the play state does.
  const NoteEvent* cursors[TRACK_COUNT];
  LoopStartCursors loop;
  FindSeekCursors(song, step, cursors, loop);
  std::lock_guard lock(EngineMutex());
  std::copy(std::begin(cursors), std::end(cursors), play_state.next_event);
  play_state.loop_start_cursors = loop;
  play_state.play_step = step;
  // The read-out records still waiting tell of the old position; the loop's jump back is
  // part of the play and keeps them.
  MarkPlayTicksStale(play_ticks);
}

void ReleaseMelodyVoices() {
  std::lock_guard lock(EngineMutex());
  for (int t = 0; t < MELODY_TRACK_COUNT; ++t)
    MelodyControl(0, MELODY_RELEASE, t, 0);
}

int StartPlayTimer(uint32_t delay_ms) {
  return StartPlayTimer(the_song, delay_ms);
}

int StartPlayTimer(const Song& song, uint32_t delay_ms) {
  std::lock_guard lock(EngineMutex());
  if (delay_ms < 1) {
    StopStepClock();
    return 1;
  }
  InstallSongStepper(song);
  const double frames_per_step = FramesPerStep(delay_ms);
  // The limiter's blocks fall where they do in a render of the song from its start. The frame
  // rendered next is the song's frame of the step before play_step: the first step of the clock
  // comes one step's frames later (a play played its first step already, or plays it then).
  AlignRenderLimiter(
      static_cast<int64_t>(std::floor((play_state.play_step - 1) * frames_per_step)));
  StartStepClock(frames_per_step);
  return 1;
}

int StopPlayTimer() {
  // The render loop holds this mutex for a whole render call, steps included: once we have
  // it no step is running, and with the clock stopped none will start.
  std::lock_guard lock(EngineMutex());
  const int was_running = StepClockRunning();
  StopStepClock();
  return was_running;
}

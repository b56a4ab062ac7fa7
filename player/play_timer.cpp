#include "player/play_timer.h"

#include <mutex>

#include "platform/audio/engine.h"
#include "player/play_state.h"
#include "song/song.h"

namespace {

// The step handler of a play: one step of the song being played at each boundary.
struct SongStepper final : StepHandler {
  const Song* song = nullptr;
  void OnStep() override { PlayStep(*song); }
};

SongStepper song_stepper;  // guarded by the engine mutex, like the clock it is installed on

}  // namespace

double FramesPerStep(uint32_t delay_ms) {
  return double(delay_ms) * MixRate() / 1000.0;
}

int BeginTimerResolution() {
  return 1;
}

int StartPlayTimer(uint32_t delay_ms) {
  return StartPlayTimer(the_song, delay_ms);
}

int StartPlayTimer(const Song& song, uint32_t delay_ms) {
  std::lock_guard<std::recursive_mutex> lock(EngineMutex());
  if (delay_ms < 1) {
    StopStepClock();
    return 1;
  }
  song_stepper.song = &song;
  SetStepHandler(&song_stepper);
  StartStepClock(FramesPerStep(delay_ms));
  return 1;
}

int StopPlayTimer() {
  // The render loop holds this mutex for a whole render call, steps included: once we have
  // it no step is running, and with the clock stopped none will start.
  std::lock_guard<std::recursive_mutex> lock(EngineMutex());
  const int was_running = StepClockRunning();
  StopStepClock();
  return was_running;
}

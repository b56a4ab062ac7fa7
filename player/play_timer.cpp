// The step handler that plays a song on the render loop's step clock. Starting and stopping
// it from the GUI is play_control.cpp's.

#include "player/play_timer.h"

#include "platform/audio/engine.h"
#include "player/play_state.h"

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

void InstallSongStepper(const Song& song) {
  song_stepper.song = &song;
  SetStepHandler(&song_stepper);
}

// The GUI thread's voice operations while the null output renders and the step handler plays
// notes on the render thread: everything is serialised by the engine mutex, so nothing is
// lost, nothing crashes and the render loop keeps going. Most useful under ThreadSanitizer
// (MURVANE_TSAN).

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "platform/audio/audio_output.h"
#include "platform/audio/engine.h"
#include "platform/audio/mixer.h"
#include "sound/drum_voice.h"
#include "sound/melody_voice.h"
#include "sound/note_preview.h"
#include "sound/sound_device.h"
#include "sound/wave_table.h"

namespace {

std::atomic<int> steps{0};

// What a sequencer step does: notes, pan and volume on every voice.
struct NoteStepper final : StepHandler {
  void OnStep() override;
};

void NoteStepper::OnStep() {
  const int n = steps.fetch_add(1);
  for (int track = 0; track < MELODY_VOICE_COUNT; track++) {
    MelodyControl(static_cast<uint8_t>(24 + (n + track) % 48), MELODY_NOTE_ON, track, 1000);
    MelodySetPan(n % 13, track);
    MelodySetVolume(n % 255, track);
  }
  for (int drum = 0; drum < DRUM_COUNT; drum++) {
    DrumControl(static_cast<uint8_t>(20 + n % 40), DRUM_HIT, drum);
    DrumSetVolume(200, drum);
  }
}

TEST(ConcurrencyTest, GuiOperationsDuringPlaybackAreSerialisedWithTheRenderThread) {
  ASSERT_EQ(SoundInit(SoundOutput::OFFLINE), 1);
  ASSERT_EQ(LoadWaveTableFrom(MURVANE_TEST_WAVE_DAT), 1);
  for (int track = 0; track < MELODY_VOICE_COUNT; track++)
    SelectMelodyWave(track, 0);
  for (int drum = 0; drum < DRUM_COUNT; drum++)
    LoadDrumSample("HiHatClose", drum);
  ASSERT_EQ(StartNullOutput(), 1);
  NoteStepper stepper;
  {
    // As the GUI's entry points do: the clock is the render loop's, under the engine mutex.
    std::lock_guard lock(EngineMutex());
    SetStepHandler(&stepper);
    StartStepClock(MixRate() * 5 / 1000.0);  // a step every 5 ms
  }

  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(400);
  int rounds = 0;
  while (std::chrono::steady_clock::now() < until) {
    const int track = rounds % 16;
    PreviewNote(36 + rounds % 24, track, 1000);
    if (rounds % 7 == 0) SelectMelodyWave(rounds % 8, static_cast<uint8_t>(rounds % 100));
    if (rounds % 5 == 0) LoadDrumSample(drum_names[rounds % DRUM_NAME_COUNT], rounds % 8);
    if (rounds % 11 == 0) {
      std::lock_guard lock(EngineMutex());
      MelodyControl(0, MELODY_RELEASE, rounds % 8, 1000);
    }
    rounds++;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  {
    std::lock_guard lock(EngineMutex());
    StopStepClock();
    SetStepHandler(nullptr);
  }
  StopNullOutput();
  SoundShutdown();
  EXPECT_GT(steps.load(), 20);
  EXPECT_GT(rounds, 100);
}

}  // namespace

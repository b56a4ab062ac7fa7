// Without a sound engine (never started, or shut down) every voice operation is harmless.

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/audio/engine.h"
#include "platform/audio/mixer.h"
#include "sound/drum_voice.h"
#include "sound/melody_voice.h"
#include "sound/note_preview.h"
#include "sound/sound_device.h"
#include "sound/wave_table.h"

namespace {

void UseEveryVoiceOperation() {
  // The range goes past both ends on purpose. For the drum calls, track - 8 runs from -9 to 8,
  // which puts bad indices on either side of the valid 0..7.
  for (int track = -1; track <= 16; track++) {
    SelectMelodyWave(track, 0);
    MelodySetPitch(9, track, 1000);
    // Three note-ons for the three ways a note can start: from silence, the same key again, and
    // key 57, which lies in octave 4 instead of 3.
    MelodyControl(45, MELODY_NOTE_ON, track, 1000);
    MelodyControl(45, MELODY_NOTE_ON, track, 1000);
    MelodyControl(57, MELODY_NOTE_ON, track, 1000);
    MelodySetPan(0, track);
    MelodySetVolume(0, track);
    MelodyControl(0, MELODY_STOP, track, 1000);
    MelodyControl(0, MELODY_RELEASE, track, 1000);
    LoadDrumSample("Snare1", track - 8);
    DrumControl(36, DRUM_HIT, track - 8);
    DrumSetPan(3, track - 8);
    DrumSetVolume(100, track - 8);
    DrumControl(36, DRUM_STOP, track - 8);
    PreviewNote(36, track, 1000);
  }
  // Two values per stereo frame. The vector starts out zeroed, so the check holds whether the
  // render writes silence or writes nothing.
  std::vector<int16_t> out(2 * 4800);
  RenderOffline(out.data(), 4800);
  for (int16_t v : out)
    ASSERT_EQ(v, 0);
}

TEST(NoDeviceTest, VoiceOperationsBeforeTheEngineStartsDoNothing) {
  // Runs without SoundInit. The voices are globals, and the loads tried here must not leave a
  // buffer in them.
  UseEveryVoiceOperation();
  for (int track = 0; track < MELODY_VOICE_COUNT; track++)
    for (int octave = 0; octave < OCTAVE_COUNT; octave++)
      EXPECT_EQ(melody_voices[track].buffers[octave][0], nullptr);
  for (int drum = 0; drum < DRUM_COUNT; drum++)
    EXPECT_EQ(drum_voices[drum].buffer, nullptr);
}

TEST(NoDeviceTest, VoiceOperationsAfterShutdownDoNothing) {
  ASSERT_EQ(SoundInit(SoundOutput::OFFLINE), 1);
  for (int track = 0; track < MELODY_VOICE_COUNT; track++)
    SelectMelodyWave(track, 0);
  for (int drum = 0; drum < DRUM_COUNT; drum++)
    LoadDrumSample("BassDram", drum);
  // Leaves a note sounding, so that shutdown has to deal with a playing buffer and not only with
  // idle ones.
  MelodyControl(45, MELODY_NOTE_ON, 0, 1000);
  SoundShutdown();
  // Shutdown must clear the voices' pointers, because the operations below go through the same
  // globals again.
  for (int drum = 0; drum < DRUM_COUNT; drum++)
    EXPECT_EQ(drum_voices[drum].buffer, nullptr);
  UseEveryVoiceOperation();
  SoundShutdown();  // twice is fine
}

TEST(NoDeviceTest, TheEngineStartsWithTheNullOutputWhenThereIsNoSoundCard) {
  // With no sound card this runs the null output; on a machine with one, the device. Either
  // way the render loop advances in real time and shutdown stops it.
  ASSERT_EQ(SoundInit(SoundOutput::DEVICE), 1);
  SelectMelodyWave(0, 0);
  {
    // The output renders already: the note goes in under the engine mutex, as the GUI's do.
    std::lock_guard lock(EngineMutex());
    MelodyControl(45, MELODY_NOTE_ON, 0, 1000);
  }
  const int64_t before = RenderedFrames();
  for (int i = 0; i < 100 && RenderedFrames() == before; i++)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_GT(RenderedFrames(), before);
  SoundShutdown();
  const int64_t after = RenderedFrames();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(RenderedFrames(), after);
}

}  // namespace

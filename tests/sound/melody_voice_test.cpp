// Melody voices: their rates, every row of the note mode table, pan and volume, and what the
// mixed output sounds like.

#include "sound/melody_voice.h"

#include "sound_fixture.h"

namespace {

using MelodyVoiceTest = SoundTest;

SoundBufferState BufferState(int track, int octave, int copy) {
  return GetSoundBufferState(melody_voices[track].buffers[octave][copy]);
}

TEST_F(MelodyVoiceTest, PitchSetsEveryBufferFromTheOctaveAndSemitoneTables) {
  struct Case {
    int key, freq_adjust, octave, rate;
  } cases[] = {
      {45, 1000, 3, 56320}, {45, 1000, 0, 14080}, {45, 1000, 1, 28160}, {45, 1000, 7, 56320},
      {0, 100, 0, 7452},    {95, 1900, 7, 64132}, {36, 1000, 3, 33408}, {40, 1000, 3, 42112},
  };
  for (const Case& c : cases) {
    MelodySetPitch(c.key % 12, 2, c.freq_adjust);
    EXPECT_EQ(BufferState(2, c.octave, 0).frequency, c.rate) << c.key << " octave " << c.octave;
    EXPECT_EQ(BufferState(2, c.octave, 1).frequency, c.rate) << c.key << " octave " << c.octave;
  }
  // Other tracks keep their rates.
  EXPECT_EQ(BufferState(3, 3, 0).frequency, melody_format.samples_per_second);
}

// One key in each octave, each on another semitone: the buffer of the key's octave has the
// octave's length, plays at the octave's rate, and sounds an octave above the one below.
TEST_F(MelodyVoiceTest, OneKeyOfEveryOctaveSoundsAtItsOctavesRateAndPitch) {
  struct Case {
    int key;
    uint32_t length;
    int32_t rate;
    double hz;
  } cases[] = {
      {9, 256, 14080, 55.0},   {12, 256, 16704, 65.25}, {28, 128, 21056, 164.5},
      {43, 128, 50048, 391.0}, {49, 64, 35584, 556.0},  {71, 32, 63232, 1976.0},
      {77, 16, 44672, 2792.0}, {94, 8, 59648, 7456.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    SoundShutdown();
    SetUp();
    MelodyControl(static_cast<uint8_t>(c.key), MELODY_NOTE_ON, 0, 1000);
    const SoundBufferState s = BufferState(0, c.key / 12, 0);
    EXPECT_TRUE(s.playing);
    EXPECT_EQ(s.length, c.length);
    EXPECT_EQ(s.frequency, c.rate);
    const StereoRender r = Render(48000);
    EXPECT_NEAR(MeasureFrequency(r.left, 48000), c.hz, c.hz * 1e-3);
  }
}

TEST_F(MelodyVoiceTest, Key45SoundsAt440HzInTheMixedOutput) {
  MelodyControl(45, MELODY_NOTE_ON, 0, 1000);
  for (int copy = 0; copy < 2; copy++)
    EXPECT_EQ(BufferState(0, 3, copy).frequency, 56320);
  StereoRender r = Render(24000);
  EXPECT_NEAR(MeasureFrequency(r.left, 48000), 440.0, 0.2);
  EXPECT_NEAR(MeasureFrequency(r.right, 48000), 440.0, 0.2);

  // freq_adjust shifts every rate by the same number of samples per second.
  MelodyControl(45, MELODY_RELEASE, 0, 1000);
  Render(1000);
  MelodyControl(45, MELODY_NOTE_ON, 0, 1128);  // 56448 / 128 = 441 Hz
  r = Render(24000);
  EXPECT_NEAR(MeasureFrequency(r.left, 48000), 441.0, 0.2);
}

// Which buffers play (and loop) after a sequence of calls on track 1.
struct ModeCase {
  const char* name;
  std::vector<std::pair<int, int>> calls;  // (key, mode)
  int sounding_key, alt_index;
  std::vector<std::tuple<int, int, int, int>> buffers;  // (octave, copy, playing, looping)
};

TEST_F(MelodyVoiceTest, EveryRowOfTheModeTable) {
  const ModeCase cases[] = {
      {"note on from silence", {{40, -1}}, 40, 0, {{3, 0, 1, 1}, {3, 1, 0, 0}}},
      {"same key alternates copies", {{40, -1}, {40, -1}}, 40, 1, {{3, 0, 1, 0}, {3, 1, 1, 1}}},
      {"third time back to copy 0",
       {{40, -1}, {40, -1}, {40, -1}},
       40,
       0,
       {{3, 0, 1, 1}, {3, 1, 1, 0}}},
      {"other octave", {{40, -1}, {52, -1}}, 52, 0, {{3, 0, 1, 0}, {4, 0, 1, 1}, {4, 1, 0, 0}}},
      {"same octave glides", {{40, -1}, {43, -1}}, 43, 0, {{3, 0, 1, 1}, {3, 1, 0, 0}}},
      {"release", {{40, -1}, {0, 2}}, 255, 0, {{3, 0, 1, 0}}},
      {"release when silent", {{0, 2}}, 255, 0, {{0, 0, 0, 0}, {3, 0, 0, 0}}},
      {"stop", {{40, -1}, {40, 0}}, 40, 0, {{3, 0, 0, 1}}},
      {"stop when silent", {{40, 0}}, 255, 0, {{3, 0, 0, 0}}},
      {"unknown mode", {{40, 1}, {40, 7}}, 255, 0, {{3, 0, 0, 0}}},
      {"key above 95", {{96, -1}}, 255, 0, {{7, 0, 0, 0}}},
  };
  for (const ModeCase& c : cases) {
    SCOPED_TRACE(c.name);
    SoundShutdown();
    SetUp();
    for (auto [key, mode] : c.calls) {
      MelodyControl(static_cast<uint8_t>(key), mode, 1, 1000);
      Render(10);  // not at a pass boundary
    }
    EXPECT_EQ(melody_voices[1].sounding_key, c.sounding_key);
    EXPECT_EQ(melody_voices[1].alt_index, c.alt_index);
    for (auto [octave, copy, playing, looping] : c.buffers) {
      SoundBufferState s = BufferState(1, octave, copy);
      EXPECT_EQ(s.playing, playing) << "octave " << octave << " copy " << copy;
      // A buffer that does not play waits at its start (stop rewinds), so it starts whole.
      if (!playing) {
        EXPECT_EQ(s.position, 0u) << "octave " << octave << " copy " << copy;
      }
      if (playing || !looping) {
        EXPECT_EQ(s.looping, looping) << "octave " << octave;
      }
    }
    EXPECT_EQ(PlayingSoundBufferCount(),
              static_cast<size_t>(std::count_if(c.buffers.begin(), c.buffers.end(),
                                                [](auto& b) { return std::get<2>(b) == 1; })));
  }
}

TEST_F(MelodyVoiceTest, SameOctaveNoteOnNeitherStartsNorStopsABuffer) {
  MelodyControl(40, MELODY_NOTE_ON, 0, 1000);
  Render(300);
  const uint32_t position = BufferState(0, 3, 0).position;
  MelodyControl(43, MELODY_NOTE_ON, 0, 1000);
  EXPECT_EQ(BufferState(0, 3, 0).position, position);  // not restarted
  EXPECT_EQ(BufferState(0, 3, 0).frequency, 128 * 391);
  StereoRender r = Render(24000);
  EXPECT_NEAR(MeasureFrequency(r.left, 48000), 391.0, 0.2);
}

TEST_F(MelodyVoiceTest, ReleaseLetsThePassRunOutToItsLastSample) {
  MelodyControl(36, MELODY_NOTE_ON, 0, 1000);  // 128 samples at 33408 per second
  Render(1000);
  const uint32_t position = BufferState(0, 3, 0).position;
  MelodyControl(0, MELODY_RELEASE, 0, 1000);
  StereoRender r = Render(2000);
  const double frames_left = (128 - position) * 48000.0 / 33408.0;
  EXPECT_NEAR(LastSoundingFrame(r.left), frames_left, 2.0);
  EXPECT_FALSE(BufferState(0, 3, 0).playing);
  EXPECT_EQ(melody_voices[0].sounding_key, SILENT_KEY);
}

TEST_F(MelodyVoiceTest, PanAndVolumeActOnTheSoundingBufferOnly) {
  MelodyControl(40, MELODY_NOTE_ON, 4, 1000);
  MelodySetVolume(100, 4);
  MelodySetPan(0, 4);
  EXPECT_EQ(BufferState(4, 3, 0).volume, 100 * 8 - 2040);
  EXPECT_EQ(BufferState(4, 3, 0).pan, -2560);
  MelodySetPan(6, 4);
  EXPECT_EQ(BufferState(4, 3, 0).pan, 0);
  MelodySetPan(13, 4);  // outside the table: ignored
  EXPECT_EQ(BufferState(4, 3, 0).pan, 0);

  // A note in another octave plays with that buffer's own last level: full, never set.
  MelodyControl(52, MELODY_NOTE_ON, 4, 1000);
  EXPECT_EQ(BufferState(4, 4, 0).volume, 0);
  MelodySetVolume(0, 4);
  EXPECT_EQ(BufferState(4, 4, 0).volume, -2040);
  EXPECT_EQ(BufferState(4, 3, 0).volume, 100 * 8 - 2040);

  // On a silent voice nothing changes, on this or any other track.
  MelodyControl(0, MELODY_RELEASE, 4, 1000);
  MelodySetVolume(254, 4);
  MelodySetPan(12, 4);
  for (int track = 0; track < MELODY_VOICE_COUNT; track++)
    for (int octave = 0; octave < OCTAVE_COUNT; octave++)
      for (int copy = 0; copy < 2; copy++) {
        SoundBufferState s = BufferState(track, octave, copy);
        EXPECT_NE(s.volume, 254 * 8 - 2040);
        EXPECT_NE(s.pan, 2560);
      }
}

TEST_F(MelodyVoiceTest, PanAndVolumeLevelsInTheMixedOutput) {
  MelodyControl(45, MELODY_NOTE_ON, 0, 1000);
  Render(500);
  StereoRender full = Render(4800);
  MelodySetPan(0, 0);
  StereoRender left = Render(4800);
  EXPECT_NEAR(20 * std::log10(Rms(left.left) / Rms(left.right)), 25.6, 0.1);
  EXPECT_NEAR(Rms(left.left), Rms(full.left), Rms(full.left) * 0.01);
  MelodySetPan(6, 0);
  MelodySetVolume(0, 0);
  StereoRender quiet = Render(4800);
  EXPECT_NEAR(20 * std::log10(Rms(full.left) / Rms(quiet.left)), 20.4, 0.1);
}

TEST_F(MelodyVoiceTest, SelectingAWaveChecksTheIndexAndBuildsFromThatEntry) {
  EXPECT_EQ(SelectMelodyWave(5, 100), 0);
  EXPECT_EQ(SelectMelodyWave(5, 255), 0);
  // Entry 99 is the last 256 bytes; make them a recognisable ramp.
  for (int i = 0; i < WAVE_LENGTH; i++)
    wave_table.samples[99][i] = static_cast<int8_t>(i - 128);
  MelodyControl(40, MELODY_NOTE_ON, 5, 1000);
  ASSERT_EQ(SelectMelodyWave(5, 99), 1);
  // Rebuilding keeps the voice's state; the new buffers start silent and stopped.
  EXPECT_EQ(melody_voices[5].sounding_key, 40);
  EXPECT_EQ(PlayingSoundBufferCount(), 0u);
  for (int octave = 0; octave < OCTAVE_COUNT; octave++)
    EXPECT_EQ(BufferState(5, octave, 0).length, static_cast<uint32_t>(octave_table[octave].length));

  // Octave 7 holds every 32nd sample, from sample 0: ramp values 0, 32, ... 224 (unsigned).
  // Play it at the mix rate and read it back from the output.
  MelodyControl(0, MELODY_RELEASE, 5, 1000);
  StopSoundBuffer(melody_voices[5].buffers[3][0]);  // the release played the new buffer's pass
  SoundBuffer* top = melody_voices[5].buffers[7][0];
  SetSoundBufferFrequency(top, 48000);
  PlaySoundBuffer(top, 0);
  StereoRender r = Render(8);
  for (int i = 0; i < 8; i++)
    EXPECT_NEAR(r.left[i], (i * 32 - 128) / 128.0 * MASTER_GAIN * 32767, 1.0) << i;
}

}  // namespace

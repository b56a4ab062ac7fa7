// The note preview returns at once and its release happens on the audio clock.

#include "sound/note_preview.h"

#include "sound_fixture.h"

namespace {

using NotePreviewTest = SoundTest;

TEST_F(NotePreviewTest, AMelodyPreviewLoopsFor80MsThenRunsOut) {
  melody_voices[2].alt_index = 1;
  PreviewNote(40, 2, 1000);
  SoundBufferState s = GetSoundBufferState(melody_voices[2].buffers[3][0]);  // always copy 0
  EXPECT_TRUE(s.playing);
  EXPECT_TRUE(s.looping);
  EXPECT_EQ(s.frequency, 128 * 329);
  EXPECT_EQ(s.volume, PREVIEW_LEVEL);
  EXPECT_EQ(melody_voices[2].sounding_key, SILENT_KEY);
  EXPECT_EQ(melody_voices[2].alt_index, 1);

  StereoRender r = Render(48000 / 2);
  // 80 ms is 3840 frames, then the rest of a 128-sample pass at 42112 per second (146 frames).
  const long last = LastSoundingFrame(r.left);
  EXPECT_GE(last, 3840 - 2);
  EXPECT_LE(last, 3840 + 146 + 2);
  EXPECT_FALSE(GetSoundBufferState(melody_voices[2].buffers[3][0]).playing);
  EXPECT_EQ(GetSoundBufferState(melody_voices[2].buffers[3][0]).volume, PREVIEW_LEVEL);
  // The pitch stays on all sixteen buffers.
  EXPECT_EQ(GetSoundBufferState(melody_voices[2].buffers[0][1]).frequency, 32 * 329);
}

TEST_F(NotePreviewTest, ANewPreviewOfTheSameBufferCancelsThePendingRelease) {
  PreviewNote(40, 2, 1000);
  Render(2400);  // 50 ms
  PreviewNote(43, 2, 1000);
  StereoRender r = Render(48000 / 2);
  // The second preview lasts its own 80 ms from when it started.
  EXPECT_GE(LastSoundingFrame(r.left), 3840 - 2);
  EXPECT_LE(LastSoundingFrame(r.left), 3840 + 160);
  EXPECT_NEAR(MeasureFrequency(std::vector<double>(r.left.begin(), r.left.begin() + 3800), 48000),
              391.0, 1.0);
}

// A track button pressed while the song plays previews its track; a note the track is playing
// must go on at its own pitch instead of being retuned and then cut off by the preview.
TEST_F(NotePreviewTest, APreviewLeavesANoteTheTrackIsPlayingAlone) {
  MelodyControl(41, MELODY_NOTE_ON, 0, 1000);  // F in octave 3, the octave of key 36
  SoundBuffer* sounding = melody_voices[0].buffers[3][melody_voices[0].alt_index];
  const int32_t rate = GetSoundBufferState(sounding).frequency;
  PreviewNote(36, 0, 1000);
  EXPECT_EQ(GetSoundBufferState(sounding).frequency, rate);
  EXPECT_EQ(GetSoundBufferState(melody_voices[0].buffers[2][0]).frequency,
            GetSoundBufferState(melody_voices[0].buffers[2][1]).frequency);
  StereoRender r = Render(48000 / 5);  // 200 ms: well past a preview's release
  EXPECT_TRUE(GetSoundBufferState(sounding).playing);
  EXPECT_TRUE(GetSoundBufferState(sounding).looping);
  EXPECT_EQ(LastSoundingFrame(r.left), static_cast<long>(r.left.size()) - 1);
  EXPECT_NEAR(MeasureFrequency(r.left, 48000), 349.0, 1.0);

  // Once the note is released the track previews again.
  MelodyControl(0, MELODY_RELEASE, 0, 0);
  Render(4800);
  PreviewNote(36, 0, 1000);
  EXPECT_TRUE(GetSoundBufferState(melody_voices[0].buffers[3][0]).playing);
}

TEST_F(NotePreviewTest, ADrumPreviewPlaysTheSampleOnceAndIgnoresFreqAdjust) {
  ASSERT_EQ(LoadDrumSample("Tom", 4), 1);
  PreviewNote(36, 12, 1900);
  SoundBufferState s = GetSoundBufferState(drum_voices[4].buffer);
  EXPECT_TRUE(s.playing);
  EXPECT_FALSE(s.looping);
  EXPECT_EQ(s.frequency, 28900);
  EXPECT_EQ(s.volume, PREVIEW_LEVEL);
  EXPECT_NEAR(FramesUntilStopped(drum_voices[4].buffer, 48000), 5224 * 48000.0 / 28900, 1.0);
}

TEST_F(NotePreviewTest, OutOfRangeTracksAndKeysDoNothing) {
  PreviewNote(40, 16, 1000);
  PreviewNote(40, -1, 1000);
  PreviewNote(96, 0, 1000);
  PreviewNote(-1, 0, 1000);
  EXPECT_EQ(PlayingSoundBufferCount(), 0u);
}

}  // namespace

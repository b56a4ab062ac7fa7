#pragma once
// Sets up the real engine and voices for tests and benchmarks of the sequencer, and reads
// back what the voices' buffers are doing.

#include "platform/audio/mixer.h"
#include "song/song.h"

// Samples of the test waveform put into wave table entry 0: a square wave of +-TEST_WAVE_LEVEL
// that starts high, so a note is audible from its very first frame.
constexpr int TEST_WAVE_LEVEL = 100;

// Opens the mixer at `rate` (closing it first if open), loads the test waveform, connects the
// song's voice hooks to the sound engine and initialises the song (every melody voice on
// wave 0, every drum on the first sample), with the play state and read-out ring reset.
void PrepareSongVoices(Song& song, int rate = DEFAULT_MIX_RATE);

SoundBufferState MelodyBufferState(int track, int octave, int copy);
SoundBufferState DrumBufferState(int drum);
int SoundingKey(int track);
int AltIndex(int track);

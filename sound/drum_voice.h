#pragma once
// The drum voices of tracks 8..15 (drum d = track - 8): one buffer each, holding a whole
// sample. A hit stops the buffer, rewinds it, sets its rate from the key and plays it once, so
// a new hit cuts the previous one. Pan, volume and rate stay on the buffer until set again.
//
// Loading a sample takes the engine mutex itself (drum_load.cpp: the GUI calls it); pitch, pan,
// volume and hits run with it held by the caller (drum_voice.cpp: the step handler, or a GUI
// entry point that took it). Drums outside 0..7 and absent buffers are ignored.

#include <cstddef>
#include <cstdint>

#include "sound/sound_tables.h"

struct DrumVoice {
  SoundBuffer* buffer = nullptr;
};

extern DrumVoice drum_voices[DRUM_COUNT];

// The sample names indexed by a drum track's wave_index: 0 "BassDram" ... 8 "Par2".
constexpr int DRUM_NAME_COUNT = 9;
extern const char* const drum_names[DRUM_NAME_COUNT];

enum DrumMode { DRUM_STOP = 0, DRUM_HIT = 1 };

// Loads the embedded sample `name` (found without regard to case) into `drum`. 0 when there is
// no such sample or its bytes do not have the drum sample layout (the old buffer stays), or
// when the new buffer cannot be made (the drum then has none). 1 on success; no rate, pan or
// volume is set.
int LoadDrumSample(const char* name, int drum);
// LoadDrumSample into `drum` of the sample a drum track's wave index selects (`drum_names`);
// 0 for an index outside the table. Drum first, as the song's `load_drum_wave` hook and
// `SelectMelodyWave` take their track first.
int LoadDrumWave(int drum, int wave_index);
// The same from the bytes of a WAVE file, which must have exactly the fixed drum layout:
// "RIFF" with the right length, "WAVE", an 18-byte "fmt " chunk of 8-bit mono PCM, a "fact"
// chunk, and a "data" chunk whose length fits in the bytes given.
int LoadDrumSampleBytes(const uint8_t* bytes, size_t size, int drum);

// The caller holds the engine mutex for these.
//
// Rate key x 800 + 100 samples per second (key 36 -> 28900, key 55 -> 44100).
void DrumSetPitch(uint8_t key, int drum);
void DrumSetPan(int pan, int drum);
// Level volume x 8 - 1960 (245 -> full level; above that plays at full level).
void DrumSetVolume(int volume, int drum);
// Mode 1 hit, 0 stop; any other mode does nothing.
void DrumControl(uint8_t key, int mode, int drum);

#pragma once
// The melody voices of tracks 0..7. Each turns one 256-sample waveform into two looping
// buffers per octave; a key plays the buffer of its octave at the rate of its semitone. A note
// ends by letting its loop run out to the end of the current pass, and a repeated key
// alternates between the two copies so that the old pass can finish while the new one starts.
//
// Selecting a wave and building or releasing the buffers take the engine mutex themselves
// (melody_build.cpp: the GUI calls them). Pitch, note control, pan and volume run with it held
// by the caller (melody_voice.cpp: the step handler, or a GUI entry point that took it) and
// never take it. Tracks outside 0..7 and absent buffers are ignored.

#include <cstdint>

#include "sound/sound_tables.h"
#include "sound/wave_table.h"

struct MelodyVoice {
  SoundBuffer* buffers[OCTAVE_COUNT][2] = {};  // [octave][copy]; nullptr when absent
  uint8_t sounding_key = SILENT_KEY;           // key 0..95 sounding, or 255 when silent
  uint8_t alt_index = 0;                       // the copy of each octave in use
};

extern MelodyVoice melody_voices[MELODY_VOICE_COUNT];

enum MelodyMode { MELODY_NOTE_ON = -1, MELODY_STOP = 0, MELODY_RELEASE = 2 };

// 0 if `wave` is above 99 (the voice is unchanged), else rebuilds the track from that entry
// of the wave table and returns 1.
int SelectMelodyWave(int track, uint8_t wave);
// Replaces the track's sixteen buffers with ones built from `samples` (octave o takes every
// 256/length-th sample from sample 0, as unsigned 8-bit). The new buffers are made before the
// engine mutex is taken and swapped in under it. 1, or 0 at the first buffer that cannot be
// made (those made so far are kept, the rest are absent).
int BuildMelodyBuffers(const int8_t samples[WAVE_LENGTH], int track);
// Releases the track's buffers; `sounding_key` and `alt_index` are kept.
void ReleaseMelodyBuffers(int track);

// The caller holds the engine mutex for these.
//
// Sets all sixteen buffers to length x factor x semitone_table[semitone] / 8 + freq_adjust -
// 1000 samples per second, so a sounding note takes the new pitch at once.
void MelodySetPitch(int semitone, int track, int freq_adjust);
// Mode -1 note on, 0 stop, 2 release; any other mode does nothing.
void MelodyControl(uint8_t key, int mode, int track, int freq_adjust);
// Pan 0..12 and volume 0..254 of the sounding buffer; nothing when the voice is silent.
void MelodySetPan(int pan, int track);
void MelodySetVolume(int volume, int track);

// The buffer a note of `key` plays now (octave key / 12, copy alt_index), or nullptr.
SoundBuffer* MelodyBufferFor(int track, uint8_t key);

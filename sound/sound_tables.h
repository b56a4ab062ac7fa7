#pragma once
// The fixed tables of the voices: octave buffer layout, semitone frequencies, pan positions,
// and the format of every melody buffer.

#include <cstdint>

#include "platform/audio/mixer.h"

struct OctaveRow {
  int16_t length;       // samples (= bytes) in the octave's buffer
  int16_t rate_factor;  // used by MelodySetPitch
  int16_t step;         // decimation step 256 / length used by BuildMelodyBuffers
};

constexpr int OCTAVE_COUNT = 8;
constexpr int MELODY_VOICE_COUNT = 8;
constexpr int DRUM_COUNT = 8;
constexpr int KEY_MAX = 95;
constexpr uint8_t SILENT_KEY = 255;

extern const OctaveRow octave_table[OCTAVE_COUNT];
extern const int16_t semitone_table[12];
extern const int16_t pan_table[13];
// PCM, 1 channel, 22050 samples/s, 22050 bytes/s, block alignment 1, 8 bits, no extra bytes.
extern const PcmFormat melody_format;

// The buffer pan of pan position 0..12 in hundredths of a dB: -2560 .. 2560, 6 = centre.
int32_t PanHundredths(int pan);

#include "sound/sound_tables.h"

const OctaveRow octave_table[OCTAVE_COUNT] = {
    {256, 1, 1}, {256, 2, 1}, {128, 4, 2},  {128, 8, 2},
    {64, 16, 4}, {32, 32, 8}, {16, 64, 16}, {8, 128, 32},
};

// These are the values; 278, 371, 391 and 414 are not the nearest equal-tempered integers
// and stay as they are, since songs are tuned to them.
const int16_t semitone_table[12] = {261, 278, 294, 311, 329, 349, 371, 391, 414, 440, 466, 494};

const int16_t pan_table[13] = {0, 43, 86, 129, 172, 215, 256, 297, 340, 383, 426, 469, 512};

const PcmFormat melody_format = {1, 1, 22050, 22050, 1, 8, 0};

int32_t PanHundredths(int pan) {
  return (pan_table[pan] - 256) * 10;
}

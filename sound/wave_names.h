#pragma once
// The name of every waveform of the wave table, generated with it, so that a chooser can say
// what an entry sounds like ("Sine", "Brass", ...).

#include "sound/wave_table.h"

extern const char* const wave_names[WAVE_COUNT];

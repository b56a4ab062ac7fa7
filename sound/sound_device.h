#pragma once
// Opens and closes the sound engine: the mixer and the audio output that drives it.

#include "platform/audio/mixer.h"

enum class SoundOutput {
  DEVICE,   // the sound card if one opens, else the null output at real-time pace
  OFFLINE,  // no output thread: only RenderOffline advances the sound (tests, export)
};

// 1 when the engine runs at `rate` frames per second (with the null output when there is no
// sound card, so the step clock still advances), 0 if the mixer cannot be opened at that rate.
int SoundInit(SoundOutput output = SoundOutput::DEVICE, int rate = DEFAULT_MIX_RATE);
// Stops the output and releases every melody and drum buffer. Voice operations do nothing
// afterwards. Safe to call twice.
void SoundShutdown();

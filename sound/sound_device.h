#pragma once
// Opens and closes the sound engine: the mixer and the audio output that drives it.

enum class SoundOutput {
  DEVICE,   // the sound card if one opens, else the null output at real-time pace
  OFFLINE,  // no output thread: only RenderOffline advances the sound (tests, export)
};

// 1 when the engine runs (with the null output when there is no sound card, so the step clock
// still advances), 0 if the mixer cannot be opened.
int SoundInit(SoundOutput output = SoundOutput::DEVICE);
// Stops the output and releases every melody and drum buffer. Voice operations do nothing
// afterwards. Safe to call twice.
void SoundShutdown();

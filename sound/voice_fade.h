#pragma once
// The end of the sound before the device closes, so that it is not a click: each melody or
// drum buffer still playing is brought to silence over `ms` milliseconds of output, in steps
// even in amplitude, and then the output plays out what it holds (its latency) before the
// caller closes it. Steps are counted in rendered frames, so a busy machine makes the fade no
// shorter; a device that stops rendering ends the wait after a while. Blocks the caller for
// that time; call it from the GUI thread without the engine mutex held.

constexpr int VOICE_FADE_MS = 80;

void FadeOutVoices(int ms = VOICE_FADE_MS);

#pragma once
// The render loop's limiter (peak_limiter.h) between the mix and the output stage. It is off
// unless turned on: the program turns it on for its session, the export and murvane-render for
// their render (ExportOptions::limit). Turning it on or off, and opening the mixer, empties it.
// Off, the mix goes to the output as it is, with no delay.

#include "platform/audio/peak_limiter.h"

// These take the engine mutex (engine_control.cpp).
void SetMixLimiter(bool on);
bool MixLimiterOn();
// The ceiling in dB of true peak, LIMITER_DEFAULT_CEILING_DB unless set (clamped to
// LIMITER_MIN/MAX_CEILING_DB); setting it empties the limiter.
void SetMixLimiterCeiling(double ceiling_db);
double MixLimiterCeiling();
// Empties it (silence in the delay line, gain 1) at the mixer's rate.
void ResetMixLimiter();
// Scales the mix by `gain` before the limiter (or the clipping at full scale): the export's
// loudness target. 1, the default, leaves every sample as it was.
void SetMixGain(float gain);
// The frames the mix now reaches the output late: the delay when on, 0 when off. Readable
// from any thread without the mutex.
int MixLimiterDelayFrames();

#pragma once
// The step clock. Steps run on the audio clock: the render loop mixes up to each step
// boundary and plays one step of the song there (`PlayStep`), so step n of a play starts
// exactly at frame n x wait_ms x rate / 1000 after the start (the first one period after
// `StartPlayTimer`).

#include <cstdint>

struct Song;

// There are no timer resolutions to raise on the audio clock; kept for the player panel's
// call order. Always 1.
int BeginTimerResolution();

// Starts stepping `the_song` every `delay_ms` milliseconds of output. A delay below 1 ms
// starts no clock (no step is ever played), as a timer that cannot be started. Always 1.
int StartPlayTimer(uint32_t delay_ms);
// The same for any song (the offline render uses it).
int StartPlayTimer(const Song& song, uint32_t delay_ms);

// Start and stop take the engine mutex (play_control.cpp).
//
// Stops the clock. When it returns no step is running and none will start. 1 if a clock was
// running, 0 if there was none.
int StopPlayTimer();

// Installs the step handler that plays `song` at each step on the engine's step clock. The
// caller holds the engine mutex.
void InstallSongStepper(const Song& song);

// Frames of output per step of `delay_ms` milliseconds at the mix rate.
double FramesPerStep(uint32_t delay_ms);

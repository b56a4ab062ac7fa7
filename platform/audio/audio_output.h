#pragma once
// The audio output: pulls 16-bit stereo from the render loop. A real device through RtAudio
// when one can be opened (PulseAudio first, then ALSA, then JACK), otherwise a null output
// thread that renders at real-time pace, so the step clock runs either way. RtAudio's and
// alsa-lib's messages are kept off the terminal. A device that fails while it plays (its
// writes then return at once, and the callback runs the render loop far faster than real
// time) is noticed within about two seconds; its stream is aborted and the null output
// takes over, so the song never races.
//
// Open and close from one thread (the GUI's), never with the engine mutex held: closing
// waits for the output's thread, which takes that mutex.

#include <cstdint>

enum class AudioOutputKind { NONE, DEVICE, NULL_OUTPUT };
enum class AudioApiChoice { ANY, PULSE, ALSA, JACK };

struct AudioOutputOptions {
  AudioApiChoice api = AudioApiChoice::ANY;
  int latency_ms = 20;
  // With no device: 1 starts the null output, 0 leaves the output closed.
  int null_fallback = 1;
};

// Opens the output for the open mixer (at its rate). 1 if a device or the null output runs.
int OpenAudioOutput(const AudioOutputOptions& options = {});
// Stops and closes whatever output runs. Safe to call when none does.
void CloseAudioOutput();

AudioOutputKind RunningAudioOutput();
// The name of the device's API ("pulse", "alsa", "jack"), "null" or "none".
const char* AudioOutputApiName();
// Callbacks in which the device reported that its buffer ran low; the stream goes on.
int64_t AudioOutputUnderruns();
int64_t AudioOutputCallbacks();

// The output's clock. The latency is what the stream was opened for, in frames: the sound
// server's buffer for PulseAudio (RtAudio reports 0 there), else the device's buffers, or
// RtAudio's own figure where it is larger; 0 for the null output and with no output.
int64_t AudioOutputLatencyFrames();
// The frame being heard now: frames rendered minus the latency (within about one buffer, as
// the render loop moves a buffer at a time). Any thread.
int64_t AudioOutputHeardFrame();

// The null output alone (used by OpenAudioOutput as the fallback).
int StartNullOutput();
void StopNullOutput();
int NullOutputRunning();

#pragma once
// The audio output: pulls 16-bit stereo from the render loop. PulseAudio through our own
// output on libpulse (pulse_output.h) when a server answers, else ALSA or JACK through
// RtAudio, otherwise a null output thread that renders at real-time pace, so the step clock
// runs either way. RtAudio's and alsa-lib's messages are kept off the terminal. The audio
// thread never waits for the engine mutex; underruns are counted where the device reports
// them (output_status.h) and each burst is told on stderr (underrun_reporter.h). A device that
// fails while it plays (its writes then return at once, and the callback runs the render loop far
// faster than real time) is noticed within about two seconds; its stream is aborted and the null
// output takes over, so the song never races.
//
// Open and close from one thread (the GUI's), never with the engine mutex held: closing
// waits for the output's thread, which takes that mutex.

#include <cstdint>

#include "platform/audio/output_status.h"

enum class AudioOutputKind { NONE, DEVICE, NULL_OUTPUT };
enum class AudioApiChoice { ANY, PULSE, ALSA, JACK };

struct AudioOutputOptions {
  AudioApiChoice api = AudioApiChoice::ANY;
  // From render to ear; 0 takes the default (SetDefaultAudioLatencyMs, else 10 ms).
  int latency_ms = 0;
  // With no device: 1 starts the null output, 0 leaves the output closed.
  int null_fallback = 1;
};

// Opens the output for the open mixer (at its rate). 1 if a device or the null output runs.
int OpenAudioOutput(const AudioOutputOptions& options = {});
// Stops and closes whatever output runs. Safe to call when none does.
void CloseAudioOutput();

// An output closed for a while (a WAV export renders offline meanwhile) and opened again as it
// was: at the latency it ran at, a step-up after repeated underruns included, with its counts
// carried over. A latency raised because the machine could not keep up is not given up by an
// export, nor are the underruns the status shows. A PulseAudio server that had gone away is
// asked again; while it still does not answer, the null output stands in and the server stays
// lost, so ReconnectLostAudioDevice goes on trying it.
struct SuspendedAudioOutput {
  int latency_ms = 0;  // 0: the default, as at start-up
  OutputStatus status;
  bool server_lost = false;  // the null output stood in for a PulseAudio server gone away
};
SuspendedAudioOutput SuspendAudioOutput();
int ResumeAudioOutput(const SuspendedAudioOutput& suspended);

// When the PulseAudio server went away while the output ran (the null output stands in), tries
// to reach it again; if it answers, its stream takes over from the null output without a gap
// in the render loop, with the session's counts carried over. 1 when it did. Call it now and
// then from the thread that opens the output; it does nothing in any other state.
int ReconnectLostAudioDevice();
// 1 while a device that failed is stood in for by the null output (until a reconnect).
int AudioDeviceLost();

AudioOutputKind RunningAudioOutput();
// The name of the device's API ("pulse", "alsa", "jack"), "null" or "none".
const char* AudioOutputApiName();
// Underruns the device reported (or the output made, when the GUI held the engine mutex as an
// RtAudio buffer was due) since the output opened; the stream goes on.
int64_t AudioOutputUnderruns();
int64_t AudioOutputCallbacks();

// The output's clock. The latency in frames: for PulseAudio what the server reports the
// stream holds (what it asked for until the first report), else the device's buffers, or
// RtAudio's own figure where it is larger; 0 for the null output and with no output.
int64_t AudioOutputLatencyFrames();
// The frame being heard now: frames rendered minus the latency (within about one buffer, as
// the render loop moves a buffer at a time). Any thread.
int64_t AudioOutputHeardFrame();

// The latency an output opened with latency_ms 0 asks for (`--latency`), in milliseconds.
void SetDefaultAudioLatencyMs(int ms);
int DefaultAudioLatencyMs();

// One RtAudio buffer of `frames` frames, as the device's callback renders it once the device
// is known to be alive: the render loop's frames if the engine mutex can be had within half the
// buffer's time (it is only tried, never waited for), else silence and an underrun counted.
void RenderDeviceBuffer(int16_t* interleaved_stereo, unsigned int frames);

// The null output alone (used by OpenAudioOutput as the fallback).
int StartNullOutput();
void StopNullOutput();
int NullOutputRunning();

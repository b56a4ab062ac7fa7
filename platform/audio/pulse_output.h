#pragma once
// The PulseAudio output, on libpulse's asynchronous API (PipeWire serves it too). Its one
// audio thread is the threaded main loop's: the stream's write callback renders straight into
// the server's buffer. The stream asks for `latency_ms` from render to ear (a block of half
// that, and the server adjusts its sink to match); the latency the output reports is what the
// server says the stream holds (pa_stream_get_latency), read on the audio thread after each
// write. Underruns are counted in the stream's underflow callback; three within 10 s raise the
// latency one step (see latency_step_up.h).
//
// The write callback never waits for the engine mutex: when the GUI holds it, the callback
// writes nothing and tries again 1 ms later, which the buffer in the server covers.
//
// Open and close from the GUI thread; closing joins the main loop's thread.

#include <cstdint>

// 1 when a server answered and the stream plays. `on_failure` runs once on the audio thread
// when the server goes away or the stream fails later; the output stays open until closed.
int OpenPulseOutput(int rate, int latency_ms, void (*on_failure)());
void ClosePulseOutput();

// For taking over from another output that still renders: opens as OpenPulseOutput does, but
// the stream renders nothing (and has no failure handler) until HandOnPulseOutput. Then the
// handler is set and rendering starts in the same step, under the main loop's lock; false
// when the server went away before that (the handler is then not called: the caller falls
// back itself).
int OpenHeldPulseOutput(int rate, int latency_ms);
bool HandOnPulseOutput(void (*on_failure)());

// What the server reports the stream holds, in frames (0 before its first report).
int64_t PulseReportedLatencyFrames();
// The stream's buffer target (its tlength) as the server last confirmed it, in frames (0 when
// no stream plays): what a latency step asks for, once the server has taken it.
int64_t PulseBufferTargetFrames();
// The kernel's id of the audio thread (0 when none runs).
int PulseAudioThreadId();
// The sink the stream plays on ("" when none).
const char* PulseDeviceName();

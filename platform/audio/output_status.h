#pragma once
// What the running audio output reports about itself: which output, its rate and block, the
// latency asked and the latency the device reports, the underruns since the output opened and
// the longest render call. The audio thread notes underruns and render times without waiting
// or allocating (atomics only); any thread reads them.

#include <cstdint>

struct OutputStatus {
  const char* api = "none";  // "pulse", "alsa", "jack", "null" or "none"
  const char* device = "";   // the device or server sink, as far as known
  int rate = 0;
  int block_frames = 0;                 // what the output renders at a time (the request size)
  int asked_latency_ms = 0;             // the latency the output asked for (raised by a step-up)
  int64_t reported_latency_frames = 0;  // what the device says it holds between render and ear
  int64_t underruns = 0;
  int64_t callbacks = 0;  // the device's requests for sound
  int64_t longest_render_us = 0;
  int latency_steps = 0;  // how often repeated underruns raised the latency
  int realtime = 0;       // 1 when the audio thread runs with real-time priority
};

OutputStatus CurrentOutputStatus();

// The underruns and latency step-ups the outputs have noted since the program started: never
// reset by a reopen nor carried over, so a watcher tells a new one from these and not from the
// status's totals, which jump when a reopen puts the earlier counts back.
struct NotedOutputEvents {
  int64_t underruns = 0;
  int64_t latency_steps = 0;
};
NotedOutputEvents NotedSinceStart();

// Called by the outputs.
void ResetOutputStatus(const char* api, const char* device, int rate, int block_frames,
                       int asked_latency_ms);
// After a reopen: the counts of the output that ran before it (its underruns and step-ups, its
// longest render call) are added back, so they count since the session began.
void CarryOverOutputStatus(const OutputStatus& before);
// A device that failed while it played: the null output took over (no device, no latency;
// the underruns and the longest render call stay as they were).
void NoteFallbackToNullOutput();
void NoteOutputUnderrun();
void NoteOutputCallback();
void NoteRenderCall(int64_t microseconds);
void NoteReportedLatency(int64_t frames);
void NoteLatencyStep(int asked_latency_ms);
// A step back down after a quiet minute: the latency asked now (no step is counted).
void NoteLatencyStepDown(int asked_latency_ms);
// The block the output renders now, once a step's new buffer is in force.
void NoteBlockFrames(int frames);
void NoteRealtime(int realtime);

/*
 * Keeps the output's figures in separate atomics, so the audio thread can note events while other
 * threads read them, with no lock on either side. One group describes the current output and
 * starts again at ResetOutputStatus; after a reopen CarryOverOutputStatus must follow that reset,
 * or the reset would wipe what it added. The two noted counters only grow, in step with their
 * resettable twins.
 */
#include "platform/audio/output_status.h"

#include <atomic>

namespace {

std::atomic<const char*> api{"none"};
std::atomic<const char*> device{""};
std::atomic<int> rate{0};
std::atomic<int> block_frames{0};
std::atomic<int> asked_latency_ms{0};
std::atomic<int64_t> reported_latency_frames{0};
std::atomic<int64_t> underruns{0};
std::atomic<int64_t> callbacks{0};
std::atomic<int64_t> longest_render_us{0};
std::atomic<int> latency_steps{0};
std::atomic<int> realtime{0};
std::atomic<int64_t> noted_underruns{0};
std::atomic<int64_t> noted_latency_steps{0};

}  // namespace

OutputStatus CurrentOutputStatus() {
  // Each field is loaded on its own, so a snapshot taken during a reset can mix old and new
  // values.
  OutputStatus s;
  s.api = api.load();
  s.device = device.load();
  s.rate = rate.load();
  s.block_frames = block_frames.load();
  s.asked_latency_ms = asked_latency_ms.load();
  s.reported_latency_frames = reported_latency_frames.load();
  s.underruns = underruns.load();
  s.callbacks = callbacks.load();
  s.longest_render_us = longest_render_us.load();
  s.latency_steps = latency_steps.load();
  s.realtime = realtime.load();
  return s;
}

NotedOutputEvents NotedSinceStart() {
  return {noted_underruns.load(), noted_latency_steps.load()};
}

void ResetOutputStatus(const char* api_name, const char* device_name, int mix_rate, int block,
                       int asked_ms) {
  // Only the pointers are kept, so both strings must outlive their use here.
  api = api_name;
  device = device_name;
  rate = mix_rate;
  block_frames = block;
  asked_latency_ms = asked_ms;
  reported_latency_frames = 0;
  underruns = 0;
  callbacks = 0;
  longest_render_us = 0;
  latency_steps = 0;
  realtime = 0;
}

void CarryOverOutputStatus(const OutputStatus& before) {
  // Added rather than stored, so events the new output has already noted survive: 3 before and 1
  // since give 4.
  underruns.fetch_add(before.underruns, std::memory_order_relaxed);
  latency_steps.fetch_add(before.latency_steps, std::memory_order_relaxed);
  NoteRenderCall(before.longest_render_us);
}

void NoteFallbackToNullOutput() {
  api = "null";
  device = "";
  // The null output renders 10 ms at a time: 480 frames at 48000.
  block_frames = rate.load() / 100;
  asked_latency_ms = 0;
  reported_latency_frames = 0;
  realtime = 0;
}

void NoteOutputUnderrun() {
  underruns.fetch_add(1, std::memory_order_relaxed);
  noted_underruns.fetch_add(1, std::memory_order_relaxed);
}

void NoteOutputCallback() {
  callbacks.fetch_add(1, std::memory_order_relaxed);
}

void NoteRenderCall(int64_t microseconds) {
  int64_t longest = longest_render_us.load(std::memory_order_relaxed);
  // A failed exchange reloads `longest`, so the loop ends once a longer time is in place: noting
  // 1200 over 900 gives up if another thread stores 1500 first.
  while (microseconds > longest && !longest_render_us.compare_exchange_weak(
                                       longest, microseconds, std::memory_order_relaxed)) {
  }
}

void NoteReportedLatency(int64_t frames) {
  reported_latency_frames.store(frames, std::memory_order_relaxed);
}

void NoteLatencyStep(int asked_ms) {
  asked_latency_ms = asked_ms;
  latency_steps.fetch_add(1, std::memory_order_relaxed);
  noted_latency_steps.fetch_add(1, std::memory_order_relaxed);
}

void NoteLatencyStepDown(int asked_ms) {
  asked_latency_ms = asked_ms;
}

void NoteBlockFrames(int frames) {
  block_frames = frames;
}

void NoteRealtime(int on) {
  realtime = on;
}

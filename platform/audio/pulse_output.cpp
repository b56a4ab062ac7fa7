#include "platform/audio/pulse_output.h"

#include <pulse/pulseaudio.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>

#include "platform/audio/engine.h"
#include "platform/audio/latency_step_up.h"
#include "platform/audio/output_status.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t FRAME_BYTES = 4;  // 16-bit stereo
constexpr pa_usec_t RETRY_USEC = 1000;
constexpr auto CONNECT_DEADLINE = std::chrono::seconds(3);

// Touched by the GUI thread only while the main loop is stopped or its lock is held; the
// callbacks run with that lock held.
struct PulseState {
  pa_threaded_mainloop* loop = nullptr;
  pa_context* context = nullptr;
  pa_stream* stream = nullptr;
  pa_time_event* retry = nullptr;
  void (*on_failure)() = nullptr;
  bool failed = false;
  bool held = false;  // renders nothing until handed on
  int rate = 0;
  int latency_ms = 0;        // in force
  int asked_latency_ms = 0;  // at the open: a step down stops there
  int64_t last_call_us = 0;  // the last write or retry callback: the program and server ran
  int64_t resumed_us = 0;    // the first callback after a long silence (a stop)
  LatencyStepUp step_up;
};
PulseState pulse;

std::atomic<int64_t> reported_latency{0};
std::atomic<int> audio_thread_id{0};
// The output status keeps a pointer to this array, so it has static storage and is emptied in
// place.
char device_name[128] = "";

// A program that ends without closing its output (exit() called from a library) still stops
// the main loop's thread before the state it renders from is destroyed.
struct CloseAtExit {
  ~CloseAtExit() { ClosePulseOutput(); }
} close_at_exit;

// libpulse is not built with ThreadSanitizer, so the lock of its main loop (held around every
// callback, and taken by the GUI thread here) is invisible to it. These tell it that what one
// side wrote before letting that lock go is seen by the other after taking it.
#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_acquire(void* address);
extern "C" void __tsan_release(void* address);
void LoopLockTaken() {
  __tsan_acquire(&pulse);
}
void LoopLockLetGo() {
  __tsan_release(&pulse);
}
#else
void LoopLockTaken() {}
void LoopLockLetGo() {}
#endif

void LockLoop() {
  pa_threaded_mainloop_lock(pulse.loop);
  LoopLockTaken();
}

void UnlockLoop() {
  LoopLockLetGo();
  pa_threaded_mainloop_unlock(pulse.loop);
}

// Around each callback, which the main loop runs with its lock held.
struct InCallback {
  InCallback() { LoopLockTaken(); }
  ~InCallback() { LoopLockLetGo(); }
};

int64_t NowUs() {
  return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch())
      .count();
}

pa_buffer_attr BufferFor(int rate, int latency_ms) {
  // The target is the whole latency from render to ear; a block of half of it lets the
  // server ask again while the other half plays.
  const uint32_t target = static_cast<uint32_t>(FRAME_BYTES * rate * latency_ms / 1000);
  pa_buffer_attr attr;
  attr.maxlength = static_cast<uint32_t>(-1);
  attr.tlength = target;
  attr.prebuf = static_cast<uint32_t>(-1);
  // Rounded down to whole frames. At 44100 Hz and 50 ms the target is 8820 bytes; half is 4410,
  // which becomes 4408 bytes or 1102 frames. The fields set to -1 leave the choice to the server.
  attr.minreq = target / 2 / FRAME_BYTES * FRAME_BYTES;
  attr.fragsize = static_cast<uint32_t>(-1);
  return attr;
}

// Only on the main loop's own thread: a state callback also runs on the opener's thread, inside
// pa_context_connect, and that thread must not be the one raised to real time.
void NoteThread() {
  if (audio_thread_id.load(std::memory_order_relaxed) == 0 && pulse.loop &&
      pa_threaded_mainloop_in_thread(pulse.loop))
    audio_thread_id = static_cast<int>(syscall(SYS_gettid));
}

void Fail() {
  // A lost server can fail both the stream and the context; only the first report counts. While an
  // open is still under way there is no handler, and OpenStream finds the failure through the flag
  // instead.
  if (pulse.failed) return;
  pulse.failed = true;
  if (pulse.on_failure) pulse.on_failure();
}

void UpdateLatency(pa_stream* stream) {
  pa_usec_t usec = 0;
  int negative = 0;
  if (pa_stream_get_latency(stream, &usec, &negative) != 0) return;
  const int64_t frames = negative ? 0 : static_cast<int64_t>(usec) * pulse.rate / 1000000;
  // Right after a stall the server may report nothing held (or less than nothing): the last
  // good reading stands, so that the read-out never runs ahead of the sound.
  if (frames <= 0) return;
  reported_latency.store(frames, std::memory_order_relaxed);
  NoteReportedLatency(frames);
}

void ArmRetry() {
  if (!pulse.retry) return;
  timeval when;
  pa_gettimeofday(&when);
  pa_timeval_add(&when, RETRY_USEC);
  // There is one timer event, and restarting it moves its due time, so repeated calls never queue
  // up several retries.
  pa_threaded_mainloop_get_api(pulse.loop)->time_restart(pulse.retry, &when);
}

// Renders what the server asks for, if the engine mutex is free now; otherwise tries again
// shortly. The step clock lives on the render loop, so skipping a turn only delays frames.
void FillStream(pa_stream* stream) {
  if (pulse.failed) return;
  if (pulse.held) {
    // Keeps the timer going while held, so the stream looks again every millisecond without
    // touching the engine.
    ArmRetry();
    return;
  }
  const Clock::time_point start = Clock::now();
  // This runs with the main loop's lock held, so waiting here would also hold up any thread that
  // wants that lock.
  std::unique_lock lock(EngineMutex(), std::try_to_lock);
  if (!lock.owns_lock()) {
    ArmRetry();
    return;
  }
  size_t wanted = pa_stream_writable_size(stream);
  // The largest size_t is libpulse's error value; taken as a size it would keep the loop below
  // writing.
  if (wanted == static_cast<size_t>(-1)) return;
  // The server may lend less memory than asked for, so a request can take several rounds: of 7056
  // bytes wanted, a first piece of 4096 leaves 2960 for the next.
  while (wanted >= FRAME_BYTES) {
    void* data = nullptr;
    size_t bytes = wanted;
    if (pa_stream_begin_write(stream, &data, &bytes) < 0 || !data) break;
    bytes -= bytes % FRAME_BYTES;
    if (bytes == 0) {
      // A write that was begun has to be either written or cancelled; less than one frame of room
      // cannot be rendered into.
      pa_stream_cancel_write(stream);
      break;
    }
    RenderLocked(static_cast<int16_t*>(data), bytes / FRAME_BYTES);
    if (pa_stream_write(stream, data, bytes, nullptr, 0, PA_SEEK_RELATIVE) < 0) break;
    wanted -= bytes;
  }
  // The engine is released before the bookkeeping, so the GUI waits no longer than the rendering
  // needs.
  lock.unlock();
  NoteRenderCall(
      std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count());
  UpdateLatency(stream);
}

// The longest a running program and server leave between two callbacks: a few blocks.
int64_t CallGapUs() {
  return std::max<int64_t>(250'000, 4'000LL * pulse.latency_ms);
}

// A write or retry callback at `now_us`. One that comes after a long silence means the
// process or the server was stopped (a debugger, SIGSTOP, a suspended server).
void NoteCall(int64_t now_us) {
  if (pulse.last_call_us > 0 && now_us - pulse.last_call_us > CallGapUs())
    pulse.resumed_us = now_us;
  pulse.last_call_us = now_us;
}

void StepDownIfQuiet(pa_stream* stream, int64_t now_us);

void OnWrite(pa_stream* stream, size_t, void*) {
  const InCallback in_callback;
  NoteThread();
  NoteOutputCallback();
  NoteCall(NowUs());
  FillStream(stream);
  if (!pulse.held && !pulse.failed) StepDownIfQuiet(stream, NowUs());
}

void OnRetry(pa_mainloop_api* api, pa_time_event* event, const timeval*, void*) {
  const InCallback in_callback;
  api->time_restart(event, nullptr);
  if (pulse.stream && pa_stream_get_state(pulse.stream) == PA_STREAM_READY) {
    NoteCall(NowUs());
    FillStream(pulse.stream);
  }
}

// The server took a step's new buffer: its block is what the status shows from now on.
void OnBufferSet(pa_stream* stream, int success, void*) {
  const InCallback in_callback;
  if (!success) return;
  if (const pa_buffer_attr* attr = pa_stream_get_buffer_attr(stream))
    NoteBlockFrames(static_cast<int>(attr->minreq / FRAME_BYTES));
}

void AskLatency(pa_stream* stream, int latency_ms) {
  pulse.latency_ms = latency_ms;
  const pa_buffer_attr attr = BufferFor(pulse.rate, latency_ms);
  if (pa_operation* op = pa_stream_set_buffer_attr(stream, &attr, OnBufferSet, nullptr))
    pa_operation_unref(op);
}

// Whether the program and the server ran normally up to now: callbacks kept coming, and not
// just after such a stop (the server tells of the underruns it caused once it runs again).
// A bigger buffer would not cure those.
bool RanNormally(int64_t now_us) {
  return now_us - pulse.last_call_us <= CallGapUs() && now_us - pulse.resumed_us > 1'000'000;
}

void OnUnderflow(pa_stream* stream, void*) {
  const InCallback in_callback;
  NoteOutputUnderrun();
  const int64_t now = NowUs();
  if (!RanNormally(now)) return;  // counted, but no reason to raise the latency
  if (!pulse.step_up.NoteUnderrun(now)) return;
  const int next = LatencyStepUp::NextLatencyMs(pulse.latency_ms);
  if (next == pulse.latency_ms) return;
  AskLatency(stream, next);
  NoteLatencyStep(next);
}

// A minute without an underrun after a step up: one step back down.
void StepDownIfQuiet(pa_stream* stream, int64_t now_us) {
  if (!pulse.step_up.StepDownDue(now_us, pulse.latency_ms, pulse.asked_latency_ms)) return;
  const int lower = LatencyStepUp::LowerLatencyMs(pulse.latency_ms, pulse.asked_latency_ms);
  AskLatency(stream, lower);
  NoteLatencyStepDown(lower);
}

void OnStreamState(pa_stream* stream, void*) {
  const InCallback in_callback;
  NoteThread();
  const pa_stream_state_t state = pa_stream_get_state(stream);
  if (state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED) Fail();
}

void OnContextState(pa_context* context, void*) {
  const InCallback in_callback;
  NoteThread();
  const pa_context_state_t state = pa_context_get_state(context);
  if (state == PA_CONTEXT_FAILED || state == PA_CONTEXT_TERMINATED) Fail();
}

// Waits (unlocked, so the callbacks run) until `done` says yes or no, or the deadline passes.
template <typename Done>
bool WaitFor(Done done) {
  const Clock::time_point deadline = Clock::now() + CONNECT_DEADLINE;
  for (;;) {
    LockLoop();
    const int verdict = done();
    UnlockLoop();
    if (verdict != 0) return verdict > 0;
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

}  // namespace

namespace {

int OpenStream(int rate, int latency_ms, void (*on_failure)(), bool held) {
  if (pulse.loop) return 0;
  pulse = PulseState{};
  pulse.held = held;
  pulse.rate = rate;
  pulse.latency_ms = latency_ms;
  pulse.asked_latency_ms = latency_ms;
  pulse.step_up.Restart(NowUs());
  reported_latency = 0;
  audio_thread_id = 0;
  device_name[0] = '\0';
  pulse.loop = pa_threaded_mainloop_new();
  if (!pulse.loop) return 0;
  pa_threaded_mainloop_set_name(pulse.loop, "murvane-audio");
  pa_mainloop_api* api = pa_threaded_mainloop_get_api(pulse.loop);
  pulse.context = pa_context_new(api, "Murvane");
  if (!pulse.context || pa_threaded_mainloop_start(pulse.loop) < 0) {
    ClosePulseOutput();
    return 0;
  }
  LockLoop();
  pa_context_set_state_callback(pulse.context, &OnContextState, nullptr);
  const bool connecting =
      pa_context_connect(pulse.context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0;
  UnlockLoop();
  const bool connected = connecting && WaitFor([] {
                           const pa_context_state_t s = pa_context_get_state(pulse.context);
                           return s == PA_CONTEXT_READY ? 1 : PA_CONTEXT_IS_GOOD(s) ? 0 : -1;
                         });
  if (!connected) {
    ClosePulseOutput();
    return 0;
  }

  LockLoop();
  pulse.retry = api->time_new(api, nullptr, &OnRetry, nullptr);
  const pa_sample_spec spec = {PA_SAMPLE_S16LE, static_cast<uint32_t>(rate), 2};
  pulse.stream = pa_stream_new(pulse.context, "Murvane", &spec, nullptr);
  bool playing = false;
  if (pulse.stream) {
    pa_stream_set_state_callback(pulse.stream, &OnStreamState, nullptr);
    pa_stream_set_write_callback(pulse.stream, &OnWrite, nullptr);
    pa_stream_set_underflow_callback(pulse.stream, &OnUnderflow, nullptr);
    const pa_buffer_attr attr = BufferFor(rate, latency_ms);
    const auto flags = static_cast<pa_stream_flags_t>(
        PA_STREAM_ADJUST_LATENCY | PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE);
    playing =
        pa_stream_connect_playback(pulse.stream, nullptr, &attr, flags, nullptr, nullptr) >= 0;
  }
  UnlockLoop();
  playing = playing && WaitFor([] {
              const pa_stream_state_t s = pa_stream_get_state(pulse.stream);
              return s == PA_STREAM_READY ? 1 : PA_STREAM_IS_GOOD(s) ? 0 : -1;
            });
  if (!playing) {
    ClosePulseOutput();
    return 0;
  }
  LockLoop();
  if (const char* name = pa_stream_get_device_name(pulse.stream))
    std::snprintf(device_name, sizeof device_name, "%s", name);
  int block = 0;
  if (const pa_buffer_attr* got = pa_stream_get_buffer_attr(pulse.stream))
    block = static_cast<int>(got->minreq / FRAME_BYTES);
  // From here on a failure hands over to the caller's fallback.
  pulse.on_failure = on_failure;
  const bool failed_already = pulse.failed;
  UnlockLoop();
  if (failed_already) {
    ClosePulseOutput();
    return 0;
  }
  ResetOutputStatus("pulse", device_name, rate, block, latency_ms);
  return 1;
}

}  // namespace

int OpenPulseOutput(int rate, int latency_ms, void (*on_failure)()) {
  return OpenStream(rate, latency_ms, on_failure, false);
}

int OpenHeldPulseOutput(int rate, int latency_ms) {
  return OpenStream(rate, latency_ms, nullptr, true);
}

bool HandOnPulseOutput(void (*on_failure)()) {
  if (!pulse.loop) return false;
  LockLoop();
  const bool alive = !pulse.failed;
  if (alive) {
    pulse.on_failure = on_failure;
    pulse.held = false;
    ArmRetry();  // the server's requests met while held are answered now
  }
  UnlockLoop();
  return alive;
}

void ClosePulseOutput() {
  if (!pulse.loop) return;
  LockLoop();
  pulse.on_failure = nullptr;
  if (pulse.stream) {
    pa_stream_set_state_callback(pulse.stream, nullptr, nullptr);
    pa_stream_set_write_callback(pulse.stream, nullptr, nullptr);
    pa_stream_set_underflow_callback(pulse.stream, nullptr, nullptr);
    pa_stream_disconnect(pulse.stream);
    pa_stream_unref(pulse.stream);
    pulse.stream = nullptr;
  }
  if (pulse.retry) {
    pa_threaded_mainloop_get_api(pulse.loop)->time_free(pulse.retry);
    pulse.retry = nullptr;
  }
  if (pulse.context) {
    pa_context_set_state_callback(pulse.context, nullptr, nullptr);
    pa_context_disconnect(pulse.context);
    pa_context_unref(pulse.context);
    pulse.context = nullptr;
  }
  UnlockLoop();
  pa_threaded_mainloop_stop(pulse.loop);
  LoopLockTaken();  // the loop's thread has ended
  pa_threaded_mainloop_free(pulse.loop);
  pulse.loop = nullptr;
  reported_latency = 0;
  audio_thread_id = 0;
  device_name[0] = '\0';
}

int64_t PulseReportedLatencyFrames() {
  return reported_latency.load(std::memory_order_relaxed);
}

int64_t PulseBufferTargetFrames() {
  if (!pulse.loop) return 0;
  LockLoop();
  int64_t frames = 0;
  if (pulse.stream && pa_stream_get_state(pulse.stream) == PA_STREAM_READY) {
    if (const pa_buffer_attr* attr = pa_stream_get_buffer_attr(pulse.stream))
      frames = static_cast<int64_t>(attr->tlength / FRAME_BYTES);
  }
  UnlockLoop();
  return frames;
}

int PulseAudioThreadId() {
  return audio_thread_id.load();
}

const char* PulseDeviceName() {
  return device_name;
}

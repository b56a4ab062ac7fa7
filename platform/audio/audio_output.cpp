#include "platform/audio/audio_output.h"

#include <alsa/asoundlib.h>
#include <rtaudio/RtAudio.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio/engine.h"
#include "platform/audio/latency_step_up.h"
#include "platform/audio/limiter.h"
#include "platform/audio/mixer.h"
#include "platform/audio/output_status.h"
#include "platform/audio/pulse_output.h"
#include "platform/audio/realtime_priority.h"
#include "platform/audio/underrun_reporter.h"

#if defined(RTAUDIO_VERSION_MAJOR) && RTAUDIO_VERSION_MAJOR >= 6
#define MURVANE_RTAUDIO6 1
#else
#define MURVANE_RTAUDIO6 0
#endif

namespace {

std::unique_ptr<RtAudio> device;
std::atomic<AudioOutputKind> running_kind{AudioOutputKind::NONE};
std::atomic<const char*> api_name{"none"};
std::atomic<int64_t> device_errors{0};
std::atomic<bool> device_failed{false};
std::atomic<int64_t> latency_frames{0};
std::atomic<bool> pulse_open{false};
int pulse_latency_ms = 0;             // what the PulseAudio stream was opened with, for a reconnect
std::atomic<int> callback_thread{0};  // RtAudio's callback thread, once it has run
int default_latency_ms = DEFAULT_LATENCY_MS;

// The pace watchdog of the device callback (touched only on the callback thread, and reset
// before a stream starts). A device that is gone often makes its API return at once, and the
// callback would then run the render loop, and the song, far faster than real time. The
// callback may render only what a bucket allows that refills at 1.25 times real time and
// holds at most PACE_ALLOWANCE_S seconds of audio (room for the device's first fill and for
// jitter); a device that overdraws it has failed. So a failure races at most a few seconds of
// the song before the null output takes over.
struct PaceBucket {
  std::chrono::steady_clock::time_point last{};
  double frames = 0;  // what may still be rendered
};
PaceBucket pace_bucket;
constexpr double PACE_ALLOWANCE_S = 3.0;
constexpr double PACE_REFILL = 1.25;
// How often a device buffer tries the engine mutex again while the GUI holds it.
constexpr auto RETRY_INTERVAL = std::chrono::microseconds(200);

void IgnoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

// Called on the callback thread when the device has failed: from now on the null output
// drives the render loop, and the device stream is aborted.
void SwitchToNullOutput() {
  if (device_failed.exchange(true)) return;
  StartNullOutput();
  api_name = "null";
  NoteFallbackToNullOutput();
  running_kind = AudioOutputKind::NULL_OUTPUT;
}

bool PaceSaysFailed(unsigned int frames) {
  const auto now = std::chrono::steady_clock::now();
  const double capacity = PACE_ALLOWANCE_S * MixRate();
  if (pace_bucket.last == std::chrono::steady_clock::time_point{}) {
    pace_bucket.last = now;
    pace_bucket.frames = capacity;
  }
  const double seconds = std::chrono::duration<double>(now - pace_bucket.last).count();
  pace_bucket.last = now;
  pace_bucket.frames = std::min(capacity, pace_bucket.frames + seconds * PACE_REFILL * MixRate());
  pace_bucket.frames -= frames;
  return pace_bucket.frames < 0;
}

}  // namespace

void RenderDeviceBuffer(int16_t* samples, unsigned int frames) {
  // Never wait behind the GUI: try the engine mutex, and while the GUI holds it try again
  // within half the buffer's time, which the other buffer playing covers. A buffer still not
  // rendered then plays silence and the render loop (with the song's clock) stays where it
  // is, so no sound is lost, only delayed, as in an underrun, and counted as one.
  const auto start = std::chrono::steady_clock::now();
  const auto give_up = start + std::chrono::microseconds(int64_t(frames) * 500000 / MixRate());
  std::unique_lock lock(EngineMutex(), std::try_to_lock);
  while (!lock.owns_lock() && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(RETRY_INTERVAL);
    lock.try_lock();
  }
  if (!lock.owns_lock()) {
    std::fill_n(samples, 2 * static_cast<size_t>(frames), int16_t{0});
    NoteOutputUnderrun();
    return;
  }
  RenderLocked(samples, frames);
  lock.unlock();
  NoteRenderCall(std::chrono::duration_cast<std::chrono::microseconds>(
                     std::chrono::steady_clock::now() - start)
                     .count());
}

namespace {

int RenderCallback(void* output, void*, unsigned int frames, double, RtAudioStreamStatus status,
                   void*) {
  NoteOutputCallback();
  if (callback_thread.load(std::memory_order_relaxed) == 0)
    callback_thread = static_cast<int>(syscall(SYS_gettid));
  if (status & RTAUDIO_OUTPUT_UNDERFLOW) NoteOutputUnderrun();
  int16_t* samples = static_cast<int16_t*>(output);
  if (device_failed.load() || PaceSaysFailed(frames)) {
    std::fill_n(samples, 2 * static_cast<size_t>(frames), int16_t{0});
    SwitchToNullOutput();
    return 2;  // abort the stream
  }
  RenderDeviceBuffer(samples, frames);
  return 0;
}

// Errors during a running stream come here instead of being thrown on the audio thread.
#if MURVANE_RTAUDIO6
void QuietErrorCallback(RtAudioErrorType, const std::string&) {
  device_errors++;
}
#else
void QuietErrorCallback(RtAudioError::Type, const std::string&) {
  device_errors++;
}
#endif

RtAudio::Api ToApi(AudioApiChoice choice) {
  switch (choice) {
    case AudioApiChoice::PULSE:
      return RtAudio::LINUX_PULSE;
    case AudioApiChoice::ALSA:
      return RtAudio::LINUX_ALSA;
    case AudioApiChoice::JACK:
      return RtAudio::UNIX_JACK;
    case AudioApiChoice::ANY:
      break;
  }
  return RtAudio::UNSPECIFIED;
}

const char* NameOf(RtAudio::Api api) {
  switch (api) {
    case RtAudio::LINUX_PULSE:
      return "pulse";
    case RtAudio::LINUX_ALSA:
      return "alsa";
    case RtAudio::UNIX_JACK:
      return "jack";
    default:
      return "other";
  }
}

std::vector<RtAudio::Api> CandidateApis(AudioApiChoice choice) {
  // PulseAudio has an output of its own (pulse_output.h).
  if (choice == AudioApiChoice::PULSE) return {};
  std::vector<RtAudio::Api> compiled;
  RtAudio::getCompiledApi(compiled);
  std::vector<RtAudio::Api> wanted;
  if (choice == AudioApiChoice::ANY)
    wanted = {RtAudio::LINUX_ALSA, RtAudio::UNIX_JACK};
  else
    wanted = {ToApi(choice)};
  std::vector<RtAudio::Api> result;
  for (RtAudio::Api api : wanted)
    for (RtAudio::Api have : compiled)
      if (api == have) result.push_back(api);
  return result;
}

// What the stream just opened holds between the render loop and the ear, in frames.
int64_t OpenedLatency(RtAudio& audio, unsigned int frames, const RtAudio::StreamOptions& options) {
  int64_t latency = int64_t(frames) * std::max(1u, options.numberOfBuffers);
#if MURVANE_RTAUDIO6
  latency = std::max<int64_t>(latency, audio.getStreamLatency());
#else
  try {
    latency = std::max<int64_t>(latency, audio.getStreamLatency());
  } catch (...) {
  }
#endif
  return latency;
}

// Opens and starts a stream on `api`'s default output; the device on success, else nullptr.
std::unique_ptr<RtAudio> TryOpen(RtAudio::Api api, int rate, int latency_ms) {
  unsigned int frames = static_cast<unsigned int>(rate * latency_ms / 1000 / 2);
  RtAudio::StreamOptions options;
  options.streamName = "Murvane";
  options.numberOfBuffers = 2;
#if MURVANE_RTAUDIO6
  auto audio = std::make_unique<RtAudio>(api, &QuietErrorCallback);
  audio->showWarnings(false);
  if (audio->getDeviceIds().empty()) return nullptr;
  RtAudio::StreamParameters parameters;
  parameters.deviceId = audio->getDefaultOutputDevice();
  parameters.nChannels = 2;
  if (audio->openStream(&parameters, nullptr, RTAUDIO_SINT16, static_cast<unsigned int>(rate),
                        &frames, &RenderCallback, nullptr, &options) != RTAUDIO_NO_ERROR)
    return nullptr;
  latency_frames = OpenedLatency(*audio, frames, options);
  ResetOutputStatus(NameOf(api), "default", rate, static_cast<int>(frames), latency_ms);
  if (audio->startStream() != RTAUDIO_NO_ERROR) {
    audio->closeStream();
    return nullptr;
  }
  return audio;
#else
  try {
    auto audio = std::make_unique<RtAudio>(api);
    audio->showWarnings(false);
    if (audio->getDeviceCount() == 0) return nullptr;
    RtAudio::StreamParameters parameters;
    parameters.deviceId = audio->getDefaultOutputDevice();
    parameters.nChannels = 2;
    audio->openStream(&parameters, nullptr, RTAUDIO_SINT16, static_cast<unsigned int>(rate),
                      &frames, &RenderCallback, nullptr, &options, &QuietErrorCallback);
    latency_frames = OpenedLatency(*audio, frames, options);
    ResetOutputStatus(NameOf(api), "default", rate, static_cast<int>(frames), latency_ms);
    try {
      audio->startStream();
    } catch (...) {
      audio->closeStream();
      throw;
    }
    return audio;
  } catch (...) {
    return nullptr;
  }
#endif
}

// RtAudio's callback thread is known once it has run; a stream that has not called back
// within a second stays at normal priority.
int RtAudioCallbackThread() {
  for (int i = 0; i < 100 && callback_thread.load() == 0; i++)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return callback_thread.load();
}

void CloseDevice() {
  if (!device) return;
#if MURVANE_RTAUDIO6
  if (device->isStreamRunning()) device->stopStream();
  if (device->isStreamOpen()) device->closeStream();
#else
  try {
    if (device->isStreamRunning()) device->stopStream();
  } catch (...) {
  }
  try {
    if (device->isStreamOpen()) device->closeStream();
  } catch (...) {
  }
#endif
  device.reset();
}

}  // namespace

int OpenAudioOutput(const AudioOutputOptions& options) {
  if (running_kind != AudioOutputKind::NONE) return 1;
  if (!MixerOpen()) return 0;
  snd_lib_error_set_handler(&IgnoreAlsaError);
  device_errors = 0;
  device_failed = false;
  callback_thread = 0;
  pace_bucket = PaceBucket{};
  const int latency_ms = options.latency_ms > 0 ? options.latency_ms : default_latency_ms;
  ResetOutputStatus("none", "", MixRate(), 0, latency_ms);
  if (options.api == AudioApiChoice::ANY || options.api == AudioApiChoice::PULSE) {
    if (OpenPulseOutput(MixRate(), latency_ms, &SwitchToNullOutput)) {
      pulse_open = true;
      pulse_latency_ms = latency_ms;
      latency_frames = int64_t(latency_ms) * MixRate() / 1000;
      if (!device_failed) {
        running_kind = AudioOutputKind::DEVICE;
        api_name = "pulse";
      }
      NoteRealtime(RaiseThreadToRealTime(PulseAudioThreadId()));
      StartUnderrunReporter();
      return 1;
    }
  }
  for (RtAudio::Api api : CandidateApis(options.api)) {
    device = TryOpen(api, MixRate(), latency_ms);
    if (device) {
      if (!device_failed) {
        running_kind = AudioOutputKind::DEVICE;
        api_name = NameOf(api);
      }
      NoteRealtime(RaiseThreadToRealTime(RtAudioCallbackThread()));
      StartUnderrunReporter();
      return 1;
    }
  }
  latency_frames = 0;
  if (!options.null_fallback) return 0;
  StartNullOutput();
  running_kind = AudioOutputKind::NULL_OUTPUT;
  api_name = "null";
  ResetOutputStatus("null", "", MixRate(), MixRate() / 100, 0);
  return 1;
}

void CloseAudioOutput() {
  StopUnderrunReporter();
  ClosePulseOutput();
  pulse_open = false;
  CloseDevice();
  StopNullOutput();
  latency_frames = 0;
  running_kind = AudioOutputKind::NONE;
  api_name = "none";
}

SuspendedAudioOutput SuspendAudioOutput() {
  SuspendedAudioOutput suspended;
  suspended.status = CurrentOutputStatus();
  if (running_kind == AudioOutputKind::DEVICE && suspended.status.latency_steps > 0)
    suspended.latency_ms = suspended.status.asked_latency_ms;
  suspended.server_lost = pulse_open && device_failed;
  if (suspended.server_lost) suspended.latency_ms = pulse_latency_ms;
  CloseAudioOutput();
  return suspended;
}

int ResumeAudioOutput(const SuspendedAudioOutput& suspended) {
  AudioOutputOptions options;
  options.latency_ms = suspended.latency_ms;
  // The server that went away is the one waited for: not another API meanwhile.
  if (suspended.server_lost) options.api = AudioApiChoice::PULSE;
  const int opened = OpenAudioOutput(options);
  CarryOverOutputStatus(suspended.status);
  if (suspended.server_lost && running_kind == AudioOutputKind::NULL_OUTPUT) {
    // Still away: lost as before the export, so the reconnect keeps trying it.
    pulse_open = true;
    pulse_latency_ms = suspended.latency_ms;
    device_failed = true;
  }
  return opened;
}

int ReconnectLostAudioDevice() {
  if (!pulse_open || !device_failed || running_kind != AudioOutputKind::NULL_OUTPUT) return 0;
  const OutputStatus before = CurrentOutputStatus();
  // The failed stream's main loop goes first; the null output keeps the song going meanwhile.
  ClosePulseOutput();
  if (!OpenHeldPulseOutput(MixRate(), pulse_latency_ms)) return 0;
  StopNullOutput();
  device_failed = false;
  running_kind = AudioOutputKind::DEVICE;
  api_name = "pulse";
  latency_frames = int64_t(pulse_latency_ms) * MixRate() / 1000;
  CarryOverOutputStatus(before);
  if (!HandOnPulseOutput(&SwitchToNullOutput)) {
    // Gone again before it rendered anything.
    SwitchToNullOutput();
    return 0;
  }
  NoteRealtime(RaiseThreadToRealTime(PulseAudioThreadId()));
  return 1;
}

int AudioDeviceLost() {
  return device_failed.load() ? 1 : 0;
}

AudioOutputKind RunningAudioOutput() {
  return running_kind;
}
const char* AudioOutputApiName() {
  return api_name;
}
int64_t AudioOutputUnderruns() {
  return CurrentOutputStatus().underruns;
}
int64_t AudioOutputCallbacks() {
  return CurrentOutputStatus().callbacks;
}

int64_t AudioOutputLatencyFrames() {
  if (running_kind != AudioOutputKind::DEVICE) return 0;
  if (pulse_open) {
    // What the server reports once it has; until then what the stream asked for.
    const int64_t reported = PulseReportedLatencyFrames();
    return reported > 0 ? reported : latency_frames.load();
  }
  return latency_frames.load();
}

void SetDefaultAudioLatencyMs(int ms) {
  default_latency_ms = ms;
}

int DefaultAudioLatencyMs() {
  return default_latency_ms;
}

int64_t AudioOutputHeardFrame() {
  // The limiter hands the mix to the output late by its delay.
  return std::max<int64_t>(0,
                           RenderedFrames() - AudioOutputLatencyFrames() - MixLimiterDelayFrames());
}

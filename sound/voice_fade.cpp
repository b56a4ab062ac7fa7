#include "sound/voice_fade.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/audio/audio_output.h"
#include "platform/audio/engine.h"
#include "platform/audio/mixer.h"
#include "sound/drum_voice.h"
#include "sound/melody_voice.h"

namespace {

using Clock = std::chrono::steady_clock;

// About one output buffer each, so every step reaches the device.
constexpr int FADE_STEP_MS = 10;
// However slowly the output renders, the wait ends after this.
constexpr auto LONGEST_WAIT = std::chrono::milliseconds(500);

struct Fading {
  SoundBuffer* buffer;
  int32_t start_volume;  // hundredths of a dB
};

std::vector<Fading> PlayingBuffers() {
  std::vector<Fading> playing;
  std::lock_guard<std::recursive_mutex> lock(EngineMutex());
  auto add = [&](SoundBuffer* b) {
    if (!b) return;
    const SoundBufferState s = GetSoundBufferState(b);
    if (s.playing) playing.push_back({b, std::min(s.volume, 0)});
  };
  for (MelodyVoice& v : melody_voices)
    for (auto& octave : v.buffers)
      for (SoundBuffer* b : octave)
        add(b);
  for (DrumVoice& d : drum_voices)
    add(d.buffer);
  return playing;
}

// Until the output has rendered up to `frame`, or the deadline.
void WaitForFrame(int64_t frame, Clock::time_point deadline) {
  while (RenderedFrames() < frame && Clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

}  // namespace

void FadeOutVoices(int ms) {
  const Clock::time_point deadline = Clock::now() + LONGEST_WAIT;
  const int64_t step_frames = int64_t(MixRate()) * FADE_STEP_MS / 1000;
  int64_t frame = RenderedFrames();
  const std::vector<Fading> playing = PlayingBuffers();
  const int steps = playing.empty() ? 0 : std::max(1, ms / FADE_STEP_MS);
  for (int i = 1; i <= steps; ++i) {
    const double amplitude = 1.0 - double(i) / steps;
    {
      std::lock_guard<std::recursive_mutex> lock(EngineMutex());
      for (const Fading& f : playing) {
        const double volume =
            amplitude > 0 ? f.start_volume + 2000.0 * std::log10(amplitude) : MIN_LEVEL;
        SetSoundBufferVolume(f.buffer, int32_t(std::max<double>(MIN_LEVEL, volume)));
      }
    }
    frame += step_frames;
    WaitForFrame(frame, deadline);
  }
  // What the output holds is heard only if it plays out before the stream closes.
  WaitForFrame(frame + AudioOutputLatencyFrames() + step_frames, deadline);
}

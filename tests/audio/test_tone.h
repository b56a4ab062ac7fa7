#pragma once
// A looping sine at 440 Hz in the open mixer, so that an output's stream carries a real note.

#include <cmath>
#include <cstdint>
#include <mutex>

#include "platform/audio/engine.h"
#include "platform/audio/mixer.h"

inline SoundBuffer* PlayTone() {
  PcmFormat format;
  format.samples_per_second = 440 * 100;
  format.bytes_per_second = format.samples_per_second;
  SoundBuffer* buffer = CreateSoundBuffer(format, 100);
  uint8_t samples[100];
  for (int i = 0; i < 100; i++)
    samples[i] = static_cast<uint8_t>(128 + std::lround(100 * std::sin(2 * M_PI * i / 100)));
  WriteSoundBuffer(buffer, samples, 100);
  // An output may be rendering already.
  std::lock_guard lock(EngineMutex());
  SetSoundBufferVolume(buffer, -1000);
  PlaySoundBuffer(buffer, 1);
  return buffer;
}

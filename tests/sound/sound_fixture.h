#pragma once
// A sound engine without an output thread, driven by offline renders, with the generated
// wave table loaded and every voice built as song initialisation builds them.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <tuple>
#include <utility>
#include <vector>

#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/audio/engine.h"
#include "platform/audio/mixer.h"
#include "sound/drum_voice.h"
#include "sound/melody_voice.h"
#include "sound/sound_device.h"
#include "sound/wave_table.h"

class SoundTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(SoundInit(SoundOutput::OFFLINE), 1);
    ASSERT_EQ(LoadWaveTableFrom(MURVANE_TEST_WAVE_DAT), 1);
    for (int track = 0; track < MELODY_VOICE_COUNT; track++) {
      melody_voices[track].sounding_key = SILENT_KEY;
      melody_voices[track].alt_index = 0;
      ASSERT_EQ(SelectMelodyWave(track, 0), 1);
    }
    for (int drum = 0; drum < DRUM_COUNT; drum++)
      ASSERT_EQ(LoadDrumSample("BassDram", drum), 1);
  }
  void TearDown() override { SoundShutdown(); }
};

struct StereoRender {
  std::vector<double> left, right;
};

inline StereoRender Render(size_t frames) {
  std::vector<int16_t> out(2 * frames);
  RenderOffline(out.data(), frames);
  StereoRender r;
  for (size_t i = 0; i < frames; i++) {
    r.left.push_back(out[2 * i]);
    r.right.push_back(out[2 * i + 1]);
  }
  return r;
}

inline double Rms(const std::vector<double>& s, size_t begin = 0, size_t end = SIZE_MAX) {
  end = std::min(end, s.size());
  double sum = 0;
  for (size_t i = begin; i < end; i++)
    sum += s[i] * s[i];
  return end > begin ? std::sqrt(sum / static_cast<double>(end - begin)) : 0;
}

// The fundamental from the rising zero crossings (interpolated between frames).
inline double MeasureFrequency(const std::vector<double>& s, double rate) {
  double first = -1, last = -1;
  int crossings = 0;
  for (size_t i = 1; i < s.size(); i++) {
    if (s[i - 1] < 0 && s[i] >= 0) {
      double t = (i - 1) + (-s[i - 1]) / (s[i] - s[i - 1]);
      if (first < 0) first = t;
      last = t;
      crossings++;
    }
  }
  return crossings > 1 ? (crossings - 1) * rate / (last - first) : 0;
}

// The last frame that is not silent, or -1.
inline long LastSoundingFrame(const std::vector<double>& s) {
  for (long i = static_cast<long>(s.size()) - 1; i >= 0; i--)
    if (s[i] != 0) return i;
  return -1;
}

// Renders until `buffer` stops (at most `limit` frames) and returns the frames rendered.
inline long FramesUntilStopped(const SoundBuffer* buffer, long limit) {
  long frames = 0;
  while (GetSoundBufferState(buffer).playing && frames < limit) {
    Render(1);
    frames++;
  }
  return frames;
}

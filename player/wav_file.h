#pragma once
// Writing 16-bit stereo PCM WAVE files safely: the samples go to a temporary file beside the
// target, which is synced and renamed over the target only when everything was written. On
// any failure the temporary file is removed and the target is untouched.

#include <cstddef>
#include <cstdint>
#include <string>

#include "song/safe_file.h"

struct WavWriter {
  SafeFile file;
  int rate = 0;
  uint64_t frames = 0;
  uint64_t handed_to_disk = 0;  // bytes whose write-back has been started
  bool failed = false;
};

// Largest number of frames a WAVE file's 32-bit sizes can describe.
constexpr uint64_t WAV_MAX_FRAMES = (0xFFFFFFFFull - 36) / 4;

// 1 if the temporary file was created and the header reserved, else 0.
int BeginWav(WavWriter& w, const std::string& path, int rate);
// Appends `frames` interleaved stereo frames. 1, or 0 once anything failed.
int AppendWav(WavWriter& w, const int16_t* interleaved_stereo, size_t frames);
// Writes the sizes, syncs and renames over the target. 1 on success; on failure (also after
// an earlier failure) removes the temporary file and returns 0.
int FinishWav(WavWriter& w);
// Gives up: closes and removes the temporary file.
void AbortWav(WavWriter& w);

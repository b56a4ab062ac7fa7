#pragma once
// Writing 16-bit stereo audio files through libsndfile, safely: the encoder writes into a
// temporary file beside the target (song/safe_file.h), which is synced and renamed over the
// target only when the whole file was written. On any failure the temporary file is removed
// and the target is untouched. The format is the caller's choice (player/audio_format.h); the
// lossy ones take a quality from 0 to 10.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "player/audio_format.h"
#include "player/audio_tags.h"
#include "song/safe_file.h"

// Once begun, the library holds a pointer to the writer: it stays where it is until it is
// finished or aborted.
struct AudioFileWriter {
  SafeFile file;
  void* sound = nullptr;  // the library's handle on the open file
  AudioFormat format = AudioFormat::WAV;
  AudioTags tags;  // written into the file once the encoder has ended its stream
  int rate = 0;
  uint64_t frames = 0;
  uint64_t bytes_written = 0;   // by the encoder, in order (a rewritten header counts again)
  uint64_t handed_to_disk = 0;  // bytes whose write-back has been started
  std::vector<float> as_float;  // the samples for an encoder that is given floats
  // Opus with a loop: the loop's first frames, encoded once more after the end and cut off
  // there again (ogg_end_trim.h), so that the encoder does not take the end for silence.
  std::vector<int16_t> loop_head;
  bool failed = false;
};

// 1 if the temporary file was created and the encoder set up for `format` at `rate` with
// `quality` (0..10; ignored by the lossless formats), else 0 with nothing left behind. `tags`
// go into the file (player/audio_tags.h); a loop only where the format marks one.
int BeginAudioFile(AudioFileWriter& w, const std::string& path, AudioFormat format, int rate,
                   int quality = DEFAULT_AUDIO_QUALITY, const AudioTags& tags = {});
// Appends `frames` interleaved stereo frames. 1, or 0 once anything failed.
int AppendAudioFile(AudioFileWriter& w, const int16_t* interleaved_stereo, size_t frames);
// Ends the encoder's stream, writes the tags and completes the temporary file (synced and named
// beside the target, not yet in its place): 1, or 0 with the temporary file removed. For files that
// replace their targets together; FinishAudioFile does this and places the file.
int CompleteAudioFile(AudioFileWriter& w);
// Completes the file and renames it over the target. 1 on success; on failure (also after an
// earlier one) removes the temporary file and returns 0.
int FinishAudioFile(AudioFileWriter& w);
// Gives up: closes and removes the temporary file.
void AbortAudioFile(AudioFileWriter& w);

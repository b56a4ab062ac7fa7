#pragma once
// Appending rendered frames to an audio file from a thread of its own, so that encoding and
// writing one block overlaps the rendering of the next: frames are gathered into blocks, one
// block is encoded while the next one fills. Without a thread (it could not be started) the
// blocks are written at once.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "player/audio_file_writer.h"

class BackgroundAudioWriter {
 public:
  // `file` must be started (BeginAudioFile) and is not touched by the caller until Flush returns.
  explicit BackgroundAudioWriter(AudioFileWriter& file);
  ~BackgroundAudioWriter();
  BackgroundAudioWriter(const BackgroundAudioWriter&) = delete;
  BackgroundAudioWriter& operator=(const BackgroundAudioWriter&) = delete;

  // Copies `frames` interleaved stereo frames in. false once a write has failed.
  bool Append(const int16_t* interleaved_stereo, size_t frames);
  // Writes what is left and ends the thread. true if every write succeeded.
  bool Flush();

 private:
  void HandOver();
  void Run();

  AudioFileWriter& file_;
  std::vector<int16_t> filling_;  // the caller's block
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<int16_t> queued_;  // under mutex_: a full block waiting for the thread
  bool has_queued_ = false;      // under mutex_
  bool stopping_ = false;        // under mutex_
  bool failed_ = false;          // under mutex_
  std::thread thread_;
};

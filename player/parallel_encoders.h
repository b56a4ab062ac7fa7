#pragma once
// Encoding several audio files at once: one render thread produces the files' samples one file
// after another (the sound engine is one per process), much faster than an encoder takes them,
// and a few worker threads encode them, each file by one worker in the order its blocks came.
// So a file's bytes do not depend on the number of workers.
//
// A file's samples are gathered into blocks and wait in memory until a worker takes them, at
// most `memory_budget` bytes of them in all: beyond it the render waits for the encoders. A
// job is one run of blocks for one file; a worker takes the jobs in the order they were
// opened and stays with a job until it is closed and encoded, so a job opened while every
// worker is busy waits (with its blocks) for a free one. The render thread only ever keeps
// one job open, so the workers always get on.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "player/audio_file_writer.h"
#include "player/loudness_meter.h"

class ParallelEncoders {
 public:
  // Up to `workers` threads (at least 1; none could start: the caller's thread encodes).
  ParallelEncoders(int workers, size_t memory_budget);
  // Cancels what is not encoded yet and joins the workers.
  ~ParallelEncoders();
  ParallelEncoders(const ParallelEncoders&) = delete;
  ParallelEncoders& operator=(const ParallelEncoders&) = delete;

  // A new job that appends to `file` (begun, and not touched by anyone else until Wait
  // returns), measuring into `meter` when given; when `complete`, the worker completes the
  // file once the job is done (CompleteAudioFile: synced and named beside its target).
  int Open(AudioFileWriter& file, LoudnessMeter* meter, bool complete);
  // Appends frames to job `job` (copied); false once its file failed.
  bool Append(int job, const int16_t* interleaved_stereo, size_t frames);
  // No more frames for `job`.
  void Close(int job);
  // Waits until every job closed so far is done, for at most `seconds`; true when they are.
  bool WaitFor(double seconds);
  // Whether every job done so far succeeded.
  bool Succeeded();
  // Frames the workers have encoded so far, of every job; readable from any thread.
  uint64_t FramesEncoded() const { return frames_encoded_.load(std::memory_order_relaxed); }
  // Drops what has not been encoded and stops the workers after their present block.
  void Cancel();

 private:
  struct Job {
    AudioFileWriter* file = nullptr;
    LoudnessMeter* meter = nullptr;
    bool complete = false;
    std::vector<int16_t> filling;             // the render thread's block
    std::deque<std::vector<int16_t>> blocks;  // under mutex_
    bool closed = false, done = false;        // under mutex_
    bool failed = false;                      // under mutex_
  };
  void HandOver(Job& job);
  bool Encode(Job& job, const std::vector<int16_t>& block);
  void Finish(Job& job, bool ok);
  void Run();

  size_t budget_;
  std::vector<std::unique_ptr<Job>> jobs_;  // grows under mutex_, only on the render thread
  std::mutex mutex_;
  std::condition_variable changed_;
  size_t next_job_ = 0;    // under mutex_: the first job no worker has taken
  size_t queued_ = 0;      // under mutex_: bytes of blocks waiting
  bool stopping_ = false;  // under mutex_
  std::atomic<uint64_t> frames_encoded_{0};
  std::vector<std::thread> threads_;
};

// The memory the stems' blocks may take while they wait for their encoders: an eighth of the
// machine's memory, between 64 MB and 1 GB.
size_t StemMemoryBudget();

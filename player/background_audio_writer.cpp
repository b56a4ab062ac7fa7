/*
 * Gathers rendered samples and passes them in blocks to a worker thread that appends them to the
 * audio file. Three buffers rotate by swapping: Append fills one, HandOver queues it, and Run
 * swaps it out to write without holding the mutex. One condition variable signals both a filled
 * and a freed queue slot. Append must not follow Flush while samples still matter to the result it
 * returned.
 */
#include "player/background_audio_writer.h"

#include <system_error>
#include <utility>

namespace {

constexpr size_t BLOCK_FRAMES = size_t(1) << 15;  // 0.7 s at 48 kHz, 128 KB
constexpr size_t BLOCK_SAMPLES = 2 * BLOCK_FRAMES;

}  // namespace

BackgroundAudioWriter::BackgroundAudioWriter(AudioFileWriter& file) : file_(file) {
  filling_.reserve(2 * BLOCK_SAMPLES);
  queued_.reserve(2 * BLOCK_SAMPLES);
  try {
    // Run uses the mutex, flags and buffers at once, so they must be constructed before this
    // point; thread_ is therefore declared last.
    thread_ = std::thread([this] { Run(); });
  } catch (const std::system_error&) {
    // No thread: HandOver writes each block itself.
  }
}

BackgroundAudioWriter::~BackgroundAudioWriter() {
  Flush();
}

// A false result may concern an earlier block, since a queued one is written later.
bool BackgroundAudioWriter::Append(const int16_t* interleaved_stereo, size_t frames) {
  filling_.insert(filling_.end(), interleaved_stereo, interleaved_stereo + 2 * frames);
  if (filling_.size() >= BLOCK_SAMPLES) HandOver();
  std::lock_guard<std::mutex> lock(mutex_);
  return !failed_;
}

// The remainder is queued before stopping_ is set, and Run leaves only with an empty queue, so the
// last block still gets its turn. A repeated call finds no thread and returns the same result.
bool BackgroundAudioWriter::Flush() {
  if (!filling_.empty()) HandOver();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
  std::lock_guard<std::mutex> lock(mutex_);
  return !failed_;
}

void BackgroundAudioWriter::HandOver() {
  if (!thread_.joinable()) {
    const bool ok = AppendAudioFile(file_, filling_.data(), filling_.size() / 2) == 1;
    filling_.clear();
    std::lock_guard<std::mutex> lock(mutex_);
    failed_ = failed_ || !ok;
    return;
  }
  {
    std::unique_lock<std::mutex> lock(mutex_);
    // Holds the caller back while the previous block is still queued, which bounds memory when
    // encoding is slower than rendering.
    changed_.wait(lock, [this] { return !has_queued_; });
    std::swap(queued_, filling_);
    has_queued_ = true;
  }
  changed_.notify_all();
  filling_.clear();
}

void BackgroundAudioWriter::Run() {
  std::vector<int16_t> writing;
  writing.reserve(2 * BLOCK_SAMPLES);
  for (;;) {
    bool failed;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      changed_.wait(lock, [this] { return has_queued_ || stopping_; });
      if (!has_queued_) return;
      std::swap(writing, queued_);
      has_queued_ = false;
      failed = failed_;
    }
    changed_.notify_all();
    // After a failure blocks are still taken but dropped; otherwise HandOver would wait forever
    // for a free slot.
    const bool ok = failed || AppendAudioFile(file_, writing.data(), writing.size() / 2) == 1;
    writing.clear();
    if (!ok) {
      std::lock_guard<std::mutex> lock(mutex_);
      failed_ = true;
    }
  }
}

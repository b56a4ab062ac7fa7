// The background writer of kept copies.

#include "recovery/autosave_writer.h"

#include <cstdio>
#include <utility>

KeptCopyWriter::KeptCopyWriter(std::string folder, std::string session, KeepLimits limits)
    : folder_(std::move(folder)),
      session_(std::move(session)),
      limits_(limits),
      thread_([this] { Run(); }) {}

KeptCopyWriter::~KeptCopyWriter() {
  {
    // The flag changes under the mutex so that Run cannot test it, miss the notification and then
    // sleep for good.
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void KeptCopyWriter::Submit(KeepJob job) {
  job.info.session = session_;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // A newer copy of a song whose copy still waits replaces it, so a disk that hangs costs
    // one song's bytes per song, not one per interval.
    for (KeepJob& queued : queue_) {
      // Only a waiting copy is replaced, and the newer one takes its place in the order: with A1,
      // B1 queued, submitting A2 leaves A2, B1. No wake-up is needed then, as the queue was not
      // empty.
      if (!queued.saved && !job.saved && queued.info.song_id == job.info.song_id) {
        queued = std::move(job);
        return;
      }
    }
    queue_.push_back(std::move(job));
  }
  wake_.notify_one();
}

void KeptCopyWriter::SongSaved(const std::string& song_id, uint64_t digest) {
  KeepJob job;
  job.saved = true;
  job.digest = digest;
  job.info.song_id = song_id;
  Submit(std::move(job));
}

// Looks in the three places a copy can be: written last, in the thread's hands, or waiting. One
// lock covers all three, so a copy moving between them is not overlooked.
bool KeptCopyWriter::KeptOrQueued(uint64_t digest) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (has_last_ && last_digest_ == digest) return true;
  if (busy_ && busy_digest_ == digest) return true;
  for (const KeepJob& j : queue_) {
    if (!j.saved && j.digest == digest) return true;
  }
  return false;
}

bool KeptCopyWriter::Kept(uint64_t digest) {
  std::lock_guard<std::mutex> lock(mutex_);
  return has_last_ && last_digest_ == digest;
}

void KeptCopyWriter::Flush() {
  std::unique_lock<std::mutex> lock(mutex_);
  // An empty queue is not enough: Run takes a job out before it writes it, and busy_ covers that
  // gap.
  idle_.wait(lock, [this] { return queue_.empty() && !busy_; });
}

bool KeptCopyWriter::FlushWithin(std::chrono::milliseconds limit) {
  std::unique_lock<std::mutex> lock(mutex_);
  return idle_.wait_for(lock, limit, [this] { return queue_.empty() && !busy_; });
}

int KeptCopyWriter::written() {
  std::lock_guard<std::mutex> lock(mutex_);
  return written_;
}

int KeptCopyWriter::failed() {
  std::lock_guard<std::mutex> lock(mutex_);
  return failed_;
}

std::string KeptCopyWriter::last_failure() {
  std::lock_guard<std::mutex> lock(mutex_);
  return last_failure_;
}

void KeptCopyWriter::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    if (queue_.empty()) return;  // stopping, and everything is written
    KeepJob job = std::move(queue_.front());
    queue_.pop_front();
    busy_ = true;
    busy_digest_ = job.saved ? 0 : job.digest;
    // A copy uses up its number even if the write fails; a notice that a song was saved takes
    // none.
    const int sequence = job.saved ? 0 : ++sequence_;
    // The disk work runs unlocked, so Submit and the queries do not wait for it.
    lock.unlock();

    std::string error;
    bool ok = true;
    if (job.saved) {
      const SavedSong saved{job.info.song_id, job.digest};
      PruneKeptCopies(folder_, WallClockMs(), &saved, limits_);
    } else {
      ok = WriteKeptCopy(folder_, job.bytes, job.info, sequence, error);
      if (ok) {
        // The copy's own time stands in for the present, so ages are counted from the moment it
        // was kept.
        PruneKeptCopies(folder_, job.info.time_ms, nullptr, limits_);
      } else {
        std::fprintf(stderr, "murvane: could not keep a copy of %s in %s: %s\n",
                     job.info.song_path.c_str(), folder_.c_str(), error.c_str());
      }
    }

    lock.lock();
    // busy_ falls and the outcome is recorded under one lock, so KeptOrQueued cannot find a copy
    // just written as neither busy nor last.
    busy_ = false;
    if (job.saved) {
      // Nothing written.
    } else if (ok) {
      has_last_ = true;
      last_digest_ = job.digest;
      ++written_;
    } else {
      // A failed copy leaves the last kept song as it was, so the same song is offered again.
      ++failed_;
      last_failure_ = error;
    }
    if (queue_.empty()) idle_.notify_all();
  }
}

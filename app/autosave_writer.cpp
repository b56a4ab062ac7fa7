// The background writer of kept copies.

#include "app/autosave_writer.h"

#include <cstdio>
#include <utility>

KeptCopyWriter::KeptCopyWriter(std::string folder, std::string session)
    : folder_(std::move(folder)), session_(std::move(session)), thread_([this] { Run(); }) {}

KeptCopyWriter::~KeptCopyWriter() {
  {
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
    // one song's bytes per song name, not one per interval.
    for (KeepJob& queued : queue_) {
      if (queued.info.song_path == job.info.song_path) {
        queued = std::move(job);
        return;
      }
    }
    queue_.push_back(std::move(job));
  }
  wake_.notify_one();
}

bool KeptCopyWriter::KeptOrQueued(uint64_t digest) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (has_last_ && last_digest_ == digest) return true;
  if (busy_ && busy_digest_ == digest) return true;
  for (const KeepJob& j : queue_) {
    if (j.digest == digest) return true;
  }
  return false;
}

void KeptCopyWriter::Flush() {
  std::unique_lock<std::mutex> lock(mutex_);
  idle_.wait(lock, [this] { return queue_.empty() && !busy_; });
}

int KeptCopyWriter::written() {
  std::lock_guard<std::mutex> lock(mutex_);
  return written_;
}

int KeptCopyWriter::failed() {
  std::lock_guard<std::mutex> lock(mutex_);
  return failed_;
}

void KeptCopyWriter::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    if (queue_.empty()) return;  // stopping, and everything is written
    KeepJob job = std::move(queue_.front());
    queue_.pop_front();
    busy_ = true;
    busy_digest_ = job.digest;
    const int sequence = ++sequence_;
    lock.unlock();

    std::string error;
    const bool ok = WriteKeptCopy(folder_, job.bytes, job.info, sequence, error);
    if (ok) {
      PruneKeptCopies(folder_, job.info.time_ms);
    } else {
      std::fprintf(stderr, "murvane: could not keep a copy of %s in %s: %s\n",
                   job.info.song_path.c_str(), folder_.c_str(), error.c_str());
    }

    lock.lock();
    busy_ = false;
    if (ok) {
      has_last_ = true;
      last_digest_ = job.digest;
      ++written_;
    } else {
      // A failed copy leaves the last kept song as it was, so the same song is offered again.
      ++failed_;
    }
    if (queue_.empty()) idle_.notify_all();
  }
}

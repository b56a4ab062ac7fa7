/*
 * Moves 16-bit stereo samples from the thread that renders them to a pool of encoder threads.
 * Append fills a block only the caller touches, HandOver queues it on its job under mutex_, and
 * Run takes it out for Encode and ends the job with Finish. Both sides sleep on the one condition
 * variable changed_, so a wake-up may be meant for another thread and every wait tests its own
 * condition. A job is opened, appended to and closed in that order, and its id is its index in
 * jobs_.
 */
#include "player/parallel_encoders.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <system_error>
#include <utility>

namespace {

// The blocks of BackgroundAudioWriter: 0.7 s at 48 kHz, 128 KB.
constexpr size_t BLOCK_FRAMES = size_t(1) << 15;
constexpr size_t MIN_BUDGET = size_t(64) << 20;
constexpr size_t MAX_BUDGET = size_t(1) << 30;

}  // namespace

size_t StemMemoryBudget() {
  const long pages = ::sysconf(_SC_PHYS_PAGES), page = ::sysconf(_SC_PAGESIZE);
  // sysconf gives -1 when it cannot tell, which falls back to the minimum. For example, 524288
  // pages of 4096 bytes (2 GB) give 65536 * 4096, or 256 MB.
  const size_t eighth = pages > 0 && page > 0 ? size_t(pages) / 8 * size_t(page) : MIN_BUDGET;
  return std::clamp(eighth, MIN_BUDGET, MAX_BUDGET);
}

ParallelEncoders::ParallelEncoders(int workers, size_t memory_budget) : budget_(memory_budget) {
  try {
    for (int i = 0; i < std::max(workers, 1); ++i)
      threads_.emplace_back([this] { Run(); });
  } catch (const std::system_error&) {
    // Fewer workers; with none, the render thread encodes each block as it hands it over.
  }
}

ParallelEncoders::~ParallelEncoders() {
  // Must come before the joins: idle workers sleep until stopping_ is set.
  Cancel();
  for (std::thread& t : threads_)
    t.join();
}

int ParallelEncoders::Open(AudioFileWriter& file, LoudnessMeter* meter, bool complete) {
  auto job = std::make_unique<Job>();
  job->file = &file;
  job->meter = meter;
  job->complete = complete;
  job->filling.reserve(2 * BLOCK_FRAMES);
  int id;
  {
    // Workers index jobs_ under this lock. The vector may move its pointers as it grows, but the
    // Job a worker holds stays where it is.
    std::lock_guard<std::mutex> lock(mutex_);
    id = int(jobs_.size());
    jobs_.push_back(std::move(job));
  }
  changed_.notify_all();
  return id;
}

bool ParallelEncoders::Append(int id, const int16_t* interleaved_stereo, size_t frames) {
  // Only this thread changes jobs_, so it may read it without the lock.
  Job& job = *jobs_[size_t(id)];
  while (frames > 0) {
    // Never 0, since a full block is handed over at once: 100000 frames into an empty block make
    // three blocks of 32768 and leave 1696.
    const size_t n = std::min(frames, BLOCK_FRAMES - job.filling.size() / 2);
    job.filling.insert(job.filling.end(), interleaved_stereo, interleaved_stereo + 2 * n);
    interleaved_stereo += 2 * n;
    frames -= n;
    if (job.filling.size() == 2 * BLOCK_FRAMES) HandOver(job);
  }
  std::lock_guard<std::mutex> lock(mutex_);
  return !job.failed;
}

void ParallelEncoders::Close(int id) {
  Job& job = *jobs_[size_t(id)];
  // The last, partly filled block must be queued before closed is set, because a worker leaves a
  // closed job once its queue is empty.
  HandOver(job);
  if (threads_.empty()) {
    bool ok;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ok = !job.failed;
    }
    Finish(job, ok);
    return;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    job.closed = true;
  }
  changed_.notify_all();
}

bool ParallelEncoders::WaitFor(double seconds) {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, std::chrono::duration<double>(seconds), [this] {
    return std::all_of(jobs_.begin(), jobs_.end(),
                       [](const std::unique_ptr<Job>& j) { return j->done; });
  });
}

bool ParallelEncoders::Succeeded() {
  std::lock_guard<std::mutex> lock(mutex_);
  return std::none_of(jobs_.begin(), jobs_.end(),
                      [](const std::unique_ptr<Job>& j) { return j->failed; });
}

void ParallelEncoders::Cancel() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    for (std::unique_ptr<Job>& j : jobs_)
      j->blocks.clear();
    queued_ = 0;
  }
  changed_.notify_all();
}

void ParallelEncoders::HandOver(Job& job) {
  if (job.filling.empty()) return;
  if (threads_.empty()) {
    bool ok;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ok = !job.failed;
    }
    ok = ok && Encode(job, job.filling);
    job.filling.clear();
    std::lock_guard<std::mutex> lock(mutex_);
    job.failed = job.failed || !ok;
    return;
  }
  const size_t bytes = job.filling.size() * sizeof(int16_t);
  {
    // A budget of 64 MB lets 512 full blocks wait; the next one sleeps here until a worker gives
    // bytes back or Cancel ends the wait.
    std::unique_lock<std::mutex> lock(mutex_);
    // One block always fits, so a budget smaller than a block cannot stop the render.
    changed_.wait(lock, [&] { return queued_ == 0 || queued_ + bytes <= budget_ || stopping_; });
    if (stopping_) {
      job.filling.clear();
      return;
    }
    job.blocks.push_back(std::move(job.filling));
    queued_ += bytes;
  }
  changed_.notify_all();
  job.filling = {};
  job.filling.reserve(2 * BLOCK_FRAMES);
}

bool ParallelEncoders::Encode(Job& job, const std::vector<int16_t>& block) {
  const size_t frames = block.size() / 2;
  const bool ok = AppendAudioFile(*job.file, block.data(), frames) == 1;
  if (job.meter) job.meter->Add(block.data(), frames);
  frames_encoded_.fetch_add(frames, std::memory_order_relaxed);
  return ok;
}

void ParallelEncoders::Finish(Job& job, bool ok) {
  // Done before `done` is set, so a waiter that sees the job done also finds the file completed. A
  // failed file is not completed.
  if (ok && job.complete) ok = CompleteAudioFile(*job.file) == 1;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    job.failed = job.failed || !ok;
    job.closed = job.done = true;
  }
  changed_.notify_all();
}

void ParallelEncoders::Run() {
  for (;;) {
    Job* job;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      changed_.wait(lock, [this] { return stopping_ || next_job_ < jobs_.size(); });
      if (stopping_) return;
      job = jobs_[next_job_++].get();
    }
    bool ok = true;
    for (;;) {
      std::vector<int16_t> block;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return stopping_ || !job->blocks.empty() || job->closed; });
        // A cancelled job skips Finish, so its file is not completed and `done` stays false.
        if (stopping_) return;
        if (job->blocks.empty()) break;  // closed, and every block encoded
        block = std::move(job->blocks.front());
        job->blocks.pop_front();
        ok = ok && !job->failed;
      }
      // A failed file takes no more; its blocks are only let go.
      if (ok) ok = Encode(*job, block);
      {
        std::lock_guard<std::mutex> lock(mutex_);
        // Given back only after encoding, so blocks in work count against the budget too.
        // Subtracting from the zeroed, unsigned count would wrap round.
        if (!stopping_) queued_ -= block.size() * sizeof(int16_t);  // a cancel zeroed it
        job->failed = job->failed || !ok;
      }
      changed_.notify_all();
    }
    Finish(*job, ok);
  }
}

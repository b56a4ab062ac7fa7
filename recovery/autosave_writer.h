#pragma once
// The thread that writes kept copies, so that the window never waits for the disk. The GUI
// hands over a copy of the song's bytes (`Submit` only takes a short lock); the thread writes
// each copy into the recovery folder, prunes the old ones, and on failure writes one line to
// stderr and keeps the reason for the shell to show. A copy that failed is not "kept": the
// shell offers it again at its next interval.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "recovery/autosave_store.h"

struct KeepJob {
  std::vector<uint8_t> bytes;
  uint64_t digest = 0;
  KeptCopyInfo info;  // its session is the writer's own
  // Not a copy: the song `info.song_id` was saved with the bytes of `digest`, so its newest
  // copy goes if it holds exactly those.
  bool saved = false;
};

class KeptCopyWriter {
 public:
  KeptCopyWriter(std::string folder, std::string session, KeepLimits limits = {});
  // Writes what is still queued, then ends the thread.
  ~KeptCopyWriter();
  KeptCopyWriter(const KeptCopyWriter&) = delete;
  KeptCopyWriter& operator=(const KeptCopyWriter&) = delete;

  void Submit(KeepJob job);
  // The song `song_id` was saved with the bytes of `digest`.
  void SongSaved(const std::string& song_id, uint64_t digest);
  // Whether a song with this digest was written by this writer last, or is queued.
  bool KeptOrQueued(uint64_t digest);
  // Whether the last copy written is the song with this digest.
  bool Kept(uint64_t digest);
  // Waits until everything queued is written (or has failed).
  void Flush();
  // The same for at most `limit`; false when the writer is still busy then.
  bool FlushWithin(std::chrono::milliseconds limit);

  const std::string& folder() const { return folder_; }
  const std::string& session() const { return session_; }
  int written();
  int failed();
  // Why the last copy that failed could not be kept ("" before any failure).
  std::string last_failure();

 private:
  void Run();

  const std::string folder_;
  const std::string session_;
  const KeepLimits limits_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::deque<KeepJob> queue_;
  bool busy_ = false;
  bool stopping_ = false;
  bool has_last_ = false;
  uint64_t last_digest_ = 0;
  uint64_t busy_digest_ = 0;
  int sequence_ = 0;
  int written_ = 0;
  int failed_ = 0;
  std::string last_failure_;
  std::thread thread_;  // last: starts once every member is ready
};

/*
 * Gathers samples into blocks and feeds each block to up to three independent libebur128 states,
 * on a thread per state or on the caller's. Add fills a block, HandOver queues it for the parts in
 * use, and Run measures it. Finish hands over the partial block, joins the threads and only then
 * reads the states, so that reading needs no lock.
 */
#include "player/loudness_meter.h"

#include <ebur128.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace {

constexpr size_t BLOCK_FRAMES = size_t(1) << 15;
// Blocks a part may have waiting before Add waits for it: the render runs far ahead of the
// true peak, so without a bound the whole song would pile up in memory.
constexpr size_t QUEUED_BLOCKS = 4;

using Block = std::shared_ptr<const std::vector<int16_t>>;

// One measurement on its own libebur128 state: the loudness of both channels, or the true
// peak of one.
struct Part {
  ebur128_state* state = nullptr;
  int channel = -1;  // -1: both (the loudness); 0 or 1: that channel's true peak
  std::vector<int16_t> mono;
  std::deque<Block> queued;  // under Parts::mutex
  bool failed = false;

  void Measure(const std::vector<int16_t>& block) {
    // After a failure the remaining blocks are skipped, but Run still takes them off the queue, so
    // Add does not wait forever on a failed part.
    if (failed || !state) return;
    const size_t frames = block.size() / 2;
    int result;
    if (channel < 0) {
      result = ebur128_add_frames_short(state, block.data(), frames);
    } else {
      mono.resize(frames);
      for (size_t i = 0; i < frames; ++i)
        mono[i] = block[2 * i + size_t(channel)];
      result = ebur128_add_frames_short(state, mono.data(), frames);
    }
    failed = result != EBUR128_SUCCESS;
  }
};

}  // namespace

struct LoudnessMeter::Parts {
  Part part[3];
  int count = 3;  // the parts in use: the loudness, then each channel's true peak
  std::vector<int16_t> filling;
  std::mutex mutex;
  std::condition_variable changed;
  bool stopping = false;  // under mutex
  std::vector<std::thread> threads;

  void Run(Part& p) {
    for (;;) {
      Block block;
      {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return !p.queued.empty() || stopping; });
        // Stopping ends the thread only once its queue is empty, so blocks already handed over are
        // still measured.
        if (p.queued.empty()) return;
        // The block stays at the front while it is measured, so it counts towards QUEUED_BLOCKS.
        // Only this thread pops the queue. Measuring runs without the lock, or the parts would
        // take turns.
        block = p.queued.front();
      }
      p.Measure(*block);
      {
        std::lock_guard<std::mutex> lock(mutex);
        p.queued.pop_front();
      }
      changed.notify_all();
    }
  }

  void HandOver() {
    if (filling.empty()) return;
    if (threads.empty()) {
      for (int i = 0; i < count; ++i)
        part[i].Measure(filling);
      filling.clear();
      return;
    }
    const Block block = std::make_shared<const std::vector<int16_t>>(std::move(filling));
    filling = {};
    filling.reserve(2 * BLOCK_FRAMES);
    {
      std::unique_lock<std::mutex> lock(mutex);
      // The slowest part sets the pace: a block goes to the parts in use together, once each has
      // room.
      changed.wait(lock, [&] {
        return std::all_of(part, part + count,
                           [](const Part& p) { return p.queued.size() < QUEUED_BLOCKS; });
      });
      for (int i = 0; i < count; ++i)
        part[i].queued.push_back(block);
    }
    changed.notify_all();
  }

  // May run more than once: with the threads joined and cleared, a later call finds none, and
  // HandOver then measures on the caller's thread.
  void Stop() {
    {
      std::lock_guard<std::mutex> lock(mutex);
      stopping = true;
    }
    changed.notify_all();
    for (std::thread& t : threads)
      t.join();
    threads.clear();
  }
};

LoudnessMeter::LoudnessMeter(int rate, Threads threads, Figures figures)
    : parts_(std::make_unique<Parts>()) {
  Parts& s = *parts_;
  s.part[0].state = ebur128_init(2, unsigned(rate), EBUR128_MODE_I);
  s.count = figures == Figures::BOTH ? 3 : 1;
  for (int c = 0; c < s.count - 1; ++c) {
    s.part[1 + c].channel = c;
    s.part[1 + c].state = ebur128_init(1, unsigned(rate), EBUR128_MODE_TRUE_PEAK);
  }
  s.filling.reserve(2 * BLOCK_FRAMES);
  if (threads != Threads::OWN) return;
  try {
    for (int i = 0; i < s.count; ++i)
      s.threads.emplace_back([&s, p = &s.part[i]] { s.Run(*p); });
  } catch (const std::system_error&) {
    // No block has been queued yet, so the threads that did start end without having measured
    // anything.
    s.Stop();  // the caller's thread measures instead
  }
}

LoudnessMeter::~LoudnessMeter() {
  parts_->Stop();
  for (Part& p : parts_->part)
    if (p.state) ebur128_destroy(&p.state);
}

void LoudnessMeter::Add(const int16_t* interleaved_stereo, size_t frames) {
  Parts& s = *parts_;
  while (frames > 0) {
    // The vector holds two samples a frame. With 30000 frames gathered, adding 5000 takes 2768 to
    // fill the block of 32768, hands it over and keeps 2232.
    const size_t n = std::min(frames, BLOCK_FRAMES - s.filling.size() / 2);
    s.filling.insert(s.filling.end(), interleaved_stereo, interleaved_stereo + 2 * n);
    interleaved_stereo += 2 * n;
    frames -= n;
    if (s.filling.size() == 2 * BLOCK_FRAMES) s.HandOver();
  }
}

bool LoudnessMeter::Finish(Loudness& out) {
  Parts& s = *parts_;
  // The partial block must go out before Stop, which lets the threads drain their queues.
  s.HandOver();
  s.Stop();
  out = Loudness{};
  for (int i = 0; i < s.count; ++i)
    if (!s.part[i].state || s.part[i].failed) return false;
  double lufs = 0;
  if (ebur128_loudness_global(s.part[0].state, &lufs) != EBUR128_SUCCESS) return false;
  double peak = 0;
  for (int c = 0; c < s.count - 1; ++c) {
    double channel_peak = 0;
    if (ebur128_true_peak(s.part[1 + c].state, 0, &channel_peak) != EBUR128_SUCCESS) return false;
    peak = std::max(peak, channel_peak);
  }
  out.integrated_lufs = lufs;  // the library's -HUGE_VAL for silence
  // The peak is a linear amplitude: 0.5 gives about -6.0. Zero, from silence or with
  // LOUDNESS_ONLY, has no logarithm to take.
  out.true_peak_dbtp = peak > 0 ? 20.0 * std::log10(peak) : -HUGE_VAL;
  out.measured = true;
  return true;
}

void FormatLoudnessFigure(double figure, char* text, size_t size) {
  if (std::isinf(figure) && figure < 0) {
    std::snprintf(text, size, "-inf");
    return;
  }
  // Rounded half away from zero, and never "-0.0".
  const double tenths = std::round(figure * 10.0);
  // -14.25 becomes -143 tenths and prints as -14.3; -0.04 rounds to a negative zero, which the
  // comparison turns into 0.0.
  std::snprintf(text, size, "%.1f", tenths == 0 ? 0.0 : tenths / 10.0);
}

#include "platform/audio/limiter.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>

#include "platform/audio/engine.h"

namespace {

typedef float Floats4 __attribute__((vector_size(16)));
typedef uint32_t Words4 __attribute__((vector_size(16)));

constexpr uint32_t UNITY = 1u << 24;  // a gain of 1 in fixed point
constexpr float UNITY_F = static_cast<float>(UNITY);
// The release heads for a little above 1, so that it reaches 1 in a bounded time.
constexpr uint32_t RELEASE_TOP = UNITY + UNITY / 16;
// Frames looked at in one pass: the gains of a pass are worked out before its frames leave.
constexpr size_t PASS_FRAMES = MIX_CHUNK_FRAMES;
static_assert(PASS_FRAMES >= LIMITER_MAX_DELAY_FRAMES);

uint64_t ReleaseCoefficient(int rate) {
  const double per_frame = 1.0 - std::exp(-1.0 / (LIMITER_RELEASE_SECONDS * rate));
  return static_cast<uint64_t>(std::ldexp(per_frame, 32));
}

// One frame of release: towards RELEASE_TOP by the coefficient's share, at most to 1.
uint32_t Release(uint32_t envelope, uint64_t coefficient) {
  const uint64_t rise = (static_cast<uint64_t>(RELEASE_TOP - envelope) * coefficient) >> 32;
  return static_cast<uint32_t>(std::min<uint64_t>(UNITY, envelope + rise));
}

// The largest |sample| of `count` floats.
float Peak(const float* samples, size_t count) {
  const Words4 magnitude_bits = {0x7fffffffu, 0x7fffffffu, 0x7fffffffu, 0x7fffffffu};
  Floats4 peak4 = {0.0f, 0.0f, 0.0f, 0.0f};
  size_t i = 0;
  for (; i + 4 <= count; i += 4) {
    Words4 bits;
    std::memcpy(&bits, samples + i, sizeof bits);
    bits &= magnitude_bits;
    Floats4 v;
    std::memcpy(&v, &bits, sizeof v);
    peak4 = v > peak4 ? v : peak4;
  }
  float peak = std::max(std::max(peak4[0], peak4[1]), std::max(peak4[2], peak4[3]));
  for (; i < count; i++)
    peak = std::max(peak, std::fabs(samples[i]));
  return peak;
}

bool Idle(const Limiter& l) {
  return l.envelope == UNITY && l.envelope_sum == uint64_t(l.window) * UNITY &&
         (l.min_count == 0 || l.min_targets[l.min_head] == UNITY);
}

uint32_t NextSlot(uint32_t slot, uint32_t window) {
  return slot + 1 == window ? 0 : slot + 1;
}

// Takes one frame's peak in and returns the gain of the frame that leaves with it.
float NextGain(Limiter& l, float peak) {
  uint32_t target = UNITY;
  if (peak > LIMITER_CEILING) target = static_cast<uint32_t>(LIMITER_CEILING / peak * UNITY_F);
  // The trailing minimum over this frame and the W - 1 before it. The oldest entry leaves
  // first, so that the ring has a slot for this one; later frames with a lower target make
  // earlier higher ones moot.
  if (l.min_count > 0 && l.frame - l.min_frames[l.min_head] >= l.window) {
    l.min_head = NextSlot(l.min_head, l.window);
    l.min_count--;
  }
  uint32_t back = l.min_head + l.min_count;  // one past the newest, not yet wrapped
  while (l.min_count > 0) {
    const uint32_t newest = back - 1 >= l.window ? back - 1 - l.window : back - 1;
    if (l.min_targets[newest] < target) break;
    l.min_count--;
    back--;
  }
  if (back >= l.window) back -= l.window;
  l.min_frames[back] = l.frame;
  l.min_targets[back] = target;
  l.min_count++;
  l.frame++;
  l.envelope = std::min(l.min_targets[l.min_head], Release(l.envelope, l.release));
  l.envelope_sum += l.envelope;
  l.envelope_sum -= l.envelopes[l.envelope_slot];
  l.envelopes[l.envelope_slot] = l.envelope;
  l.envelope_slot = NextSlot(l.envelope_slot, l.window);
  const uint64_t full = uint64_t(l.window) * UNITY;
  if (l.envelope_sum == full) return 1.0f;
  return static_cast<float>(l.envelope_sum) / static_cast<float>(full);
}

void Scale(float* interleaved_stereo, const float* gains, size_t frames) {
  for (size_t i = 0; i < frames; i++) {
    interleaved_stereo[2 * i] *= gains[i];
    interleaved_stereo[2 * i + 1] *= gains[i];
  }
}

// Takes `frames` (at most PASS_FRAMES) frames of the mix in and hands the frames that leave,
// with their gains, to `leave` (pointer, frames) in at most two pieces: first the delay
// line's, then the mix's own. The frames are not copied on the way, only the last D taken in
// are kept in the delay line. The mix's frames may be scaled in place.
template <typename Leave>
void LimitPass(Limiter& l, float* mix, size_t frames, float* gains_out, Leave leave) {
  const size_t delay = l.delay;
  float gains[PASS_FRAMES];
  const bool only_delay = Idle(l) && Peak(mix, 2 * frames) <= LIMITER_CEILING;
  if (only_delay) {
    // Nothing to limit, nor any gain still to recover: every gain is 1. The trailing minimum
    // keeps its last frame, whose target is 1.
    l.frame += static_cast<uint32_t>(frames);
    if (l.min_count > 0) {
      l.min_count = 1;
      l.min_frames[l.min_head] = l.frame - 1;
    }
    l.envelope_slot = static_cast<uint32_t>((l.envelope_slot + frames) % l.window);
    if (gains_out) std::fill(gains_out, gains_out + frames, 1.0f);
  } else {
    for (size_t i = 0; i < frames; i++)
      gains[i] = NextGain(l, std::max(std::fabs(mix[2 * i]), std::fabs(mix[2 * i + 1])));
    if (gains_out) std::copy(gains, gains + frames, gains_out);
  }
  const size_t from_delay = std::min(frames, delay);
  if (!only_delay) Scale(l.delayed, gains, from_delay);
  leave(static_cast<const float*>(l.delayed), from_delay);
  if (frames >= delay) {
    const size_t from_mix = frames - delay;
    if (!only_delay) Scale(mix, gains + delay, from_mix);
    leave(static_cast<const float*>(mix), from_mix);
    std::copy(mix + 2 * from_mix, mix + 2 * frames, l.delayed);
  } else {
    std::copy(l.delayed + 2 * frames, l.delayed + 2 * delay, l.delayed);
    std::copy(mix, mix + 2 * frames, l.delayed + 2 * (delay - frames));
  }
}

Limiter mix_limiter;
bool mix_limiter_on = false;
std::atomic<int> mix_delay_frames{0};

}  // namespace

int LimiterDelayFrames(int rate) {
  return std::max(1, (std::clamp(rate, MIN_MIX_RATE, MAX_MIX_RATE) + 500) / 1000);
}

int LimiterReleaseFrames(int rate) {
  const uint64_t coefficient = ReleaseCoefficient(std::clamp(rate, MIN_MIX_RATE, MAX_MIX_RATE));
  int frames = 0;
  for (uint32_t envelope = 0; envelope < UNITY; frames++)
    envelope = Release(envelope, coefficient);
  return frames;
}

void ResetLimiter(Limiter& l, int rate) {
  l = Limiter{};
  l.rate = std::clamp(rate, MIN_MIX_RATE, MAX_MIX_RATE);
  l.delay = static_cast<uint32_t>(LimiterDelayFrames(l.rate));
  l.window = l.delay + 1;
  l.release = ReleaseCoefficient(l.rate);
  l.envelope = UNITY;
  std::fill(l.envelopes, l.envelopes + l.window, UNITY);
  l.envelope_sum = uint64_t(l.window) * UNITY;
}

void LimitFrames(Limiter& l, float* interleaved_stereo, size_t frames, float* gains) {
  float left[2 * PASS_FRAMES];
  while (frames > 0) {
    const size_t count = std::min(frames, PASS_FRAMES);
    size_t done = 0;
    LimitPass(l, interleaved_stereo, count, gains, [&](const float* piece, size_t n) {
      std::copy(piece, piece + 2 * n, left + 2 * done);
      done += n;
    });
    std::copy(left, left + 2 * count, interleaved_stereo);
    interleaved_stereo += 2 * count;
    if (gains) gains += count;
    frames -= count;
  }
}

void SetMixLimiter(bool on) {
  std::lock_guard lock(EngineMutex());
  mix_limiter_on = on;
  ResetMixLimiter();
}

bool MixLimiterOn() {
  std::lock_guard lock(EngineMutex());
  return mix_limiter_on;
}

void ResetMixLimiter() {
  std::lock_guard lock(EngineMutex());
  ResetLimiter(mix_limiter, MixRate());
  mix_delay_frames.store(mix_limiter_on ? static_cast<int>(mix_limiter.delay) : 0,
                         std::memory_order_relaxed);
}

int MixLimiterDelayFrames() {
  return mix_delay_frames.load(std::memory_order_relaxed);
}

bool LimitMixChunk(float* mix, size_t frames, int16_t* out, OutputStage output_stage) {
  if (!mix_limiter_on) return false;
  while (frames > 0) {
    const size_t count = std::min(frames, PASS_FRAMES);
    LimitPass(mix_limiter, mix, count, nullptr, [&](const float* piece, size_t n) {
      output_stage(piece, out, 2 * n);
      out += 2 * n;
    });
    mix += 2 * count;
    frames -= count;
  }
  return true;
}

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
  return l.envelope == UNITY && l.envelope_sum == l.window * UNITY &&
         l.frame - l.last_low_frame >= l.window;
}

uint32_t NextSlot(uint32_t slot, uint32_t window) {
  return slot + 1 == window ? 0 : slot + 1;
}

// The targets of `frames` frames: the ceiling over the frame's peak where it passes the
// ceiling, else 1 (the ceiling over itself), four frames at a time. Returns 1 + the index of
// the last frame whose target is below 1, 0 if there is none.
size_t Targets(const float* mix, size_t frames, uint32_t* targets) {
  const Words4 magnitude_bits = {0x7fffffffu, 0x7fffffffu, 0x7fffffffu, 0x7fffffffu};
  const Floats4 ceiling = {LIMITER_CEILING, LIMITER_CEILING, LIMITER_CEILING, LIMITER_CEILING};
  const Floats4 unity = {UNITY_F, UNITY_F, UNITY_F, UNITY_F};
  size_t i = 0;
  for (; i + 4 <= frames; i += 4) {
    Words4 a, b;
    std::memcpy(&a, mix + 2 * i, sizeof a);
    std::memcpy(&b, mix + 2 * i + 4, sizeof b);
    a &= magnitude_bits;
    b &= magnitude_bits;
    Floats4 fa, fb;
    std::memcpy(&fa, &a, sizeof fa);
    std::memcpy(&fb, &b, sizeof fb);
    const Floats4 left = __builtin_shufflevector(fa, fb, 0, 2, 4, 6);
    const Floats4 right = __builtin_shufflevector(fa, fb, 1, 3, 5, 7);
    Floats4 peak = left > right ? left : right;
    peak = peak > ceiling ? peak : ceiling;
    const Words4 t = __builtin_convertvector(ceiling / peak * unity, Words4);
    std::memcpy(targets + i, &t, sizeof t);
  }
  for (; i < frames; i++) {
    const float peak =
        std::max(std::max(std::fabs(mix[2 * i]), std::fabs(mix[2 * i + 1])), LIMITER_CEILING);
    targets[i] = static_cast<uint32_t>(LIMITER_CEILING / peak * UNITY_F);
  }
  size_t last_low = 0;
  for (size_t k = 0; k < frames; k++)
    last_low = targets[k] < UNITY ? k + 1 : last_low;
  return last_low;
}

// Takes `frames` frames' targets in and gives the gains of the frames that leave with them.
// The running state is kept in locals for the loop, where the compiler may keep it in
// registers.
void Gains(Limiter& l, const uint32_t* targets, size_t frames, float* gains) {
  const uint32_t window = l.window;
  const uint64_t release = l.release;
  uint32_t offset = l.block_offset;
  uint32_t block_minimum = l.block_minimum;
  uint32_t envelope = l.envelope;
  uint32_t sum = l.envelope_sum;
  uint32_t slot = l.envelope_slot;
  uint32_t sums[PASS_FRAMES];
  for (size_t i = 0; i < frames; i++) {
    const uint32_t target = targets[i];
    // The trailing minimum over this frame and the W - 1 before it: the rest of the block
    // before and this block so far.
    l.block_targets[offset] = target;
    block_minimum = offset == 0 ? target : std::min(block_minimum, target);
    const uint32_t minimum = std::min(l.earlier_suffix_minima[offset + 1], block_minimum);
    if (++offset == window) {
      uint32_t suffix = UNITY;
      for (uint32_t k = window; k-- > 0;)
        l.earlier_suffix_minima[k] = suffix = std::min(suffix, l.block_targets[k]);
      offset = 0;
    }
    // The minimum is at most 1, which spares the release its own bound: a shorter chain
    // from one frame's envelope to the next.
    const uint64_t rise = (static_cast<uint64_t>(RELEASE_TOP - envelope) * release) >> 32;
    envelope = static_cast<uint32_t>(std::min<uint64_t>(minimum, envelope + rise));
    sum += envelope;
    sum -= l.envelopes[slot];
    l.envelopes[slot] = envelope;
    slot = NextSlot(slot, window);
    sums[i] = sum;
  }
  l.block_offset = offset;
  l.block_minimum = block_minimum;
  l.envelope = envelope;
  l.envelope_sum = sum;
  l.envelope_slot = slot;
  l.frame += static_cast<uint32_t>(frames);
  const uint32_t full = window * UNITY;
  for (size_t i = 0; i < frames; i++)
    gains[i] = sums[i] == full ? 1.0f : static_cast<float>(sums[i]) * l.inverse_full_sum;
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
    // Nothing to limit, nor any gain still to recover: every gain is 1. Every target of the
    // last W frames and of these is 1, so every block minimum that counts is 1 too.
    l.frame += static_cast<uint32_t>(frames);
    std::fill(l.block_targets, l.block_targets + l.window, UNITY);
    l.block_minimum = UNITY;
    if (l.block_offset + frames >= l.window)
      std::fill(l.earlier_suffix_minima, l.earlier_suffix_minima + l.window, UNITY);
    l.block_offset = static_cast<uint32_t>((l.block_offset + frames) % l.window);
    l.envelope_slot = static_cast<uint32_t>((l.envelope_slot + frames) % l.window);
    if (gains_out) std::fill(gains_out, gains_out + frames, 1.0f);
  } else {
    uint32_t targets[PASS_FRAMES];
    const size_t last_low = Targets(mix, frames, targets);
    if (last_low > 0) l.last_low_frame = l.frame + static_cast<uint32_t>(last_low - 1);
    Gains(l, targets, frames, gains);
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
  std::fill(l.block_targets, l.block_targets + l.window, UNITY);
  l.block_minimum = UNITY;
  std::fill(l.earlier_suffix_minima, l.earlier_suffix_minima + l.window + 1, UNITY);
  l.last_low_frame = 0u - l.window;
  l.envelope = UNITY;
  std::fill(l.envelopes, l.envelopes + l.window, UNITY);
  l.envelope_sum = l.window * UNITY;
  l.inverse_full_sum = 1.0f / static_cast<float>(l.envelope_sum);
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

/*
 * Passes play records through a lock-free ring: the producer fills a slot, then advances
 * `written`; the consumer copies a slot, then advances `read`. Neither side stores the other's
 * counter. Draining also skips stale records and leaves unheard ones queued.
 */
#include "player/play_ticks.h"

#include <cstdint>

PlayTickRing play_ticks;
PlayerHooks player_hooks;

int PushPlayTick(PlayTickRing& ring, const PlayTick& tick) {
  const uint64_t w = ring.written.load(std::memory_order_relaxed);
  const uint64_t r = ring.read.load(std::memory_order_acquire);
  // With `written` at 1030 and `read` at 6, slot 6 is still unread, so the new record is dropped
  // instead of overwriting it.
  if (w - r >= PLAY_TICK_CAPACITY) {
    ring.dropped.fetch_add(1, std::memory_order_relaxed);
    return 0;
  }
  ring.entries[w % PLAY_TICK_CAPACITY] = tick;
  ring.written.store(w + 1, std::memory_order_release);
  return 1;
}

int PopPlayTick(PlayTickRing& ring, PlayTick* out) {
  const uint64_t r = ring.read.load(std::memory_order_relaxed);
  const uint64_t w = ring.written.load(std::memory_order_acquire);
  if (r == w) return 0;
  *out = ring.entries[r % PLAY_TICK_CAPACITY];
  ring.read.store(r + 1, std::memory_order_release);
  return 1;
}

void DiscardPlayTicks(PlayTickRing& ring) {
  ring.read.store(ring.written.load(std::memory_order_acquire), std::memory_order_release);
}

void MarkPlayTicksStale(PlayTickRing& ring) {
  ring.stale_before.store(ring.written.load(std::memory_order_relaxed), std::memory_order_release);
}

int DrainPlayTicksHeardBy(PlayTickRing& ring, const PlayerHooks& hooks, int64_t heard_frame) {
  int handled = 0;
  for (;;) {
    const uint64_t r = ring.read.load(std::memory_order_relaxed);
    if (r == ring.written.load(std::memory_order_acquire)) break;
    const PlayTick tick = ring.entries[r % PLAY_TICK_CAPACITY];
    const bool stale = r < ring.stale_before.load(std::memory_order_acquire);
    // Stale records are exempt from the wait, or a late frame from the old position would hold up
    // the fresh records behind it.
    if (!stale && tick.frame > heard_frame) break;  // not heard yet: wait for it
    // Frees the slot before the hooks run; they use the copy in `tick`.
    ring.read.store(r + 1, std::memory_order_release);
    if (stale) continue;
    if (hooks.show_play_position) hooks.show_play_position(tick.measure, tick.step);
    if (tick.turn_page && hooks.scroll_set_measure) hooks.scroll_set_measure(tick.measure);
    ++handled;
  }
  return handled;
}

int DrainPlayTicks(PlayTickRing& ring, const PlayerHooks& hooks) {
  // No frame exceeds INT64_MAX, so no record waits.
  return DrainPlayTicksHeardBy(ring, hooks, INT64_MAX);
}

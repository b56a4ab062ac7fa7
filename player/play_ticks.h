#pragma once
// Hand-off of the position read-out and the page turn from the audio thread to the GUI
// thread: a single-producer/single-consumer ring of fixed size. The audio thread pushes one
// record per step and never waits or allocates; a GUI timer drains the ring and writes the
// panel and turns the page through `PlayerHooks`.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>

struct PlayTick {
  int64_t frame = 0;      // output frame at which the step starts sounding
  int32_t measure = 0;    // play_step / steps_per_measure of the step just played
  int32_t step = 0;       // play_step mod steps_per_measure
  uint8_t turn_page = 0;  // 1: make `measure` the first measure shown
};

constexpr size_t PLAY_TICK_CAPACITY = 1024;  // a minute of steps at the shortest wait

struct PlayTickRing {
  PlayTick entries[PLAY_TICK_CAPACITY];
  // Both counters only grow; a slot is counter mod capacity. `written` belongs to the
  // producer, `read` to the consumer.
  alignas(64) std::atomic<uint64_t> written{0};
  alignas(64) std::atomic<uint64_t> read{0};
  // Records the producer had to drop because the GUI fell a whole ring behind. Each record
  // carries the absolute position, so the read-out heals with the next one.
  alignas(64) std::atomic<uint64_t> dropped{0};
  // Records numbered below this describe a play position that has since been moved (a seek
  // by the user, a new play): the GUI skips them. Set under the engine mutex, so no step
  // pushes a record in between.
  alignas(64) std::atomic<uint64_t> stale_before{0};
};

// The ring the sequencer fills.
extern PlayTickRing play_ticks;

// Producer side (audio thread): 1 if stored, 0 if the ring was full and the tick dropped.
int PushPlayTick(PlayTickRing& ring, const PlayTick& tick);
// Consumer side (GUI thread): 1 and the oldest record in `out`, or 0 if the ring is empty.
int PopPlayTick(PlayTickRing& ring, PlayTick* out);
// Consumer side: forgets every record waiting (for example on stop).
void DiscardPlayTicks(PlayTickRing& ring);
// Any thread, with the engine mutex held: every record pushed so far is stale.
void MarkPlayTicksStale(PlayTickRing& ring);

// What the GUI does with a tick. An empty hook does nothing.
struct PlayerHooks {
  // The player panel's read-out of measure and step.
  std::function<void(int measure, int step)> show_play_position;
  // The page turn: make `measure` the first one shown.
  std::function<void(int measure)> scroll_set_measure;
};

// The hooks `DrainPlayTicks` uses by default; the application fills them at start-up.
extern PlayerHooks player_hooks;

// Consumer side: pops every waiting record in order and, for each, shows the read-out and
// then turns the page if the record asks for it; stale records are skipped. Returns the
// number of records shown.
int DrainPlayTicks(PlayTickRing& ring, const PlayerHooks& hooks);
// The same, but only for records whose step has been heard: those whose frame is at most
// `heard_frame`. The rest wait, so the read-out and the page follow the sound and do not run
// the output's latency ahead of it.
int DrainPlayTicksHeardBy(PlayTickRing& ring, const PlayerHooks& hooks, int64_t heard_frame);

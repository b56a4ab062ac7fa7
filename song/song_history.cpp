/*
 * Records changes to a song as reversible steps and runs them in either direction. BeginStep or
 * BeginPressStep copies the touched parts into the `pending_` fields and `lists`; CommitStep reads
 * the song again, lets DiffTrack cut each list down to its differing stretch and appends a step.
 * Undo and Redo hand the step next to `applied` to SwapStep, which rebuilds and checks the lists
 * before writing them. An image fits only the state its neighbouring steps leave, so steps run
 * strictly in order. Recording and swapping share the working buffers, so they cannot overlap.
 */
#include "song/song_history.h"

#include <algorithm>
#include <functional>
#include <iterator>
#include <limits>
#include <utility>

#include "song/playback_guard.h"
#include "song/repeat_packing.h"
#include "song/song_messages.h"

SongHistory the_song_history;

namespace {

SongFrame FrameOf(const Song& song) {
  return {song.note_capacity, song.current_track, song.song_path};
}

// The parts a settings step restores: everything but the capacity.
bool SameSettings(const SongSettings& a, const SongSettings& b) {
  if (a.wait_ms != b.wait_ms || a.beats_per_bar != b.beats_per_bar ||
      a.steps_per_beat != b.steps_per_beat || a.loop_start != b.loop_start ||
      a.loop_end != b.loop_end)
    return false;
  for (int t = 0; t < TRACK_COUNT; ++t) {
    if (a.track_settings[t].freq_adjust != b.track_settings[t].freq_adjust ||
        a.track_settings[t].wave_index != b.track_settings[t].wave_index)
      return false;
  }
  return true;
}

// Counts capacities, not sizes, because the bound is on memory held. The result is stored in
// `step.bytes`, and that stored value is what gets subtracted later, so `step_bytes` stays the
// exact sum over the kept steps.
size_t StepBytes(const HistoryStep& step) {
  size_t n = sizeof(HistoryStep) + step.tracks.capacity() * sizeof(TrackChange) +
             step.frame.song_path.capacity();
  for (const TrackChange& c : step.tracks)
    n += c.middle.capacity();
  return n;
}

size_t WorkingBytes(const SongHistory& h) {
  size_t n =
      h.current.capacity() * sizeof(EventRecord) + h.encoded.capacity() + h.packed.capacity();
  for (const auto& list : h.lists)
    n += list.capacity() * sizeof(EventRecord);
  return n;
}

// Below this many encoded bytes a middle is kept as it is: a press's few events do not repeat.
constexpr size_t PACK_FROM_BYTES = 256;

// The packed image of records[0..count): a vector of exactly its size, and the size it
// unpacks to (0 when it is not packed).
struct StoredRecords {
  std::vector<uint8_t> bytes;
  uint32_t unpacked_size = 0;
};

// Overwrites `h.encoded` and `h.packed`. The packed form is kept only when it is really smaller,
// and the result is copied out of the roomy buffers so that a step does not hold their spare
// capacity.
StoredRecords StoreRecords(SongHistory& h, const EventRecord* records, size_t count) {
  h.encoded.clear();
  EncodeRecords(records, count, h.encoded);
  StoredRecords stored;
  if (h.encoded.size() >= PACK_FROM_BYTES) {
    h.packed.clear();
    PackRepeats(h.encoded.data(), h.encoded.size(), h.packed);
    if (h.packed.size() < h.encoded.size()) {
      stored.bytes.assign(h.packed.begin(), h.packed.end());
      stored.unpacked_size = uint32_t(h.encoded.size());
      return stored;
    }
  }
  stored.bytes.assign(h.encoded.begin(), h.encoded.end());
  return stored;
}

// Appends the middle of `c` to `out` as records.
void LoadRecords(SongHistory& h, const TrackChange& c, std::vector<EventRecord>& out) {
  // Unpacking goes through `h.encoded`, so nothing still needed may be in that buffer. `out` is
  // appended to, not cleared: SwapStep has already put the shared start of the list there.
  const uint8_t* bytes = c.middle.data();
  if (c.middle_unpacked) {
    h.encoded.clear();
    UnpackRepeats(c.middle.data(), c.middle.size(), h.encoded);
    bytes = h.encoded.data();
  }
  DecodeRecords(bytes, size_t(c.middle_count), out);
}

// Held as 64-bit values so that stepping one past either end, as `last_pos + 1` does in SwapStep,
// cannot overflow.
constexpr int64_t LIST_START = std::numeric_limits<int32_t>::min();
constexpr int64_t LIST_END = std::numeric_limits<int32_t>::max();

// Compares `before` with `after`, the events of `track` at positions first..last before and
// after a change; when they differ, fills `change` with `before` stored against `after`, over
// the narrowest stretch of positions that holds every difference.
bool DiffTrack(SongHistory& h, int track, const std::vector<EventRecord>& before,
               const std::vector<EventRecord>& after, int64_t first, int64_t last,
               TrackChange& change) {
  const size_t nb = before.size(), na = after.size();
  const size_t shorter = std::min(nb, na);
  size_t prefix = 0;
  while (prefix < shorter && before[prefix] == after[prefix])
    ++prefix;
  if (prefix == nb && nb == na) return false;
  size_t suffix = 0;
  // The limit `shorter - prefix` keeps events already counted in the prefix out of the suffix, so
  // neither count below can go negative.
  while (suffix < shorter - prefix && before[nb - 1 - suffix] == after[na - 1 - suffix])
    ++suffix;
  change.track = int8_t(track);
  // The stretch runs from just after the last shared event to just before the next one. With
  // events at 0, 4, 8 before and 0, 6, 8 after, prefix and suffix are 1, the stretch is 1..7 and
  // both counts are 1. The bounds hold for both lists, so a swap can leave them alone.
  change.first_pos = prefix > 0 ? int64_t(before[prefix - 1].pos) + 1 : first;
  change.last_pos = suffix > 0 ? int64_t(before[nb - suffix].pos) - 1 : last;
  change.current_count = int32_t(na - prefix - suffix);
  change.middle_count = int32_t(nb - prefix - suffix);
  StoredRecords stored = StoreRecords(h, before.data() + prefix, nb - prefix - suffix);
  change.middle = std::move(stored.bytes);
  change.middle_unpacked = stored.unpacked_size;
  return true;
}

// The caller makes sure the end it names has a step of the right sort: `applied` must be above 0
// for the oldest, and a step dropped from the back must be a redo step, since `applied` is not
// lowered for it.
void DropStep(SongHistory& h, bool oldest) {
  if (oldest) {
    h.step_bytes -= h.steps.front().bytes;
    h.steps.pop_front();
    --h.applied;
  } else {
    h.step_bytes -= h.steps.back().bytes;
    h.steps.pop_back();
  }
}

// Drops the oldest steps, then the farthest redo steps, until both bounds hold; one step
// always stays.
void EnforceBounds(SongHistory& h) {
  // With nothing left to undo, the front step is the next redo and the later ones build on it, so
  // dropping goes from the back. The working buffers count towards the bytes but are not freed
  // here, so they alone can push the history down to one step.
  while (h.steps.size() > 1 && (h.steps.size() > h.step_limit || HistoryBytes(h) > h.byte_limit))
    DropStep(h, h.applied > 0);
}

void CallVoiceHook(Song& song, int track) {
  const int wave = song.tracks[track].settings.wave_index;
  if (track < MELODY_TRACK_COUNT) {
    if (song.hooks.select_melody_wave) song.hooks.select_melody_wave(track, wave);
  } else if (song.hooks.load_drum_wave) {
    song.hooks.load_drum_wave(track - MELODY_TRACK_COUNT, wave);
  }
}

// Puts `s` (all but the capacity) into the song; with `call_hooks`, the hooks of what changed.
void ApplySettings(Song& song, const SongSettings& s, bool call_hooks) {
  // The old settings are read before anything is written, to tell which hooks are due. The hooks
  // run after every field is in place, so one that reads the song finds the new state.
  SongSettings old;
  song.GetSettings(old);
  song.wait_ms = s.wait_ms;
  song.beats_per_bar = s.beats_per_bar;
  song.steps_per_beat = s.steps_per_beat;
  song.loop_start = s.loop_start;
  song.loop_end = s.loop_end;
  for (int t = 0; t < TRACK_COUNT; ++t)
    song.tracks[t].settings = s.track_settings[t];
  if (!call_hooks) return;
  if (old.beats_per_bar != s.beats_per_bar || old.steps_per_beat != s.steps_per_beat) {
    if (song.hooks.build_grid_strips)
      song.hooks.build_grid_strips(song.beats_per_bar, song.steps_per_beat);
  }
  if (old.wait_ms != s.wait_ms && song.hooks.show_wait) song.hooks.show_wait(song.wait_ms);
  for (int t = 0; t < TRACK_COUNT; ++t) {
    if (old.track_settings[t].wave_index != s.track_settings[t].wave_index) CallVoiceHook(song, t);
  }
}

// What loading a song tells the other layers, for a whole-song step.
void CallWholeSongHooks(Song& song) {
  for (int t = 0; t < TRACK_COUNT; ++t)
    CallVoiceHook(song, t);
  const SongHooks& hooks = song.hooks;
  if (hooks.seek_play_position) hooks.seek_play_position(0);
  if (hooks.scroll_set_measure) hooks.scroll_set_measure(0);
  if (hooks.show_wait) hooks.show_wait(song.wait_ms);
  if (hooks.show_play_position) hooks.show_play_position(0, 0);
  if (hooks.build_grid_strips) hooks.build_grid_strips(song.beats_per_bar, song.steps_per_beat);
}

// MISMATCH means the song was not touched; OUT_OF_MEMORY means its old pools are already released.
enum class SwapResult { DONE, MISMATCH, OUT_OF_MEMORY };

// Exchanges the song's state of the step's parts with the step's image. Everything is
// checked before anything changes, so a mismatch leaves the song as it was.
SwapResult SwapStep(SongHistory& h, Song& song, HistoryStep& step) {
  const bool whole = step.parts.whole_song;
  // The pools' own capacities are compared too, so a pool whose size differs from the wanted one
  // leads to new pools even when `note_capacity` agrees.
  const bool new_pools =
      whole && (step.frame.note_capacity != song.note_capacity ||
                std::any_of(std::begin(song.tracks), std::end(song.tracks), [&](const Track& t) {
                  return t.pool.capacity != step.frame.note_capacity;
                }));
  const size_t capacity_after = whole ? step.frame.note_capacity : 0;

  // Every rebuilt list goes into h.lists[track]; the current middles become the new images.
  std::vector<StoredRecords> new_middles(step.tracks.size());
  uint16_t rebuilt = 0;
  for (size_t i = 0; i < step.tracks.size(); ++i) {
    const TrackChange& c = step.tracks[i];
    ReadTrackList(song.tracks[c.track], h.current);
    const auto by_pos = [](const EventRecord& r, int64_t pos) { return r.pos < pos; };
    const auto from = std::lower_bound(h.current.begin(), h.current.end(), c.first_pos, by_pos);
    const auto to = std::lower_bound(from, h.current.end(), c.last_pos + 1, by_pos);
    // The image was stored against a list with exactly this many events in the stretch. Another
    // count shows that the song was changed outside the history, and the image no longer fits.
    if (to - from != c.current_count) return SwapResult::MISMATCH;
    std::vector<EventRecord>& out = h.lists[c.track];
    out.assign(h.current.begin(), from);
    LoadRecords(h, c, out);
    out.insert(out.end(), to, h.current.end());
    const size_t capacity = whole ? capacity_after : song.tracks[c.track].pool.capacity;
    // WriteTrackList does not check the capacity or the order, so both are settled here while
    // returning is still harmless.
    if (!IsValidTrackList(out.data(), out.size(), capacity)) return SwapResult::MISMATCH;
    // The stretch about to be replaced becomes the image for the opposite direction. It is encoded
    // only after LoadRecords has finished with the shared buffer.
    new_middles[i] =
        StoreRecords(h, h.current.data() + (from - h.current.begin()), size_t(to - from));
    rebuilt = uint16_t(rebuilt | (1u << c.track));
  }
  if (new_pools) {
    // New pools start empty: the lists the step does not change are carried over.
    for (int t = 0; t < TRACK_COUNT; ++t) {
      if (rebuilt & (1u << t)) continue;
      ReadTrackList(song.tracks[t], h.lists[t]);
      if (h.lists[t].size() > capacity_after) return SwapResult::MISMATCH;
    }
  }

  // Settings and frame are taken before the pools are replaced, because that already changes
  // `note_capacity`.
  SongSettings settings_now;
  song.GetSettings(settings_now);
  const SongFrame frame_now = FrameOf(song);
  if (new_pools) {
    // From here there is no way back: the old pools go before the new ones are requested, so a
    // failed allocation ends in the stop hook and not in a restored song.
    song.ReleaseNotes();
    song.note_capacity = step.frame.note_capacity;
    if (!song.AllocateNotes(step.frame.note_capacity)) {
      if (song.hooks.message_box) song.hooks.message_box(MSG_OUT_OF_MEMORY, CAPTION_MEMORY);
      if (song.hooks.stop_program) song.hooks.stop_program();
      return SwapResult::OUT_OF_MEMORY;
    }
  }
  for (int t = 0; t < TRACK_COUNT; ++t) {
    if ((rebuilt & (1u << t)) || new_pools)
      WriteTrackList(song.tracks[t], h.lists[t].data(), h.lists[t].size());
  }
  for (size_t i = 0; i < step.tracks.size(); ++i) {
    TrackChange& c = step.tracks[i];
    // Only the counts trade places; the stretch stays. For an added note the step holds current 1
    // and middle 0; after the undo it holds current 0 and middle 1, with the note in `middle`.
    std::swap(c.current_count, c.middle_count);
    c.middle = std::move(new_middles[i].bytes);
    c.middle_unpacked = new_middles[i].unpacked_size;
  }
  if (step.parts.settings) {
    // A whole-song step suppresses the hooks here, since CallWholeSongHooks makes the full set of
    // calls once the frame is in place.
    ApplySettings(song, step.settings, !whole);
    step.settings = settings_now;
  }
  if (whole) {
    song.note_capacity = step.frame.note_capacity;
    song.current_track = step.frame.current_track;
    song.song_path = std::move(step.frame.song_path);
    step.frame = frame_now;
    CallWholeSongHooks(song);
  }
  return SwapResult::DONE;
}

// Swaps the step at `index` and accounts for its new size.
int SwapStepAt(SongHistory& h, Song& song, size_t index, HistoryChange* change) {
  HistoryStep& step = h.steps[index];
  const SwapResult r = SwapStep(h, song, step);
  if (r != SwapResult::DONE) {
    // Clearing destroys the step that `step` refers to, so nothing may use it afterwards. The
    // other steps go as well, because their images depend on this one having been applied.
    ClearHistory(h);
    return 0;
  }
  h.step_bytes -= step.bytes;
  step.bytes = StepBytes(step);
  h.step_bytes += step.bytes;
  if (change) *change = {step.kind, step.parts};
  return 1;
}

}  // namespace

void BeginStep(SongHistory& h, const Song& song, StepKind kind, SongParts parts) {
  // Widening the parts guarantees that every list and the settings are captured, which CommitStep
  // relies on when it stores a whole-song step.
  if (parts.whole_song) parts = WHOLE_SONG_PARTS;
  h.recording = true;
  h.pending_press = false;
  h.pending_kind = kind;
  h.pending_parts = parts;
  for (int t = 0; t < TRACK_COUNT; ++t) {
    if (parts.tracks & (1u << t)) ReadTrackList(song.tracks[t], h.lists[t]);
  }
  if (parts.settings) song.GetSettings(h.pending_settings);
  if (parts.whole_song) h.pending_frame = FrameOf(song);
}

void BeginPressStep(SongHistory& h, const Song& song, int32_t pos) {
  // Opens a step with no parts first. If `current_track` is out of range it stays that way, and
  // CommitStep then finds nothing to compare and returns 0.
  BeginStep(h, song, StepKind::NOTE_EDIT, {});
  if (song.current_track < 0 || song.current_track >= TRACK_COUNT) return;  // edits nothing
  const int track = song.current_track;
  h.pending_parts = TrackParts(track);
  h.pending_press = true;
  h.pending_pos = pos;
  // The sums are made in 64 bits, so a position near the ends of the 32-bit range does not
  // overflow.
  h.pending_anchored =
      ReadTrackStretch(song.tracks[track], int64_t(pos) - PRESS_REACH, int64_t(pos) + PRESS_REACH,
                       h.lists[track], &h.pending_anchor);
  if (h.pending_anchored && h.pending_anchor) h.pending_anchor_pos = h.pending_anchor->pos;
}

int CommitStep(SongHistory& h, const Song& song) {
  if (!h.recording) return 0;
  // Cleared before any other return, so each way out leaves the step closed.
  h.recording = false;
  const SongParts& touched = h.pending_parts;
  HistoryStep step;
  step.kind = h.pending_kind;
  for (int t = 0; t < TRACK_COUNT; ++t) {
    if (!(touched.tracks & (1u << t))) continue;
    int64_t first = LIST_START, last = LIST_END;
    if (h.pending_press) {
      first = int64_t(h.pending_pos) - PRESS_REACH;
      last = int64_t(h.pending_pos) + PRESS_REACH;
      // A press changes nothing before its reach, so the event there is still listed and
      // the stretch is a short walk from it. Without one (or should it have gone), the pool is
      // scanned again.
      const NoteEvent* anchor = h.pending_anchor;
      const NoteEvent* unused;
      const NotePool& pool = song.tracks[t].pool;
      // The library comparisons order pointers even when they belong to different arrays, which
      // the built-in operators do not promise. An anchor outside the present pool is therefore
      // detected without being dereferenced.
      const bool in_pool = std::less_equal<const NoteEvent*>()(pool.begin(), anchor) &&
                           std::less<const NoteEvent*>()(anchor, pool.end());
      if (h.pending_anchored &&
          (!anchor || (in_pool && anchor->length != 0 && anchor->pos == h.pending_anchor_pos)))
        ReadTrackStretchAfter(song.tracks[t], anchor, last, h.current);
      else
        ReadTrackStretch(song.tracks[t], first, last, h.current, &unused);
    } else {
      ReadTrackList(song.tracks[t], h.current);
    }
    TrackChange change;
    if (!DiffTrack(h, t, h.lists[t], h.current, first, last, change)) continue;
    step.tracks.push_back(std::move(change));
    step.parts.tracks = uint16_t(step.parts.tracks | (1u << t));
  }
  bool changed = !step.tracks.empty();
  if (touched.settings) {
    SongSettings now;
    song.GetSettings(now);
    if (!SameSettings(now, h.pending_settings)) changed = step.parts.settings = true;
  }
  if (touched.whole_song) {
    // A New or Open that ends with the same lists, settings and frame leaves no step.
    changed = changed || !(FrameOf(song) == h.pending_frame);
    if (!changed) return 0;
    // Undoing New or Open brings the whole previous song back.
    step.parts.settings = step.parts.whole_song = true;
    step.frame = h.pending_frame;
  }
  if (!changed) return 0;
  if (step.parts.settings) step.settings = h.pending_settings;
  // Trimmed before StepBytes so that the spare capacity is neither held nor counted.
  step.tracks.shrink_to_fit();
  step.bytes = StepBytes(step);

  // Redo steps go only now that a change is certain. With 5 steps and `applied` 3, two are dropped
  // and the new one makes 4 steps with `applied` 4.
  while (h.steps.size() > h.applied)
    DropStep(h, false);
  h.steps.push_back(std::move(step));
  h.step_bytes += h.steps.back().bytes;
  ++h.applied;
  EnforceBounds(h);
  return 1;
}

void CancelStep(SongHistory& h) {
  // Lowering the flag is enough: the pending values are read only while it is set, and BeginStep
  // refills those it needs.
  h.recording = false;
}

int Undo(SongHistory& h, Song& song, HistoryChange* change) {
  if (!SongMayChange(song, "Undo")) return 0;
  // An open step must go first, as the swap overwrites the `lists` that hold its before image. A
  // refusal while playing comes earlier and leaves it open.
  CancelStep(h);
  if (h.applied == 0) return 0;
  if (!SwapStepAt(h, song, h.applied - 1, change)) return 0;
  // Moved only after success: a failed swap has already reset `applied` to 0, and lowering it
  // again would wrap. The bounds are then checked because the swapped image may be larger.
  --h.applied;
  EnforceBounds(h);
  return 1;
}

int Redo(SongHistory& h, Song& song, HistoryChange* change) {
  if (!SongMayChange(song, "Redo")) return 0;
  CancelStep(h);
  // The step at index `applied` is the one undone last, so equality with the size means there is
  // nothing to redo.
  if (h.applied == h.steps.size()) return 0;
  if (!SwapStepAt(h, song, h.applied, change)) return 0;
  ++h.applied;
  EnforceBounds(h);
  return 1;
}

int CanUndo(const SongHistory& h) {
  return h.applied > 0;
}

int CanRedo(const SongHistory& h) {
  return h.applied < h.steps.size();
}

size_t HistoryBytes(const SongHistory& h) {
  return h.step_bytes + WorkingBytes(h);
}

void ClearHistory(SongHistory& h) {
  // The working buffers keep their capacity, so HistoryBytes need not fall to 0.
  h.steps.clear();
  h.applied = 0;
  h.step_bytes = 0;
  h.recording = false;
}

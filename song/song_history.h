#pragma once
// Undo and redo of the user's changes to the song, as steps kept beside it.
//
// The shell brackets every change a user makes: `BeginStep` right before it, naming the parts
// of the song the change may touch, then `CommitStep` once it has run (the step is kept only
// when those parts now differ, so a refused edit or a press that changed nothing leaves no
// step) or `CancelStep` when it was refused. Save makes no step. A kept step clears what
// could be redone.
//
// A step holds one image: the other side of the parts it changed. Undo swaps the song's
// current state of those parts with the image, so the same step then holds what redo brings
// back. A track's image is stored against the track's state on the other side: the events
// that both sides share at the start and at the end of the list are counted, not stored, so a
// press keeps a few bytes however full the track is. The settings are kept whole (a small
// record); New and Open keep the frame too (pool capacity, `current_track`, `song_path`).
// Undo and redo are song changes: they first ask `SongMayChange` and are refused while the
// song plays. Restoring lists writes the existing pools; only a whole-song step with another
// capacity allocates new pools, as New does.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "song/song.h"
#include "song/track_image.h"

enum class StepKind : uint8_t {
  NOTE_EDIT,      // a press in the piano roll or a lane, on `current_track`
  RANGE_EDIT,     // one "Go!" of a range dialog: one or two tracks
  SONG_SETTINGS,  // "Ok!" of the song settings: wait, grid, loop, pitch adjustments
  WAVE_CHOICE,    // one opening of the wave dialog: every choice made in it
  NEW_SONG,
  OPEN_SONG,
};

// Parts of the song: what a step may touch, and what an undo or redo changed.
struct SongParts {
  uint16_t tracks = 0;      // bit t: the event list of track t
  bool settings = false;    // wait, grid, loop, every track's pitch adjustment and wave
  bool whole_song = false;  // everything, with the capacity, `current_track` and `song_path`
};

constexpr SongParts TrackParts(int track) {
  return {uint16_t(1u << track), false, false};
}
constexpr SongParts TrackParts(int track, int other_track) {
  return {uint16_t((1u << track) | (1u << other_track)), false, false};
}
constexpr SongParts SETTINGS_PARTS{0, true, false};
constexpr SongParts WHOLE_SONG_PARTS{0xFFFF, true, true};

// Steps kept at most, and the memory the history may hold (steps and working buffers); the
// oldest steps go first when either is exceeded.
constexpr size_t HISTORY_STEP_LIMIT = 1000;
constexpr size_t HISTORY_BYTE_LIMIT = size_t(64) << 20;

// How far a press reaches from its step: a note lasts at most 255 steps, so a press at step p
// changes only events at p - 255 .. p + 255 (it shortens the note sounding into p, lengthens
// the note at p, frees the note that one grows into).
constexpr int32_t PRESS_REACH = 255;

// One track's image: the other side's list is the current list with the events at positions
// `first_pos` .. `last_pos` replaced by `middle_count` encoded ones.
struct TrackChange {
  int8_t track = 0;
  int64_t first_pos = 0;
  int64_t last_pos = 0;
  int32_t current_count = 0;  // the events in that stretch of the list the image is applied to
  int32_t middle_count = 0;
  std::vector<uint8_t> middle;   // `EncodeRecords` form, packed when `middle_unpacked` is not 0
  uint32_t middle_unpacked = 0;  // the size `middle` unpacks to (`UnpackRepeats`)
};

// What only New and Open change besides the settings and the lists.
struct SongFrame {
  uint16_t note_capacity = 0;
  int8_t current_track = 0;
  std::string song_path;

  bool operator==(const SongFrame&) const = default;
};

struct HistoryStep {
  StepKind kind = StepKind::NOTE_EDIT;
  SongParts parts;  // `tracks` names the tracks whose lists differ
  std::vector<TrackChange> tracks;
  SongSettings settings;  // when `parts.settings`
  SongFrame frame;        // when `parts.whole_song`
  size_t bytes = 0;       // memory this step holds
};

// What an undo or redo did: the step's kind and the parts it changed.
struct HistoryChange {
  StepKind kind = StepKind::NOTE_EDIT;
  SongParts parts;
};

struct SongHistory {
  std::deque<HistoryStep> steps;  // oldest first; the first `applied` can be undone
  size_t applied = 0;
  size_t step_bytes = 0;
  size_t step_limit = HISTORY_STEP_LIMIT;
  size_t byte_limit = HISTORY_BYTE_LIMIT;

  // The step between BeginStep and CommitStep or CancelStep.
  bool recording = false;
  StepKind pending_kind = StepKind::NOTE_EDIT;
  SongParts pending_parts;
  SongSettings pending_settings;
  SongFrame pending_frame;
  bool pending_press = false;  // only the press's reach around `pending_pos` was taken
  int32_t pending_pos = 0;
  // When the reach held events: the listed event before them (null: they start the list),
  // which the press leaves alone, and its position.
  bool pending_anchored = false;
  const NoteEvent* pending_anchor = nullptr;
  int32_t pending_anchor_pos = 0;

  // Working buffers, kept so that a press does not allocate them again: each touched track's
  // list (or a press's stretch of it) at BeginStep and the rebuilt lists of an undo, a list
  // read now, encoded and packed bytes.
  std::vector<EventRecord> lists[TRACK_COUNT];
  std::vector<EventRecord> current;
  std::vector<uint8_t> encoded;
  std::vector<uint8_t> packed;
};

// The program's one history, of `the_song`.
extern SongHistory the_song_history;

// Takes the before image of `parts` of `song` for a change of `kind` about to be made. A step
// still open is dropped. For Open, call it before the file name changes: undoing the Open
// brings that name back. Only reads the song.
void BeginStep(SongHistory& history, const Song& song, StepKind kind, SongParts parts);

// For a press at step `pos` on `current_track` (PlaceNote, CutNote, SetPanEvent, SetVolumeEvent
// or RemoveEventAt): BeginStep(NOTE_EDIT, TrackParts(current_track)) that takes only the events
// within the press's reach, found by a scan of the pool rather than a walk of the list, so a
// press on a full track costs little more with history than without.
void BeginPressStep(SongHistory& history, const Song& song, int32_t pos);

// Ends the open step: 1 when the touched parts differ from the before image, and the step
// is kept (what could be redone is dropped); 0 when nothing changed or no step is open.
int CommitStep(SongHistory& history, const Song& song);

// Drops the open step.
void CancelStep(SongHistory& history);

// Undoes the newest kept step, or redoes the newest undone one. 1 on success, with `change`
// (when given) filled; 0 when there is none, while the song plays (`SongMayChange` refuses),
// or when the song no longer matches the history (then the history is emptied). Calls the
// hooks the changed parts need, as the edits do: the grid strips and Wait display when those
// changed, a voice for every track whose wave changed; after a whole-song step every voice,
// the play position, the view and the read-out at 0, the Wait display and the grid strips,
// as Open does. The shell redraws and updates its panels from `change`.
int Undo(SongHistory& history, Song& song, HistoryChange* change = nullptr);
int Redo(SongHistory& history, Song& song, HistoryChange* change = nullptr);

int CanUndo(const SongHistory& history);
int CanRedo(const SongHistory& history);

// The memory the history holds: its steps and its working buffers.
size_t HistoryBytes(const SongHistory& history);

// Forgets every step (and an open one).
void ClearHistory(SongHistory& history);

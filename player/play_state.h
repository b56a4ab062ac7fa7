#pragma once
// The sequencer: the play position and the one step that plays the events of all sixteen
// tracks lying on it. `PlayStep` runs on the audio thread inside the render loop, which holds
// the engine mutex for it; every other caller runs on the GUI thread.

#include <cstdint>

#include "song/song.h"

// Every track's first event at or after the loop start, found by the seek that starts a play,
// so that the jump back at the loop end copies sixteen pointers instead of walking every list
// on the audio thread. Valid for the song and loop start it was found for while the lists do
// not change, which they cannot while the song plays.
struct LoopStartCursors {
  const Song* song = nullptr;  // none found yet
  int32_t loop_start = 0;
  const NoteEvent* next_event[TRACK_COUNT] = {};
};

struct PlayState {
  int32_t play_step = 0;  // the step the next PlayStep plays
  // Per track: the first event of its list not yet played, or none. Valid only while the
  // note lists do not change; every start of playback seeks first.
  const NoteEvent* next_event[TRACK_COUNT] = {};
  LoopStartCursors loop_start_cursors;
  // Per melody track: steps left until its sounding note is released.
  int32_t hold_count[MELODY_TRACK_COUNT] = {};
  // 1 while playback runs. Set, cleared and read on the GUI thread only (player panel,
  // mouse editing); the audio thread never looks at it.
  uint8_t playing = 0;
};

extern PlayState play_state;

// Points every track's cursor at its first event at or after `step` and makes `step` the
// next one to play; finds the loop start's cursors in the same walk. Hold counts and voices
// are left alone. The read-out records of steps played before are stale from now on (the GUI
// skips them). Walks the lists without the engine mutex, then takes it to hand the cursors
// over (play_control.cpp).
void SeekPlayPosition(const Song& song, int32_t step);
// The walk of a seek to `step`: every track's first event at or after it, and the loop start's
// cursors. Reads the lists only; takes no lock.
void FindSeekCursors(const Song& song, int32_t step, const NoteEvent* cursors[TRACK_COUNT],
                     LoopStartCursors& loop);

// Plays one step of `song`: the events on `play_step`, melody releases, the read-out and page
// turn (handed to the GUI thread), then advances and loops, with the loop start's cursors the
// last seek found (or, for another song or loop start, found once by a walk of the lists).
// Call with the engine mutex held.
void PlayStep(const Song& song);

// Lets every melody voice's note run out, as the player's stop does. Takes the engine mutex
// (play_control.cpp).
void ReleaseMelodyVoices();

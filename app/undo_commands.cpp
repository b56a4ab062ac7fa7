#include "app/undo_commands.h"

#include <bit>

#include "app/screens/player_panel.h"
#include "app/screens/track_panel.h"
#include "app/screens/windows.h"
#include "platform/ui/frame_window.h"
#include "player/play_state.h"
#include "resources/templates.h"
#include "song/song.h"
#include "song/song_history.h"
#include "view/mouse_edit.h"
#include "view/scroll.h"

namespace {

// The menu commands that make one step, and what each may change.
struct CommandStep {
  int command;
  StepKind kind;
  SongParts parts;
};

// Open begins before its file dialog writes the chosen name into the song, so undoing it
// brings the previous name back; a refused Open and a cancelled dialog change nothing and
// keep no step. The settings dialog changes the song only on "Ok!", which closes it; the wave
// dialog applies each choice at once, and all of them until it closes are one step.
constexpr CommandStep COMMAND_STEPS[] = {
    {CMD_NEW, StepKind::NEW_SONG, WHOLE_SONG_PARTS},
    {CMD_OPEN, StepKind::OPEN_SONG, WHOLE_SONG_PARTS},
    {CMD_SONG_SETTINGS, StepKind::SONG_SETTINGS, SETTINGS_PARTS},
    {CMD_WAVE_SELECTION, StepKind::WAVE_CHOICE, SETTINGS_PARTS},
};

bool command_step_open = false;

struct Grid {
  int beats_per_bar, steps_per_beat;
  bool operator==(const Grid&) const = default;
};

Grid GridOf(const Song& song) {
  return {song.beats_per_bar, song.steps_per_beat};
}

void ApplyHistory(int (*apply)(SongHistory&, Song&, HistoryChange*)) {
  if (play_state.playing) return;  // the song does not change while it plays
  const Grid grid_before = GridOf(the_song);
  HistoryChange change;
  if (!apply(the_song_history, the_song, &change)) {
    ShowUndoEntries();  // a history that no longer matched the song is gone
    return;
  }
  if (change.parts.whole_song) {
    ShowEditedTrack();  // the song's own edited track came back with it
  } else if (GridOf(the_song) != grid_before) {
    // Measures have another length now: the view, the play position and the read-out start
    // again at measure 0, as after Open.
    SeekPlayPosition(the_song, 0);
    ScrollSetMeasure(0);
    ShowPlayPosition(0, 0);
  }
  // A press edits the track the editor shows; undone or redone while another one is shown, it
  // shows that track again, so the change is seen where it was made.
  if (change.kind == StepKind::NOTE_EDIT && change.parts.tracks &&
      !(change.parts.tracks & TrackParts(the_song.current_track).tracks)) {
    the_song.current_track = int8_t(std::countr_zero(change.parts.tracks));
    ShowEditedTrack();
  }
  RedrawEditingArea();
  ShowUndoEntries();
}

}  // namespace

void ConnectUndoHistory() {
  ClearHistory(the_song_history);
  command_step_open = false;
  RecordPressesIn(&the_song_history);
  ShowUndoEntries();
}

void BeginCommandStep(int command) {
  command_step_open = false;
  for (const CommandStep& s : COMMAND_STEPS) {
    if (s.command != command) continue;
    BeginStep(the_song_history, the_song, s.kind, s.parts);
    command_step_open = true;
    return;
  }
}

void EndCommandStep() {
  if (!command_step_open) return;
  command_step_open = false;
  CommitStep(the_song_history, the_song);
}

void CommandUndo() {
  ApplyHistory(Undo);
}

void CommandRedo() {
  ApplyHistory(Redo);
}

void ShowUndoEntries() {
  EnableMenuCommand(main_window, CMD_UNDO, CanUndo(the_song_history));
  EnableMenuCommand(main_window, CMD_REDO, CanRedo(the_song_history));
}

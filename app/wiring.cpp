// The one place where the shell meets the song model, the sound engine, the sequencer and the
// view. Steps whose layer is not part of the program yet do nothing.

#include "app/wiring.h"

#include "app/shell.h"
#include "app/sound_calls.h"
#include "resources/templates.h"
#include "song/song.h"

namespace {

// A menu dialog whose own procedure is not there yet: it opens and closes.
int ClosingDialogProc(WindowHandle dialog, int event, int id, int) {
  if (event == DLG_INIT) return 1;
  if (event == DLG_COMMAND && (id == ID_OK || id == ID_CANCEL)) {
    EndDialog(dialog, 0);
    return 1;
  }
  return 0;
}

// The panels' procedures until their own exist: they show, and do nothing on commands.
int PanelPlaceholderProc(WindowHandle, int event, int, int) {
  return event == DLG_INIT ? 1 : 0;
}

}  // namespace

void ConnectSongHooks() {
  SongHooks& h = the_song.hooks;
  h.message_box = [](const std::string& text, const std::string& caption) {
    ShowMessage(main_window, text, caption);
  };
  h.stop_program = [] {
    StopSequencer();
    QuitLoop();
  };
  h.show_wait = [](int wait_ms) { SetItemNumber(track_panel, TRACK_WAIT_ID, wait_ms); };
  h.show_play_position = [](int measure, int step) {
    SetItemNumber(player_panel, PLAYER_MEASURE_ID, measure);
    SetItemNumber(player_panel, PLAYER_STEP_ID, step);
  };
  h.select_melody_wave = SelectMelodyWaveOf;
  h.load_drum_wave = LoadDrumWaveOf;
  h.preview_note = PreviewNoteOf;
  // Sequencer and view: SeekPlayPosition, ScrollSetMeasure and the grid strips.
  h.seek_play_position = nullptr;
  h.scroll_set_measure = nullptr;
  h.build_grid_strips = nullptr;
}

void CreateViewSurfaces() {}

void StartSound() {
  StartSoundEngine();
}

void StartScrollState() {
  // What the view's ScrollInit does: both ranges, key offset 48.
  SetScrollRange(main_window, SCROLL_HORZ, 0, 256);
  SetScrollRange(main_window, SCROLL_VERT, 0, 72);
  SetScrollPosition(main_window, SCROLL_VERT, 48);
}

void CreatePanels() {
  player_panel = CreateModelessDialog(PLAYER, main_window, PanelPlaceholderProc);
  track_panel = CreateModelessDialog(TRACK, main_window, PanelPlaceholderProc);
}

void RedrawEditorView() {}

void PresentEditor(QPainter&) {}

void EditorLeftClick() {}

void EditorRightClick() {}

void EditorHScroll(int, int) {}

void EditorVScroll(int, int) {}

void StopSequencer() {}

void SeekSequencerStart() {}

void ScrollViewToStart() {
  SetScrollPosition(main_window, SCROLL_HORZ, 0);
}

void ShutDownSound() {
  StopSoundEngine();
}

void DeleteViewSurfaces() {}

DialogProc ProcedureOf(const DialogTemplate&) {
  return ClosingDialogProc;
}

// The player panel: Play, Stop and rewind ("始め"), and the read-out of the play position
// (measure and step within the measure), which the sequencer's records keep up to date while
// the song plays.

#include "app/screens/player_panel.h"
#include "app/screens/screens.h"
#include "app/screens/windows.h"
#include "platform/ui/frame_window.h"
#include "player/play_state.h"
#include "player/play_timer.h"
#include "resources/templates.h"
#include "song/song.h"
#include "view/play_mark.h"
#include "view/scroll.h"

namespace {

// The menu bar's top-level positions: the four popups and "メモ". All five are unusable while
// the song plays, which keeps every command that changes the song out of reach.
constexpr int MENU_POSITION_COUNT = 5;

void EnableMenu(bool enable) {
  for (int p = 0; p < MENU_POSITION_COUNT; ++p)
    EnableMenuPosition(main_window, p, enable);
}

// The read-out of that panel: a new panel is given its first read-out before it is the
// player panel.
void WriteReadout(WindowHandle panel, int measure, int step) {
  SetItemNumber(panel, PLAYER_MEASURE_ID, measure);
  SetItemNumber(panel, PLAYER_STEP_ID, step);
}

void Play() {
  if (play_state.playing) return;
  EnableMenu(false);
  // Always from the first step of the measure at the editor's left edge, not from where the
  // last playback stopped.
  SeekPlayPosition(the_song, ScrollGet().measure * the_song.StepsPerMeasure());
  play_state.playing = 1;
  BeginTimerResolution();
  StartPlayTimer(the_song.wait_ms);
}

void Stop() {
  if (!play_state.playing) return;
  EnableMenu(true);
  // No note can begin after the release (drum samples play out).
  StopSequencer();
  play_state.playing = 0;
}

void Rewind(WindowHandle panel) {
  if (play_state.playing) return;
  WriteReadout(panel, 0, 0);
  ScrollSetMeasure(0);
  SeekPlayPosition(the_song, 0);
}

}  // namespace

void StopSequencer() {
  StopPlayTimer();
  // No note is left held: each melody voice ends its current pass.
  ReleaseMelodyVoices();
  ClearPlayMark();
}

void ShowPlayPosition(int measure, int step) {
  WriteReadout(player_panel, measure, step);
}

int PlayerPanelProc(WindowHandle panel, int event, int id, int) {
  if (event == DLG_INIT) {
    play_state.playing = 0;  // a new panel starts idle
    SeekPlayPosition(the_song, 0);
    WriteReadout(panel, 0, 0);
    return 1;
  }
  if (event != DLG_COMMAND) return 0;
  switch (id) {
    case PLAYER_PLAY_ID:
      Play();
      return 1;
    case PLAYER_STOP_ID:
      Stop();
      return 1;
    case PLAYER_REWIND_ID:
      Rewind(panel);
      return 1;
  }
  return 0;
}

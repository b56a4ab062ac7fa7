// The player panel: Play, Stop and rewind ("始め"), and the read-out of the play position
// (measure and step within the measure), which the sequencer's records keep up to date while
// the song plays.

#include "app/screens.h"
#include "app/shell.h"
#include "platform/ui/frame_window.h"
#include "player/play_state.h"
#include "player/play_timer.h"
#include "resources/templates.h"
#include "song/song.h"
#include "view/scroll.h"

namespace {

// The menu bar's top-level positions: the four popups and "メモ". All five are unusable while
// the song plays, which keeps every command that changes the song out of reach.
constexpr int MENU_POSITION_COUNT = 5;

void EnableMenu(bool enable) {
  for (int p = 0; p < MENU_POSITION_COUNT; ++p)
    EnableMenuPosition(main_window, p, enable);
}

void ShowStart(WindowHandle panel) {
  SetItemNumber(panel, PLAYER_MEASURE_ID, 0);
  SetItemNumber(panel, PLAYER_STEP_ID, 0);
}

void Play() {
  if (play_state.playing) return;
  EnableMenu(false);
  // Always from the first step of the measure at the editor's left edge, not from where the
  // last playback stopped.
  const int measure = ScrollGet().measure;
  SongSettings settings;
  the_song.GetSettings(settings);
  SeekPlayPosition(the_song, measure * settings.beats_per_bar * settings.steps_per_beat);
  play_state.playing = 1;
  BeginTimerResolution();
  StartPlayTimer(settings.wait_ms);
}

void Stop() {
  if (!play_state.playing) return;
  EnableMenu(true);
  // When it returns no step runs and none will start, so no note can begin after the release.
  StopPlayTimer();
  ReleaseMelodyVoices();  // drum samples play out
  play_state.playing = 0;
}

void Rewind(WindowHandle panel) {
  if (play_state.playing) return;
  ShowStart(panel);
  ScrollSetMeasure(0);
  SeekPlayPosition(the_song, 0);
}

}  // namespace

int PlayerPanelProc(WindowHandle panel, int event, int id, int) {
  if (event == DLG_INIT) {
    play_state.playing = 0;  // a new panel starts idle
    SeekPlayPosition(the_song, 0);
    ShowStart(panel);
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

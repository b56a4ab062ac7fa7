// The track panel: one button per track chooses the track the editor shows and edits (and
// sounds it briefly); it shows the song's wait and the edited track.

#include "app/screens.h"
#include "app/shell.h"
#include "resources/templates.h"
#include "song/song.h"
#include "sound/note_preview.h"

namespace {

constexpr int PREVIEW_KEY = 36;            // octave 3, first semitone
constexpr int NEUTRAL_FREQ_ADJUST = 1000;  // whatever the track's own adjustment

// The number of the edited track, and its button held down so the panel shows which it is.
void ShowTrack(WindowHandle panel, int track) {
  SetItemNumber(panel, TRACK_CURRENT_ID, track);
  for (int t = 0; t < TRACK_COUNT; ++t)
    SetButtonLatched(panel, TRACK_BUTTON_IDS[t], t == track);
}

void ChooseTrack(WindowHandle panel, int track) {
  // The sequencer never reads the edited track, so this is safe while the song plays.
  the_song.current_track = static_cast<int8_t>(track);
  PreviewNote(PREVIEW_KEY, track, NEUTRAL_FREQ_ADJUST);
  ShowTrack(panel, track);
  RedrawEditingArea();
}

}  // namespace

void ShowEditedTrack() {
  ShowTrack(track_panel, the_song.current_track);
}

int TrackPanelProc(WindowHandle panel, int event, int id, int) {
  if (event == DLG_INIT) {
    SongSettings settings;
    the_song.GetSettings(settings);
    SetItemNumber(panel, TRACK_WAIT_ID, settings.wait_ms);
    ShowTrack(panel, the_song.current_track);
    return 1;
  }
  if (event != DLG_COMMAND) return 0;
  for (int t = 0; t < TRACK_COUNT; ++t) {
    if (id == TRACK_BUTTON_IDS[t]) {
      ChooseTrack(panel, t);
      break;
    }
  }
  return 1;  // every command, matched or not
}

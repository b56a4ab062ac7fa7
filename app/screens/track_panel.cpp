// The track panel: one button per track chooses the track the editor shows and edits (and
// sounds it briefly); it shows the song's wait and the edited track. A right press on a button
// mutes or unmutes its track, a middle press (or Shift with the right press) solos or unsolos
// it, for the session; the buttons show both, and which tracks another's solo silences.

#include "app/screens/track_panel.h"
#include "app/screens/screens.h"
#include "app/screens/windows.h"
#include "player/track_mute.h"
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

void ShowMutes(WindowHandle panel) {
  const TrackMuteState& state = TrackMutes();
  for (int t = 0; t < TRACK_COUNT; ++t) {
    // A solo outweighs a mute; a track that is neither is silent while another is soloed.
    ButtonMark mark = ButtonMark::NONE;
    if (state.soloed & TrackBit(t))
      mark = ButtonMark::SOLOED;
    else if (state.muted & TrackBit(t))
      mark = ButtonMark::MUTED;
    else if (state.soloed)
      mark = ButtonMark::SILENCED;
    SetButtonMark(panel, TRACK_BUTTON_IDS[t], mark);
  }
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

void ClearTrackMutesShown() {
  ClearTrackMutes();
  if (track_panel) ShowMutes(track_panel);
}

int TrackPanelProc(WindowHandle panel, int event, int id, int code) {
  if (event == DLG_INIT) {
    SongSettings settings;
    the_song.GetSettings(settings);
    SetItemNumber(panel, TRACK_WAIT_ID, settings.wait_ms);
    ShowTrack(panel, the_song.current_track);
    for (int t = 0; t < TRACK_COUNT; ++t)
      DeliverOtherPresses(panel, TRACK_BUTTON_IDS[t]);
    ShowMutes(panel);
    return 1;
  }
  if (event != DLG_COMMAND) return 0;
  for (int t = 0; t < TRACK_COUNT; ++t) {
    if (id != TRACK_BUTTON_IDS[t]) continue;
    // The sequencer reads the sounding tracks once per step, so both are safe while playing.
    if (code == NOTIFY_RIGHT_PRESS) {
      ToggleTrackMute(t);
      ShowMutes(panel);
    } else if (code == NOTIFY_MIDDLE_PRESS || code == NOTIFY_SHIFT_RIGHT_PRESS) {
      ToggleTrackSolo(t);
      ShowMutes(panel);
    } else {
      ChooseTrack(panel, t);
    }
    break;
  }
  return 1;  // every command, matched or not
}

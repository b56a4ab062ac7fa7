// The song settings dialog: wait, display grid, loop range and the tuning of the melody
// tracks. Nothing is applied until every field has passed its check; then one SetSettings
// call applies them all.

#include <cstdint>

#include "app/screens/screens.h"
#include "app/screens/settings_dialog.h"
#include "app/screens/settings_texts.h"
#include "app/screens/windows.h"
#include "resources/templates.h"
#include "song/song.h"

namespace {

constexpr int WAIT_MIN = 60;
constexpr int WAIT_MAX = 2000;
constexpr int FREQ_MIN = 100;
constexpr int FREQ_MAX = 1900;

long ReadField(WindowHandle dialog, int id) {
  return GetItemNumber(dialog, id, SETTINGS_FIELD_LIMIT);
}

void CloseSettingsDialog(WindowHandle dialog) {
  EndDialog(dialog, 0);
}

void FillSettingsDialog(WindowHandle dialog) {
  SongSettings s;
  the_song.GetSettings(s);
  SetItemNumber(dialog, SETTINGS_WAIT_ID, s.wait_ms);

  for (const GridChoice& c : grid_choices)
    ListAddString(dialog, SETTINGS_GRID_LIST_ID, c.label);
  // The first choice with the song's grid; a grid that is not offered shows the first choice.
  int selected = 0;
  for (int i = 0; i < GRID_CHOICE_COUNT; ++i) {
    if (grid_choices[i].beats_per_bar == s.beats_per_bar &&
        grid_choices[i].steps_per_beat == s.steps_per_beat) {
      selected = i;
      break;
    }
  }
  ListSetSelection(dialog, SETTINGS_GRID_LIST_ID, selected);

  // A damaged song may have no steps per measure; its loop then shows as measure 0.
  const int32_t steps_per_measure = the_song.StepsPerMeasure();
  SetItemNumber(dialog, SETTINGS_LOOP_START_ID,
                steps_per_measure ? s.loop_start / steps_per_measure : 0);
  SetItemNumber(dialog, SETTINGS_LOOP_END_ID,
                steps_per_measure ? s.loop_end / steps_per_measure : 0);

  for (int t = 0; t < MELODY_TRACK_COUNT; ++t)
    SetItemNumber(dialog, SETTINGS_FREQ_IDS[t], s.track_settings[t].freq_adjust);
}

int ReadWaitField(WindowHandle dialog, SongSettings& s) {
  const long wait = ReadField(dialog, SETTINGS_WAIT_ID);
  if (wait > WAIT_MAX || wait < WAIT_MIN) {
    ShowMessage(dialog, MSG_WAIT_RANGE, CAPTION_WAIT);
    return 0;
  }
  s.wait_ms = static_cast<uint16_t>(wait);
  return 1;
}

int ReadGridChoice(WindowHandle dialog, SongSettings& s) {
  int i = ListGetSelection(dialog, SETTINGS_GRID_LIST_ID);
  if (i < 0 || i >= GRID_CHOICE_COUNT) i = 0;  // no selection: the first choice, as on opening
  s.beats_per_bar = grid_choices[i].beats_per_bar;
  s.steps_per_beat = grid_choices[i].steps_per_beat;
  return 1;
}

int ReadLoopFields(WindowHandle dialog, SongSettings& s) {
  // Measures are read as 16-bit numbers and converted with the grid just chosen.
  const int32_t steps_per_measure = s.steps_per_beat * s.beats_per_bar;
  const auto start = static_cast<uint16_t>(ReadField(dialog, SETTINGS_LOOP_START_ID));
  const auto end = static_cast<uint16_t>(ReadField(dialog, SETTINGS_LOOP_END_ID));
  s.loop_start = start * steps_per_measure;
  s.loop_end = end * steps_per_measure;
  if (s.loop_end <= s.loop_start) {
    ShowMessage(dialog, MSG_LOOP_ORDER, CAPTION_LOOP);
    return 0;
  }
  return 1;
}

int ReadFreqFields(WindowHandle dialog, SongSettings& s) {
  for (int t = 0; t < MELODY_TRACK_COUNT; ++t) {
    const auto f = static_cast<uint16_t>(ReadField(dialog, SETTINGS_FREQ_IDS[t]));
    if (f < FREQ_MIN || f > FREQ_MAX) {
      ShowMessage(dialog, MSG_FREQ_RANGE, CAPTION_FREQ);
      return 0;
    }
    s.track_settings[t].freq_adjust = f;
  }
  return 1;
}

}  // namespace

int SettingsDialogProc(WindowHandle dialog, int event, int id, int) {
  if (event == DLG_INIT) {
    LimitEditBoxes(dialog, SETTINGS_FIELD_LIMIT);
    FillSettingsDialog(dialog);
    return 1;
  }
  if (event != DLG_COMMAND) return 0;
  if (id == ID_OK) {
    // The first refused field leaves the dialog open with everything as typed.
    SongSettings s;
    if (!ReadWaitField(dialog, s)) return 1;
    ReadGridChoice(dialog, s);
    if (!ReadLoopFields(dialog, s)) return 1;
    if (!ReadFreqFields(dialog, s)) return 1;
    SetItemNumber(track_panel, TRACK_WAIT_ID, s.wait_ms);
    the_song.SetSettings(s, SETTINGS_DIALOG_MASK);
    RedrawEditingArea();
    CloseSettingsDialog(dialog);
    return 1;
  }
  if (id == ID_CANCEL) {
    CloseSettingsDialog(dialog);
    return 1;
  }
  return 0;
}

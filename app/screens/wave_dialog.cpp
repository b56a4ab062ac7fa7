// The wave selection dialog: a waveform for each melody track and a drum sample for each drum
// track. Every change of choice takes effect at once: the voice is rebuilt, the new sound is
// previewed and the track's wave index is recorded. "Exit!" (or Enter) only closes it.

#include <cstdio>

#include "app/screens/screens.h"
#include "app/screens/wave_texts.h"
#include "resources/templates.h"
#include "song/song.h"
#include "sound/drum_voice.h"
#include "sound/melody_voice.h"
#include "sound/note_preview.h"
#include "sound/wave_names.h"
#include "sound/wave_table.h"

namespace {

constexpr int PREVIEW_KEY = 36;
constexpr int PREVIEW_FREQ_ADJUST = 1000;  // neutral, whatever the track's tuning

void FillWaveLists(WindowHandle dialog) {
  SongSettings s;
  the_song.GetSettings(s);
  for (int t = 0; t < MELODY_TRACK_COUNT; ++t) {
    for (int i = 0; i < WAVE_COUNT; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, FORMAT_WAVE_ENTRY, i / 10, i % 10);
      const int row = ListAddString(dialog, WAVE_MELODY_LIST_IDS[t], name);
      ListSetItemTip(dialog, WAVE_MELODY_LIST_IDS[t], row, wave_names[i]);  // what it sounds like
    }
    // An index a damaged song brought in selects nothing.
    ListSetSelection(dialog, WAVE_MELODY_LIST_IDS[t], s.track_settings[t].wave_index);
  }
  for (int d = 0; d < DRUM_TRACK_COUNT; ++d) {
    for (const char* name : drum_names)
      ListAddString(dialog, WAVE_DRUM_LIST_IDS[d], name);
    ListSetSelection(dialog, WAVE_DRUM_LIST_IDS[d],
                     s.track_settings[MELODY_TRACK_COUNT + d].wave_index);
  }
}

void RecordWaveIndex(int track, int index) {
  SongSettings s;
  the_song.GetSettings(s);
  s.track_settings[track].wave_index = static_cast<uint8_t>(index);
  the_song.SetSettings(s, SETTINGS_WAVE);
}

void ChooseMelodyWave(WindowHandle dialog, int track) {
  const int i = ListGetSelection(dialog, WAVE_MELODY_LIST_IDS[track]);
  if (i < 0 || i >= WAVE_COUNT) return;
  SelectMelodyWave(track, static_cast<uint8_t>(i));
  PreviewNote(PREVIEW_KEY, track, PREVIEW_FREQ_ADJUST);
  RecordWaveIndex(track, i);
}

void ChooseDrumSample(WindowHandle dialog, int drum) {
  const int i = ListGetSelection(dialog, WAVE_DRUM_LIST_IDS[drum]);
  if (i < 0 || i >= DRUM_NAME_COUNT) return;
  LoadDrumSample(drum_names[i], drum);
  PreviewNote(PREVIEW_KEY, MELODY_TRACK_COUNT + drum, PREVIEW_FREQ_ADJUST);
  RecordWaveIndex(MELODY_TRACK_COUNT + drum, i);
}

}  // namespace

int WaveDialogProc(WindowHandle dialog, int event, int id, int code) {
  if (event == DLG_INIT) {
    FillWaveLists(dialog);
    return 1;
  }
  if (event != DLG_COMMAND) return 0;
  if (id == WAVE_EXIT_ID) {
    EndDialog(dialog, 0);
    return 1;
  }
  // Anything else but a change of choice, Esc's cancel command included, does nothing.
  if (code != NOTIFY_SELECTION_CHANGE) return 1;
  for (int t = 0; t < MELODY_TRACK_COUNT; ++t) {
    if (id == WAVE_MELODY_LIST_IDS[t]) ChooseMelodyWave(dialog, t);
  }
  for (int d = 0; d < DRUM_TRACK_COUNT; ++d) {
    if (id == WAVE_DRUM_LIST_IDS[d]) ChooseDrumSample(dialog, d);
  }
  return 1;
}

#pragma once
// The calls the song model makes into the other layers. The application fills them at
// start-up; tests fill them with recorders. An empty hook does nothing (and a hook with a
// result then counts as having failed).

#include <functional>
#include <string>

struct SongHooks {
  // The track panel's Wait display (shows `wait_ms` in decimal).
  std::function<void(int wait_ms)> show_wait;
  // Rebuilds the piano-roll and lane background strips for a grid.
  std::function<void(int beats_per_bar, int steps_per_beat)> build_grid_strips;
  // Builds melody track `track` (0..7) from wave table entry `wave_index`; 1 on success.
  std::function<int(int track, int wave_index)> select_melody_wave;
  // Loads the drum sample that index `wave_index` names into drum `drum` (track 8 + drum);
  // 1 on success. Index 0 is "BassDram".
  std::function<int(int drum, int wave_index)> load_drum_wave;
  // Moves the play position to `step`.
  std::function<void(int step)> seek_play_position;
  // Scrolls the view to `measure`.
  std::function<void(int measure)> scroll_set_measure;
  // The player panel's read-out of measure and step.
  std::function<void(int measure, int step)> show_play_position;
  // Sounds `key` briefly on `track` with its pitch adjustment.
  std::function<void(int key, int track, int freq_adjust)> preview_note;
  // A modal message with an OK button.
  std::function<void(const std::string& text, const std::string& caption)> message_box;
  // The event pools could not be allocated: the program cannot go on and must stop in order.
  std::function<void()> stop_program;
  // True while the step clock runs and the audio thread reads the song (see song.h).
  std::function<bool()> playback_running;
};

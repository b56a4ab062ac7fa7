// How the program is put together at start-up and taken apart at its end: the song's hooks
// into the other layers, the view's surfaces and the sound, and the sequencer's read-out.
// (The commands reach the layers they work with themselves: the exports the player's export,
// the file commands the song file.)

#include "app/wiring.h"

#include <cstdio>
#include <string>

#include "app/event_loop.h"
#include "app/screens/player_panel.h"
#include "app/screens/screens.h"
#include "app/screens/windows.h"
#include "platform/audio/audio_output.h"
#include "platform/audio/engine.h"
#include "platform/ui/frame_window.h"
#include "player/play_state.h"
#include "player/play_ticks.h"
#include "player/play_timer.h"
#include "resources/art.h"
#include "resources/templates.h"
#include "song/song.h"
#include "sound/drum_voice.h"
#include "sound/melody_voice.h"
#include "sound/note_preview.h"
#include "sound/sound_device.h"
#include "sound/voice_fade.h"
#include "sound/wave_table.h"
#include "view/bitmaps.h"
#include "view/grid_strips.h"
#include "view/play_mark.h"
#include "view/scroll.h"
#include "view/view_windows.h"

namespace {

// How often the GUI takes the sequencer's read-out records.
constexpr int READOUT_INTERVAL_MS = 10;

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
  h.show_play_position = ShowPlayPosition;
  h.select_melody_wave = [](int track, int wave) {
    if (wave < 0 || wave >= WAVE_COUNT) return 0;
    return SelectMelodyWave(track, static_cast<uint8_t>(wave));
  };
  h.load_drum_wave = LoadDrumWave;
  h.preview_note = PreviewNote;
  h.seek_play_position = [](int step) { SeekPlayPosition(the_song, step); };
  // The song must not change while the audio thread plays it.
  h.playback_running = [] { return StepClockRunning() != 0; };
  h.scroll_set_measure = ScrollSetMeasure;
  h.build_grid_strips = BuildGridStrips;
}

void CreateViewSurfaces() {
  AttachViewWindows({main_window, ShowPlayPosition});
  CreateBackBuffers();
  LoadSpriteSheet("MUSIC", SHEET_MUSIC);
  LoadSpriteSheet("NOTE", SHEET_NOTE);
  LoadSpriteSheet("NUMBER", SHEET_NUMBER);
  LoadSpriteSheet("PAN", SHEET_PAN);
  SetPlayMarkColours({ART_PLAY_MARK_BAND, ART_PLAY_MARK_EDGE});
}

void StartSound() {
  // The device, or the null output when there is none, so the step clock runs either way; a
  // missing "Wave.dat" leaves the melody tracks silent. Neither stops the start-up, but a
  // user who started the program from a terminal learns why the melodies are silent.
  SoundInit();
  std::string looked_in;
  if (!LoadWaveTable(&looked_in))
    std::fprintf(stderr, "%s not found (looked for %s); the melody tracks stay silent\n",
                 WAVE_FILE_NAME, looked_in.c_str());
}

void ConnectPlayerReadout() {
  // The sequencer hands each step's position over from the audio thread; the GUI takes each
  // one once its step is heard (the output's latency after it was rendered), writes the
  // read-out, moves the play-position mark with it while the song plays (records still on their
  // way after Stop only write the read-out) and turns the page.
  player_hooks.show_play_position = [](int measure, int step) {
    ShowPlayPosition(measure, step);
    if (play_state.playing) MovePlayMark(measure, step);
  };
  player_hooks.scroll_set_measure = ScrollSetMeasure;
  StartRepeatingTimer(main_window, READOUT_INTERVAL_MS, [] {
    DrainPlayTicksHeardBy(play_ticks, player_hooks, AudioOutputHeardFrame());
  });
}

void ShutDownSound() {
  // What still sounds (a released note's last pass, a ringing drum) fades out rather than
  // ending in a click when the device closes; with no device nobody hears it.
  if (RunningAudioOutput() == AudioOutputKind::DEVICE) FadeOutVoices();
  SoundShutdown();
}

void DeleteViewSurfaces() {
  DeleteBitmaps();
  AttachViewWindows({});
}

// The GUI's changes reach the audio thread of the PulseAudio output without that thread ever
// waiting: previews, seeks, wave rebuilds and track switches hammer the engine from the test's
// thread while the dense song plays live through a private server. A stall detector (the
// longest render call the output measured) and the render loop's pace show that the audio
// thread went on; under ThreadSanitizer the same run checks the hand-off for races.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/audio/audio_output.h"
#include "platform/audio/engine.h"
#include "platform/audio/output_status.h"
#include "player/play_state.h"
#include "player/play_timer.h"
#include "sound/melody_voice.h"
#include "sound/note_preview.h"
#include "tests/audio/private_pulse_server.h"
#include "tests/player/dense_song.h"

namespace {

using Clock = std::chrono::steady_clock;

TEST(LiveHandOff, PreviewsSeeksAndTrackSwitchesNeverStallTheAudioThread) {
  PrivatePulseServer server;
  const std::string problem = server.Start();
  if (!problem.empty()) GTEST_SKIP() << "No PulseAudio server could be started: " << problem;
  setenv("PULSE_SERVER", server.ServerAddress().c_str(), 1);

  std::unique_ptr<Song> song = FilledSong(512);
  LoadEightDrumSamples();
  AudioOutputOptions options;
  options.api = AudioApiChoice::PULSE;
  options.null_fallback = 0;
  ASSERT_EQ(OpenAudioOutput(options), 1);
  SeekPlayPosition(*song, 0);
  ASSERT_EQ(StartPlayTimer(*song, 20), 1);

  const int64_t frames0 = RenderedFrames();
  const Clock::time_point t0 = Clock::now();
  int rounds = 0;
  while (Clock::now() - t0 < std::chrono::milliseconds(2000)) {
    const int track = rounds % 16;
    song->current_track = track;  // a track button: the edited track and its preview
    PreviewNote(36 + rounds % 24, track, 1000);
    if (rounds % 10 == 0) SeekPlayPosition(*song, (rounds * 7) % 400);
    if (rounds % 25 == 0) SelectMelodyWave(rounds % 8, static_cast<uint8_t>(rounds % 100));
    rounds++;
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  const double pace = static_cast<double>(RenderedFrames() - frames0) / seconds;
  StopPlayTimer();
  ReleaseMelodyVoices();
  const OutputStatus status = CurrentOutputStatus();
  CloseAudioOutput();

  EXPECT_GT(rounds, 500);
  EXPECT_GT(status.callbacks, 100);
  // A render call that waited behind a GUI operation would show here; rendering 5 ms of the
  // dense song takes far less than a millisecond.
  EXPECT_LT(status.longest_render_us, 50'000);
  EXPECT_GT(pace, MixRate() * 0.8);
  EXPECT_LT(pace, MixRate() * 1.25);
}

}  // namespace

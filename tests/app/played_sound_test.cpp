// The whole program plays a tune into a private PulseAudio server: the window offscreen, notes
// placed, Play pressed on the player panel, and the server's monitor recorded with parec. The
// recording must hold each placed pitch from its step on, nothing of a note once it has ended,
// and the tune again after the loop.
//
// A busy machine can starve the stream for a moment; the server then plays silence and the rest
// comes that much later. A drone under the whole tune makes every such gap visible as a run of
// zeros, and the timing is checked with the gaps taken out.

#include <gtest/gtest.h>

#include <QTest>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "app/screens/screens.h"
#include "app/screens/windows.h"
#include "platform/audio/audio_output.h"
#include "player/play_state.h"
#include "resources/templates.h"
#include "song/song.h"
#include "sound/drum_voice.h"
#include "tests/audio/private_pulse_server.h"

namespace {

constexpr int RATE = 48000;
constexpr int WAIT_MS = 128;
constexpr int STEP_FRAMES = RATE * WAIT_MS / 1000;  // 6144
constexpr int LOOP_STEPS = 32;

// The melody voices' pitches (octave 3 plays the semitone table as it is, octave 4 twice that).
struct Placed {
  int track, step, key, length;
  double hz;
};
const Placed TUNE[] = {
    {0, 0, 36, 4, 261},
    {1, 0, 43, 4, 391},  // a chord on two tracks
    {0, 8, 45, 4, 440},
    {0, 16, 48, 4, 522},
    {1, 24, 40, 4, 329},
    {2, 0, 24, LOOP_STEPS, 130.5},  // the drone (octave 2: half the semitone table)
};
const double CANDIDATES[] = {130.5, 261, 329, 391, 440, 522};

// parec writing the monitor of the null sink as raw 16-bit stereo into a file.
class MonitorRecorder {
 public:
  ~MonitorRecorder() { Stop(); }
  std::string Start(const std::string& path) {
    const std::string parec = FindOnPath("parec");
    if (parec.empty()) return "parec (pulseaudio-utils) is not installed";
    path_ = path;
    pid_ = fork();
    if (pid_ < 0) return "fork failed";
    if (pid_ == 0) {
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      int out = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (out >= 0) dup2(out, 1);
      execl(parec.c_str(), parec.c_str(), "-d", "test_out.monitor", "--format=s16le",
            "--rate=48000", "--channels=2", "--raw", "--latency-msec=10",
            static_cast<char*>(nullptr));
      _exit(127);
    }
    // Wait until it delivers the monitor's stream (silence until something plays).
    for (int i = 0; i < 100; ++i) {
      std::error_code e;
      if (std::filesystem::file_size(path, e) > 4 * RATE / 5) return "";
      QTest::qWait(50);
    }
    return "parec recorded nothing within 5 s";
  }
  void Stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGINT);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
  }
  // The recording as mono samples in -1..1.
  std::vector<float> Samples() const {
    std::ifstream in(path_, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<float> mono(bytes.size() / 4);
    const int16_t* s = reinterpret_cast<const int16_t*>(bytes.data());
    for (size_t i = 0; i < mono.size(); ++i)
      mono[i] = (float(s[2 * i]) + float(s[2 * i + 1])) / 65536.0f;
    return mono;
  }

 private:
  pid_t pid_ = -1;
  std::string path_;
};

// The amplitude of `hz` in `n` samples from `first`, Hann-windowed (Goertzel).
double Level(const std::vector<float>& x, int64_t first, int n, double hz) {
  if (first < 0 || first + n > int64_t(x.size())) return 0;
  const double w = 2 * M_PI * hz / RATE;
  const double c = 2 * std::cos(w);
  double s1 = 0, s2 = 0;
  for (int i = 0; i < n; ++i) {
    const double hann = 0.5 - 0.5 * std::cos(2 * M_PI * i / (n - 1));
    const double s0 = x[first + i] * hann + c * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  return std::sqrt(s1 * s1 + s2 * s2 - c * s1 * s2) * 4 / n;
}

// The first frame from `from` on (in hops of 64) where `hz` reaches half of `steady`, or -1.
int64_t Onset(const std::vector<float>& x, int64_t from, int64_t to, double hz, double steady) {
  constexpr int WINDOW = 1024;
  for (int64_t f = std::max<int64_t>(0, from); f < to; f += 64)
    if (Level(x, f, WINDOW, hz) > steady / 2) return f + WINDOW / 2;
  return -1;
}

// Frames of silence the server put in between `from` and `to`: runs of at least 32 zero
// samples, which the drone never has.
int64_t InsertedSilence(const std::vector<float>& x, int64_t from, int64_t to) {
  int64_t total = 0, run = 0;
  for (int64_t i = std::max<int64_t>(0, from); i < std::min<int64_t>(to, x.size()); ++i) {
    if (x[i] == 0.0f) {
      ++run;
      continue;
    }
    if (run >= 32) total += run;
    run = 0;
  }
  return run >= 32 ? total + run : total;
}

// Where step `step` (counted from the origin) lies in the recording, gaps included.
int64_t StepFrame(const std::vector<float>& x, int64_t origin, int64_t step) {
  int64_t at = origin + step * STEP_FRAMES;
  for (int i = 0; i < 4; ++i)
    at = origin + step * STEP_FRAMES + InsertedSilence(x, origin, at);
  return at;
}

struct TempFolder {
  std::filesystem::path path;
  std::filesystem::path old;
  TempFolder() {
    old = std::filesystem::current_path();
    path = std::filesystem::temp_directory_path() /
           ("murvane_played_sound_" + std::to_string(getpid()));
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
    std::filesystem::current_path(path);
  }
  ~TempFolder() {
    std::filesystem::current_path(old);
    std::filesystem::remove_all(path);
  }
};

// The program started on a private sound server, in a fresh folder with the wave table.
class PlayedSound : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string problem = server.Start();
    if (!problem.empty()) GTEST_SKIP() << "No PulseAudio server could be started: " << problem;
    setenv("PULSE_SERVER", server.ServerAddress().c_str(), 1);
    folder = std::make_unique<TempFolder>();
    std::filesystem::copy_file(MURVANE_TEST_WAVE_DAT, folder->path / "Wave.dat");
    ASSERT_EQ(StartMurvane(), 1);
    ASSERT_EQ(RunningAudioOutput(), AudioOutputKind::DEVICE)
        << "the program did not open the server";
    ASSERT_STREQ(AudioOutputApiName(), "pulse");
  }
  void TearDown() override {
    CloseMurvane();
    recorder.Stop();
    unsetenv("PULSE_SERVER");
    folder.reset();
  }
  static void Place(const Placed& p) {
    the_song.current_track = int8_t(p.track);
    for (int i = 0; i < p.length; ++i)
      ASSERT_EQ(the_song.PlaceNote(p.step, p.key), 1);  // placed, then lengthened
    the_song.current_track = 0;
  }
  void StartRecording(int settle_ms = 300) {
    QTest::qWait(settle_ms);  // the placing previews ring out
    ASSERT_EQ(recorder.Start((folder->path / "monitor.raw").string()), "");
  }

  PrivatePulseServer server;
  std::unique_ptr<TempFolder> folder;
  MonitorRecorder recorder;
};

TEST_F(PlayedSound, TheRecordingHoldsThePlacedPitchesAtTheirSteps) {
  SongSettings settings;
  the_song.GetSettings(settings);
  ASSERT_EQ(settings.wait_ms, WAIT_MS);
  settings.loop_start = 0;
  settings.loop_end = LOOP_STEPS;
  the_song.SetSettings(settings, SETTINGS_LOOP);
  for (const Placed& p : TUNE)
    Place(p);
  StartRecording();
  QTest::mouseClick(DialogItem(player_panel, PLAYER_PLAY_ID), Qt::LeftButton);
  ASSERT_EQ(play_state.playing, 1);
  QTest::qWait(WAIT_MS * (LOOP_STEPS + 12) + 500);  // once round the loop and into the second
  QTest::mouseClick(DialogItem(player_panel, PLAYER_STOP_ID), Qt::LeftButton);
  QTest::qWait(300);
  recorder.Stop();

  const std::vector<float> x = recorder.Samples();
  ASSERT_GT(x.size(), size_t(STEP_FRAMES * (LOOP_STEPS + 8)));
  // Step 0: where the first note of the tune begins.
  const Placed& first = TUNE[0];  // 261 Hz
  double steady = 0;
  for (int64_t f = 0; f + 4096 < int64_t(x.size()); f += 512)
    steady = std::max(steady, Level(x, f, 4096, first.hz));
  ASSERT_GT(steady, 0.01) << "nothing of " << first.hz << " Hz was recorded";
  const int64_t origin = Onset(x, 0, int64_t(x.size()), first.hz, steady);
  ASSERT_GE(origin, 0);

  const int64_t gaps = InsertedSilence(x, origin, StepFrame(x, origin, LOOP_STEPS + 4));
  std::printf("step 0 at recorded frame %lld; %.0f Hz at level %.3f; %lld frames of gaps\n",
              static_cast<long long>(origin), first.hz, steady, static_cast<long long>(gaps));

  for (int pass = 0; pass < 2; ++pass) {
    for (const Placed& p : TUNE) {
      // The recording ends early in the second pass.
      if (pass == 1 && p.step + p.length > 8) continue;
      SCOPED_TRACE("pass " + std::to_string(pass) + ", key " + std::to_string(p.key) + " at step " +
                   std::to_string(p.step));
      const int64_t step = int64_t(pass) * LOOP_STEPS + p.step;
      const int64_t start = StepFrame(x, origin, step);
      // In the middle of the note its pitch stands well above every candidate that is not
      // sounding with it.
      const int64_t middle = StepFrame(x, origin, step + p.length / 2) - 2048;
      const double own = Level(x, middle, 4096, p.hz);
      EXPECT_GT(own, steady / 4);
      for (double other : CANDIDATES) {
        bool sounding = other == p.hz;
        for (const Placed& q : TUNE)
          sounding = sounding || (q.hz == other && q.step <= p.step + p.length / 2 &&
                                  p.step + p.length / 2 < q.step + q.length);
        if (!sounding) {
          EXPECT_LT(Level(x, middle, 4096, other), own / 10) << other << " Hz";
        }
      }
      // It begins on its step, within a quarter of a step.
      const int64_t onset = Onset(x, start - 2 * STEP_FRAMES, start + 2 * STEP_FRAMES, p.hz, own);
      EXPECT_NEAR(double(onset), double(start), STEP_FRAMES / 4.0);
      std::printf("pass %d: key %d (%.1f Hz) at step %d: level %.3f, begins %+lld frames off\n",
                  pass, p.key, p.hz, p.step, own, static_cast<long long>(onset - start));
    }
  }
  // In steps 4 to 7 only the drone sounds: the first chord has ended.
  const int64_t quiet = StepFrame(x, origin, 6) - 2048;
  EXPECT_GT(Level(x, quiet, 4096, 130.5), steady / 4);
  for (double other : CANDIDATES) {
    if (other != 130.5) {
      EXPECT_LT(Level(x, quiet, 4096, other), steady / 40) << other << " Hz";
    }
  }
}

// Closing the window while notes sound and a cymbal rings: the sound ends at once, with no
// note left hanging, and it dies away in its last moment instead of stopping dead with a click.
TEST_F(PlayedSound, ClosingTheWindowWhilePlayingEndsTheSoundAtOnceWithoutACut) {
  ASSERT_EQ(LoadDrumWave(0, 6), 1);  // "CrashSym", a second long, on track 8
  Place({0, 0, 36, 255, 261});
  Place({1, 0, 43, 255, 391});
  Place({8, 4, 36, 1, 0});
  StartRecording(1500);  // the cymbal's preview too
  using Clock = std::chrono::steady_clock;
  const Clock::time_point played = Clock::now();
  QTest::mouseClick(DialogItem(player_panel, PLAYER_PLAY_ID), Qt::LeftButton);
  QTest::qWait(1000);  // the cymbal struck at 0.64 s rings on
  const Clock::time_point closed = Clock::now();
  main_window->close();
  CloseMurvane();  // what the program does once its loop has ended
  const double closing_s = std::chrono::duration<double>(Clock::now() - closed).count();
  QTest::qWait(300);
  recorder.Stop();

  const std::vector<float> x = recorder.Samples();
  int64_t first = -1, last = -1;
  float peak = 0;
  for (int64_t i = 0; i < int64_t(x.size()); ++i) {
    if (x[i] == 0.0f) continue;
    if (first < 0) first = i;
    last = i;
    peak = std::max(peak, std::abs(x[i]));
  }
  ASSERT_GE(first, 0) << "nothing was recorded";
  float end = 0;  // the loudest of the last samples before the silence
  for (int64_t i = std::max<int64_t>(first, last - 8); i <= last; ++i)
    end = std::max(end, std::abs(x[i]));
  // Sound begins a step after Play.
  const double heard_s = double(last - first) / RATE + WAIT_MS / 1000.0;
  const double played_s = std::chrono::duration<double>(closed - played).count();
  std::printf(
      "closing took %.3f s; sound for %.3f s of %.3f s played; peak %.3f, at its end %.3f\n",
      closing_s, heard_s, played_s, peak, end);
  EXPECT_LT(closing_s, 1.0);
  EXPECT_LT(heard_s, played_s + 0.25);  // the fade and the device's latency, no more
  EXPECT_GT(peak, 0.1);
  EXPECT_LT(end, peak / 10);
}

}  // namespace

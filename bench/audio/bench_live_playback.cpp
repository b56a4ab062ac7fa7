// Live playback through a private PulseAudio server (real time where the machine allows, as a
// desktop server runs) at the default latency, recorded from the null sink's monitor for
// MURVANE_BENCH_SECONDS (default 120) seconds: with no load, with one busy thread per core and
// with twice that (stress-ng). Counted: dropouts in the recording (runs of silence the server
// put into a tone that is never silent; goal 0 everywhere), the underruns the output counted,
// the longest render call and the latency the server reported. Needs what
// `scripts/bench.sh` installs (a PulseAudio server and stress-ng).

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio/audio_output.h"
#include "platform/audio/engine.h"
#include "platform/audio/mixer.h"
#include "platform/audio/output_status.h"
#include "tests/audio/private_pulse_server.h"

namespace {

constexpr int RATE = 48000;
constexpr int SILENCE_RUN = 32;  // frames of exact zeros the tones never have

int Seconds() {
  const char* s = std::getenv("MURVANE_BENCH_SECONDS");
  return s && std::atoi(s) > 0 ? std::atoi(s) : 120;
}

// A child process, ended with `signal` when it goes out of scope.
class Child {
 public:
  Child(std::vector<std::string> args, const std::string& output, int signal) : signal_(signal) {
    pid_ = fork();
    if (pid_ != 0) return;
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    const int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (out >= 0) dup2(out, 1);
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0) dup2(null, 2);
    std::vector<char*> argv;
    for (std::string& a : args)
      argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  ~Child() {
    if (pid_ <= 0) return;
    kill(pid_, signal_);
    int status = 0;
    waitpid(pid_, &status, 0);
  }

 private:
  pid_t pid_ = -1;
  int signal_;
};

// Eight looping tones at unrelated pitches, so the mix is never silent and the mixer works.
void PlayTones() {
  for (int v = 0; v < 8; v++) {
    PcmFormat format;
    format.samples_per_second = (220 + 37 * v) * 100;
    format.bytes_per_second = format.samples_per_second;
    SoundBuffer* buffer = CreateSoundBuffer(format, 100);
    uint8_t samples[100];
    for (int i = 0; i < 100; i++)
      samples[i] = static_cast<uint8_t>(128 + std::lround(60 * std::sin(2 * M_PI * i / 100 + v)));
    WriteSoundBuffer(buffer, samples, 100);
    SetSoundBufferVolume(buffer, -1200);
    PlaySoundBuffer(buffer, 1);
  }
}

// Runs of at least SILENCE_RUN silent frames between the first and the last sound.
int64_t Dropouts(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<int16_t> s;
  int16_t frame[2];
  while (in.read(reinterpret_cast<char*>(frame), sizeof frame))
    s.push_back(frame[0] == 0 && frame[1] == 0 ? 0 : 1);
  size_t first = 0, last = s.size();
  while (first < s.size() && s[first] == 0)
    first++;
  while (last > first && s[last - 1] == 0)
    last--;
  int64_t dropouts = 0, run = 0;
  for (size_t i = first; i < last; i++) {
    if (s[i] == 0) {
      run++;
      continue;
    }
    if (run >= SILENCE_RUN) dropouts++;
    run = 0;
  }
  return dropouts;
}

void BM_LivePlayback(benchmark::State& state) {
  const int hogs =
      static_cast<int>(state.range(0)) * static_cast<int>(std::thread::hardware_concurrency());
  const std::string stress = FindOnPath("stress-ng");
  const std::string parec = FindOnPath("parec");
  if (parec.empty() || (hogs > 0 && stress.empty())) {
    state.SkipWithError("needs parec (pulseaudio-utils) and stress-ng");
    return;
  }
  for (auto _ : state) {
    PrivatePulseServer server;
    const std::string problem = server.Start();
    if (!problem.empty()) {
      state.SkipWithError(problem.c_str());
      return;
    }
    setenv("PULSE_SERVER", server.ServerAddress().c_str(), 1);
    const std::string recording =
        std::filesystem::temp_directory_path() / ("murvane-bench-" + std::to_string(getpid()));
    OpenMixer(RATE);
    AudioOutputOptions options;
    options.api = AudioApiChoice::PULSE;
    options.null_fallback = 0;
    if (!OpenAudioOutput(options)) {
      state.SkipWithError("the server's sink did not open");
      return;
    }
    PlayTones();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    {
      std::unique_ptr<Child> load;
      if (hogs > 0)
        load = std::make_unique<Child>(
            std::vector<std::string>{stress, "--cpu", std::to_string(hogs), "--timeout",
                                     std::to_string(Seconds() + 30)},
            "/dev/null", SIGTERM);
      std::this_thread::sleep_for(std::chrono::seconds(1));
      const int64_t underruns_before = AudioOutputUnderruns();
      {
        Child recorder({parec, "-d", "test_out.monitor", "--format=s16le", "--rate=48000",
                        "--channels=2", "--raw", "--latency-msec=20"},
                       recording, SIGINT);
        std::this_thread::sleep_for(std::chrono::seconds(Seconds()));
      }
      const OutputStatus s = CurrentOutputStatus();
      state.counters["dropouts"] = static_cast<double>(Dropouts(recording));
      state.counters["underruns"] = static_cast<double>(s.underruns - underruns_before);
      state.counters["longest_render_ms"] = static_cast<double>(s.longest_render_us) / 1000.0;
      state.counters["latency_ms"] =
          1000.0 * static_cast<double>(AudioOutputLatencyFrames()) / RATE;
      state.counters["asked_ms"] = s.asked_latency_ms;
      state.counters["realtime"] = s.realtime;
      state.counters["hogs"] = hogs;
    }
    CloseAudioOutput();
    CloseMixer();
    std::filesystem::remove(recording);
  }
}

// Arg: busy threads per core (0, 1, 2).
BENCHMARK(BM_LivePlayback)->Arg(0)->Arg(1)->Arg(2)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

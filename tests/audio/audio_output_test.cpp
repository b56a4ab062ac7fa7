// The audio outputs: the null output keeps the render loop at real-time pace, and a private
// PulseAudio server with a null sink shows that the device output plays in real time.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio/audio_output.h"
#include "platform/audio/engine.h"
#include "platform/audio/mixer.h"

namespace {

using Clock = std::chrono::steady_clock;

struct PaceLog {
  Clock::time_point last{};
  double longest_gap_s = 0;
  int steps = 0;
};

// Runs every 10 ms of audio and notes the longest wall-clock gap between two steps.
void RecordPace(void* user) {
  auto* log = static_cast<PaceLog*>(user);
  Clock::time_point now = Clock::now();
  if (log->steps > 0)
    log->longest_gap_s =
        std::max(log->longest_gap_s, std::chrono::duration<double>(now - log->last).count());
  log->last = now;
  log->steps++;
}

// A looping sine at 440 Hz, so that the stream carries a real note.
SoundBuffer* PlayTone() {
  PcmFormat format;
  format.samples_per_second = 440 * 100;
  format.bytes_per_second = format.samples_per_second;
  SoundBuffer* buffer = CreateSoundBuffer(format, 100);
  uint8_t samples[100];
  for (int i = 0; i < 100; i++)
    samples[i] = static_cast<uint8_t>(128 + std::lround(100 * std::sin(2 * M_PI * i / 100)));
  WriteSoundBuffer(buffer, samples, 100);
  SetSoundBufferVolume(buffer, -1000);
  PlaySoundBuffer(buffer, 1);
  return buffer;
}

// Plays for about a second and returns frames rendered per wall-clock second.
double MeasurePace(PaceLog& log) {
  SetStepHandler(&RecordPace, &log);
  // Let the stream settle, then measure.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  StartStepClock(MixRate() / 100.0);
  const int64_t frames0 = RenderedFrames();
  const Clock::time_point t0 = Clock::now();
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  const int64_t frames1 = RenderedFrames();
  const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  StopStepClock();
  SetStepHandler(nullptr, nullptr);
  return static_cast<double>(frames1 - frames0) / seconds;
}

TEST(NullOutputTest, RendersAtRealTimePaceWhenAskedForNoDevice) {
  ASSERT_EQ(OpenMixer(48000), 1);
  ASSERT_EQ(StartNullOutput(), 1);
  PlayTone();
  PaceLog log;
  double pace = MeasurePace(log);
  StopNullOutput();
  CloseMixer();
  EXPECT_GT(pace, 48000 * 0.8);
  EXPECT_LT(pace, 48000 * 1.25);
  EXPECT_GT(log.steps, 50);
}

TEST(NullOutputTest, OutputWithoutAnyDeviceFallsBackToTheNullOutputOrADevice) {
  ASSERT_EQ(OpenMixer(48000), 1);
  ASSERT_EQ(OpenAudioOutput(), 1);
  AudioOutputKind kind = RunningAudioOutput();
  EXPECT_NE(kind, AudioOutputKind::NONE);
  if (kind == AudioOutputKind::NULL_OUTPUT) {
    EXPECT_EQ(AudioOutputLatencyFrames(), 0);
  }
  const int64_t before = RenderedFrames();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_GT(RenderedFrames(), before);
  CloseAudioOutput();
  EXPECT_EQ(RunningAudioOutput(), AudioOutputKind::NONE);
  CloseMixer();
}

// A private PulseAudio server with a null sink, stopped and removed when the test ends,
// however it ends.
class PrivatePulseServer {
 public:
  ~PrivatePulseServer() { Stop(); }

  // Empty on success, else why the server could not be started.
  std::string Start() {
    std::string binary = FindOnPath("pulseaudio");
    if (binary.empty()) return "the pulseaudio program is not installed";
    char pattern[] = "/tmp/murvane-pulse-XXXXXX";
    if (!mkdtemp(pattern)) return "no temporary directory";
    dir_ = pattern;
    std::filesystem::create_directories(dir_ + "/runtime");
    std::filesystem::create_directories(dir_ + "/home");
    std::filesystem::permissions(dir_ + "/runtime", std::filesystem::perms::owner_all);
    socket_ = dir_ + "/native";

    std::vector<std::string> args = {
        binary,
        "--daemonize=no",
        "--exit-idle-time=-1",
        "--disallow-exit",
        "-n",
        "--use-pid-file=no",
        "--system=no",
        "--log-target=stderr",
        "--load=module-native-protocol-unix socket=" + socket_ + " auth-anonymous=1",
        "--load=module-null-sink sink_name=test_out rate=48000 norewinds=1",
        "--load=module-always-sink",
    };
    std::string log_path = dir_ + "/pa.log";
    std::string runtime = dir_ + "/runtime";
    std::string home = dir_ + "/home";
    pid_ = fork();
    if (pid_ < 0) return "fork failed";
    if (pid_ == 0) {
      prctl(PR_SET_PDEATHSIG, SIGTERM);  // the server must not outlive a crashed test
      int log = open(log_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (log >= 0) {
        dup2(log, 1);
        dup2(log, 2);
      }
      setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
      setenv("HOME", home.c_str(), 1);
      std::vector<char*> argv;
      for (std::string& a : args)
        argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(binary.c_str(), argv.data());
      _exit(127);
    }
    for (int i = 0; i < 100; i++) {
      if (Reachable()) return "";
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return "pulseaudio exited at start-up (see its log: " + log_path + ")";
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return "pulseaudio did not answer on its socket within 10 s";
  }

  std::string ServerAddress() const { return "unix:" + socket_; }

  void Stop() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      int status = 0;
      for (int i = 0; i < 50 && waitpid(pid_, &status, WNOHANG) == 0; i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      if (waitpid(pid_, &status, WNOHANG) == 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
      }
      pid_ = -1;
    }
    if (!dir_.empty()) {
      std::error_code ignored;
      std::filesystem::remove_all(dir_, ignored);
      dir_.clear();
    }
  }

 private:
  static std::string FindOnPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string all = path ? path : "/usr/bin:/bin";
    size_t begin = 0;
    while (begin <= all.size()) {
      size_t end = all.find(':', begin);
      if (end == std::string::npos) end = all.size();
      std::string candidate = all.substr(begin, end - begin) + "/" + name;
      if (access(candidate.c_str(), X_OK) == 0) return candidate;
      begin = end + 1;
    }
    return "";
  }

  bool Reachable() const {
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0) return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    snprintf(address.sun_path, sizeof address.sun_path, "%s", socket_.c_str());
    bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return ok;
  }

  pid_t pid_ = -1;
  std::string dir_;
  std::string socket_;
};

TEST(PulseOutputTest, PlaysANoteInRealTimeWithoutUnderruns) {
  PrivatePulseServer server;
  std::string problem = server.Start();
  if (!problem.empty()) GTEST_SKIP() << "No PulseAudio server could be started: " << problem;
  setenv("PULSE_SERVER", server.ServerAddress().c_str(), 1);

  ASSERT_EQ(OpenMixer(48000), 1);
  AudioOutputOptions options;
  options.api = AudioApiChoice::PULSE;
  options.null_fallback = 0;
  ASSERT_EQ(OpenAudioOutput(options), 1) << "the PULSE API did not open the server's null sink";
  EXPECT_EQ(RunningAudioOutput(), AudioOutputKind::DEVICE);
  EXPECT_STREQ(AudioOutputApiName(), "pulse");

  PlayTone();
  PaceLog log;
  double pace = MeasurePace(log);
  // RtAudio reports no latency for PulseAudio; the output knows what it opened the stream for
  // (about 20 ms), and its clock runs that far behind the frames rendered.
  const int64_t latency = AudioOutputLatencyFrames();
  EXPECT_GE(latency, 48000 * 15 / 1000);
  EXPECT_LE(latency, 48000 * 200 / 1000);
  const int64_t rendered_before = RenderedFrames();
  const int64_t heard = AudioOutputHeardFrame();
  EXPECT_GE(heard, rendered_before - latency);
  EXPECT_LE(heard, RenderedFrames() - latency);

  int64_t underruns = AudioOutputUnderruns();
  int64_t callbacks = AudioOutputCallbacks();
  CloseAudioOutput();
  CloseMixer();
  std::printf("pulse: %.0f frames/s, %lld callbacks, longest gap between steps %.1f ms\n", pace,
              static_cast<long long>(callbacks), log.longest_gap_s * 1000);

  EXPECT_GT(pace, 48000 * 0.8);
  EXPECT_LT(pace, 48000 * 1.25);
  EXPECT_GT(callbacks, 10);
  EXPECT_EQ(underruns, 0);
  // Steps are 10 ms of audio apart; a stall of a quarter of a second would be heard.
  EXPECT_LT(log.longest_gap_s, 0.25);
}

}  // namespace

namespace {

TEST(PulseOutputTest, AServerThatGoesAwayHandsOverToTheNullOutput) {
  PrivatePulseServer server;
  std::string problem = server.Start();
  if (!problem.empty()) GTEST_SKIP() << "No PulseAudio server could be started: " << problem;
  setenv("PULSE_SERVER", server.ServerAddress().c_str(), 1);

  ASSERT_EQ(OpenMixer(48000), 1);
  AudioOutputOptions options;
  options.api = AudioApiChoice::PULSE;
  options.null_fallback = 0;
  ASSERT_EQ(OpenAudioOutput(options), 1);
  PlayTone();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  server.Stop();

  for (int i = 0; i < 100 && RunningAudioOutput() != AudioOutputKind::NULL_OUTPUT; i++)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(RunningAudioOutput(), AudioOutputKind::NULL_OUTPUT);
  EXPECT_STREQ(AudioOutputApiName(), "null");
  // From then on the render loop runs at real-time pace again.
  PaceLog log;
  double pace = MeasurePace(log);
  CloseAudioOutput();
  CloseMixer();
  EXPECT_GT(pace, 48000 * 0.8);
  EXPECT_LT(pace, 48000 * 1.25);
}

}  // namespace

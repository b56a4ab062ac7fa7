#pragma once
// A private PulseAudio server with a null sink ("test_out", 48 kHz) for tests that play or
// record real sound (real time where the machine allows, as a desktop server runs), and the
// lookup of a program on PATH.

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

// The full path of `name` on PATH, or "".
inline std::string FindOnPath(const std::string& name) {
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
      if (Reachable()) {
        // The socket answers before the last modules (the sink's thread) are loaded.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        RaiseToRealTime();
        return "";
      }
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
  pid_t Pid() const { return pid_; }

  // Ends the server at once, as a crash would (no goodbye to its clients).
  void Kill() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
  }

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
  // A desktop's server runs real time; where the machine allows it this one does too (every
  // thread: the server sets its main thread back to normal priority at start-up). Quiet when
  // refused.
  void RaiseToRealTime() const {
    std::error_code error;
    const std::string tasks = "/proc/" + std::to_string(pid_) + "/task";
    for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
      sched_param param{};
      param.sched_priority = 60;
      sched_setscheduler(std::atoi(task.path().filename().c_str()), SCHED_FIFO, &param);
    }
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

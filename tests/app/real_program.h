#pragma once
// The real program for tests that run it from outside: a private X server (Xvfb) to show it
// on, and the program itself with its stdout read and its stderr kept, a private recovery
// folder unless the test gives one. MURVANE_PROGRAM_PATH names the program.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/audio/private_pulse_server.h"

using Clock = std::chrono::steady_clock;
inline constexpr auto START_TIMEOUT =
    std::chrono::seconds(60);  // a loaded machine, a sanitizer build
inline constexpr auto END_TIMEOUT = std::chrono::seconds(30);

// Puts every signal back to its default action and unblocks it, as a desktop starts a program;
// the test runner may have left SIGINT ignored, and that would be inherited.
inline void DefaultSignalsInChild() {
  for (int s : {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGPIPE})
    signal(s, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
}

// A private X server on a display number of its own choosing, killed when the test ends.
class PrivateXServer {
 public:
  ~PrivateXServer() { Kill(); }

  // Empty on success, else why it could not be started.
  std::string Start() {
    const std::string binary = FindOnPath("Xvfb");
    if (binary.empty()) return "Xvfb is not installed (scripts/test.sh installs xvfb)";
    int fds[2];
    if (pipe(fds) != 0) return "no pipe";
    pid_ = fork();
    if (pid_ < 0) return "fork failed";
    if (pid_ == 0) {
      close(fds[0]);
      DefaultSignalsInChild();
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      const std::string fd = std::to_string(fds[1]);
      int null = open("/dev/null", O_WRONLY);
      dup2(null, 1);
      dup2(null, 2);
      execl(binary.c_str(), binary.c_str(), "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen",
            "0", "1024x768x24", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    std::string number;
    const auto deadline = Clock::now() + START_TIMEOUT;
    while (Clock::now() < deadline && number.find('\n') == std::string::npos) {
      pollfd p{fds[0], POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) continue;
      char c[16];
      ssize_t n = read(fds[0], c, sizeof c);
      if (n <= 0) break;
      number.append(c, static_cast<size_t>(n));
    }
    close(fds[0]);
    if (number.find('\n') == std::string::npos) return "Xvfb did not report its display";
    display_ = ":" + number.substr(0, number.find('\n'));
    return "";
  }

  const std::string& Display() const { return display_; }

  // The display goes away at once, as when the X server dies.
  void Kill() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

// The program, its stdout read until it says it has started, its stderr kept in a file. Its
// recovery folder is a private one (XDG_STATE_HOME), removed with the rest when the test ends.
class Program {
 public:
  ~Program() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) close(out_);
    std::error_code ignored;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ignored);
  }

  // `env` is added to the test's own environment ("NAME=value" each).
  bool Start(std::vector<std::string> env) {
    char pattern[] = "/tmp/murvane-exits-XXXXXX";
    if (!mkdtemp(pattern)) return false;
    dir_ = pattern;
    // A private recovery folder unless the test gives one (shared by several runs).
    bool has_state = false;
    for (const std::string& e : env)
      has_state = has_state || e.rfind("XDG_STATE_HOME=", 0) == 0;
    if (!has_state) env.push_back("XDG_STATE_HOME=" + dir_ + "/state");
    int err = open((dir_ + "/stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (err < 0) return false;
    int fds[2];
    if (pipe(fds) != 0) return false;
    pid_ = fork();
    if (pid_ < 0) return false;
    if (pid_ == 0) {
      close(fds[0]);
      DefaultSignalsInChild();
      dup2(fds[1], 1);
      dup2(err, 2);
      for (std::string& e : env)
        putenv(e.data());
      execl(MURVANE_PROGRAM_PATH, MURVANE_PROGRAM_PATH, static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    close(err);
    out_ = fds[0];
    return true;
  }

  // The names in its recovery folder.
  std::vector<std::string> RecoveryNames() const {
    std::vector<std::string> names;
    std::error_code ignored;
    for (const auto& e :
         std::filesystem::directory_iterator(dir_ + "/state/murvane/recovery", ignored))
      names.push_back(e.path().filename().string());
    return names;
  }

  // Whether it said "started" before the timeout.
  bool WaitUntilStarted() { return WaitForOutput("started", START_TIMEOUT); }

  // Whether its stdout holds `what` (from the start) before `timeout` passes.
  bool WaitForOutput(const std::string& what,
                     std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
    const auto deadline = Clock::now() + timeout;
    while (out_text_.find(what) == std::string::npos) {
      if (Clock::now() >= deadline || ReadSome(100) < 0) return false;
    }
    return true;
  }

  // Everything it wrote on stdout so far.
  const std::string& Output() {
    while (ReadSome(0) > 0) {
    }
    return out_text_;
  }

  void Send(int signal_number) { kill(pid_, signal_number); }

  // The wait status once it has ended, or nothing when it did not end in time (it is then
  // killed).
  std::optional<int> WaitForEnd() {
    const auto deadline = Clock::now() + END_TIMEOUT;
    while (Clock::now() < deadline) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return status;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return std::nullopt;
  }

  bool Running() {
    if (pid_ <= 0) return false;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) != pid_) return true;
    pid_ = -1;
    return false;
  }

  std::string Stderr() const {
    std::ifstream in(dir_ + "/stderr");
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

 private:
  // Reads what is there within `wait_ms`: 1 when something came, 0 when nothing did, -1 when
  // the pipe is closed.
  int ReadSome(int wait_ms) {
    if (out_ < 0) return -1;
    pollfd p{out_, POLLIN, 0};
    if (poll(&p, 1, wait_ms) <= 0) return 0;
    char c[256];
    const ssize_t n = read(out_, c, sizeof c);
    if (n <= 0) return -1;
    out_text_.append(c, static_cast<size_t>(n));
    return 1;
  }

  pid_t pid_ = -1;
  int out_ = -1;
  std::string dir_;
  std::string out_text_;
};

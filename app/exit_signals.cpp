#include "app/exit_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QPointer>
#include <QSocketNotifier>
#include <cerrno>

#include "player/song_export.h"

namespace {

const int EXIT_SIGNALS[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};

int signal_pipe[2] = {-1, -1};
void (*signal_action)() = nullptr;
QPointer<QSocketNotifier> notifier;

void WriteSignalToPipe(int signal_number) {
  const int saved_errno = errno;
  // An export stops at its next piece at once (a lock-free flag), not only once the event
  // loop sees the pipe; the program is ending, so no later export starts either.
  RequestExportCancel();
  const unsigned char byte = static_cast<unsigned char>(signal_number);
  // The pipe does not block: a full pipe already holds a wake-up, so the byte may be lost.
  if (write(signal_pipe[1], &byte, 1) < 0) {
  }
  errno = saved_errno;
}

bool StartedIgnored(int signal_number) {
  struct sigaction old = {};
  return sigaction(signal_number, nullptr, &old) == 0 && old.sa_handler == SIG_IGN;
}

void DrainPipe() {
  unsigned char bytes[64];
  while (read(signal_pipe[0], bytes, sizeof bytes) > 0) {
  }
}

}  // namespace

void CatchExitSignals() {
  if (signal_pipe[0] < 0 && pipe2(signal_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    signal_pipe[0] = signal_pipe[1] = -1;
    return;  // the signals keep their default action
  }
  struct sigaction action = {};
  action.sa_handler = WriteSignalToPipe;
  // A system call the signal lands in goes on, so no write of a save sees EINTR.
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  for (int s : EXIT_SIGNALS)
    sigaddset(&action.sa_mask, s);
  for (int s : EXIT_SIGNALS) {
    if (s != SIGTERM && StartedIgnored(s)) continue;
    sigaction(s, &action, nullptr);
  }
}

void WatchExitSignals(void (*on_signal)()) {
  signal_action = on_signal;
  if (signal_pipe[0] < 0 || notifier) return;
  notifier =
      new QSocketNotifier(signal_pipe[0], QSocketNotifier::Read, QCoreApplication::instance());
  QObject::connect(notifier.data(), &QSocketNotifier::activated, [] {
    DrainPipe();
    if (signal_action) signal_action();
  });
}

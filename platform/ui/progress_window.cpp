// The progress window of a long task, shown only once the task has run for a while.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProgressDialog>
#include <QString>
#include <memory>

#include "platform/ui/window_system.h"

namespace {

// Reports a long task's progress and lets the user cancel it, all on the task's own thread.
// Opening only starts a clock; the SetProgress calls create the dialog once the delay is over,
// then redraw it and let input in. The task has to keep calling SetProgress and poll
// ProgressCancelled, since a cancel only sets a state. Closing frees everything, so the pointer
// ends there.
constexpr int PROGRESS_STEPS = 1000;
constexpr int PROGRESS_UPDATE_MS = 50;  // the window is redrawn and takes input this often

QString FromUtf8(const std::string& s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

}  // namespace

struct ProgressWindow {
  WindowHandle owner = nullptr;
  ProgressSpec spec;
  QElapsedTimer clock;
  qint64 last_update_ms = 0;
  // Null until the delay has passed, so a short task never shows a window and can't be cancelled.
  std::unique_ptr<QProgressDialog> dialog;
};

ProgressWindow* OpenProgressWindow(WindowHandle owner, const ProgressSpec& spec) {
  auto* progress = new ProgressWindow;
  progress->owner = owner;
  progress->spec = spec;
  progress->clock.start();
  return progress;
}

void SetProgress(ProgressWindow* progress, uint64_t done, uint64_t total) {
  if (!progress) return;
  const qint64 now = progress->clock.elapsed();
  if (!progress->dialog) {
    if (now < progress->spec.delay_ms) return;
    const ProgressSpec& spec = progress->spec;
    progress->dialog = std::make_unique<QProgressDialog>(
        FromUtf8(spec.label), FromUtf8(spec.cancel_text), 0, PROGRESS_STEPS, progress->owner);
    progress->dialog->setWindowTitle(FromUtf8(spec.caption));
    // Only this window takes input while the task runs.
    progress->dialog->setWindowModality(Qt::ApplicationModal);
    // The delay has already been waited out on our clock; Qt would otherwise add its own.
    progress->dialog->setMinimumDuration(0);
    // Reaching the maximum would otherwise reset and hide the dialog before the task closes it.
    progress->dialog->setAutoReset(false);
    progress->dialog->show();
  } else if (now - progress->last_update_ms < PROGRESS_UPDATE_MS) {
    return;
  }
  progress->last_update_ms = now;
  // Scaled to 0..1000: 1 of 3 gives 333. A zero total shows a full bar instead of dividing by
  // zero.
  progress->dialog->setValue(total > 0 ? int(done * PROGRESS_STEPS / total) : PROGRESS_STEPS);
  // Delivers the clicks on the cancel button, as the task holds up the event loop.
  QCoreApplication::processEvents();
}

bool ProgressCancelled(const ProgressWindow* progress) {
  return progress && progress->dialog && progress->dialog->wasCanceled();
}

WindowHandle ProgressWindowHandle(const ProgressWindow* progress) {
  return progress ? progress->dialog.get() : nullptr;
}

void CloseProgressWindow(ProgressWindow* progress) {
  delete progress;
}

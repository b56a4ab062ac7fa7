#include "app/event_loop.h"

#include "platform/ui/frame_window.h"

namespace {

bool quit_requested = false;
bool ended_by_signal = false;

}  // namespace

void QuitLoop() {
  quit_requested = true;
  PostQuit(0);
}

bool QuitRequested() {
  return quit_requested;
}

void EndOnSignal() {
  // The step clock stops once the loop has ended, not here: an export may be rendering on it.
  // Qt ends every loop that runs now, and every loop opened after it returns at once, so a
  // caller that opens another dialog when the first has ended does not keep the program.
  ended_by_signal = true;
  QuitLoop();
}

bool EndedBySignal() {
  return ended_by_signal;
}

void ForgetQuitRequest() {
  quit_requested = false;
  ended_by_signal = false;
}

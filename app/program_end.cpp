#include "app/program_end.h"

#include <cstdlib>
#include <thread>

#include "app/autosave.h"
#include "app/screens/player_panel.h"
#include "app/wiring.h"
#include "song/song.h"

namespace {

bool resources_released = false;
std::thread::id gui_thread;

// Qt ends the process with exit(1) when it loses its display, from inside the event loop: the
// loop never returns and the window is never destroyed. Registered once the sound runs, this
// runs before the destructors of everything built up to then, so that a changed song is kept
// (and offered at the next start, as after a crash) and neither the output's thread nor the
// autosave writer's is left running, or joinable, when they run.
void ReleaseOnExit() {
  // On another thread the output's own thread could be the caller, and joining it would hang.
  if (std::this_thread::get_id() != gui_thread) return;
  if (!resources_released) {
    resources_released = true;
    StopSequencer();
    KeepChangedSong();
    ShutDownSound();
  }
  AbandonAutosave();  // writes the copy just kept; nothing once a clean exit has ended autosave
}

}  // namespace

void ReleaseResources() {
  if (resources_released) return;
  resources_released = true;
  StopSequencer();  // no step may run while the voices and the note pools go
  KeepChangedSong();
  ShutDownSound();
  the_song.ReleaseNotes();
  DeleteViewSurfaces();
}

void ReleaseAtExit() {
  gui_thread = std::this_thread::get_id();
  static bool registered = false;
  if (!registered) registered = std::atexit(ReleaseOnExit) == 0;
}

void ForgetRelease() {
  resources_released = false;
}

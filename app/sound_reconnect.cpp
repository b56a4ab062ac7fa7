#include "app/sound_reconnect.h"

#include <cstdio>

#include "platform/audio/audio_output.h"

namespace {

bool loss_told = false;

void TellSoundBack() {
  std::fputs("murvane: the sound server answers again; the sound is back\n", stderr);
}

}  // namespace

int CheckLostSoundServer() {
  if (!AudioDeviceLost()) {
    // A loss can also end without a look of ours: the export reopens the output, and the
    // server may answer it then. Either way the next loss is told again.
    const bool back = loss_told && RunningAudioOutput() == AudioOutputKind::DEVICE;
    if (back) TellSoundBack();
    loss_told = false;
    return back ? 1 : 0;
  }
  if (!loss_told) {
    std::fputs(
        "murvane: the sound server went away; the song goes on without sound until it "
        "answers again\n",
        stderr);
    loss_told = true;
  }
  if (!ReconnectLostAudioDevice()) return 0;
  TellSoundBack();
  loss_told = false;
  return 1;
}

void WatchForLostSoundServer(WindowHandle owner) {
  StartRepeatingTimer(owner, SOUND_RECONNECT_INTERVAL_MS, [] { CheckLostSoundServer(); });
}

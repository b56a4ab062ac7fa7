/*
 * Polls the audio output from a GUI timer; one flag kept between polls limits each loss to one
 * message.
 */
#include "app/sound_reconnect.h"

#include <cstdio>

#include "platform/audio/audio_output.h"

namespace {

bool loss_told = false;

}  // namespace

int CheckLostSoundServer() {
  if (!AudioDeviceLost()) {
    // Also covers a device that came back without this function, so the next loss is told again.
    loss_told = false;
    return 0;
  }
  if (!loss_told) {
    std::fputs(
        "murvane: the sound server went away; the song goes on without sound until it "
        "answers again\n",
        stderr);
    loss_told = true;
  }
  if (!ReconnectLostAudioDevice()) return 0;
  std::fputs("murvane: the sound server answers again; the sound is back\n", stderr);
  loss_told = false;
  return 1;
}

void WatchForLostSoundServer(WindowHandle owner) {
  StartRepeatingTimer(owner, SOUND_RECONNECT_INTERVAL_MS, [] { CheckLostSoundServer(); });
}

#pragma once
// Sound that comes back by itself: when the sound server goes away while the program runs,
// the song goes on (the null output keeps its clock) and the program says so once on stderr;
// every few seconds it tries the server again and plays through it as soon as it answers.

#include "platform/ui/frame_window.h"

constexpr int SOUND_RECONNECT_INTERVAL_MS = 2000;

void WatchForLostSoundServer(WindowHandle owner);
// One look, as the timer takes it: tells of a loss once and tries to reconnect. 1 when the
// sound came back on this look.
int CheckLostSoundServer();

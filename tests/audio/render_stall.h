#pragma once
// An underrun planted from outside the output: the test's thread holds the engine mutex for
// `ms` milliseconds, as the GUI would, so no output can render (they only try the mutex) and
// the device or server runs dry. Nothing in the outputs' own code is made to stall.

#include <chrono>
#include <mutex>
#include <thread>

#include "platform/audio/engine.h"

inline void StallRenderFor(int ms) {
  std::lock_guard lock(EngineMutex());
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// The engine's entry points for the GUI thread, tests and the export: each takes the engine
// mutex for one short step. Nothing the render loop calls is here.

#include <mutex>

#include "platform/audio/engine.h"
#include "platform/audio/limiter.h"

std::recursive_mutex& EngineMutex() {
  static std::recursive_mutex engine_mutex;
  return engine_mutex;
}

void RenderOffline(int16_t* interleaved_stereo, size_t frames) {
  std::lock_guard lock(EngineMutex());
  RenderLocked(interleaved_stereo, frames);
}

void SetMixLimiter(bool on) {
  std::lock_guard lock(EngineMutex());
  SetRenderLimiter(on);
}

bool MixLimiterOn() {
  std::lock_guard lock(EngineMutex());
  return RenderLimiterOn();
}

void ResetMixLimiter() {
  std::lock_guard lock(EngineMutex());
  ResetRenderLimiter();
}

void SetMixLimiterCeiling(double ceiling_db) {
  std::lock_guard lock(EngineMutex());
  SetRenderLimiterCeiling(ceiling_db);
}

double MixLimiterCeiling() {
  std::lock_guard lock(EngineMutex());
  return RenderLimiterCeiling();
}

void SetMixGain(float gain) {
  std::lock_guard lock(EngineMutex());
  SetRenderGain(gain);
}

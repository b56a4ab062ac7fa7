#include "player/song_render.h"

#include <cmath>
#include <mutex>
#include <new>

#include "platform/audio/audio_output.h"
#include "platform/audio/engine.h"
#include "platform/audio/limiter.h"
#include "player/audio_file_writer.h"
#include "player/play_state.h"
#include "player/play_timer.h"
#include "song/song.h"

namespace {

// Rendered in pieces of a device buffer's size, so that the engine mutex is free between
// them for the GUI thread's short operations, as during live play.
constexpr uint64_t RENDER_CHUNK_FRAMES = 256;

}  // namespace

int StartOfflinePlay(const Song& song, int32_t from_step) {
  // An output thread would pull frames from the same mixer and take them from the render.
  if (RunningAudioOutput() != AudioOutputKind::NONE || NullOutputRunning()) return 0;
  std::lock_guard<std::recursive_mutex> lock(EngineMutex());
  if (StepClockRunning()) return 0;
  ReleaseMelodyVoices();
  // What the limiter held from before would come out first, and its gain would carry over.
  ResetMixLimiter();
  SeekPlayPosition(song, from_step);
  PlayStep(song);
  StartPlayTimer(song, song.wait_ms);
  return 1;
}

void EndOfflinePlay() {
  std::lock_guard<std::recursive_mutex> lock(EngineMutex());
  StopPlayTimer();
  ReleaseMelodyVoices();
}

namespace {

// Renders `frames` frames of the mix, handing each piece to `sink`; stops early if the sink
// fails. The frames the limiter's delay puts before the mix are rendered too and left out.
template <typename Sink>
int RenderPieces(uint64_t frames, Sink sink) {
  int16_t piece[RENDER_CHUNK_FRAMES * 2];
  uint64_t late = uint64_t(MixLimiterDelayFrames());
  frames += late;
  for (uint64_t done = 0; done < frames;) {
    const size_t n = size_t(std::min(RENDER_CHUNK_FRAMES, frames - done));
    RenderOffline(piece, n);
    const size_t early = size_t(std::min<uint64_t>(late, n));
    late -= early;
    if (n > early && !sink(piece + 2 * early, n - early)) return 0;
    done += n;
  }
  return 1;
}

}  // namespace

uint64_t FramesForSteps(const Song& song, uint64_t steps) {
  // The clock puts step n at floor(n x frames per step) after the first.
  return uint64_t(std::floor(double(steps) * FramesPerStep(song.wait_ms)));
}

int RenderSong(const Song& song, int32_t from_step, uint64_t frames, std::vector<int16_t>& out) {
  // Two samples a frame: a count whose doubling wraps or exceeds what a vector can hold would
  // otherwise size the buffer wrongly (or throw past this layer).
  if (frames > out.max_size() / 2) {
    out.clear();
    return 0;
  }
  try {
    out.assign(size_t(frames * 2), 0);
  } catch (const std::bad_alloc&) {
    out.clear();
    return 0;
  }
  if (!StartOfflinePlay(song, from_step)) return 0;
  int16_t* dest = out.data();
  RenderPieces(frames, [&dest](const int16_t* piece, size_t n) {
    std::copy(piece, piece + 2 * n, dest);
    dest += 2 * n;
    return true;
  });
  EndOfflinePlay();
  return 1;
}

int RenderSongToWav(const Song& song, int32_t from_step, uint64_t frames, const std::string& path) {
  if (frames > WAV_MAX_FRAMES) return 0;
  AudioFileWriter wav;
  if (!BeginAudioFile(wav, path, AudioFormat::WAV, MixRate())) return 0;
  if (!StartOfflinePlay(song, from_step)) {
    AbortAudioFile(wav);
    return 0;
  }
  const int rendered = RenderPieces(frames, [&wav](const int16_t* piece, size_t n) {
    return AppendAudioFile(wav, piece, n) == 1;
  });
  EndOfflinePlay();
  if (!rendered) {
    AbortAudioFile(wav);
    return 0;
  }
  return FinishAudioFile(wav);
}

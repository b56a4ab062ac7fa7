#include "player/song_export.h"

#include <algorithm>
#include <atomic>
#include <mutex>

#include "platform/audio/audio_output.h"
#include "platform/audio/engine.h"
#include "platform/audio/limiter.h"
#include "player/background_wav.h"
#include "player/play_state.h"
#include "player/play_ticks.h"
#include "player/song_render.h"
#include "player/wav_file.h"
#include "song/song.h"
#include "sound/drum_voice.h"
#include "sound/melody_voice.h"
#include "sound/sound_device.h"

namespace {

// Pieces of a device buffer's size, as the offline render uses: the engine mutex is free
// between them.
constexpr uint64_t PIECE_FRAMES = 256;
// The progress callback is called once every this many pieces.
constexpr uint64_t PIECES_PER_PROGRESS = 16;

std::atomic<bool> export_cancel_requested{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from signal handlers");

int64_t LastEventEnd(const Song& song, TrackMask sounding) {
  int64_t end = 0;
  for (int t = 0; t < TRACK_COUNT; ++t) {
    if (!(sounding & TrackBit(t))) continue;
    for (const NoteEvent* e = song.tracks[t].head; e; e = e->next) {
      if (e->pos < 0) continue;  // a play from step 0 never reaches it
      const bool note = t < MELODY_TRACK_COUNT && e->key != UNSET;
      end = std::max(end, int64_t(e->pos) + (note ? e->length : 1));
    }
  }
  return end;
}

// The engine as a fresh Load leaves it: an empty mixer at `rate`, every voice built from the
// song, the play position at step 0 with no note held.
bool RestartSound(const Song& song, int rate) {
  SoundShutdown();
  if (!SoundInit(SoundOutput::OFFLINE, rate) || MixRate() != rate) return false;
  BuildSongVoices(song);
  std::lock_guard<std::recursive_mutex> lock(EngineMutex());
  play_state.play_step = 0;
  std::fill(std::begin(play_state.hold_count), std::end(play_state.hold_count), 0);
  return true;
}

// Renders up to `frames` frames into the file in pieces, leaving out the first `late` ones
// rendered (counted down), which the limiter's delay put before the mix. `more` is asked
// before each piece and may end the render early (true then); false when a write failed.
template <typename More>
bool RenderIntoWav(BackgroundWav& wav, uint64_t frames, uint64_t& late, More more) {
  int16_t piece[PIECE_FRAMES * 2];
  for (uint64_t done = 0, pieces = 0; done < frames; ++pieces) {
    if (!more(done, pieces)) break;
    const size_t n = size_t(std::min(PIECE_FRAMES, frames - done));
    RenderOffline(piece, n);
    // The read-out of the steps just played is nobody's business: keep the ring empty.
    DiscardPlayTicks(play_ticks);
    const size_t early = size_t(std::min<uint64_t>(late, n));
    late -= early;
    if (n > early && !wav.Append(piece + 2 * early, n - early)) return false;
    done += n;
  }
  return true;
}

}  // namespace

int SongLoops(const Song& song) {
  return song.loop_start < song.loop_end && song.loop_end > 0;
}

uint64_t ExportSteps(const Song& song, int passes, TrackMask sounding) {
  if (!SongLoops(song)) return uint64_t(LastEventEnd(song, sounding));
  const uint64_t range = uint64_t(int64_t(song.loop_end) - int64_t(song.loop_start));
  return uint64_t(song.loop_end) + uint64_t(std::max(passes - 1, 0)) * range;
}

void BuildSongVoices(const Song& song) {
  for (int t = 0; t < MELODY_TRACK_COUNT; ++t)
    SelectMelodyWave(t, song.tracks[t].settings.wave_index);
  for (int d = 0; d < DRUM_TRACK_COUNT; ++d)
    LoadDrumWave(d, song.tracks[MELODY_TRACK_COUNT + d].settings.wave_index);
}

void RequestExportCancel() {
  export_cancel_requested.store(true, std::memory_order_relaxed);
}

void ClearExportCancel() {
  export_cancel_requested.store(false, std::memory_order_relaxed);
}

bool ExportCancelRequested() {
  return export_cancel_requested.load(std::memory_order_relaxed);
}

ExportResult ExportSongToWav(const Song& song, const std::string& path,
                             const ExportOptions& options, uint64_t* frames_written) {
  if (frames_written) *frames_written = 0;
  if (options.passes < EXPORT_MIN_PASSES || options.passes > EXPORT_MAX_PASSES ||
      options.rate < MIN_MIX_RATE || options.rate > MAX_MIX_RATE)
    return ExportResult::BAD_REQUEST;
  if (RunningAudioOutput() != AudioOutputKind::NONE || NullOutputRunning() || StepClockRunning())
    return ExportResult::SOUND_BUSY;
  if (!RestartSound(song, options.rate)) return ExportResult::NO_SOUND;

  const uint64_t stepped =
      FramesForSteps(song, ExportSteps(song, options.passes, options.sounding_tracks));
  const uint64_t ring_out_max = uint64_t(EXPORT_RING_OUT_SECONDS) * uint64_t(options.rate);
  if (stepped > WAV_MAX_FRAMES - ring_out_max) return ExportResult::TOO_LONG;

  if (ExportCancelRequested()) return ExportResult::CANCELLED;
  WavWriter wav;
  if (!BeginWav(wav, path, options.rate)) return ExportResult::CANNOT_CREATE;
  // No live play runs, so nobody else reads the mask while the export holds it.
  SetSoundingTrackMask(options.sounding_tracks);
  const bool session_limit = MixLimiterOn();
  SetMixLimiter(options.limit);
  const uint64_t delay = uint64_t(MixLimiterDelayFrames());
  uint64_t late = delay;
  if (!StartOfflinePlay(song, 0)) {
    RestoreSessionTrackMask();
    SetMixLimiter(session_limit);
    AbortWav(wav);
    return ExportResult::SOUND_BUSY;
  }
  bool cancelled = false;
  BackgroundWav writer(wav);
  bool written = RenderIntoWav(writer, stepped, late, [&](uint64_t done, uint64_t pieces) {
    if (ExportCancelRequested() ||
        (options.progress && pieces % PIECES_PER_PROGRESS == 0 && !options.progress(done, stepped)))
      cancelled = true;
    return !cancelled;
  });
  // The end of the play: the clock stops and the melody voices are released, as on stop.
  EndOfflinePlay();
  RestoreSessionTrackMask();
  if (written && !cancelled) {
    written = RenderIntoWav(writer, ring_out_max, late,
                            [](uint64_t, uint64_t) { return PlayingSoundBufferCount() > 0; });
    // What the limiter still holds comes out after as many frames more.
    if (written)
      written = RenderIntoWav(writer, delay, late, [](uint64_t, uint64_t) { return true; });
  }
  SetMixLimiter(session_limit);
  written = writer.Flush() && written;
  if (cancelled || !written) {
    AbortWav(wav);
    return cancelled ? ExportResult::CANCELLED : ExportResult::WRITE_FAILED;
  }
  const uint64_t frames = wav.frames;
  if (!FinishWav(wav)) return ExportResult::WRITE_FAILED;
  if (options.progress) options.progress(stepped, stepped);
  if (frames_written) *frames_written = frames;
  return ExportResult::OK;
}

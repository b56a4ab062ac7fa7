#include "player/song_export.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/audio/audio_output.h"
#include "platform/audio/engine.h"
#include "platform/audio/limiter.h"
#include "player/audio_file_writer.h"
#include "player/background_audio_writer.h"
#include "player/parallel_encoders.h"
#include "player/play_state.h"
#include "player/play_ticks.h"
#include "player/safe_file_set.h"
#include "player/song_render.h"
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
// And, while the stems' encoders finish after the render, this often.
constexpr double PROGRESS_WAIT_SECONDS = 0.05;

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

// What every export of a song with the same options shares: the format, the frames of the
// steps (the whole mix's, also for a stem), and the bound of the ring-out.
struct Plan {
  AudioFormat format = AudioFormat::WAV;
  uint64_t stepped = 0;
  uint64_t ring_out_max = 0;
  // A game's loop: the file is the mix's frames [0, intro) and [loop_from, loop_to) (the
  // second pass), and `stepped` is loop_to.
  bool game_loop = false;
  uint64_t intro = 0, loop_from = 0, loop_to = 0;

  uint64_t LoopFrames() const { return loop_to - loop_from; }
  // The file's length for a ring-out of `ring_out` frames.
  uint64_t FileFrames(uint64_t ring_out) const {
    return game_loop ? intro + LoopFrames() : stepped + ring_out;
  }
};

// Checks the request, in the order a caller can mend it, and starts the sound engine afresh.
ExportResult PlanExport(const Song& song, const std::string& path, const ExportOptions& options,
                        Plan& plan) {
  if (options.passes < EXPORT_MIN_PASSES || options.passes > EXPORT_MAX_PASSES ||
      options.rate < MIN_MIX_RATE || options.rate > MAX_MIX_RATE ||
      options.quality < MIN_AUDIO_QUALITY || options.quality > MAX_AUDIO_QUALITY ||
      (options.game_loop && options.passes != 1) ||
      (options.loudness_target && !(*options.loudness_target >= EXPORT_MIN_LOUDNESS &&
                                    *options.loudness_target <= EXPORT_MAX_LOUDNESS)))
    return ExportResult::BAD_REQUEST;
  const std::optional<AudioFormat> format = AudioFormatForPath(path);
  if (!format) return ExportResult::UNKNOWN_FORMAT;
  plan.format = *format;
  if (!FormatHoldsRate(plan.format, options.rate)) return ExportResult::RATE_NOT_HELD;
  if (options.game_loop && !FormatMarksLoop(plan.format)) return ExportResult::LOOP_NOT_HELD;
  if (options.game_loop && !SongLoops(song)) return ExportResult::NO_LOOP;
  if (RunningAudioOutput() != AudioOutputKind::NONE || NullOutputRunning() || StepClockRunning())
    return ExportResult::SOUND_BUSY;
  if (!RestartSound(song, options.rate)) return ExportResult::NO_SOUND;
  plan.ring_out_max = uint64_t(EXPORT_RING_OUT_SECONDS) * uint64_t(options.rate);
  const uint64_t max_frames = FormatInfo(plan.format).max_frames;
  if (options.game_loop) {
    plan.game_loop = true;
    plan.intro = FramesForSteps(song, uint64_t(std::max(song.loop_start, 0)));
    plan.loop_from = FramesForSteps(song, ExportSteps(song, 1));
    plan.loop_to = FramesForSteps(song, ExportSteps(song, 2));
    plan.stepped = plan.loop_to;
    // The whole loop must be one the format can mark.
    if (plan.FileFrames(0) > std::min(max_frames, MaxLoopEndFrame(plan.format)))
      return ExportResult::TOO_LONG;
  } else {
    plan.stepped = FramesForSteps(song, ExportSteps(song, options.passes, options.sounding_tracks));
    if (plan.stepped > max_frames - plan.ring_out_max) return ExportResult::TOO_LONG;
  }
  if (ExportCancelRequested()) return ExportResult::CANCELLED;
  return ExportResult::OK;
}

// Renders up to `frames` frames in pieces into `sink`. `more` is asked before each piece and
// may end the render early (true then); false when the sink failed.
template <typename More, typename Sink>
bool RenderPieces(uint64_t frames, More more, Sink sink) {
  int16_t piece[PIECE_FRAMES * 2];
  for (uint64_t done = 0, pieces = 0; done < frames; ++pieces) {
    if (!more(done, pieces)) break;
    const size_t n = size_t(std::min(PIECE_FRAMES, frames - done));
    RenderOffline(piece, n);
    // The read-out of the steps just played is nobody's business: keep the ring empty.
    DiscardPlayTicks(play_ticks);
    if (!sink(piece, n)) return false;
    done += n;
  }
  return true;
}

enum class PlayEnd { DONE, CANCELLED, WRITE_FAILED, NOT_STARTED };

// A sink that leaves out the first `late` frames it is given (counted down): the limiter's
// delay puts that many frames of its empty delay line before the mix.
template <typename Sink>
struct OnTime {
  uint64_t& late;
  Sink& sink;
  bool operator()(const int16_t* piece, size_t n) const {
    const size_t early = size_t(std::min<uint64_t>(late, n));
    late -= early;
    return n == early || sink(piece + 2 * early, n - early);
  }
};

// One play of the export: the song from step 0 with the `sounding` tracks, the mix scaled by
// `gain` (1: untouched), through the limiter when `limit`, for the plan's stepped frames into
// `steps`; then, once the play ended as Stop does, the ring-out (while any buffer still plays, at
// most the plan's bound) and what the limiter still holds into `tail`. Frame n given to the sinks
// is frame n of the mix. The progress is reported as `before` + the frames done, of `total`.
template <typename StepsSink, typename TailSink>
PlayEnd PlayExport(const Song& song, TrackMask sounding, bool limit, float gain, const Plan& plan,
                   const ExportOptions& options, uint64_t before, uint64_t total, StepsSink steps,
                   TailSink tail) {
  // No live play runs, so nobody else reads the mask while the export holds it.
  SetSoundingTrackMask(sounding);
  const bool session_limit = MixLimiterOn();
  const double session_ceiling = MixLimiterCeiling();
  SetMixLimiterCeiling(options.ceiling_db);
  SetMixLimiter(limit);
  SetMixGain(gain);
  const uint64_t delay = uint64_t(MixLimiterDelayFrames());
  uint64_t late = delay;
  const auto end = [session_limit, session_ceiling](PlayEnd result) {
    SetMixLimiterCeiling(session_ceiling);
    SetMixLimiter(session_limit);
    SetMixGain(1.0f);
    return result;
  };
  if (!StartOfflinePlay(song, 0)) {
    RestoreSessionTrackMask();
    return end(PlayEnd::NOT_STARTED);
  }
  // A game's loop keeps the intro and the second pass of the mix, which the limiter has
  // wholly given out only once the play has gone on for its delay.
  uint64_t mix_frame = 0;
  const auto kept = [&](const int16_t* piece, size_t n) {
    const uint64_t from = mix_frame;
    mix_frame += n;
    if (!plan.game_loop) return steps(piece, n);
    bool ok = true;
    for (const auto& [a, b] :
         {std::pair{uint64_t(0), plan.intro}, std::pair{plan.loop_from, plan.loop_to}}) {
      const uint64_t lo = std::max(a, from), hi = std::min(b, from + n);
      if (lo < hi) ok = ok && steps(piece + 2 * (lo - from), size_t(hi - lo));
    }
    return ok;
  };
  bool cancelled = false;
  const bool written = RenderPieces(
      plan.game_loop ? plan.stepped + delay : plan.stepped,
      [&](uint64_t done, uint64_t pieces) {
        if (ExportCancelRequested() ||
            (options.progress && pieces % PIECES_PER_PROGRESS == 0 &&
             !options.progress(before + std::min(done, plan.stepped), total)))
          cancelled = true;
        return !cancelled;
      },
      OnTime<decltype(kept)>{late, kept});
  // The end of the play: the clock stops and the melody voices are released, as on stop.
  EndOfflinePlay();
  RestoreSessionTrackMask();
  if (!written) return end(PlayEnd::WRITE_FAILED);
  if (cancelled) return end(PlayEnd::CANCELLED);
  if (plan.game_loop) return end(PlayEnd::DONE);  // the loop goes on: no ring-out
  const OnTime<TailSink> on_time{late, tail};
  const bool rung_out =
      RenderPieces(
          plan.ring_out_max, [](uint64_t, uint64_t) { return PlayingSoundBufferCount() > 0; },
          on_time) &&
      RenderPieces(
          delay, [](uint64_t, uint64_t) { return true; }, on_time);
  return end(rung_out ? PlayEnd::DONE : PlayEnd::WRITE_FAILED);
}

ExportResult Failure(PlayEnd end) {
  switch (end) {
    case PlayEnd::DONE:
      return ExportResult::OK;
    case PlayEnd::CANCELLED:
      return ExportResult::CANCELLED;
    case PlayEnd::NOT_STARTED:
      return ExportResult::SOUND_BUSY;
    case PlayEnd::WRITE_FAILED:
      break;
  }
  return ExportResult::WRITE_FAILED;
}

AudioTags ExportTags(const std::string& title, const Plan& plan) {
  AudioTags tags;
  tags.title = title;
  tags.software = MurvaneSoftwareName();
  if (plan.game_loop) tags.loop = AudioLoop{plan.intro, plan.LoopFrames()};
  return tags;
}

// "-NN" after the title, as after the stem's file name.
std::string StemTitle(const std::string& title, int track) {
  if (title.empty()) return title;
  const char number[] = {'-', char('0' + track / 10), char('0' + track % 10), 0};
  return title + number;
}

// The loudness search: at most this many renders, stopping this close to the target, the gain
// within this many dB either way.
constexpr int LOUDNESS_RENDERS = 8;
constexpr double LOUDNESS_CLOSE_LU = 0.02;
constexpr double LOUDNESS_MAX_GAIN_DB = 60;

// The integrated loudness of the mix as the export would write it with `gain`, into `lufs`.
ExportResult MeasureMix(const Song& song, const Plan& plan, const ExportOptions& options,
                        float gain, double& lufs) {
  if (!RestartSound(song, options.rate)) return ExportResult::NO_SOUND;
  LoudnessMeter meter(options.rate, LoudnessMeter::Threads::OWN,
                      LoudnessMeter::Figures::LOUDNESS_ONLY);
  const auto sink = [&meter](const int16_t* piece, size_t n) {
    meter.Add(piece, n);
    return true;
  };
  // The search shows as the start of the render.
  ExportOptions searching = options;
  searching.progress = [&options, &plan](uint64_t, uint64_t) {
    return !options.progress || options.progress(0, plan.stepped);
  };
  const PlayEnd end = PlayExport(song, options.sounding_tracks, options.limit, gain, plan,
                                 searching, 0, plan.stepped, sink, sink);
  if (end != PlayEnd::DONE) return Failure(end);
  Loudness measured;
  if (!meter.Finish(measured)) return ExportResult::NO_SOUND;
  lufs = measured.integrated_lufs;
  return ExportResult::OK;
}

// The gain that brings the mix to options.loudness_target (1 when none is asked or the mix is
// silent). Each render corrects the gain by what the loudness still lacks: where the limiter
// does not act that is exact after one correction; where it does, the loudness grows less than
// the gain, so the corrections approach the target from below.
ExportResult LoudnessGain(const Song& song, const Plan& plan, const ExportOptions& options,
                          float& gain) {
  gain = 1.0f;
  if (!options.loudness_target) return ExportResult::OK;
  double gain_db = 0;
  for (int render = 0; render < LOUDNESS_RENDERS; ++render) {
    double lufs = 0;
    if (const ExportResult r = MeasureMix(song, plan, options, gain, lufs); r != ExportResult::OK)
      return r;
    if (!std::isfinite(lufs)) return ExportResult::OK;  // silence stays silence
    const double missing = *options.loudness_target - lufs;
    if (std::abs(missing) <= LOUDNESS_CLOSE_LU) return ExportResult::OK;
    gain_db = std::clamp(gain_db + missing, -LOUDNESS_MAX_GAIN_DB, LOUDNESS_MAX_GAIN_DB);
    gain = float(std::pow(10.0, gain_db / 20.0));
  }
  return ExportResult::OK;
}

bool HoldsNote(const Track& track) {
  for (const NoteEvent* e = track.head; e; e = e->next)
    if (e->key != UNSET) return true;
  return false;
}

// One stem on its way: its file, and its ring-out kept until the mix's length is known.
struct Stem {
  int track = 0;
  AudioFileWriter file;
  std::vector<int16_t> ring_out;
  bool sounds = false;                   // a sample of it is not 0
  std::unique_ptr<LoudnessMeter> meter;  // when the caller asked for the figures
};

bool Sounds(const int16_t* piece, size_t frames) {
  return std::any_of(piece, piece + 2 * frames, [](int16_t s) { return s != 0; });
}

void AbortStems(std::vector<Stem>& stems) {
  for (Stem& stem : stems)
    AbortAudioFile(stem.file);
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

ExportResult ExportSongToFile(const Song& song, const std::string& path,
                              const ExportOptions& options, uint64_t* frames_written,
                              Loudness* loudness) {
  if (frames_written) *frames_written = 0;
  if (loudness) *loudness = Loudness{};
  Plan plan;
  const ExportResult planned = PlanExport(song, path, options, plan);
  if (planned != ExportResult::OK) return planned;
  float gain = 1.0f;
  if (options.loudness_target) {
    if (const ExportResult r = LoudnessGain(song, plan, options, gain); r != ExportResult::OK)
      return r;
    if (!RestartSound(song, options.rate)) return ExportResult::NO_SOUND;
  }
  AudioFileWriter file;
  if (!BeginAudioFile(file, path, plan.format, options.rate, options.quality,
                      ExportTags(options.title, plan)))
    return ExportResult::CANNOT_CREATE;
  PlayEnd end;
  // The meter runs beside the encoder, on threads of its own: its true peak alone takes
  // longer than the render.
  std::optional<LoudnessMeter> meter;
  if (loudness) meter.emplace(options.rate, LoudnessMeter::Threads::OWN);
  {
    BackgroundAudioWriter writer(file);
    const auto sink = [&writer, &meter](const int16_t* piece, size_t n) {
      if (meter) meter->Add(piece, n);
      return writer.Append(piece, n);
    };
    end = PlayExport(song, options.sounding_tracks, options.limit, gain, plan, options, 0,
                     plan.stepped, sink, sink);
    if (!writer.Flush() && end == PlayEnd::DONE) end = PlayEnd::WRITE_FAILED;
  }
  Loudness measured;
  if (meter && end == PlayEnd::DONE) meter->Finish(measured);
  meter.reset();
  if (end != PlayEnd::DONE) {
    AbortAudioFile(file);
    return Failure(end);
  }
  const uint64_t frames = file.frames;
  if (!FinishAudioFile(file)) return ExportResult::WRITE_FAILED;
  if (options.progress) options.progress(plan.stepped, plan.stepped);
  if (frames_written) *frames_written = frames;
  if (loudness) *loudness = measured;
  return ExportResult::OK;
}

std::string StemPath(const std::string& path, int track) {
  const std::filesystem::path p(path);
  const char number[] = {char('0' + track / 10), char('0' + track % 10), 0};
  std::filesystem::path stem = p;
  stem.replace_filename(p.stem().string() + "-" + number + p.extension().string());
  return stem.string();
}

TrackMask StemTracks(const Song& song, TrackMask sounding) {
  TrackMask tracks = 0;
  for (int t = 0; t < TRACK_COUNT; ++t)
    if ((sounding & TrackBit(t)) && HoldsNote(song.tracks[t])) tracks |= TrackBit(t);
  return tracks;
}

ExportResult ExportSongStems(const Song& song, const std::string& path,
                             const ExportOptions& options, TrackMask* stems_written,
                             uint64_t* frames_written, StemsReport* report) {
  if (stems_written) *stems_written = 0;
  if (frames_written) *frames_written = 0;
  if (report) *report = StemsReport{};
  Plan plan;
  ExportResult result = PlanExport(song, path, options, plan);
  if (result != ExportResult::OK) return result;
  const TrackMask tracks = StemTracks(song, options.sounding_tracks);
  if (tracks == 0) return ExportResult::NO_STEMS;
  // The stems are the parts of the mix before its limiter: the mix's gain too.
  float gain = 1.0f;
  if (options.loudness_target) {
    result = LoudnessGain(song, plan, options, gain);
    if (result != ExportResult::OK) return result;
    if (!RestartSound(song, options.rate)) return ExportResult::NO_SOUND;
  }

  // Each writer is the encoder's handle on its file, so none may move once begun.
  std::vector<Stem> stems;
  stems.reserve(TRACK_COUNT);
  for (int t = 0; t < TRACK_COUNT; ++t)
    if (tracks & TrackBit(t)) stems.emplace_back().track = t;
  for (Stem& stem : stems) {
    if (!BeginAudioFile(stem.file, StemPath(path, stem.track), plan.format, options.rate,
                        options.quality, ExportTags(StemTitle(options.title, stem.track), plan))) {
      AbortStems(stems);
      return ExportResult::CANNOT_CREATE;
    }
    if (report)
      stem.meter = std::make_unique<LoudnessMeter>(options.rate, LoudnessMeter::Threads::NONE);
  }
  const uint64_t total = plan.stepped * stems.size();
  uint64_t ring_out = 0;  // the mix's: the longest of the tracks'
  {
    // The tracks render one after another (the engine is one) and far faster than they
    // encode; the encoders take them on as many threads as asked.
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const size_t workers = options.stem_threads > 0 ? size_t(options.stem_threads) : cores;
    ParallelEncoders encoders(int(std::min(workers, stems.size())), StemMemoryBudget());
    // The progress is the encoders': the frames of the stepped parts encoded.
    const auto progress = [&] {
      return !options.progress ||
             options.progress(std::min<uint64_t>(encoders.FramesEncoded(), total), total);
    };
    ExportOptions render_options = options;
    render_options.progress = [&progress](uint64_t, uint64_t) { return progress(); };
    // Until the encoders are done, with the progress now and then and once they are: a
    // cancel up to then still leaves everything as it was.
    const auto wait = [&] {
      for (bool done = false; !done;) {
        done = encoders.WaitFor(PROGRESS_WAIT_SECONDS);
        if (ExportCancelRequested() || !progress() || ExportCancelRequested())
          return ExportResult::CANCELLED;
      }
      return encoders.Succeeded() ? ExportResult::OK : ExportResult::WRITE_FAILED;
    };
    // Each track alone, from an engine as fresh as the mix's, over the mix's steps.
    for (size_t i = 0; i < stems.size() && result == ExportResult::OK; ++i) {
      Stem& stem = stems[i];
      if (i > 0 && !RestartSound(song, options.rate)) {
        result = ExportResult::NO_SOUND;
        break;
      }
      const int job = encoders.Open(stem.file, stem.meter.get(), false);
      // Never limited: the stems are the parts of the mix before its limiter.
      const PlayEnd end = PlayExport(
          song, TrackBit(stem.track), false, gain, plan, render_options, 0, total,
          [&](const int16_t* piece, size_t n) {
            stem.sounds = stem.sounds || Sounds(piece, n);
            return encoders.Append(job, piece, n);
          },
          [&stem](const int16_t* piece, size_t n) {
            stem.sounds = stem.sounds || Sounds(piece, n);
            stem.ring_out.insert(stem.ring_out.end(), piece, piece + 2 * n);
            return true;
          });
      encoders.Close(job);
      ring_out = std::max<uint64_t>(ring_out, stem.ring_out.size() / 2);
      result = Failure(end);
    }
    if (result == ExportResult::OK) result = wait();
    // A track whose notes all lie beyond the steps played (or sound at no level) has no stem.
    if (result == ExportResult::OK &&
        std::none_of(stems.begin(), stems.end(), [](const Stem& s) { return s.sounds; }))
      result = ExportResult::NO_STEMS;
    // Every stem ends where the mix does: its own ring-out, then silence.
    for (size_t i = 0; i < stems.size() && result == ExportResult::OK; ++i) {
      Stem& stem = stems[i];
      if (!stem.sounds) continue;
      stem.ring_out.resize(2 * ring_out, 0);
      const int job = encoders.Open(stem.file, stem.meter.get(), true);
      encoders.Append(job, stem.ring_out.data(), ring_out);
      encoders.Close(job);
    }
    if (result == ExportResult::OK) result = wait();
    if (result != ExportResult::OK) encoders.Cancel();
  }  // every encoder has stopped: the files are the caller's again
  if (result == ExportResult::OK) {
    std::vector<SafeFile*> files;
    for (Stem& stem : stems) {
      if (stem.sounds)
        files.push_back(&stem.file.file);
      else
        AbortAudioFile(stem.file);
    }
    if (!PlaceSafeFilesTogether(files.data(), files.size())) result = ExportResult::WRITE_FAILED;
  }
  if (result != ExportResult::OK) {
    AbortStems(stems);
    if (report && result == ExportResult::NO_STEMS) report->left_out = tracks;
    return result;
  }
  if (options.progress) options.progress(total, total);
  TrackMask written = 0;
  for (Stem& stem : stems) {
    if (!stem.sounds) {
      if (report) report->left_out |= TrackBit(stem.track);
      continue;
    }
    written |= TrackBit(stem.track);
    if (report) stem.meter->Finish(report->loudness[stem.track]);
  }
  if (stems_written) *stems_written = written;
  if (frames_written) *frames_written = plan.FileFrames(ring_out);
  return ExportResult::OK;
}

namespace {

// 1 to `most` decimal digits, nothing else.
bool Digits(std::string_view text, size_t most, int& out) {
  if (text.empty() || text.size() > most) return false;
  out = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    out = out * 10 + (c - '0');
  }
  return true;
}

}  // namespace

bool ParseLoudnessTarget(std::string_view text, double& out) {
  const size_t point = text.find('.');
  const std::string_view whole = text.substr(0, point);
  const std::string_view tenths = point == std::string_view::npos ? "" : text.substr(point + 1);
  if (point != std::string_view::npos && tenths.size() != 1) return false;
  const bool negative = whole.starts_with('-');
  const std::string_view digits = whole.substr(negative ? 1 : 0);
  int units = 0, tenth = 0;
  if (!Digits(digits, 2, units) || (!tenths.empty() && !Digits(tenths, 1, tenth))) return false;
  const double value = (negative ? -1 : 1) * (units + tenth / 10.0);
  if (value < EXPORT_MIN_LOUDNESS || value > EXPORT_MAX_LOUDNESS) return false;
  out = value;
  return true;
}

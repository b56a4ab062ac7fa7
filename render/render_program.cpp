#include "render/render_program.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "player/audio_format.h"
#include "player/audio_tags.h"
#include "player/song_export.h"
#include "render/midi_input.h"
#include "render/midi_output.h"
#include "render/progress_line.h"
#include "render/render_arguments.h"
#include "render/song_loading.h"
#include "song/song.h"
#include "sound/sound_device.h"
#include "sound/wave_table.h"

namespace {

namespace fs = std::filesystem;

void OnInterrupt(int) {
  RequestExportCancel();
}

// Ctrl-C, Ctrl-\, the terminal closing and a plain kill: each cancels the render between two
// pieces, so the temporary file is removed and the old output stays.
constexpr int CANCEL_SIGNALS[] = {SIGINT, SIGQUIT, SIGHUP, SIGTERM};

// The signals' handlers while the render runs; the old ones come back when it ends. A signal
// other than SIGTERM that the program was started with ignored (nohup, a background job of a
// script) stays ignored, so closing the terminal does not end a render meant to outlive it.
class CancelOnSignals {
 public:
  CancelOnSignals() {
    ClearExportCancel();
    struct sigaction action = {};
    action.sa_handler = OnInterrupt;
    action.sa_flags = SA_RESTART;  // the file's writes go on; the render stops at its next piece
    sigemptyset(&action.sa_mask);
    for (size_t i = 0; i < std::size(CANCEL_SIGNALS); ++i) {
      const int s = CANCEL_SIGNALS[i];
      installed_[i] = sigaction(s, nullptr, &old_[i]) == 0 &&
                      (s == SIGTERM || old_[i].sa_handler != SIG_IGN) &&
                      sigaction(s, &action, nullptr) == 0;
    }
  }
  ~CancelOnSignals() {
    for (size_t i = 0; i < std::size(CANCEL_SIGNALS); ++i)
      if (installed_[i]) sigaction(CANCEL_SIGNALS[i], &old_[i], nullptr);
    ClearExportCancel();  // a later export in this process runs
  }
  CancelOnSignals(const CancelOnSignals&) = delete;
  CancelOnSignals& operator=(const CancelOnSignals&) = delete;

 private:
  struct sigaction old_[std::size(CANCEL_SIGNALS)] = {};
  bool installed_[std::size(CANCEL_SIGNALS)] = {};
};

// A line on stderr after the program's name: a failure, or the report of a finished render.
void Say(std::FILE* err, const std::string& line) {
  std::fprintf(err, "murvane-render: %s\n", line.c_str());
}

void Fail(std::FILE* err, const std::string& line) {
  Say(err, line);
}

int BadArguments(std::FILE* err, const std::string& line) {
  Fail(err, line);
  std::fputs(RenderUsage(), err);
  return 2;
}

bool SameFile(const std::string& a, const std::string& b) {
  std::error_code ec;
  return fs::equivalent(a, b, ec) && !ec;
}

// A name in single quotes (built by appending: GCC 12 warns falsely on "'" + name).
std::string Quoted(const std::string& name) {
  std::string q;
  q.reserve(name.size() + 2);
  q.append(1, '\'').append(name).append(1, '\'');
  return q;
}

constexpr const char* NO_FILE_THERE = "no file can be created there";

// Why a file cannot be started at `path`, found after the attempt failed.
std::string OutputProblem(const std::string& path) {
  std::error_code ec;
  fs::path folder = fs::path(path).parent_path();
  if (folder.empty()) folder = ".";
  if (!fs::exists(folder, ec)) return "the folder " + Quoted(folder.string()) + " does not exist";
  if (!fs::is_directory(folder, ec)) return Quoted(folder.string()) + " is not a folder";
  const fs::file_status status = fs::status(path, ec);
  if (fs::is_directory(status)) return "it is a folder";
  if (fs::exists(status) && !fs::is_regular_file(status)) return "it is not a regular file";
  if (fs::exists(status) && ::access(path.c_str(), W_OK) != 0) return "permission denied";
  if (::access(folder.c_str(), W_OK | X_OK) != 0)
    return "the folder " + Quoted(folder.string()) + " may not be written";
  return NO_FILE_THERE;
}

// Why the output, or with --stems the first stem that stands in the way, cannot be started.
std::string CreationProblem(const RenderArguments& args) {
  if (args.stems) {
    const TrackMask tracks = StemTracks(the_song, SoundingTracks(args.mutes));
    for (int t = 0; t < TRACK_COUNT; ++t) {
      const std::string stem = StemPath(args.output_path, t);
      std::error_code ec;
      if ((tracks & TrackBit(t)) && fs::exists(fs::symlink_status(stem, ec)))
        if (const std::string problem = OutputProblem(stem); problem != NO_FILE_THERE)
          return "cannot write " + Quoted(stem) + ": " + problem;
    }
  }
  return "cannot write " + Quoted(args.output_path) + ": " + OutputProblem(args.output_path);
}

// "track 3", "tracks 3 and 5", "tracks 1, 3 and 5".
std::string TracksText(TrackMask tracks) {
  std::vector<int> list;
  for (int t = 0; t < TRACK_COUNT; ++t)
    if (tracks & TrackBit(t)) list.push_back(t);
  std::string text = list.size() == 1 ? "track " : "tracks ";
  for (size_t i = 0; i < list.size(); ++i) {
    if (i > 0) text += i + 1 == list.size() ? " and " : ", ";
    text += std::to_string(list[i]);
  }
  return text;
}

bool Several(TrackMask tracks) {
  return (tracks & (tracks - 1)) != 0;
}

// Of tracks that hold notes but none within the steps the export plays.
std::string SoundNowhere(TrackMask tracks) {
  return std::string(Several(tracks) ? " sound" : " sounds") + " nowhere within the steps played";
}

std::string ExportFailure(ExportResult result, const RenderArguments& args,
                          TrackMask left_out = 0) {
  const std::string output = "cannot write " + Quoted(args.output_path) + ": ";
  switch (result) {
    case ExportResult::OK:
      return "";
    case ExportResult::BAD_REQUEST:
      return "passes, rate or quality out of range";
    case ExportResult::UNKNOWN_FORMAT:
      return output + "its extension must be one of " + AUDIO_EXTENSIONS_TEXT;
    case ExportResult::RATE_NOT_HELD:
      return output + FormatInfo(args.format).name + " files cannot hold " +
             std::to_string(args.rate) + " Hz";
    case ExportResult::TOO_LONG: {
      const AudioFormatInfo& format = FormatInfo(args.format);
      char hours[32];
      std::snprintf(hours, sizeof hours, "%.1f",
                    double(format.max_frames) / double(args.rate) / 3600.0);
      return output + "the render would be longer than " +
             (args.format == AudioFormat::WAV ? "a " : "") + format.name + " file can hold (" +
             hours + " hours at " + std::to_string(args.rate) + " Hz)";
    }
    case ExportResult::NO_STEMS:
      if (left_out != 0)
        return TracksText(left_out) + SoundNowhere(left_out) + ", so no stem was written";
      return "no track that sounds holds a note, so no stem was written";
    case ExportResult::NO_LOOP:
      return "cannot loop " + Quoted(args.song_path) + ": it has no loop range";
    case ExportResult::LOOP_NOT_HELD:
      return output + FormatInfo(args.format).name + " files carry no loop points";
    case ExportResult::SOUND_BUSY:
      return "the sound engine is busy";
    case ExportResult::NO_SOUND:
      return "cannot open the mixer at " + std::to_string(args.rate) + " Hz";
    case ExportResult::CANNOT_CREATE:
      return CreationProblem(args);
    case ExportResult::WRITE_FAILED:
      return output + "writing failed (is the disk full?); no file was written";
    case ExportResult::CANCELLED:
      return "interrupted; no file was written";
  }
  return "the export failed";
}

// How far from a --loudness target the file may end up before the last line says so.
constexpr double LOUDNESS_SHORT_LU = 0.1;

// The last line of a render that wrote stems: how many, how long, and the range of their
// loudness and their highest true peak.
std::string WroteStemsLine(const std::string& path, TrackMask written, uint64_t frames, int rate,
                           const StemsReport& report) {
  char duration[32];
  FormatDuration(frames, rate, duration, sizeof duration);
  int count = 0;
  double quietest = HUGE_VAL, loudest = -HUGE_VAL, peak = -HUGE_VAL;
  bool measured = true;
  for (int t = 0; t < TRACK_COUNT; ++t) {
    if (!(written & TrackBit(t))) continue;
    const Loudness& l = report.loudness[t];
    ++count;
    measured = measured && l.measured;
    quietest = std::min(quietest, l.integrated_lufs);
    loudest = std::max(loudest, l.integrated_lufs);
    peak = std::max(peak, l.true_peak_dbtp);
  }
  std::string line = "wrote " + std::to_string(count) + (count == 1 ? " stem" : " stems") +
                     " beside " + Quoted(path) + " (" + duration + ")";
  if (!measured || count == 0) return line;
  char low[32], high[32], top[32];
  FormatLoudnessFigure(quietest, low, sizeof low);
  FormatLoudnessFigure(loudest, high, sizeof high);
  FormatLoudnessFigure(peak, top, sizeof top);
  if (count == 1)
    return line + ": integrated loudness " + high + " LUFS, true peak " + top + " dBTP";
  return line + ": integrated loudness " + low + " to " + high + " LUFS, true peak up to " + top +
         " dBTP";
}

// The last line of a render that wrote its file: what it wrote, how long, and how loud.
std::string WroteLine(const std::string& path, uint64_t frames, int rate, const Loudness& loudness,
                      std::optional<double> target) {
  char duration[32];
  FormatDuration(frames, rate, duration, sizeof duration);
  std::string line = "wrote " + Quoted(path) + " (" + duration + ")";
  if (!loudness.measured) return line;
  char lufs[32], peak[32];
  FormatLoudnessFigure(loudness.integrated_lufs, lufs, sizeof lufs);
  FormatLoudnessFigure(loudness.true_peak_dbtp, peak, sizeof peak);
  line += std::string(": integrated loudness ") + lufs + " LUFS, true peak " + peak + " dBTP";
  // A loud target may lie beyond what the limiter (or the clipping) lets through.
  if (target && std::isfinite(loudness.integrated_lufs) &&
      std::abs(loudness.integrated_lufs - *target) > LOUDNESS_SHORT_LU) {
    char asked[32];
    FormatLoudnessFigure(*target, asked, sizeof asked);
    line += std::string(" (") + asked + " LUFS asked: the peaks allow no more)";
  }
  return line;
}

double SteadySeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

RenderConsole ProcessConsole() {
  return {stderr, ::isatty(STDERR_FILENO) == 1, SteadySeconds};
}

int RunRender(int argc, const char* const* argv, const RenderConsole& console) {
  std::FILE* err = console.err;
  RenderArguments args;
  std::string error;
  if (!ParseRenderArguments(argc, argv, args, error)) return BadArguments(err, error);
  if (args.help) {
    std::fputs(RenderUsage(), stdout);
    return 0;
  }
  if (args.version) {
    std::fputs("murvane-render " MURVANE_VERSION "\n", stdout);
    return 0;
  }
  if (SameFile(args.song_path, args.output_path))
    return BadArguments(err, "the output " + Quoted(args.output_path) + " is the song file itself");
  for (int t = 0; args.stems && t < TRACK_COUNT; ++t)
    if (SameFile(args.song_path, StemPath(args.output_path, t)))
      return BadArguments(err, "the stem " + Quoted(StemPath(args.output_path, t)) +
                                   " would be the song file itself");
  const bool midi = IsMidiFileName(args.output_path);
  const bool song_out = IsSongFileName(args.output_path);
  // Refused before anything is loaded or rendered.
  if ((midi || song_out) && args.stems)
    return BadArguments(err, std::string("--stems writes audio files; a ") +
                                 (midi ? "MIDI file" : "song") + " holds every track already");
  if (const std::string problem =
          midi || song_out ? "" : OutputFormatProblem(args.output_path, args.rate, args.format);
      !problem.empty())
    return BadArguments(err, problem);
  if (args.game_loop && song_out)
    return BadArguments(err,
                        "--game-loop writes audio and MIDI files; a song keeps its loop range");
  if (args.game_loop && !midi && !FormatMarksLoop(args.format))
    return BadArguments(err, std::string(FormatInfo(args.format).name) +
                                 " files carry no loop points (the encoder's padding moves them): "
                                 "use .ogg, .opus, .flac or .wav with --game-loop");

  // Without the wave table the melody tracks would be silent; a MIDI file or a song holds no
  // sound.
  if (!midi && !song_out && !LoadWaveTable()) {
    Fail(err, "no wave table, so nothing was rendered");
    return 1;
  }
  std::string reason;
  const bool midi_in = IsMidiFileName(args.song_path);
  MidiImportReport report;
  if (midi_in ? !ImportMidiSong(the_song, args.song_path, report, reason)
              : !LoadSongFile(the_song, args.song_path, reason)) {
    Fail(err, std::string(midi_in ? "cannot import " : "cannot load ") + Quoted(args.song_path) +
                  ": " + reason);
    return 1;
  }
  // A MIDI input's report is the last line of a run that succeeds, just before the failure of
  // one that does not.
  const auto finish = [&](int code) {
    if (midi_in) Fail(err, MidiImportSummary(args.song_path, report));
    return code;
  };

  const CancelOnSignals cancel_on_signals;
  if (song_out) {
    the_song.song_path = args.output_path;
    if (the_song.Save()) return finish(0);
    finish(1);
    Fail(err, "cannot write " + Quoted(args.output_path) + ": " + OutputProblem(args.output_path));
    return 1;
  }
  if (args.game_loop && !SongLoops(the_song)) {
    finish(1);
    Fail(err, "cannot loop " + Quoted(args.song_path) +
                  ": its loop start does not lie before its loop end, so there is no loop range");
    return 1;
  }
  // A MIDI file in which nothing sounds is refused, as --stems refuses such a song.
  if (midi && StemTracks(the_song, SoundingTracks(args.mutes)) == 0) {
    finish(1);
    Fail(err, "no track that sounds holds a note, so no MIDI file was written");
    return 1;
  }
  if (midi) {
    const MidiExportResult result =
        ExportSongToMidi(the_song, args.output_path, MidiOptionsOf(args));
    if (result == MidiExportResult::OK) return finish(0);
    finish(1);
    Fail(err, MidiExportFailure(result, args.output_path, OutputProblem(args.output_path)));
    return 1;
  }
  ProgressLine progress(
      err, args.rate, console.clock,
      console.err_is_terminal ? ProgressStyle::IN_PLACE : ProgressStyle::PLAIN_LINES);
  ExportOptions options;
  options.passes = args.passes;
  options.rate = args.rate;
  options.quality = args.quality;
  options.sounding_tracks = SoundingTracks(args.mutes);
  options.limit = args.limit;
  options.ceiling_db = args.ceiling_db;
  options.title = args.title.empty() ? TitleOfSongPath(args.song_path) : args.title;
  options.game_loop = args.game_loop;
  options.loudness_target = args.loudness;
  options.progress = [&](uint64_t done, uint64_t total) {
    if (!args.quiet) progress.Update(done, total);
    return true;
  };
  uint64_t frames = 0;
  Loudness loudness;
  TrackMask stems = 0;
  StemsReport stems_report;
  const ExportResult result =
      args.stems
          ? ExportSongStems(the_song, args.output_path, options, &stems, &frames, &stems_report)
          : ExportSongToFile(the_song, args.output_path, options, &frames, &loudness);
  progress.Finish();
  SoundShutdown();
  if (result != ExportResult::OK) {
    finish(1);
    Fail(err, ExportFailure(result, args, stems_report.left_out));
    return 1;
  }
  // Said even with --quiet: a file the user may expect is not there.
  if (stems_report.left_out != 0)
    Say(err, TracksText(stems_report.left_out) + SoundNowhere(stems_report.left_out) +
                 ", so no stem was written for " +
                 (Several(stems_report.left_out) ? "them" : "it"));
  if (!args.quiet)
    Say(err, args.stems ? WroteStemsLine(args.output_path, stems, frames, args.rate, stems_report)
                        : WroteLine(args.output_path, frames, args.rate, loudness, args.loudness));
  return finish(0);
}

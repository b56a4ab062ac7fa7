// "音声書き出し...": the song into an audio file (WAV, FLAC, Ogg Vorbis, Opus or MP3, by the
// chosen name's extension), or into one file per track beside it, through the same export as
// murvane-render. Asks for the file (and before replacing one), then for the loop passes; the
// sound output is closed for the render and reopened after it.

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/event_loop.h"
#include "app/export_command.h"
#include "app/export_file.h"
#include "app/export_texts.h"
#include "app/file_commands.h"
#include "app/file_texts.h"
#include "app/screens/export_dialog.h"
#include "app/screens/screens.h"
#include "app/screens/windows.h"
#include "app/shell_texts.h"
#include "platform/audio/audio_output.h"
#include "platform/audio/limiter.h"
#include "platform/audio/mixer.h"
#include "player/audio_format.h"
#include "player/audio_tags.h"
#include "player/play_state.h"
#include "player/play_ticks.h"
#include "player/song_export.h"
#include "player/track_mute.h"
#include "resources/templates.h"
#include "song/song.h"
#include "sound/sound_device.h"
#include "sound/voice_fade.h"

namespace {

// The progress window appears only for an export that takes a while.
constexpr int PROGRESS_AFTER_MS = 500;

// How far from its loudness target the file may end up before the message says so.
constexpr double LOUDNESS_SHORT_LU = 0.1;

const ExportFileDialog AUDIO_FILE = {
    TITLE_EXPORT,     &EXPORT_FILTERS,
    WAV_SUFFIX,       [](const std::string& path) { return AudioFormatForPath(path).has_value(); },
    MSG_FORMAT_WRONG, CAPTION_FORMAT,
    "audio"};

// The export between closing the sound output and opening it again. The play position and the
// read-out are left as they were.
TrackMask ExportedTracks(bool with_mutes) {
  return with_mutes ? SoundingTracks(TrackMutes()) : ALL_TRACKS;
}

// What an export that succeeded tells: the mix's figures, or the stems written, the tracks
// left out and each stem's figures.
struct ExportOutcome {
  Loudness loudness;
  TrackMask stems = 0;
  StemsReport stems_report;
  std::optional<double> loudness_target;  // what "ラウドネスを揃える" asked
};

ExportResult RunExport(const std::string& path, int passes, const ExportChoice& choice,
                       ExportOutcome& outcome) {
  const bool stems = choice.write_stems;
  const int32_t play_step = play_state.play_step;
  // A preview still ringing fades out rather than stopping with a click.
  if (RunningAudioOutput() == AudioOutputKind::DEVICE) FadeOutVoices();
  const SuspendedAudioOutput output = SuspendAudioOutput();
  ProgressWindow* progress = OpenProgressWindow(
      main_window, {TITLE_EXPORT, PROGRESS_LABEL, PROGRESS_CANCEL, PROGRESS_AFTER_MS});
  ExportOptions options;
  options.passes = passes;
  options.limit = MixLimiterOn();
  options.title = TitleOfSongPath(the_song.song_path);
  options.sounding_tracks = ExportedTracks(choice.honour_mutes);
  options.game_loop = choice.game_loop;
  options.loudness_target = choice.loudness;
  outcome.loudness_target = choice.loudness;
  options.progress = [progress](uint64_t done, uint64_t total) {
    SetProgress(progress, done, total);
    // A signal that ends the program (seen while the progress window takes its events) ends
    // the export too; a signal handler may also stop it at once through RequestExportCancel.
    return !ProgressCancelled(progress) && !QuitRequested();
  };
  const ExportResult result =
      stems
          ? ExportSongStems(the_song, path, options, &outcome.stems, nullptr, &outcome.stems_report)
          : ExportSongToFile(the_song, path, options, nullptr, &outcome.loudness);
  CloseProgressWindow(progress);
  // The export leaves the mixer open with the song's voices; should it have failed to open
  // one, the program's own engine comes back as at start-up.
  if (!MixerOpen() || MixRate() != DEFAULT_MIX_RATE) {
    SoundShutdown();
    SoundInit(SoundOutput::OFFLINE);
    BuildSongVoices(the_song);
  }
  ResumeAudioOutput(output);
  DiscardPlayTicks(play_ticks);
  SeekPlayPosition(the_song, play_step);
  return result;
}

std::string Figure(double figure) {
  char text[32];
  FormatLoudnessFigure(figure, text, sizeof text);
  return text;
}

// "3、5、12"
std::string TrackNumbers(TrackMask tracks) {
  std::string text;
  for (int t = 0; t < TRACK_COUNT; ++t) {
    if (!(tracks & TrackBit(t))) continue;
    if (!text.empty()) text += TRACK_SEPARATOR;
    text += std::to_string(t);
  }
  return text;
}

// "書き出しました", then the loudness and true peak of what was written: the mix's, or the
// range of the stems' loudness and their highest true peak; then the tracks left out.
std::string ExportedText(const ExportOutcome& outcome, bool stems) {
  std::string text = MSG_EXPORTED;
  Loudness figures = outcome.loudness;
  double quietest = HUGE_VAL;
  if (stems) {
    figures = Loudness{true, -HUGE_VAL, -HUGE_VAL};
    for (int t = 0; t < TRACK_COUNT; ++t) {
      if (!(outcome.stems & TrackBit(t))) continue;
      const Loudness& l = outcome.stems_report.loudness[t];
      figures.measured = figures.measured && l.measured;
      quietest = std::min(quietest, l.integrated_lufs);
      figures.integrated_lufs = std::max(figures.integrated_lufs, l.integrated_lufs);
      figures.true_peak_dbtp = std::max(figures.true_peak_dbtp, l.true_peak_dbtp);
    }
  }
  if (figures.measured) {
    text.append("\n").append(LABEL_LOUDNESS);
    if (stems && quietest < figures.integrated_lufs)
      text.append(Figure(quietest)).append(RANGE_SEPARATOR);
    text.append(Figure(figures.integrated_lufs)).append(" LUFS");
    text.append(stems ? LABEL_HIGHEST_TRUE_PEAK : LABEL_TRUE_PEAK);
    text.append(Figure(figures.true_peak_dbtp)).append(" dBTP");
  }
  // A loud target may lie beyond what the limiter lets through.
  if (!stems && outcome.loudness_target && figures.measured &&
      std::isfinite(figures.integrated_lufs) &&
      std::abs(figures.integrated_lufs - *outcome.loudness_target) > LOUDNESS_SHORT_LU)
    text.append("\n")
        .append(LABEL_TARGET)
        .append(Figure(*outcome.loudness_target))
        .append(LABEL_TARGET_SHORT);
  if (outcome.stems_report.left_out != 0)
    text.append("\n")
        .append(LABEL_LEFT_OUT)
        .append(TrackNumbers(outcome.stems_report.left_out))
        .append(LABEL_LEFT_OUT_END);
  return text;
}

// What a failed export says under "Error (Export)". The MIDI export's FailureText
// (app/midi_export_command.cpp) has the same shape on purpose: each export maps its own results
// to its own texts.
std::string FailureText(ExportResult result, const ExportOutcome& outcome) {
  switch (result) {
    case ExportResult::TOO_LONG:
      return MSG_TOO_LONG;
    case ExportResult::CANNOT_CREATE:
      return MSG_FILE_ACCESS;
    case ExportResult::WRITE_FAILED:
      return MSG_WRITE_FAILED;
    case ExportResult::SOUND_BUSY:
      return MSG_SOUND_BUSY;
    case ExportResult::NO_SOUND:
      return MSG_NO_SOUND;
    case ExportResult::NO_STEMS:
      if (outcome.stems_report.left_out == 0) return MSG_NO_STEMS;
      return std::string(LABEL_TRACKS)
          .append(TrackNumbers(outcome.stems_report.left_out))
          .append(MSG_NO_STEMS_SOUND);
    case ExportResult::NO_LOOP:
      return MSG_NO_LOOP;
    case ExportResult::LOOP_NOT_HELD:
      return MSG_LOOP_NOT_HELD;
    case ExportResult::OK:
    case ExportResult::CANCELLED:
    case ExportResult::UNKNOWN_FORMAT:
    case ExportResult::RATE_NOT_HELD:
    case ExportResult::BAD_REQUEST:
      break;
  }
  return MSG_EXPORT_FAILED;
}

void Report(ExportResult result, const ExportOutcome& outcome, bool stems) {
  if (result == ExportResult::OK)
    ShowMessage(main_window, ExportedText(outcome, stems), CAPTION_MESSAGE);
  else if (result != ExportResult::CANCELLED)  // the user's own choice needs no message
    ShowMessage(main_window, FailureText(result, outcome), CAPTION_EXPORT_ERROR);
}

// The stems beside `path` may be written: none of them is the song's own file, and existing
// ones are replaced only after the question.
bool MayWriteStems(const std::string& path, TrackMask sounding) {
  const TrackMask tracks = StemTracks(the_song, sounding);
  bool exists = false;
  for (int t = 0; t < TRACK_COUNT; ++t) {
    if (!(tracks & TrackBit(t))) continue;
    const std::string stem = StemPath(path, t);
    if (IsSongFile(stem)) {
      ShowMessage(main_window, MSG_OVER_SONG, CAPTION_EXPORT_ERROR);
      return false;
    }
    exists = exists || NameExists(stem);
  }
  return !exists || AskYesNo(main_window, MSG_OVERWRITE_STEMS, CAPTION_SAME_NAME);
}

}  // namespace

void CommandExportWav() {
  RunExportCommand(AUDIO_FILE, DLGEXPORT, [](const std::string& path, int passes) {
    const ExportChoice choice = LastExportChoice();
    if (choice.write_stems && !MayWriteStems(path, ExportedTracks(choice.honour_mutes))) return;
    // Nothing may start a play or change the song while the render runs.
    EnableWindow(main_window, false);
    ExportOutcome outcome;
    const ExportResult result = RunExport(path, passes, choice, outcome);
    EnableWindow(main_window, true);
    Report(result, outcome, choice.write_stems);
  });
}

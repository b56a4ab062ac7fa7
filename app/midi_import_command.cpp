// "MIDI読み込み...": a standard MIDI file imported (player/midi_import.h) in place of the song,
// as Open replaces it: the changed song kept first, one undo step, the view and play position
// back at the start. The whole new song is built before anything of the current one changes;
// a refused file changes nothing. The song is named after the MIDI file, with ".mrv", in its
// folder, and that name is not yet a file of the song's: the first 上書き保存 goes through the
// save dialog (and its question before an existing file is replaced). The closing message
// reports what was imported and everything left out or changed.

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/file_commands.h"
#include "app/kept_settings.h"
#include "app/midi_export_texts.h"
#include "app/midi_import_command.h"
#include "app/midi_import_texts.h"
#include "app/screens/windows.h"
#include "app/shell_texts.h"
#include "app/undo_commands.h"
#include "player/midi_import.h"
#include "player/play_state.h"
#include "song/song.h"
#include "song/song_file_format.h"
#include "song/song_history.h"
#include "song/song_messages.h"

namespace {

namespace fs = std::filesystem;

const std::vector<FileFilter> MIDI_FILTERS = {{FILTER_MIDI_LABEL, FILTER_MIDI_PATTERN},
                                              {"MIDI[*.midi]", "*.midi"}};

// A line "label: n" when n is not 0 (built by appending: GCC 12 warns falsely on the sum).
void Line(std::string& text, const char* label, long n) {
  if (n <= 0) return;
  text.append("\n").append(label).append(": ").append(std::to_string(n));
}

// The imported song in a private file of its own, for the load that replaces the song.
bool WriteTemporarySong(const Song& song, std::string& path) {
  std::error_code ec;
  fs::path folder = fs::temp_directory_path(ec);
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) folder = runtime;
  std::string name = (folder / "murvane-import-XXXXXX").string();
  const int fd = ::mkstemp(name.data());
  if (fd < 0) return false;
  const std::vector<uint8_t> bytes = EncodeSongFile(song);
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) break;
    done += size_t(n);
  }
  const bool ok = ::close(fd) == 0 && done == bytes.size();
  if (!ok) ::unlink(name.c_str());
  path = name;
  return ok;
}

// The closing message: what the song holds, then everything left out or changed.
std::string MidiImportReportText(const MidiImportReport& r) {
  std::string text = "読み込みました\nメロディ " + std::to_string(r.melody_tracks) + " トラック " +
                     std::to_string(r.notes) + " 音、ドラム " + std::to_string(r.drum_tracks) +
                     " トラック " + std::to_string(r.drum_hits) + " 打\nウエイト " +
                     std::to_string(r.wait_ms) + "、" + std::to_string(r.beats_per_bar) + "拍：" +
                     std::to_string(r.steps_per_beat) + "分割";
  if (!r.tempo_kept) text += "\nテンポが範囲を外れるため、いちばん近いウエイトにしました";
  std::string left;
  Line(left, "トラックが足りずに省いた音", r.no_track_free);
  Line(left, "音域の外で省いた音", r.outside_keys);
  Line(left, "最後の小節より後で省いた音", r.past_last_measure);
  Line(left, "トラックの容量を超えて省いた音", r.past_capacity);
  Line(left, "トラックの容量を超えて省いたパン", r.pans_past_capacity);
  Line(left, "同じ位置の同じ音としてまとめた音", r.notes_merged);
  text += left.empty() ? "\n省いたものはありません" : left;
  Line(text, "従わなかったテンポ変更", r.tempo_changes);
  Line(text, "従わなかった拍子変更", r.time_signature_changes);
  Line(text, "従わなかった音色変更", r.program_changes);
  Line(text, "ほかとまとめたチャンネル", r.channels_merged);
  Line(text, "近い音で鳴らすドラム", r.drum_sounds_merged);
  Line(text, "短くした音", r.notes_cut);
  Line(text, "オクターブを移した声部", r.lines_moved);
  Line(text, "従わなかったピッチベンド", r.bends_not_followed);
  Line(text, "読み飛ばしたイベント", long(r.passed_over));
  return text;
}

}  // namespace

void CommandImportMidi() {
  if (play_state.playing) return;  // the menu is disabled while playing; this is the guard
  std::string path = InKeptFolder(
      "midi_import", fs::path(the_song.song_path).replace_extension(".mid").string(), true);
  if (!ChooseFileName(PromptKind::OPEN_FILE, main_window, TITLE_MIDI_IMPORT, MIDI_FILTERS,
                      MIDI_SUFFIX, path))
    return;
  KeepFolderOf("midi_import", path);

  // The whole new song first; the current one is not touched until it is complete.
  auto song = std::make_unique<Song>();
  MidiImportReport report;
  MidiReadError error = MidiReadError::NONE;
  const MidiImportResult result = ImportMidiFile(path, *song, report, error);
  if (result != MidiImportResult::OK) {
    if (error == MidiReadError::CANNOT_OPEN)
      ShowMessage(main_window, MidiRefusalText(error), "");
    else if (result == MidiImportResult::NO_MEMORY)
      ShowMessage(main_window, MSG_MIDI_NO_MEMORY, CAPTION_MIDI_IMPORT_ERROR);
    else
      ShowMessage(main_window, std::string(MSG_MIDI_UNUSABLE) + "\n" + MidiRefusalText(error),
                  CAPTION_MIDI_IMPORT_ERROR);
    return;
  }
  std::string file;
  const bool written = WriteTemporarySong(*song, file);
  song.reset();
  if (!written) {
    ShowMessage(main_window, MSG_FILE_ACCESS, CAPTION_MIDI_IMPORT_ERROR);
    return;
  }

  // Replaced as Open replaces it, as one step begun before the song's name changes.
  const std::string name = fs::path(path).replace_extension(".mrv").string();
  BeginStep(the_song_history, the_song, StepKind::OPEN_SONG, WHOLE_SONG_PARTS);
  const int opened = OpenSongCopy(file, name, the_song.song_path);
  ::unlink(file.c_str());
  if (opened) {
    CommitStep(the_song_history, the_song);
    NameWithoutFile(name);
  } else {
    CancelStep(the_song_history);
  }
  ShowUndoEntries();
  if (opened) ShowMessage(main_window, MidiImportReportText(report), CAPTION_MESSAGE);
}

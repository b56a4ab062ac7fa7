// "MIDI書き出し...": the song's notes into a standard MIDI file through the same export as
// murvane-render's .mid output. Asks for the file (and before replacing one), then for the
// loop passes in the WAV export's passes question; no sound is played or stopped for it. A
// song file's name (".mrv") and a file in which no track sounds a note are refused.

#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "app/export_file.h"
#include "app/export_texts.h"
#include "app/file_texts.h"
#include "app/midi_export_command.h"
#include "app/midi_export_texts.h"
#include "app/screens/export_dialog.h"
#include "app/screens/screens.h"
#include "app/screens/windows.h"
#include "app/shell_texts.h"
#include "player/midi_export.h"
#include "player/song_export.h"
#include "player/track_mute.h"
#include "resources/templates.h"
#include "song/song.h"

namespace {

// Any name but one ending in ".mrv", in any case: a song file's, which a MIDI file must not
// replace (nor be taken for a song later), as the WAV export refuses one.
bool NotSongFileName(const std::string& path) {
  std::string extension = std::filesystem::path(path).extension().string();
  for (char& c : extension)
    c = char(std::tolower(static_cast<unsigned char>(c)));
  return extension != ".mrv";
}

const std::vector<FileFilter> MIDI_FILTERS = {{FILTER_MIDI_LABEL, FILTER_MIDI_PATTERN}};
const ExportFileDialog MIDI_FILE = {
    TITLE_MIDI_EXPORT, &MIDI_FILTERS,        MIDI_SUFFIX, NotSongFileName,
    MSG_OVER_SONG,     CAPTION_EXPORT_ERROR, "midi"};

// What a failed export says under "Error (Export)"; the same shape as the audio export's
// FailureText (app/export_command.cpp) on purpose: each export has its own results.
const char* FailureText(MidiExportResult result) {
  switch (result) {
    case MidiExportResult::CANNOT_CREATE:
      return MSG_FILE_ACCESS;
    case MidiExportResult::WRITE_FAILED:
      return MSG_WRITE_FAILED;
    case MidiExportResult::TOO_LONG:
      return MSG_MIDI_TOO_LONG;
    case MidiExportResult::BAD_TEMPO:
      return MSG_MIDI_BAD_TEMPO;
    case MidiExportResult::NO_LOOP:
      return MSG_NO_LOOP;
    case MidiExportResult::OK:
    case MidiExportResult::CANCELLED:
    case MidiExportResult::BAD_REQUEST:
      break;
  }
  return MSG_EXPORT_FAILED;
}

void Report(MidiExportResult result) {
  if (result == MidiExportResult::OK)
    ShowMessage(main_window, MSG_EXPORTED, CAPTION_MESSAGE);
  else if (result != MidiExportResult::CANCELLED)  // the program is ending
    ShowMessage(main_window, FailureText(result), CAPTION_EXPORT_ERROR);
}

}  // namespace

void CommandExportMidi() {
  RunExportCommand(MIDI_FILE, DLGMIDIEXPORT, [](const std::string& path, int passes) {
    MidiExportOptions options;
    options.passes = passes;
    options.game_loop = LastExportChoice().game_loop;
    if (LastExportChoice().honour_mutes) options.sounding_tracks = SoundingTracks(TrackMutes());
    // A file in which nothing sounds is refused, as the stems of such a song are.
    if (StemTracks(the_song, options.sounding_tracks) == 0)
      ShowMessage(main_window, MSG_NO_STEMS, CAPTION_EXPORT_ERROR);
    else
      Report(ExportSongToMidi(the_song, path, options));
  });
}

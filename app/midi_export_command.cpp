// "MIDI書き出し...": the song's notes into a standard MIDI file through the same export as
// murvane-render's .mid output. Asks for the file (and before replacing one), then for the
// loop passes in the WAV export's passes question; no sound is played or stopped for it. A
// song file's name (".mrv") and a file in which no track sounds a note are refused.

#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "app/screens/export_dialog.h"
#include "app/export_file.h"
#include "app/export_texts.h"
#include "app/file_texts.h"
#include "app/midi_export_command.h"
#include "app/midi_export_texts.h"
#include "app/screens/screens.h"
#include "app/shell_texts.h"
#include "app/screens/windows.h"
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
const ExportFileDialog MIDI_FILE = {TITLE_MIDI_EXPORT, &MIDI_FILTERS, MIDI_SUFFIX,
                                    NotSongFileName,   MSG_OVER_SONG, CAPTION_EXPORT_ERROR};

void Report(MidiExportResult result) {
  const char* error = MSG_EXPORT_FAILED;
  switch (result) {
    case MidiExportResult::OK:
      ShowMessage(main_window, MSG_EXPORTED, CAPTION_MESSAGE);
      return;
    case MidiExportResult::CANCELLED:
      return;  // the program is ending
    case MidiExportResult::CANNOT_CREATE:
      error = MSG_FILE_ACCESS;
      break;
    case MidiExportResult::WRITE_FAILED:
      error = MSG_WRITE_FAILED;
      break;
    case MidiExportResult::TOO_LONG:
      error = MSG_MIDI_TOO_LONG;
      break;
    case MidiExportResult::BAD_TEMPO:
      error = MSG_MIDI_BAD_TEMPO;
      break;
    case MidiExportResult::BAD_REQUEST:
      break;
  }
  ShowMessage(main_window, error, CAPTION_EXPORT_ERROR);
}

}  // namespace

void CommandExportMidi() {
  RunExportCommand(MIDI_FILE, DLGMIDIEXPORT, [](const std::string& path, int passes) {
    MidiExportOptions options;
    options.passes = passes;
    if (LastExportChoice().honour_mutes) options.sounding_tracks = SoundingTracks(TrackMutes());
    // A file in which nothing sounds is refused, as the stems of such a song are.
    if (StemTracks(the_song, options.sounding_tracks) == 0)
      ShowMessage(main_window, MSG_NO_STEMS, CAPTION_EXPORT_ERROR);
    else
      Report(ExportSongToMidi(the_song, path, options));
  });
}

// "MIDI書き出し...": the song's notes into a standard MIDI file through the same export as
// murvane-render's .mid output. Asks for the file (and before replacing one), then for the
// loop passes in the WAV export's passes question; no sound is played or stopped for it.

#include <string>
#include <vector>

#include "app/export_dialog.h"
#include "app/export_file.h"
#include "app/export_texts.h"
#include "app/file_texts.h"
#include "app/midi_export_texts.h"
#include "app/screens.h"
#include "app/shell.h"
#include "app/shell_texts.h"
#include "player/midi_export.h"
#include "player/track_mute.h"
#include "resources/templates.h"
#include "song/song.h"

namespace {

const std::vector<FileFilter> MIDI_FILTERS = {{FILTER_MIDI_LABEL, FILTER_MIDI_PATTERN}};
const ExportFileDialog MIDI_FILE = {TITLE_MIDI_EXPORT, &MIDI_FILTERS, MIDI_SUFFIX};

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
    Report(ExportSongToMidi(the_song, path, options));
  });
}

/*
 * Turns the program's parsed arguments into options for the MIDI export, and the export's result
 * into a sentence for the user. Neither function touches the song or a file, so the caller runs
 * the export between the two calls.
 */
#include "render/midi_output.h"

#include "render/render_arguments.h"

MidiExportOptions MidiOptionsOf(const RenderArguments& args) {
  MidiExportOptions options;
  options.passes = args.passes;
  options.game_loop = args.game_loop;
  // Mute and solo are settled here into one mask, so the export sees only which tracks sound.
  options.sounding_tracks = SoundingTracks(args.mutes);
  return options;
}

std::string MidiExportFailure(MidiExportResult result, const std::string& output,
                              const std::string& output_problem) {
  std::string cannot = "cannot write '";
  cannot.append(output).append("': ");
  switch (result) {
    case MidiExportResult::OK:
      return "";
    case MidiExportResult::BAD_REQUEST:
      // The request is at fault here and not the output, so the file is not named.
      return "passes out of range";
    case MidiExportResult::NO_LOOP:
      return cannot + "the song has no loop range to mark";
    case MidiExportResult::BAD_TEMPO:
      return cannot + "the song's wait and steps per beat give no MIDI tempo";
    case MidiExportResult::TOO_LONG:
      return cannot + "the song is longer than a MIDI file can count";
    case MidiExportResult::CANNOT_CREATE:
      return cannot + output_problem;
    case MidiExportResult::WRITE_FAILED:
      return cannot + "writing failed (is the disk full?); no file was written";
    case MidiExportResult::CANCELLED:
      return "interrupted; no file was written";
  }
  return "the export failed";
}

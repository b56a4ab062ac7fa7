/*
 * Imports a MIDI file into a song and puts the outcome into words for the user. ImportMidiSong
 * checks the path, leaves the reading to ImportMidiFile and turns a failure into a reason. After a
 * success the report can go to MidiImportSummary, which builds one line: what was imported, then
 * what was left out, then what was changed. IsSongFileName stands apart and tells a song file by
 * its extension alone.
 */
#include "render/midi_input.h"

#include <cctype>
#include <cerrno>
#include <cstring>

#include "render/song_loading.h"
#include "song/song.h"

namespace {

// "3 notes" / "1 note".
std::string Count(long n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Zero counts add nothing, so a list still empty at the end means there was nothing to report;
// MidiImportSummary relies on that. Counts of 2 and 1 give, say, "2 notes shortened, 1 line moved
// by octaves".
void Add(std::string& list, long n, const char* one, const char* many) {
  if (n == 0) return;
  if (!list.empty()) list += ", ";
  list += Count(n, one, many);
}

}  // namespace

bool ImportMidiSong(Song& song, const std::string& path, MidiImportReport& report,
                    std::string& reason) {
  if (!NamesAFile(path, reason)) return false;
  MidiReadError error = MidiReadError::NONE;
  // Cleared so that an errno left by an earlier call is not taken for the reason this file failed
  // to open.
  errno = 0;
  switch (ImportMidiFile(path, song, report, error)) {
    case MidiImportResult::OK:
      return true;
    case MidiImportResult::NO_MEMORY:
      reason = "there is not enough memory to import it";
      return false;
    case MidiImportResult::UNREADABLE:
      break;
  }
  reason = error == MidiReadError::CANNOT_OPEN && errno ? std::strerror(errno)
                                                        : MidiReadErrorText(error);
  return false;
}

std::string MidiImportSummary(const std::string& path, const MidiImportReport& r) {
  std::string line =
      "imported '" + path + "': " + Count(r.melody_tracks, "melody track", "melody tracks") + " (" +
      Count(r.notes, "note", "notes") + ", " + Count(r.pan_events, "pan change", "pan changes") +
      "), " + Count(r.drum_tracks, "drum track", "drum tracks") + " (" +
      Count(r.drum_hits, "hit", "hits") + "); wait " + std::to_string(r.wait_ms) + " ms, " +
      std::to_string(r.beats_per_bar) + " beats of " + std::to_string(r.steps_per_beat) + " steps";
  std::string left;
  Add(left, r.no_track_free, "note with no track free", "notes with no track free");
  Add(left, r.outside_keys, "note outside every key", "notes outside every key");
  Add(left, r.past_last_measure, "note past the last measure", "notes past the last measure");
  Add(left, r.past_capacity, "note past a track's capacity", "notes past a track's capacity");
  Add(left, r.pans_past_capacity, "pan change past a track's capacity",
      "pan changes past a track's capacity");
  Add(left, r.notes_merged, "note on the step of the same note",
      "notes on the step of the same note");
  std::string changed;
  if (!r.tempo_kept) changed = "the tempo, too fast or slow for any grid, to the nearest wait";
  Add(changed, r.tempo_changes, "tempo change ignored", "tempo changes ignored");
  Add(changed, r.time_signature_changes, "time signature change ignored",
      "time signature changes ignored");
  Add(changed, r.program_changes, "program change ignored", "program changes ignored");
  Add(changed, r.channels_merged, "channel merged into another", "channels merged into others");
  Add(changed, r.drum_sounds_merged, "drum hit played with a kindred sound",
      "drum hits played with a kindred sound");
  Add(changed, r.notes_cut, "note shortened", "notes shortened");
  Add(changed, r.lines_moved, "line moved by octaves", "lines moved by octaves");
  Add(changed, r.bends_not_followed, "pitch-bend not followed", "pitch-bends not followed");
  Add(changed, long(r.passed_over), "other event passed over", "other events passed over");
  // The left-out part is stated even when there is nothing in it; the changed part appears only
  // when it has something.
  line += left.empty() ? "; nothing left out" : "; left out: " + left;
  if (!changed.empty()) line += "; " + changed;
  return line;
}

int IsSongFileName(const std::string& path) {
  // Seeking the last '.' or '/' together keeps a dot in a folder name from counting: "a.b/song"
  // stops at the '/' and gives 0.
  const size_t dot = path.find_last_of("./");
  if (dot == std::string::npos || path[dot] != '.') return 0;
  std::string extension = path.substr(dot);
  // tolower needs a value in unsigned char's range, and a byte of a UTF-8 name may be negative as
  // a char.
  for (char& c : extension)
    c = char(std::tolower(static_cast<unsigned char>(c)));
  return extension == ".mrv";
}

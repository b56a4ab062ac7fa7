/*
 * Runs one byte string through the MIDI reader and the import and reports a broken property as
 * text. The reader runs first on its own, and its verdict decides what the import must do with the
 * same bytes: refuse them with the same error, or build a song that CheckSong accepts. Only a song
 * that passes goes on to the note count, the save and export checks and a second import. The rest
 * builds seed inputs, some from songs put through BuildMidiTracks and some from bytes written by
 * hand.
 */
#include "fuzz/midi_import_check.h"

#include <algorithm>
#include <initializer_list>

#include "player/midi_export.h"
#include "player/midi_import.h"
#include "player/midi_reader.h"
#include "song/song_file_format.h"
#include "tests/song/track_check.h"

namespace {

// The seven grids of the settings dialog.
bool IsDialogGrid(int beats, int steps) {
  // Three beats of two steps is the one pairing left out: 4 by 2 passes, 3 by 2 does not.
  return (beats == 4 && (steps == 2 || steps == 3 || steps == 4 || steps == 6)) ||
         (beats == 3 && (steps == 3 || steps == 4 || steps == 6));
}

// Returns the first fault found, or an empty string. CheckTrack passes over every track before
// anything here follows the event lists, so the counting loop below runs only on lists it
// accepted.
std::string CheckSong(const Song& song, const MidiImportReport& report) {
  for (int t = 0; t < TRACK_COUNT; ++t) {
    const std::string fault = CheckTrack(song, t);
    if (!fault.empty()) return fault;
  }
  if (song.wait_ms < 60 || song.wait_ms > 2000) return "wait outside 60..2000";
  if (!IsDialogGrid(song.beats_per_bar, song.steps_per_beat)) return "a grid the dialog lacks";
  if (song.wait_ms != report.wait_ms || song.beats_per_bar != report.beats_per_bar ||
      song.steps_per_beat != report.steps_per_beat)
    return "the report names another wait or grid";
  // The first step past the allowed measures. The loop may end exactly there, but an event must
  // start before it.
  const int32_t last = MIDI_IMPORT_MEASURES * song.StepsPerMeasure();
  if (song.loop_start != 0 || song.loop_end <= 0 || song.loop_end > last ||
      song.loop_end % song.StepsPerMeasure() != 0)
    return "loop outside the measures or not on a measure";
  int notes = 0, hits = 0, pans = 0;
  for (int t = 0; t < TRACK_COUNT; ++t) {
    const TrackSettings& s = song.tracks[t].settings;
    if (t < MELODY_TRACK_COUNT && (s.freq_adjust < 100 || s.freq_adjust > 1900))
      return "freq_adjust outside 100..1900";
    if (s.wave_index > (t < MELODY_TRACK_COUNT ? MELODY_WAVE_MAX : DRUM_WAVE_MAX))
      return "wave index out of range";
    for (const NoteEvent* e = song.tracks[t].head; e; e = e->next) {
      if (e->pos < 0 || e->pos >= last) return "event outside the measures";
      // An event without a key may only carry a pan change on a melody track: it needs a pan and
      // must have no volume. It counts as a pan event, not as a note.
      if (e->key == UNSET) {
        if (t >= MELODY_TRACK_COUNT || e->pan == UNSET || e->volume != UNSET)
          return "an event that is neither a note nor a melody pan change";
        ++pans;
      } else {
        if (e->volume == UNSET || e->pan == UNSET) return "a note without volume or pan";
        if (t >= MELODY_TRACK_COUNT && e->length != 1) return "a drum hit longer than a step";
        ++(t < MELODY_TRACK_COUNT ? notes : hits);
      }
    }
  }
  // The report's totals are compared with a fresh count from the lists, so an event dropped or
  // counted twice after the report was filled in shows up here.
  if (notes != report.notes || hits != report.drum_hits || pans != report.pan_events)
    return "the report counts other notes, hits or pan events than the song holds";
  return "";
}

}  // namespace

MidiImportOutcome CheckMidiImport(const uint8_t* data, size_t size) {
  MidiImportOutcome outcome;
  const std::span<const uint8_t> bytes(data, size);
  MidiFileData file;
  const MidiReadError read = ReadMidiBytes(bytes, file);

  Song song;
  MidiImportReport report;
  MidiReadError error = MidiReadError::NONE;
  const MidiImportResult result =
      ImportMidiBytes(bytes, song, report, error, MIDI_CHECK_POOL_CAPACITY);
  // Both calls get the same bytes, so their errors must match, including NONE for a readable file.
  // From here on, read stands for both.
  if (error != read) {
    outcome.fault = "the import reads the file otherwise than the reader";
    return outcome;
  }
  if (read != MidiReadError::NONE) {
    if (result != MidiImportResult::UNREADABLE) outcome.fault = "a refused file was imported";
    if (!file.events.empty()) outcome.fault = "a refused file left events";
    return outcome;
  }
  if (result != MidiImportResult::OK) {
    outcome.fault = "a readable file was not imported";
    return outcome;
  }
  outcome.accepted = true;
  outcome.fault = CheckSong(song, report);
  if (!outcome.fault.empty()) return outcome;

  // Every note-on of the file is in the song or counted.
  int note_ons = 0;
  for (const MidiEvent& e : file.events)
    note_ons += e.kind == MidiEventKind::NOTE_ON;
  // Each note-on must land in exactly one of these counts. With 10 note-ons, 6 notes, 2 drum hits,
  // 1 merged and 1 outside the keys add up to 10; a total of 9 means one vanished unreported, and
  // 11 means one was counted twice.
  const int accounted = report.notes + report.drum_hits + report.no_track_free +
                        report.outside_keys + report.past_last_measure + report.past_capacity +
                        report.notes_merged;
  if (accounted != note_ons) {
    outcome.fault = "notes neither imported nor counted: " + std::to_string(note_ons) +
                    " in the file, " + std::to_string(accounted) + " accounted for";
    return outcome;
  }

  // Saved and loaded back, the same song; exported again without a refusal.
  const std::vector<uint8_t> saved = EncodeSongFile(song);
  if (CheckSongFile(saved.data(), saved.size(), song, nullptr) != SongFileCheck::OK) {
    outcome.fault = "the imported song's file would be refused";
    return outcome;
  }
  std::vector<MidiTrackChunk> tracks;
  if (BuildMidiTracks(song, {}, tracks) != MidiExportResult::OK) {
    outcome.fault = "the imported song does not export";
    return outcome;
  }
  // A fresh song and report, but the same pool capacity as the first import, since another
  // capacity could drop other notes. The songs are compared by their encoded bytes.
  Song again;
  MidiImportReport again_report;
  ImportMidiBytes(bytes, again, again_report, error, MIDI_CHECK_POOL_CAPACITY);
  if (EncodeSongFile(again) != saved) outcome.fault = "the same bytes gave another song";
  return outcome;
}

namespace {

// Keeps the low byte of each value. Taking int lets callers mix characters and computed values in
// one braced list without narrowing errors.
void Put(std::vector<uint8_t>& out, std::initializer_list<int> bytes) {
  for (int b : bytes)
    out.push_back(uint8_t(b));
}

// Adds the file header and each track's header and length around the given events, big-endian: a
// division of 480 becomes the bytes 1 and 224. The format and the track count fill only the low
// byte of their fields, so both must stay below 256.
std::vector<uint8_t> FileOf(int format, int division,
                            std::initializer_list<std::vector<uint8_t>> tracks) {
  std::vector<uint8_t> out = {'M', 'T', 'h', 'd', 0, 0, 0, 6};
  Put(out, {0, format, 0, int(tracks.size()), division >> 8, division & 0xFF});
  for (const auto& t : tracks) {
    Put(out, {'M', 'T', 'r', 'k'});
    const size_t n = t.size();
    Put(out, {int(n >> 24), int(n >> 16 & 0xFF), int(n >> 8 & 0xFF), int(n & 0xFF)});
    out.insert(out.end(), t.begin(), t.end());
  }
  return out;
}

// A song of our own exported: the file's bytes.
std::vector<uint8_t> ExportedSeed(int beats, int steps, int wait, bool chords_off) {
  Song song;
  song.InitDefaults();
  song.beats_per_bar = uint8_t(beats);
  song.steps_per_beat = uint8_t(steps);
  song.wait_ms = uint16_t(wait);
  song.loop_end = 2 * beats * steps;
  song.tracks[0].settings.freq_adjust = 1300;
  song.tracks[9].settings.wave_index = 4;
  auto add = [&](int t, int32_t pos, int key, int length, int volume, int pan) {
    song.current_track = int8_t(t);
    song.PlaceNote(pos, key);
    // PlaceNote takes only a position and a key and works on the current track, so the placed note
    // is found again by its position to set its length, volume and pan directly.
    for (NoteEvent* e = song.tracks[t].head; e; e = e->next)
      if (e->pos == pos) {
        e->length = uint8_t(length);
        e->volume = uint8_t(volume);
        e->pan = uint8_t(pan);
      }
  };
  add(0, 0, 40, 3, 200, 6);
  add(0, 3, 52, 2, 120, 2);
  // This note covers steps 1 to 5 and so overlaps both notes of track 0, which cover steps 0 to 2
  // and 3 to 4. The flag only moves it from above their keys to below them.
  add(1, 1, chords_off ? 30 : 90, 5, 240, 11);
  add(8, 0, 36, 1, 245, 6);
  add(9, 2, 36, 1, 100, 9);
  song.current_track = 0;
  std::vector<MidiTrackChunk> tracks;
  BuildMidiTracks(song, {}, tracks);
  std::vector<uint8_t> out = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1};
  // The header's division is in ticks per quarter note, and one beat counts as a quarter, hence
  // steps per beat times ticks per step.
  const int tpq = steps * MIDI_TICKS_PER_STEP;
  Put(out, {0, int(tracks.size()), tpq >> 8, tpq & 0xFF});
  for (const MidiTrackChunk& t : tracks) {
    Put(out, {'M', 'T', 'r', 'k'});
    const size_t n = t.bytes.size();
    Put(out, {int(n >> 24), int(n >> 16 & 0xFF), int(n >> 8 & 0xFF), int(n & 0xFF)});
    out.insert(out.end(), t.bytes.begin(), t.bytes.end());
  }
  return out;
}

}  // namespace

// Names must differ, because the seed writer uses them as file names and a repeat would overwrite
// the earlier file. Every seed must be importable without a fault, as the findings test demands.
// FileOf adds no events, so the handwritten tracks have to be complete in themselves.
std::vector<MidiSeed> MakeMidiSeeds() {
  std::vector<MidiSeed> seeds;
  seeds.push_back({"exported-4x4", ExportedSeed(4, 4, 125, false)});
  seeds.push_back({"exported-3x6", ExportedSeed(3, 6, 100, true)});
  // Type 0: a chord with running status, a pan and a bend under it, drums, a tempo change.
  seeds.push_back(
      {"type0-chord",
       FileOf(0, 96, {{0x00, 0xFF, 0x51, 3,    0x07, 0xA1, 0x20, 0x00, 0xFF, 0x58, 4,    6,
                       3,    24,   8,    0x00, 0xC0, 40,   0x00, 0x90, 60,   100,  0x00, 64,
                       90,   0x00, 67,   80,   0x0C, 0xB0, 10,   20,   0x0C, 0xE0, 0,    0x50,
                       0x18, 0x99, 36,   127,  0x00, 42,   60,   0x0C, 0x89, 36,   0,    0x00,
                       42,   0,    0x18, 0x80, 60,   0,    0x00, 64,   0,    0x00, 67,   0,
                       0x60, 0xFF, 0x51, 3,    0x0F, 0x42, 0x40, 0x00, 0xFF, 0x2F, 0}})});
  // Type 1: a conductor, a melody with overlapping notes, a system-exclusive event, a text.
  seeds.push_back(
      {"type1-overlaps", FileOf(1, 480,
                                {{0x00, 0xFF, 0x51, 3, 0x09, 0x27, 0xC0, 0x00, 0xFF, 0x2F, 0},
                                 {0x00, 0xFF, 0x01, 2,    'h',  'i',  0x00, 0xF0, 2,    0x7E, 0xF7,
                                  0x00, 0x91, 72,   100,  0x83, 0x60, 74,   100,  0x81, 0x70, 0x81,
                                  72,   0,    0x83, 0x60, 74,   0,    0x00, 0xFF, 0x2F, 0}})});
  return seeds;
}

#pragma once
// Import of a Standard MIDI File (player/midi_reader.h) as a new song. The export's mappings
// (player/midi_export.h) read backwards, so a song exported and imported comes back; what a
// song cannot hold is counted in the report, never left out silently.
//
// - Time. The first tempo (120 beats a minute without one) and the first time signature (4/4
//   without one) choose the grid among the settings dialog's seven, a beat a quarter note as
//   the export writes it: the beats a measure are 3 where the bar is three quarter notes (or
//   half or twice that: 3/8, 6/8, 12/8), else 4; of the steps a beat the one whose wait (the
//   quarter note's length / steps, in whole ms) lies within 60..2000 and whose steps the notes'
//   onsets fall on with the least total error (ties: the least error of the melody notes' ends,
//   then 4, 3, 6, 2 steps a beat). Later tempo and time signature changes are counted, not
//   followed. Onsets and ends are rounded to the nearest step; a note keeps at least one step and
//   at most 255. Steps from MIDI_IMPORT_MEASURES measures on are past the song's last measure.
// - Drums: channel 10. Each General MIDI drum note (27..87) goes to the nearest of the nine
//   drum sounds (MidiDrumSoundOfNote; the export's notes give back their own sound); each sound
//   used is a drum track of its own, sound s on track 8 + s when all sounds used are below 8,
//   else in order. Nine sounds in use: the least used plays with its nearest kin's. A hit is a
//   one-step event at the sound's own pitch (the key whose rate is its sample's rate).
// - Melody: every other channel. Key = note - 24 (note 69 is key 45). A channel's notes are
//   split into as many lines as its polyphony needs, each line a melody track: chords highest
//   note first, each note on the first line free at its onset; where none is free a line's
//   note that began earlier is cut there. Every channel gets one track first (more than eight
//   channels: the two with the fewest notes share one, repeatedly), then the free tracks go
//   one at a time to the channel that needs most lines more. A channel on 1..8 that needs one
//   line keeps its track (channel c on track c - 1) when all do; else the tracks are filled in
//   channel order. A line that leaves the 96 keys moves by whole octaves.
// - Velocity to the note's volume (the volume whose velocity the export writes, the one
//   nearest 200 where several do), controller 10 to the note's pan (nearest position) and to a
//   pan event where it changes under a sounding note, the channel's program at its first note
//   to the wave (the first wave the export gives that program; else the wave of the nearest
//   program), and the pitch-bend each note starts with to the track's freq_adjust (the value
//   that gives those bends, nearest 1000). Bends that change under a sounding note, and bends
//   no freq_adjust gives, are counted.
// - The song: the default settings and pools (10000 entries), the loop from step 0 to the
//   file's end rounded up to a whole measure. Events past a pool's capacity (the latest ones)
//   are counted.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "player/midi_reader.h"
#include "song/song.h"

constexpr int MIDI_IMPORT_MEASURES = 257;  // measures 0..256, as far as the editor shows

// What the import did and what it left out.
struct MidiImportReport {
  // Chosen.
  int wait_ms = 0;
  int beats_per_bar = 0;
  int steps_per_beat = 0;
  bool tempo_kept = true;  // false: no grid's wait fits 60..2000, the nearest was taken
  int melody_tracks = 0;
  int drum_tracks = 0;
  int notes = 0;      // melody notes in the song
  int drum_hits = 0;  // drum hits in the song
  int pan_events = 0;
  // Left out or changed.
  int no_track_free = 0;       // notes dropped: every line of their channel was taken
  int outside_keys = 0;        // melody notes outside the keys after the octave move, drum
                               // notes outside 27..87
  int past_last_measure = 0;   // notes and events from MIDI_IMPORT_MEASURES measures on
  int past_capacity = 0;       // notes beyond a track's pool (the latest)
  int pans_past_capacity = 0;  // pan events beyond it
  int tempo_changes = 0;       // later tempos not followed
  int time_signature_changes = 0;
  int channels_merged = 0;     // channels that share a track with another
  int drum_sounds_merged = 0;  // drum hits played with a kindred sound
  int notes_merged = 0;        // notes on one line at one step (the loudest kept)
  int notes_cut = 0;           // notes shortened: by the next note of their line, or to 255
  int lines_moved = 0;         // lines moved by octaves into the keys
  int program_changes = 0;     // later programs of a channel not followed
  int bends_not_followed = 0;  // notes whose pitch-bend changed while they sounded, or that
                               // no freq_adjust gives
  size_t passed_over = 0;      // other events: system-exclusive, aftertouch, controllers but pan

  // The sum of everything dropped (the counts of notes or events not in the song at all).
  int Dropped() const {
    return no_track_free + outside_keys + past_last_measure + past_capacity + pans_past_capacity +
           notes_merged;
  }
};

enum class MidiImportResult {
  OK,
  UNREADABLE,  // the reader refused the file; `read_error` says why
  NO_MEMORY,
};

// Builds `song` (a song of its own, with no hooks needed: every setting and list is written
// here, on pools of `capacity` entries) from a MIDI file's bytes. On anything but OK `song`
// may be half built and must not be used. Never touches any other song.
MidiImportResult ImportMidiBytes(std::span<const uint8_t> bytes, Song& song,
                                 MidiImportReport& report, MidiReadError& read_error,
                                 uint16_t capacity = DEFAULT_NOTE_CAPACITY);

// The same from the file at `path`.
MidiImportResult ImportMidiFile(const std::string& path, Song& song, MidiImportReport& report,
                                MidiReadError& read_error);

// The mappings, for the tests.
int MidiDrumSoundOfNote(int note);  // drum_names index, or -1 outside 27..87
int MidiImportVolume(int velocity, bool drum);
int MidiImportPan(int controller_value);
int MidiImportWave(int program);
int MidiImportDrumKey(int sound);  // the key of a drum hit of that sound

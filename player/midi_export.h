#pragma once
// Export of a song to a Standard MIDI File (format 1) with the notes as Play from measure 0
// plays them: the same steps as the audio export (ExportSteps: to the loop end, then the loop
// range `passes` - 1 more times). Nothing sounds for it: the sequencer's rules are followed
// on the song alone, so it needs no sound engine and runs at any time.
//
// The file:
// - Track 1 is the conductor: the tempo, the time signature (the song's beats a bar, a beat a
//   quarter note) and the end. Every step is MIDI_TICKS_PER_STEP ticks and a quarter note
//   `steps_per_beat` steps, so the tempo, wait_ms x 1000 x steps_per_beat microseconds a
//   quarter, makes every step exactly the wait long.
// - Then one track per Murvane track that sounds at least one note in the export, in track
//   order, named after it; tracks without notes (or muted, or whose wave is missing) are left
//   out. Melody track t plays on channel t + 1 with a program chosen from its wave's name;
//   drum tracks play on channel 10 with their sample's General MIDI drum note.
// - A melody note sounds from its step for its length; a new note on the track ends the one
//   sounding (the player's voice is monophonic), and a note sounding at the loop's jump goes
//   on for the rest of its length, as in the player. Key k is note 24 + k (key 0 is C at
//   32.7 Hz, note 24). A drum hit is a note of half a step. Every note is off by the end.
// - Velocity and pan are what the player makes of the song's volume and pan. A melody voice
//   keeps a level and a pan per octave buffer and copy, and the song's volume and pan reach
//   only the buffer sounding at that step (on a silent voice they do nothing): the note-on's
//   velocity is the level of the buffer it plays once its step's events are applied, and
//   controller 10 is sent wherever the pan the track sounds with changes (a pan event under a
//   sounding note, or a note on a buffer with another pan). A drum's level and pan are the
//   last the song set on it. Channel 10 is shared by the eight drum tracks, so where they set
//   different pans the one set last holds for all of them. A volume change under a sounding
//   note is not carried (a velocity belongs to its note-on).
// - The velocity curve: the mixer plays a level of L hundredths of a dB at an amplitude of
//   10^(L/2000); the velocity is 127 x 10^(L/4000), its square root, since a receiver plays a
//   velocity v at an amplitude of (v/127)^2. So full level is 127, a melody volume of 0
//   (-20.4 dB) is 39 and a drum volume of 0 (-19.6 dB) is 41; never below 1.
// - Pan position 0..12 (6 the centre) to controller values 0, 11, ..., 64, ..., 117, 127, in
//   even steps on either side of the centre.
// - Tuning. freq_adjust adds freq_adjust - 1000 samples a second to the rate of the buffer a
//   note plays (sound/melody_voice.h), so what it does to the pitch depends on the note: the
//   most at the lowest C (from -1.97 semitones at 100 to +1.77 at 1900), a quarter of that
//   from the fourth octave up. That stays within a receiver's default bend range of +-2
//   semitones, and a melody track sounds one note at a time, so every note keeps its own
//   note number and a pitch-bend sent before its note-on (only when it differs from the last
//   one sent on that channel; none at all for a track at 1000) gives it its exact pitch. No
//   bend-range message is needed, which not every receiver honours. Only a freq_adjust
//   outside 100..1900 (from a file written elsewhere) can move a note further; then the whole
//   semitones go into its note number and the rest into the bend.

#include <cstdint>
#include <string>
#include <vector>

#include "player/midi_file.h"
#include "player/track_mute.h"

struct Song;

constexpr int MIDI_TICKS_PER_STEP = 120;
// The first note of key 0 (C at 32.7 Hz).
constexpr int MIDI_NOTE_OF_KEY_0 = 24;

enum class MidiExportResult {
  OK,
  BAD_REQUEST,    // passes out of range (or not 1 for a game's loop)
  NO_LOOP,        // a game's loop asked of a song whose loop range is not played
  BAD_TEMPO,      // wait_ms x steps_per_beat is no MIDI tempo (0, or above 16.7 s a beat)
  TOO_LONG,       // more ticks than a MIDI file can count
  CANNOT_CREATE,  // the output file could not be started (folder, permissions)
  WRITE_FAILED,   // writing or committing the file failed (a full disk), or no memory
  CANCELLED,      // RequestExportCancel (player/song_export.h) asked to stop
};

struct MidiExportOptions {
  int passes = 1;
  // For a game: the intro and one pass of the loop (passes must be 1), with the loop marked
  // in the conductor track by controller 111 (on channel 1) at the loop start and the markers
  // "loopStart" and "loopEnd" at its start and end, where the file ends. The notes sounding at
  // the loop end are ended there. Refused (NO_LOOP) for a song whose loop range is not played.
  bool game_loop = false;
  // The tracks that sound (track_mute.h); the others are left out.
  TrackMask sounding_tracks = ALL_TRACKS;
};

// The tracks of the file (conductor first), or a result other than OK.
MidiExportResult BuildMidiTracks(const Song& song, const MidiExportOptions& options,
                                 std::vector<MidiTrackChunk>& tracks);

// Writes the export to `path`, safely: on any result other than OK the target is untouched
// and no temporary file is left.
MidiExportResult ExportSongToMidi(const Song& song, const std::string& path,
                                  const MidiExportOptions& options);

// 1 when `path` ends in ".mid" or ".midi", in any case.
int IsMidiFileName(const std::string& path);

// The mappings above, for the tests and the documentation.
uint32_t MidiTempoOf(const Song& song);  // microseconds a quarter; 0 when there is none
int MidiVelocityOfLevel(int32_t hundredths_of_db);
int MidiPanValue(int pan);
int MidiProgramOfWave(int wave_index);  // General MIDI program 0..127
int MidiDrumNoteOfSample(int sample);   // General MIDI drum note of drum_names[sample]
// The note number and pitch-bend (-8192..8191) of a melody key under `freq_adjust`.
struct MidiPitch {
  int note = 0;
  int bend = 0;
};
MidiPitch MidiPitchOfKey(int key, int freq_adjust);

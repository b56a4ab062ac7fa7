/*
 * Walks a song step by step under the player's rules and turns what would sound into MIDI track
 * chunks. ExportSongToMidi calls BuildMidiTracks, which checks the request and runs BuildTracks,
 * and then writes the chunks with WriteMidiFile. During the walk PlayMelodyStep and PlayDrumStep
 * append to their own track's chunk and remember the values already sent, so pan and bend go out
 * only on a change. The conductor track is made after the walk, and the chunks that hold notes are
 * moved in behind it. The mappings at the end keep no state.
 */
#include "player/midi_export.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "platform/audio/mixer.h"
#include "player/song_export.h"
#include "song/event_list.h"
#include "song/song.h"
#include "sound/drum_voice.h"
#include "sound/sound_tables.h"
#include "sound/wave_names.h"

namespace {

// 60 of a step's 120 ticks. It must not exceed a step: the note off is appended at once, and
// PutDelta would push the track's next event up to that tick.
constexpr uint64_t DRUM_NOTE_TICKS = MIDI_TICKS_PER_STEP / 2;

// The levels the voices give the mixer for a song volume (sound/melody_voice.cpp,
// sound/drum_voice.cpp), as the mixer keeps them.
int32_t MelodyLevel(int volume) {
  // Volume 255 gives 2040 - 2040 = 0, full level; volume 200 gives -440.
  return std::clamp(volume * 8 - 2040, MIN_LEVEL, 0);
}
int32_t DrumLevel(int volume) {
  // Full level is reached at 245 already (245 * 8 = 1960), so 245 and above sound alike.
  return std::clamp(volume * 8 - 1960, MIN_LEVEL, 0);
}

// The kind of sound a wave's name tells, first match wins (the names of
// tools/make_wave_table.cpp, compared in lower case): General MIDI programs, counted from 0.
struct ProgramRule {
  const char* word;
  int program;
};
// The order matters because the words are looked for anywhere in the name: "electric piano" must
// precede "piano", "harpsichord" must precede "harp", and "voice oo" must precede "voice".
constexpr ProgramRule PROGRAM_RULES[] = {
    {"electric piano", 4}, {"piano", 0},       {"harpsichord", 6},
    {"clavinet", 7},       {"celesta", 8},     {"glockenspiel", 9},
    {"music box", 10},     {"vibraphone", 11}, {"marimba", 12},
    {"xylophone", 13},     {"chime", 112},     {"bell", 14},
    {"gong", 14},          {"organ", 16},      {"accordion", 21},
    {"harmonica", 22},     {"guitar", 24},     {"violin", 40},
    {"cello", 42},         {"bowed bass", 43}, {"plucked", 45},
    {"harp", 46},          {"trumpet", 56},    {"french horn", 60},
    {"brass", 61},         {"saxophone", 65},  {"oboe", 68},
    {"bassoon", 70},       {"clarinet", 71},   {"flute", 73},
    {"recorder", 74},      {"breathy", 75},    {"sitar", 104},
    {"banjo", 105},        {"bagpipe", 109},   {"choir", 52},
    {"voice oo", 53},      {"voice oh", 53},   {"hum", 53},
    {"voice", 52},         {"metallic", 93},   {"crackle", 103},
    {"random steps", 103}, {"noise", 84},      {"fm", 90},
    {"sawtooth", 81},      {"square", 80},     {"pulse", 80},
    {"spike", 80},         {"staircase", 80},  {"triangle", 82},
    {"harmonics", 82},     {"sine", 79},
};
constexpr int DEFAULT_PROGRAM = 80;  // a square lead: what a bare single-cycle wave is

// The drum samples of drum_names, in order: bass drum, snare, a brighter snare, a low tom,
// closed and open hi-hat, crash cymbal, hand clap, wood block.
constexpr int DRUM_NOTES[DRUM_NAME_COUNT] = {36, 38, 40, 45, 42, 46, 49, 39, 76};

constexpr int PAN_VALUES[PAN_MAX + 1] = {0, 11, 21, 32, 43, 53, 64, 75, 85, 96, 106, 117, 127};

// ASCII only, the same in every locale.
std::string Lower(const char* text) {
  std::string s = text;
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return s;
}

// The mix of one sound buffer; the level is in hundredths of a dB, 0 or below.
struct BufferMix {
  int32_t level = 0;  // a new buffer plays at full level
  int pan = PAN_CENTRE;
};

// One melody track as the player and its voice play it (player/play_state.cpp PlayStep,
// sound/melody_voice.cpp MelodyControl), with what has been sent on its channel.
struct MelodyTrack {
  int track = 0;
  const NoteEvent* next = nullptr;
  // Steps the sounding note still has, counted down at the end of each step.
  int32_t hold = 0;
  BufferMix buffers[OCTAVE_COUNT][2];
  int sounding_key = -1;  // -1 while silent
  // Which of an octave's two copies plays. One value serves all octaves, and it flips only when a
  // key is struck again while it still sounds.
  int alt = 0;
  // Kept apart from sounding_key because the tuning can shift the note number, and a note off must
  // name the number that was switched on.
  int sounding_note = -1;  // the MIDI note on, or -1
  // The centre is what a channel starts with, so a track that stays centred sends no pan at all.
  int sent_pan = PAN_VALUES[PAN_CENTRE];
  int sent_bend = 0;
  int notes = 0;
  MidiTrackChunk chunk;

  // Call only while sounding_key is 0 or more: -1 / 12 is 0 in C++, so a silent track would pick
  // the lowest octave's buffer.
  BufferMix& Sounding() { return buffers[sounding_key / 12][alt]; }
};

// Needs no hold or sounding note, since a hit's length is fixed and its note off is written
// together with its note on.
struct DrumTrack {
  int track = 0;
  const NoteEvent* next = nullptr;
  BufferMix mix;
  int sent_pan = PAN_VALUES[PAN_CENTRE];
  int notes = 0;
  MidiTrackChunk chunk;
};

// Applies the event at `pos`, if there is one, then writes the results in an order receivers
// depend on: old note off, pan, bend, new note on. Pan is looked at on steps without an event too,
// but is sent only when it differs from the last one.
void PlayMelodyStep(const Song& song, MelodyTrack& m, int32_t pos, uint64_t tick) {
  const int channel = m.track;
  const NoteEvent* e = m.next;
  bool note_on = false;
  if (e && e->pos == pos) {
    if (e->key != UNSET) {
      // A key of another octave plays that octave's buffer, one of the same octave glides
      // on the sounding buffer, the same key again starts on the other copy.
      if (m.sounding_key == e->key) m.alt = 1 - m.alt;
      // Set before pan and volume are read, so that they reach the buffer of the new note and not
      // the one left behind.
      m.sounding_key = e->key;
      m.hold = e->length;
      note_on = true;
    }
    if (m.sounding_key >= 0) {
      // An unset pan or volume keeps what this buffer was last given, perhaps by a much earlier
      // note.
      if (e->pan != UNSET) m.Sounding().pan = e->pan;
      if (e->volume != UNSET) m.Sounding().level = MelodyLevel(e->volume);
    }
    m.next = e->next;
  }
  // Ends the old note by its own number, as sounding_key already holds the new key. It comes
  // before the bend so the old note is not bent on its way out.
  if (note_on && m.sounding_note >= 0) AppendNoteOff(m.chunk, tick, channel, m.sounding_note);
  if (m.sounding_key >= 0) {
    const int pan = PAN_VALUES[m.Sounding().pan];
    if (pan != m.sent_pan) {
      AppendControlChange(m.chunk, tick, channel, MIDI_PAN_CONTROLLER, pan);
      m.sent_pan = pan;
    }
  }
  if (note_on) {
    const MidiPitch pitch =
        MidiPitchOfKey(m.sounding_key, song.tracks[m.track].settings.freq_adjust);
    // The bend goes before the note on at the same tick, so the note starts at its final pitch.
    if (pitch.bend != m.sent_bend) {
      AppendPitchBend(m.chunk, tick, channel, pitch.bend);
      m.sent_bend = pitch.bend;
    }
    AppendNoteOn(m.chunk, tick, channel, pitch.note, MidiVelocityOfLevel(m.Sounding().level));
    m.sounding_note = pitch.note;
    ++m.notes;
  }
  // A note of length 3 at step 10 leaves hold at 0 after step 12 and ends here at step 13, tick
  // 1560. A new note of one step or more has just set hold again, so it is not ended here.
  if (m.hold == 0 && m.sounding_key >= 0) {
    AppendNoteOff(m.chunk, tick, channel, m.sounding_note);
    m.sounding_key = -1;
    m.sounding_note = -1;
  }
  if (m.hold > 0) --m.hold;
}

// Handles at most one event a step. Pan and volume are taken even from an event without a key and
// stay for later hits.
void PlayDrumStep(const Song& song, DrumTrack& d, int32_t pos, uint64_t tick) {
  const NoteEvent* e = d.next;
  if (!e || e->pos != pos) return;
  d.next = e->next;
  if (e->pan != UNSET) d.mix.pan = e->pan;
  if (e->volume != UNSET) d.mix.level = DrumLevel(e->volume);
  const int pan = PAN_VALUES[d.mix.pan];
  if (pan != d.sent_pan) {
    AppendControlChange(d.chunk, tick, MIDI_DRUM_CHANNEL, MIDI_PAN_CONTROLLER, pan);
    d.sent_pan = pan;
  }
  if (e->key == UNSET) return;
  const int note = MidiDrumNoteOfSample(song.tracks[d.track].settings.wave_index);
  AppendNoteOn(d.chunk, tick, MIDI_DRUM_CHANNEL, note, MidiVelocityOfLevel(d.mix.level));
  AppendNoteOff(d.chunk, tick + DRUM_NOTE_TICKS, MIDI_DRUM_CHANNEL, note);
  ++d.notes;
}

// Indexes the name tables directly, so the track must have passed TrackHasVoice first.
std::string TrackName(const Song& song, int track) {
  const int wave = song.tracks[track].settings.wave_index;
  const char* sound = track < MELODY_TRACK_COUNT ? wave_names[wave] : drum_names[wave];
  return "Track " + std::to_string(track) + ": " + sound;
}

// Whether the track can sound at all: its wave or drum sample exists.
bool TrackHasVoice(const Song& song, int track) {
  const int wave = song.tracks[track].settings.wave_index;
  // MELODY_WAVE_MAX is the last valid index while DRUM_NAME_COUNT is a count, hence the two
  // different comparisons.
  return track < MELODY_TRACK_COUNT ? wave <= MELODY_WAVE_MAX : wave < DRUM_NAME_COUNT;
}

MidiExportResult BuildTracks(const Song& song, const MidiExportOptions& options,
                             std::vector<MidiTrackChunk>& tracks) {
  const uint32_t tempo = MidiTempoOf(song);
  if (tempo == 0) return MidiExportResult::BAD_TEMPO;
  const uint64_t steps = ExportSteps(song, options.passes, options.sounding_tracks);
  // Dividing the limit keeps the product below from overflowing: at 120 ticks a step the most is
  // 2236962 steps. Every later tick then fits a delta time.
  if (steps > MIDI_MAX_TICK / MIDI_TICKS_PER_STEP) return MidiExportResult::TOO_LONG;
  const uint64_t end = steps * MIDI_TICKS_PER_STEP;

  // Each track that may sound, its chunk begun with its name and program.
  std::vector<MelodyTrack> melody;
  std::vector<DrumTrack> drums;
  for (int t = 0; t < TRACK_COUNT; ++t) {
    if (!(options.sounding_tracks & TrackBit(t)) || !TrackHasVoice(song, t)) continue;
    const NoteEvent* first = FirstEventAtOrAfter(song.tracks[t], 0);
    // Points into a vector that may move its elements when it grows, so it holds only for this
    // round of the loop.
    MidiTrackChunk* chunk;
    if (t < MELODY_TRACK_COUNT) {
      melody.emplace_back();
      melody.back().track = t;
      melody.back().next = first;
      chunk = &melody.back().chunk;
    } else {
      drums.emplace_back();
      drums.back().track = t;
      drums.back().next = first;
      chunk = &drums.back().chunk;
    }
    AppendTrackName(*chunk, 0, TrackName(song, t));
    // Drum tracks get no program; on their shared channel the note number picks the sound.
    if (t < MELODY_TRACK_COUNT)
      AppendProgramChange(*chunk, 0, t, MidiProgramOfWave(song.tracks[t].settings.wave_index));
  }

  int32_t pos = 0;
  for (uint64_t step = 0; step < steps; ++step) {
    const uint64_t tick = step * MIDI_TICKS_PER_STEP;
    for (MelodyTrack& m : melody)
      PlayMelodyStep(song, m, pos, tick);
    for (DrumTrack& d : drums)
      PlayDrumStep(song, d, pos, tick);
    ++pos;
    // The player's loop jump: the same equality, the holds go on.
    if (pos == song.loop_end) {
      pos = song.loop_start;
      // `next` has run past the loop's events and must be looked up again, or nothing in the loop
      // would match `pos`. Sounding notes, mixes and sent values carry over the jump.
      for (MelodyTrack& m : melody)
        m.next = FirstEventAtOrAfter(song.tracks[m.track], pos);
      for (DrumTrack& d : drums)
        d.next = FirstEventAtOrAfter(song.tracks[d.track], pos);
    }
  }

  tracks.clear();
  tracks.emplace_back();
  // The push_back calls further down may move this element, so the conductor is finished before
  // them.
  MidiTrackChunk& conductor = tracks.back();
  AppendTempo(conductor, 0, tempo);
  // The 2 is a power of two: 2^2 = 4, a quarter note a beat.
  AppendTimeSignature(conductor, 0, song.beats_per_bar, 2);
  if (options.game_loop) {
    const uint64_t loop_start = uint64_t(song.loop_start) * MIDI_TICKS_PER_STEP;
    AppendControlChange(conductor, loop_start, 0, MIDI_LOOP_START_CONTROLLER, 0);
    AppendMarker(conductor, loop_start, "loopStart");
    AppendMarker(conductor, end, "loopEnd");
  }
  AppendEndOfTrack(conductor, end);

  // The tracks that played a note, every note off by the end.
  for (MelodyTrack& m : melody) {
    // The chunk is not empty even then, as it already holds the name and perhaps a program, so the
    // notes are counted instead.
    if (m.notes == 0) continue;
    // Drums need no such step: their last possible note off is 60 ticks before the end.
    if (m.sounding_note >= 0) AppendNoteOff(m.chunk, end, m.track, m.sounding_note);
    AppendEndOfTrack(m.chunk, end);
    tracks.push_back(std::move(m.chunk));
  }
  for (DrumTrack& d : drums) {
    if (d.notes == 0) continue;
    AppendEndOfTrack(d.chunk, end);
    tracks.push_back(std::move(d.chunk));
  }
  return MidiExportResult::OK;
}

}  // namespace

MidiExportResult BuildMidiTracks(const Song& song, const MidiExportOptions& options,
                                 std::vector<MidiTrackChunk>& tracks) {
  // Cleared first, and again when memory runs out, so a refused or failed build leaves no tracks
  // behind.
  tracks.clear();
  if (options.passes < EXPORT_MIN_PASSES || options.passes > EXPORT_MAX_PASSES ||
      (options.game_loop && options.passes != 1))
    return MidiExportResult::BAD_REQUEST;
  if (options.game_loop && !SongLoops(song)) return MidiExportResult::NO_LOOP;
  try {
    return BuildTracks(song, options, tracks);
  } catch (const std::bad_alloc&) {
    tracks.clear();
    return MidiExportResult::WRITE_FAILED;
  }
}

MidiExportResult ExportSongToMidi(const Song& song, const std::string& path,
                                  const MidiExportOptions& options) {
  std::vector<MidiTrackChunk> tracks;
  const MidiExportResult built = BuildMidiTracks(song, options, tracks);
  if (built != MidiExportResult::OK) return built;
  // The request is looked at once, after the build and before any file is started.
  if (ExportCancelRequested()) return MidiExportResult::CANCELLED;
  switch (WriteMidiFile(path, song.steps_per_beat * MIDI_TICKS_PER_STEP, tracks)) {
    case MidiWriteResult::OK:
      return MidiExportResult::OK;
    case MidiWriteResult::CANNOT_CREATE:
      return MidiExportResult::CANNOT_CREATE;
    case MidiWriteResult::WRITE_FAILED:
      break;
  }
  return MidiExportResult::WRITE_FAILED;
}

int IsMidiFileName(const std::string& path) {
  // Finding the slash as well keeps a folder's dot from counting: in "a.mid/song" the last match
  // is the slash, so the answer is 0.
  const size_t dot = path.find_last_of("./");
  if (dot == std::string::npos || path[dot] != '.') return 0;
  const std::string extension = Lower(path.c_str() + dot);
  return extension == ".mid" || extension == ".midi";
}

uint32_t MidiTempoOf(const Song& song) {
  // Widened to 64 bits before multiplying. A wait of 125 ms with 4 steps a beat gives 500000, or
  // 120 beats a minute.
  const uint64_t tempo = uint64_t(song.wait_ms) * 1000 * song.steps_per_beat;
  return tempo > MIDI_MAX_TEMPO ? 0 : uint32_t(tempo);
}

int MidiVelocityOfLevel(int32_t hundredths_of_db) {
  const double level = std::min<int32_t>(hundredths_of_db, 0);
  // Level -4000 gives 12.7, so 13. Level -10000 gives 0.4, which rounds to 0 and is raised to 1,
  // because a note on with velocity 0 means a note off.
  return std::clamp(int(std::lround(127.0 * std::pow(10.0, level / 4000.0))), 1, 127);
}

int MidiPanValue(int pan) {
  return PAN_VALUES[std::clamp(pan, 0, PAN_MAX)];
}

int MidiProgramOfWave(int wave_index) {
  if (wave_index < 0 || wave_index > MELODY_WAVE_MAX) return DEFAULT_PROGRAM;
  const std::string name = Lower(wave_names[wave_index]);
  for (const ProgramRule& rule : PROGRAM_RULES)
    if (name.find(rule.word) != std::string::npos) return rule.program;
  return DEFAULT_PROGRAM;
}

int MidiDrumNoteOfSample(int sample) {
  return DRUM_NOTES[std::clamp(sample, 0, DRUM_NAME_COUNT - 1)];
}

// Gets the pitch from the ratio of the adjusted rate to the rate in tune, as 12 * log2 semitones.
// With equal rates the bend stays 0.
MidiPitch MidiPitchOfKey(int key, int freq_adjust) {
  key = std::clamp(key, 0, KEY_COUNT - 1);
  const OctaveRow& row = octave_table[key / 12];
  // The rate MelodySetPitch gives the buffer, in tune and adjusted, as the mixer clamps it.
  const int32_t in_tune = row.length * row.rate_factor * semitone_table[key % 12] / 8;
  const int32_t adjusted =
      std::clamp(in_tune + freq_adjust - 1000, MIN_BUFFER_RATE, MAX_BUFFER_RATE);
  MidiPitch pitch;
  pitch.note = MIDI_NOTE_OF_KEY_0 + key;
  if (adjusted == in_tune) return pitch;
  const double semitones = 12.0 * std::log2(double(adjusted) / double(in_tune));
  // A shift of 1.5 semitones stays in the bend, 6144. A shift of 2.6 moves the note by 3 and
  // leaves -0.4, a bend of -1638.
  const int whole = std::fabs(semitones) > 2.0 ? int(std::lround(semitones)) : 0;
  pitch.note = std::clamp(pitch.note + whole, 0, 127);
  // 8192 a side for two semitones.
  pitch.bend = std::clamp(int(std::lround((semitones - whole) * 4096.0)), -MIDI_BEND_CENTRE,
                          MIDI_BEND_CENTRE - 1);
  return pitch;
}

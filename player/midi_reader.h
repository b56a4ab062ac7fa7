#pragma once
// A reader of Standard MIDI Files, formats 0 and 1, that no file can make allocate without
// bound or run for long: the file is at most MIDI_READ_MAX_FILE_SIZE bytes, at most
// MIDI_READ_MAX_TRACKS track chunks are read and at most MIDI_READ_MAX_EVENTS events kept, and
// every byte is looked at once. Every number is checked before it is used: a chunk's length
// against the bytes left, a variable-length number against its four bytes, a meta or
// system-exclusive event's length against its chunk.
//
// What it keeps: the channel messages (note on and off, controllers, programs, pitch-bends,
// pressure) and the meta events a song is built from (tempo, time signature, end of track), in
// one list ordered by tick, then track, then place in the track, as a player hears them.
// System-exclusive events and the other meta events (names, texts, markers) are passed over
// and counted. Unknown chunks are skipped. Running status is followed (also across meta and
// system-exclusive events, as many writers expect); a data byte where no status came before it
// in its track is refused. Format 2 (independent patterns) and SMPTE time are refused: neither
// has one musical time line to put on steps.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

constexpr size_t MIDI_READ_MAX_FILE_SIZE = size_t(16) << 20;
constexpr int MIDI_READ_MAX_TRACKS = 1024;
constexpr size_t MIDI_READ_MAX_EVENTS = 1000000;

enum class MidiEventKind : uint8_t {
  NOTE_OFF,      // data1 the note, data2 the release velocity
  NOTE_ON,       // data1 the note, data2 the velocity (0 is read as NOTE_OFF)
  KEY_PRESSURE,  // data1 the note, data2 the pressure
  CONTROL,       // data1 the controller, data2 the value
  PROGRAM,       // data1 the program
  CHANNEL_PRESSURE,
  PITCH_BEND,      // value: 0..16383, 8192 the centre
  TEMPO,           // value: microseconds a quarter note
  TIME_SIGNATURE,  // data1 the numerator, data2 the denominator's power of two
  END_OF_TRACK,
};

struct MidiEvent {
  uint64_t tick = 0;
  uint32_t value = 0;
  uint16_t track = 0;  // the track chunk, counted from 0
  MidiEventKind kind = MidiEventKind::NOTE_OFF;
  uint8_t channel = 0;  // 0..15 for channel messages
  uint8_t data1 = 0;
  uint8_t data2 = 0;
};

struct MidiFileData {
  int format = 0;
  int track_count = 0;  // track chunks read
  int ticks_per_quarter = 0;
  std::vector<MidiEvent> events;
  size_t system_exclusive = 0;  // passed over
  size_t other_meta = 0;        // names, texts, markers and the like, passed over
};

enum class MidiReadError {
  NONE,
  CANNOT_OPEN,        // missing, not a regular file, no permission
  TOO_LARGE,          // more than MIDI_READ_MAX_FILE_SIZE bytes
  NOT_MIDI,           // no "MThd" header chunk at the start
  BAD_HEADER,         // a header chunk shorter than six bytes
  FORMAT_2,           // independent patterns
  UNKNOWN_FORMAT,     // a format above 2
  SMPTE_TIME,         // the division counts frames of SMPTE time
  NO_DIVISION,        // 0 ticks a quarter note
  NO_TRACKS,          // the header announces none
  TOO_MANY_TRACKS,    // more than MIDI_READ_MAX_TRACKS announced
  CHUNK_TRUNCATED,    // the file ends inside a chunk's eight-byte head
  CHUNK_PAST_END,     // a chunk's length runs past the end of the file
  MISSING_TRACKS,     // fewer track chunks than the header announces
  LONG_NUMBER,        // a variable-length number of more than four bytes
  NO_RUNNING_STATUS,  // a data byte where no status came before it in the track
  BAD_STATUS,         // a system common or real-time status, which a file cannot hold
  EVENT_PAST_END,     // an event runs past its track chunk's end
  TOO_MANY_EVENTS,    // more than MIDI_READ_MAX_EVENTS events kept
  NO_MEMORY,
};

// Reads `bytes` as a whole file into `out`. On an error `out` is left empty and `offset` (when
// given) says where in the file the reader stopped.
MidiReadError ReadMidiBytes(std::span<const uint8_t> bytes, MidiFileData& out,
                            size_t* offset = nullptr);

// Reads the file at `path` (a regular file only, opened without waiting) into `bytes`, at most
// MIDI_READ_MAX_FILE_SIZE + 1 of them; NONE, CANNOT_OPEN or TOO_LARGE.
MidiReadError ReadMidiFileBytes(const std::string& path, std::vector<uint8_t>& bytes);

// One English sentence for the error, without a full stop.
const char* MidiReadErrorText(MidiReadError error);

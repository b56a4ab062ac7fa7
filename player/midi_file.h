#pragma once
// A small writer of Standard MIDI Files (format 1): each track is built in memory as its
// chunk's event bytes, events appended in time order with their delta times; the file is the
// header chunk and the track chunks, written safely (song/safe_file.h): on any failure the
// temporary file is removed and an existing target is untouched.
//
// Channel events always carry their status byte (no running status), which every reader
// takes and keeps the writer plain.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

// The largest delta time a variable-length quantity can hold; the export keeps every tick
// of a file at or below it, so no delta can exceed it.
constexpr uint64_t MIDI_MAX_TICK = 0x0FFFFFFF;
constexpr uint32_t MIDI_MAX_TEMPO = 0xFFFFFF;  // microseconds per quarter note, 24 bits
constexpr int MIDI_MAX_TICKS_PER_QUARTER = 0x7FFF;
constexpr int MIDI_DRUM_CHANNEL = 9;  // channel 10, counted from 0
constexpr int MIDI_PAN_CONTROLLER = 10;
// Undefined in General MIDI; game players take it as the point their loop returns to.
constexpr int MIDI_LOOP_START_CONTROLLER = 111;
constexpr int MIDI_BEND_CENTRE = 8192;

struct MidiTrackChunk {
  std::vector<uint8_t> bytes;  // the events with their delta times, no chunk header
  uint64_t tick = 0;           // the tick of the last event appended
};

// Channel messages on channel 0..15. A tick before the track's last one is taken as the
// last one (the events of a track are appended in time order).
void AppendNoteOn(MidiTrackChunk& track, uint64_t tick, int channel, int note, int velocity);
void AppendNoteOff(MidiTrackChunk& track, uint64_t tick, int channel, int note);
void AppendControlChange(MidiTrackChunk& track, uint64_t tick, int channel, int controller,
                         int value);
void AppendProgramChange(MidiTrackChunk& track, uint64_t tick, int channel, int program);
// `bend` from -8192 to 8191, 0 in tune.
void AppendPitchBend(MidiTrackChunk& track, uint64_t tick, int channel, int bend);

// Meta events.
void AppendTrackName(MidiTrackChunk& track, uint64_t tick, const std::string& name);
void AppendTempo(MidiTrackChunk& track, uint64_t tick, uint32_t microseconds_per_quarter);
// `numerator` beats of 1/2^`denominator_power` notes a bar; a metronome click a quarter note.
void AppendTimeSignature(MidiTrackChunk& track, uint64_t tick, int numerator,
                         int denominator_power);
void AppendEndOfTrack(MidiTrackChunk& track, uint64_t tick);
// A marker (meta event 6) with `text`, cut to 127 bytes.
void AppendMarker(MidiTrackChunk& track, uint64_t tick, const std::string& text);

enum class MidiWriteResult {
  OK,
  CANNOT_CREATE,  // no file can be started there (folder, permissions)
  WRITE_FAILED,   // writing or committing failed (a full disk); nothing was left
};

// Writes the file to `path` safely: the header chunk (format 1, the tracks' count,
// `ticks_per_quarter`) and one track chunk each, straight from the tracks' bytes.
MidiWriteResult WriteMidiFile(const std::string& path, int ticks_per_quarter,
                              std::span<const MidiTrackChunk> tracks);

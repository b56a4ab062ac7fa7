/*
 * Encodes MIDI events into the byte buffer of a MidiTrackChunk and writes finished chunks out as
 * one file. The Append functions take absolute ticks and pass through PutDelta, which stores the
 * distance from the track's last event and moves track.tick on, so the order of calls is the order
 * in the file. Meta events share AppendMeta. The caller must close each track with
 * AppendEndOfTrack, since WriteMidiFile copies the bytes as they are.
 */
#include "player/midi_file.h"

#include <algorithm>

#include "song/safe_file.h"

namespace {

void PutDelta(MidiTrackChunk& track, uint64_t tick) {
  tick = std::max(tick, track.tick);
  // Capped at 28 bits, which is what the four groups of seven can hold.
  uint32_t delta = uint32_t(std::min(tick - track.tick, MIDI_MAX_TICK));
  track.tick = tick;
  // Seven bits a byte, most significant first, every byte but the last with its top bit set.
  uint8_t groups[4];
  // Groups are collected lowest first and written in reverse: 480 becomes 0x60 and 3, written as
  // 0x83 0x60. The loop runs at least once, so a delta of 0 still gives its one byte.
  int n = 0;
  do {
    groups[n++] = uint8_t(delta & 0x7F);
    delta >>= 7;
  } while (delta);
  while (n > 1)
    track.bytes.push_back(uint8_t(groups[--n] | 0x80));
  track.bytes.push_back(groups[0]);
}

// The kind fills the upper four bits and the channel the lower four; the mask keeps a channel from
// changing the kind.
uint8_t Status(int kind, int channel) {
  return uint8_t(kind | (channel & 0x0F));
}

// A data byte must have its top bit clear, or a reader would take it for a status byte.
uint8_t Data(int value) {
  return uint8_t(std::clamp(value, 0, 127));
}

void AppendMeta(MidiTrackChunk& track, uint64_t tick, uint8_t type, std::span<const uint8_t> data) {
  PutDelta(track, tick);
  track.bytes.push_back(0xFF);
  track.bytes.push_back(type);
  // Every meta event written here is shorter than 128 bytes: its length is one byte.
  track.bytes.push_back(uint8_t(data.size()));
  track.bytes.insert(track.bytes.end(), data.begin(), data.end());
}

// Highest byte first, as the format wants, whatever the machine's own byte order.
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8)
    out.push_back(uint8_t(v >> shift));
}

// The array size admits only four-letter literals; their closing zero is not written.
void PutTag(std::vector<uint8_t>& out, const char (&tag)[5]) {
  for (int i = 0; i < 4; ++i)
    out.push_back(uint8_t(tag[i]));
}

void Put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(uint8_t(v >> 8));
  out.push_back(uint8_t(v));
}

}  // namespace

void AppendNoteOn(MidiTrackChunk& track, uint64_t tick, int channel, int note, int velocity) {
  PutDelta(track, tick);
  track.bytes.insert(track.bytes.end(), {Status(0x90, channel), Data(note), Data(velocity)});
}

void AppendNoteOff(MidiTrackChunk& track, uint64_t tick, int channel, int note) {
  PutDelta(track, tick);
  track.bytes.insert(track.bytes.end(), {Status(0x80, channel), Data(note), 0});
}

void AppendControlChange(MidiTrackChunk& track, uint64_t tick, int channel, int controller,
                         int value) {
  PutDelta(track, tick);
  track.bytes.insert(track.bytes.end(), {Status(0xB0, channel), Data(controller), Data(value)});
}

void AppendProgramChange(MidiTrackChunk& track, uint64_t tick, int channel, int program) {
  PutDelta(track, tick);
  track.bytes.insert(track.bytes.end(), {Status(0xC0, channel), Data(program)});
}

void AppendPitchBend(MidiTrackChunk& track, uint64_t tick, int channel, int bend) {
  // Moves the signed bend to 0..16383, sent as two groups of seven bits, low one first: 0 becomes
  // 8192, bytes 0x00 0x40.
  const int value = std::clamp(bend + MIDI_BEND_CENTRE, 0, 2 * MIDI_BEND_CENTRE - 1);
  PutDelta(track, tick);
  track.bytes.insert(track.bytes.end(),
                     {Status(0xE0, channel), uint8_t(value & 0x7F), uint8_t(value >> 7)});
}

void AppendMarker(MidiTrackChunk& track, uint64_t tick, const std::string& text) {
  // Cut so that the length fits AppendMeta's single byte. The copy must be a named variable, as
  // the span points into it.
  const std::string shown = text.substr(0, 127);
  AppendMeta(track, tick, 0x06, {reinterpret_cast<const uint8_t*>(shown.data()), shown.size()});
}

void AppendTrackName(MidiTrackChunk& track, uint64_t tick, const std::string& name) {
  const std::string shown = name.substr(0, 127);
  AppendMeta(track, tick, 0x03, {reinterpret_cast<const uint8_t*>(shown.data()), shown.size()});
}

void AppendTempo(MidiTrackChunk& track, uint64_t tick, uint32_t microseconds_per_quarter) {
  const uint32_t t = std::min(microseconds_per_quarter, MIDI_MAX_TEMPO);
  // Three bytes, highest first: 500000 is 0x07A120, stored as 07 A1 20.
  const uint8_t data[] = {uint8_t(t >> 16), uint8_t(t >> 8), uint8_t(t)};
  AppendMeta(track, tick, 0x51, data);
}

void AppendTimeSignature(MidiTrackChunk& track, uint64_t tick, int numerator,
                         int denominator_power) {
  // 24 MIDI clocks a metronome click (a quarter note), eight 32nd notes a quarter.
  const uint8_t data[] = {uint8_t(std::clamp(numerator, 1, 255)),
                          uint8_t(std::clamp(denominator_power, 0, 7)), 24, 8};
  AppendMeta(track, tick, 0x58, data);
}

void AppendEndOfTrack(MidiTrackChunk& track, uint64_t tick) {
  AppendMeta(track, tick, 0x2F, {});
}

MidiWriteResult WriteMidiFile(const std::string& path, int ticks_per_quarter,
                              std::span<const MidiTrackChunk> tracks) {
  std::vector<uint8_t> header;
  PutTag(header, "MThd");
  // The length of what follows: three 16-bit fields.
  Put32(header, 6);
  Put16(header, 1);  // format 1: tracks played together
  Put16(header, uint32_t(tracks.size()));
  // The top bit must stay clear, as a set one would mean time-code frames instead of ticks a
  // quarter note.
  Put16(header, uint32_t(std::clamp(ticks_per_quarter, 1, MIDI_MAX_TICKS_PER_QUARTER)));
  SafeFile file;
  if (!BeginSafeFile(file, path)) return MidiWriteResult::CANNOT_CREATE;
  bool written = WriteSafeFile(file, header.data(), header.size());
  for (const MidiTrackChunk& t : tracks) {
    header.clear();
    PutTag(header, "MTrk");
    Put32(header, uint32_t(t.bytes.size()));
    // After the first failed write the short circuit skips all later ones, and the failure is
    // dealt with once below.
    written = written && WriteSafeFile(file, header.data(), header.size()) &&
              WriteSafeFile(file, t.bytes.data(), t.bytes.size());
  }
  if (!written) {
    // A file that was begun ends in either an abort or a commit, and only the commit can give OK.
    AbortSafeFile(file);
    return MidiWriteResult::WRITE_FAILED;
  }
  return CommitSafeFile(file) ? MidiWriteResult::OK : MidiWriteResult::WRITE_FAILED;
}

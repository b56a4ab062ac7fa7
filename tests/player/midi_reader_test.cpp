// The MIDI file reader on bytes made here: what it keeps of well-formed files (running status,
// meta and system-exclusive events, unknown chunks, the order of several tracks) and one error
// for each kind of malformed file, with nothing kept.

#include "player/midi_reader.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Takes ints so that status bytes, numbers and characters such as 'a' can stand in one list
// without narrowing errors; each is cut to its low eight bits.
void Append(Bytes& out, std::initializer_list<int> bytes) {
  for (int b : bytes)
    out.push_back(uint8_t(b));
}
// MIDI files store numbers with the highest byte first, whatever the machine: a length of 12
// becomes 00 00 00 0C.
void AppendU32(Bytes& out, uint32_t v) {
  Append(out, {int(v >> 24), int(v >> 16 & 0xFF), int(v >> 8 & 0xFF), int(v & 0xFF)});
}
// Copies the four characters of the id without its terminator and takes the length from the body,
// so the two agree. A test that needs a false length changes the bytes afterwards.
Bytes Chunk(const char* id, const Bytes& body) {
  Bytes out(id, id + 4);
  AppendU32(out, uint32_t(body.size()));
  out.insert(out.end(), body.begin(), body.end());
  return out;
}
// The chunk is 14 bytes long: id, length and three 16-bit fields. The first track chunk therefore
// starts at offset 14, which the malformed cases rely on. 1025 tracks are written as 04 01.
Bytes Header(int format, int tracks, int division) {
  return Chunk("MThd", {0, uint8_t(format), uint8_t(tracks >> 8), uint8_t(tracks),
                        uint8_t(division >> 8), uint8_t(division & 0xFF)});
}
// The header announces as many tracks as the list holds. Bodies are wrapped as given, without an
// end-of-track event, so a case can stop in the middle of an event.
Bytes File(int format, int division, std::initializer_list<Bytes> tracks) {
  Bytes out = Header(format, int(tracks.size()), division);
  for (const Bytes& t : tracks) {
    const Bytes chunk = Chunk("MTrk", t);
    out.insert(out.end(), chunk.begin(), chunk.end());
  }
  return out;
}
// Delta 0, then the end-of-track meta event with length 0. Alone it is also the body of an empty
// track.
const Bytes END = {0, 0xFF, 0x2F, 0};
// Closes the events with END. Cases where the track's data must run out pass plain bytes to File
// instead, since these four bytes would be read as the rest of the event.
Bytes Track(std::initializer_list<int> events) {
  Bytes t;
  Append(t, events);
  t.insert(t.end(), END.begin(), END.end());
  return t;
}

MidiReadError Read(const Bytes& bytes, MidiFileData& data) {
  return ReadMidiBytes(bytes, data);
}

TEST(MidiReader, KeepsChannelMessagesWithRunningStatusAndPassesOverTheRest) {
  // Deltas carry seven bits a byte: 0x81 0x70 is 1 * 128 + 112 = 240, and the 0x10 after it leads
  // to tick 256. The bend's low seven bits come first: 0x50 * 128 + 0 = 0x2800.
  const Bytes track = Track({
      0x00, 0xFF, 0x03, 3,    'a',  'b',  'c',      // a name: passed over
      0x00, 0xFF, 0x51, 3,    0x07, 0xA1, 0x20,     // tempo 500000
      0x00, 0xFF, 0x58, 4,    3,    2,    24,   8,  // 3/4
      0x00, 0xF0, 3,    0x7E, 0x09, 0xF7,           // system exclusive: passed over
      0x00, 0x90, 60,   100,                        // note on
      0x81, 0x70, 64,   90,                         // running status, delta 240
      0x10, 60,   0,                                // note on velocity 0: an off
      0x00, 0xB0, 10,   20,                         // pan
      0x00, 0xC0, 5,                                // program: one data byte
      0x00, 7,                                      // running status with one byte
      0x00, 0xE0, 0x00, 0x50,                       // pitch-bend 0x2800
      0x00, 0xF7, 1,    0x01,                       // an escape: passed over
      0x00, 0x80, 64,   0,                          // note off, after meta and sysex
  });
  MidiFileData data;
  ASSERT_EQ(Read(File(0, 96, {track}), data), MidiReadError::NONE);
  EXPECT_EQ(data.format, 0);
  EXPECT_EQ(data.ticks_per_quarter, 96);
  // Both the F0 message and the F7 escape count here.
  EXPECT_EQ(data.system_exclusive, 2u);
  // Only the name: the tempo, the signature and the end of track are kept as events of their own.
  EXPECT_EQ(data.other_meta, 1u);
  struct Expected {
    uint64_t tick;
    MidiEventKind kind;
    int data1, data2;
    uint32_t value;
  };
  // The tempo is in value alone. The signature keeps the file's power of two, so 3 and 2 mean 3/4.
  const std::vector<Expected> expected = {
      {0, MidiEventKind::TEMPO, 0, 0, 500000},
      {0, MidiEventKind::TIME_SIGNATURE, 3, 2, 0},
      {0, MidiEventKind::NOTE_ON, 60, 100, 0},
      {240, MidiEventKind::NOTE_ON, 64, 90, 0},
      {256, MidiEventKind::NOTE_OFF, 60, 0, 0},
      {256, MidiEventKind::CONTROL, 10, 20, 0},
      {256, MidiEventKind::PROGRAM, 5, 0, 0},
      {256, MidiEventKind::PROGRAM, 7, 0, 0},
      {256, MidiEventKind::PITCH_BEND, 0, 0x50, 0x2800},
      {256, MidiEventKind::NOTE_OFF, 64, 0, 0},
      {256, MidiEventKind::END_OF_TRACK, 0, 0, 0},
  };
  // Fatal on a difference, because the loop below indexes both lists by the expected size.
  ASSERT_EQ(data.events.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(data.events[i].tick, expected[i].tick);
    EXPECT_EQ(data.events[i].kind, expected[i].kind);
    EXPECT_EQ(data.events[i].data1, expected[i].data1);
    EXPECT_EQ(data.events[i].data2, expected[i].data2);
    EXPECT_EQ(data.events[i].value, expected[i].value);
  }
}

TEST(MidiReader, MergesTracksByTickThenTrackAndSkipsUnknownChunks) {
  // Built by hand to put an unknown chunk between the header and the tracks; the 2 announced does
  // not include it.
  Bytes file = Header(1, 2, 480);
  const Bytes junk = Chunk("XYZW", {1, 2, 3, 4, 5});
  file.insert(file.end(), junk.begin(), junk.end());
  // The first track's note ends at 0x83 0x60 = 3 * 128 + 96 = 480, the second's at 240, so joining
  // the tracks one after the other would give the wrong order.
  for (const Bytes& t : {Track({0x00, 0x91, 50, 1, 0x83, 0x60, 0x81, 50, 0}),
                         Track({0x00, 0x92, 60, 2, 0x81, 0x70, 0x82, 60, 0})}) {
    const Bytes chunk = Chunk("MTrk", t);
    file.insert(file.end(), chunk.begin(), chunk.end());
  }
  Append(file, {0, 0, 0});  // padding after the tracks is not looked at
  MidiFileData data;
  ASSERT_EQ(Read(file, data), MidiReadError::NONE);
  EXPECT_EQ(data.track_count, 2);
  std::vector<std::tuple<uint64_t, int, int>> got;  // tick, track, channel
  for (const MidiEvent& e : data.events)
    if (e.kind != MidiEventKind::END_OF_TRACK) got.push_back({e.tick, e.track, e.channel});
  // Both tracks have an event at tick 0, where the lower track number goes first.
  const std::vector<std::tuple<uint64_t, int, int>> expected = {
      {0, 0, 1}, {0, 1, 2}, {240, 1, 2}, {480, 0, 1}};
  EXPECT_EQ(got, expected);
}

TEST(MidiReader, RefusesEachMalformedFileWithItsOwnError) {
  // 34 bytes: the header's 14, the chunk head's 8 and a body of 12. The cuts and changed bytes
  // below are counted from these.
  const Bytes good = File(1, 96, {Track({0x00, 0x90, 60, 100, 0x60, 0x80, 60, 0})});
  // n must not be more than good.size().
  auto truncated = [&](size_t n) { return Bytes(good.begin(), good.begin() + long(n)); };
  Bytes long_chunk = good;
  long_chunk[14 + 7] = 0x7F;  // the track's length: 2 GB and more
  long_chunk[14 + 4] = 0x7F;
  Bytes long_header = good;
  // The length becomes 0x80000006, which would be negative in a signed 32-bit number.
  long_header[4] = 0x80;  // the header's length: 2 GB
  Bytes missing = Header(1, 2, 96);
  const Bytes one = Chunk("MTrk", END);
  missing.insert(missing.end(), one.begin(), one.end());
  struct Case {
    const char* name;
    Bytes bytes;
    MidiReadError error;
  };
  // Each case breaks one rule. Where two errors could apply the expected one fixes the order of
  // the checks: a header running past the file is CHUNK_PAST_END, not BAD_HEADER. The second
  // track's case needs a valid first track, to show that running status does not carry over.
  const std::vector<Case> cases = {
      {"empty", {}, MidiReadError::NOT_MIDI},
      {"another file", Bytes{'R', 'I', 'F', 'F', 0, 0, 0, 4, 'W', 'A', 'V', 'E'},
       MidiReadError::NOT_MIDI},
      {"short header", Chunk("MThd", {0, 1, 0, 1}), MidiReadError::BAD_HEADER},
      {"header length of 2 GB", long_header, MidiReadError::CHUNK_PAST_END},
      {"format 2", File(2, 96, {END}), MidiReadError::FORMAT_2},
      {"format 3", File(3, 96, {END}), MidiReadError::UNKNOWN_FORMAT},
      {"SMPTE time", File(1, 0xE728, {END}), MidiReadError::SMPTE_TIME},
      {"division 0", File(1, 0, {END}), MidiReadError::NO_DIVISION},
      {"no tracks", Header(1, 0, 96), MidiReadError::NO_TRACKS},
      {"too many tracks", Header(1, 1025, 96), MidiReadError::TOO_MANY_TRACKS},
      {"ends in a chunk's head", truncated(14 + 5), MidiReadError::CHUNK_TRUNCATED},
      {"ends in a track", truncated(good.size() - 3), MidiReadError::CHUNK_PAST_END},
      {"track length of 2 GB", long_chunk, MidiReadError::CHUNK_PAST_END},
      {"fewer tracks than announced", missing, MidiReadError::MISSING_TRACKS},
      {"five-byte number", File(1, 96, {Track({0x81, 0x80, 0x80, 0x80, 0x00, 0x90, 60, 1})}),
       MidiReadError::LONG_NUMBER},
      {"five-byte meta length", File(1, 96, {{0, 0xFF, 1, 0x80, 0x80, 0x80, 0x80, 0x01}}),
       MidiReadError::LONG_NUMBER},
      {"running status at the start", File(1, 96, {Track({0x00, 60, 100})}),
       MidiReadError::NO_RUNNING_STATUS},
      {"running status at a second track's start",
       File(1, 96, {Track({0x00, 0x90, 60, 100}), Track({0x00, 61, 100})}),
       MidiReadError::NO_RUNNING_STATUS},
      {"real-time status", File(1, 96, {Track({0x00, 0xF8})}), MidiReadError::BAD_STATUS},
      {"note cut short", File(1, 96, {{0x00, 0x90, 60}}), MidiReadError::EVENT_PAST_END},
      {"meta longer than its track", File(1, 96, {{0x00, 0xFF, 0x01, 0x20, 'a'}}),
       MidiReadError::EVENT_PAST_END},
      {"sysex longer than its track", File(1, 96, {{0x00, 0xF0, 0x7F, 1}}),
       MidiReadError::EVENT_PAST_END},
      {"delta at the track's end", File(1, 96, {{0x00, 0x90, 60, 1, 0x81}}),
       MidiReadError::EVENT_PAST_END},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MidiFileData data;
    // A leftover event, so that the empty list below proves the reader cleared it.
    data.events.push_back({});
    EXPECT_EQ(Read(c.bytes, data), c.error);
    EXPECT_TRUE(data.events.empty());
    EXPECT_STRNE(MidiReadErrorText(c.error), MidiReadErrorText(MidiReadError::NONE));
  }
}

TEST(MidiReader, BoundsTheEventsAndTheFileSize) {
  // Program changes with running status: two bytes an event, a million and one of them.
  Bytes body = {0x00, 0xC0, 0};
  // With the event already in the body this makes one more than the limit. The missing end of
  // track does not matter, as the count is refused first.
  for (size_t i = 0; i < MIDI_READ_MAX_EVENTS; ++i)
    Append(body, {0x00, 1});
  MidiFileData data;
  EXPECT_EQ(Read(File(0, 96, {body}), data), MidiReadError::TOO_MANY_EVENTS);
  EXPECT_TRUE(data.events.empty());
  Bytes huge = File(0, 96, {END});
  // Adds zeros after a valid file. Such padding is otherwise ignored, so only the size can cause
  // the refusal.
  huge.resize(MIDI_READ_MAX_FILE_SIZE + 1);
  EXPECT_EQ(Read(huge, data), MidiReadError::TOO_LARGE);
}

TEST(MidiReader, ReadsRegularFilesOnly) {
  namespace fs = std::filesystem;
  // The process id keeps test processes running at the same time out of each other's files.
  const fs::path dir = fs::temp_directory_path() / ("murvane-midiread-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const Bytes good = File(0, 96, {END});
  // The temporary stream closes at the end of this statement, so the bytes are on file before they
  // are read back.
  std::ofstream(dir / "a.mid", std::ios::binary)
      .write(reinterpret_cast<const char*>(good.data()), long(good.size()));
  Bytes bytes;
  EXPECT_EQ(ReadMidiFileBytes((dir / "a.mid").string(), bytes), MidiReadError::NONE);
  EXPECT_EQ(bytes, good);
  EXPECT_EQ(ReadMidiFileBytes((dir / "missing.mid").string(), bytes), MidiReadError::CANNOT_OPEN);
  EXPECT_EQ(ReadMidiFileBytes(dir.string(), bytes), MidiReadError::CANNOT_OPEN);
  // Opening a pipe that has no writer normally blocks, so a reader that did not guard against it
  // would hang here instead of failing.
  ASSERT_EQ(::mkfifo((dir / "pipe.mid").c_str(), 0600), 0);
  EXPECT_EQ(ReadMidiFileBytes((dir / "pipe.mid").string(), bytes), MidiReadError::CANNOT_OPEN);
  // Overwrites the size of the good file, so this has to follow the read that compares its bytes.
  fs::resize_file(dir / "a.mid", MIDI_READ_MAX_FILE_SIZE + 1);
  EXPECT_EQ(ReadMidiFileBytes((dir / "a.mid").string(), bytes), MidiReadError::TOO_LARGE);
  fs::remove_all(dir);
}

}  // namespace

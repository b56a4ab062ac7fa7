/*
 * Turns the bytes of a Standard MIDI File into one list of events in time order, with ticks
 * counted from the start. ReadMidiFileBytes loads a file into a buffer, and ReadMidiBytes parses
 * such a buffer: ReadAll checks the header and walks the chunks, and ReadTrack decodes each track
 * chunk and appends to the shared event list, which is sorted once all tracks are in. The first
 * error ends the parse, and ReadMidiBytes then empties the result, so a caller gets a whole file
 * or nothing.
 */
#include "player/midi_reader.h"

#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "song/regular_file.h"

namespace {

// Big-endian, as MIDI stores its numbers. Each byte is widened before the shift, since a byte of
// 128 or more shifted by 24 would not fit a signed int. The caller must have checked that four
// bytes are there.
uint32_t GetU32(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}
uint16_t GetU16(const uint8_t* p) {
  return uint16_t(p[0] << 8 | p[1]);
}

// A cursor over one track chunk; every read is checked against the chunk's end.
struct TrackBytes {
  // p never passes end, which Take relies on when it subtracts the two.
  const uint8_t* p;
  const uint8_t* end;
  MidiReadError error = MidiReadError::NONE;

  // Checks only and moves nothing. It compares n with the bytes left instead of forming p + n,
  // which could point far outside the buffer for a large announced length.
  bool Take(size_t n) {
    if (size_t(end - p) < n) {
      error = MidiReadError::EVENT_PAST_END;
      return false;
    }
    return true;
  }
  bool Byte(uint8_t& out) {
    if (!Take(1)) return false;
    out = *p++;
    return true;
  }
  // A variable-length number: seven bits a byte, at most four bytes (28 bits).
  bool Number(uint32_t& out) {
    // The top bit of a byte says that another follows: 0x81 0x48 gives 1, then 1 << 7 | 0x48 =
    // 200.
    out = 0;
    for (int i = 0; i < 4; ++i) {
      uint8_t b;
      if (!Byte(b)) return false;
      out = out << 7 | (b & 0x7F);
      if (!(b & 0x80)) return true;
    }
    // Reached when the fourth byte still announces another.
    error = MidiReadError::LONG_NUMBER;
    return false;
  }
};

// The number of data bytes of a channel message by its status's high nibble.
int DataBytes(uint8_t status) {
  const int type = status >> 4;
  return type == 0xC || type == 0xD ? 1 : 2;
}

// Events decoded before an error stay in `out`; ReadMidiBytes discards them.
MidiReadError ReadTrack(const uint8_t* data, size_t size, uint16_t track, MidiFileData& out) {
  TrackBytes in{data, data + size};
  // 64 bits, because one delta can be nearly 2^28 and seventeen such deltas already overflow 32
  // bits.
  uint64_t tick = 0;
  // 0 can mean "none" because every real status has its top bit set. Meta and system-exclusive
  // events leave this value as it is.
  uint8_t running = 0;  // no status yet
  while (in.p < in.end) {
    uint32_t delta;
    if (!in.Number(delta)) return in.error;
    // Added before the event is looked at, so the time of events that are skipped still counts for
    // later ones.
    tick += delta;
    uint8_t status;
    if (!in.Byte(status)) return in.error;
    MidiEvent e;
    e.tick = tick;
    e.track = track;
    if (status == 0xFF) {
      uint8_t type;
      uint32_t length;
      if (!in.Byte(type) || !in.Number(length) || !in.Take(length)) return in.error;
      const uint8_t* body = in.p;
      // Moves on by the announced length, not by the bytes used below, so a body longer than
      // expected does not shift the next event.
      in.p += length;
      if (type == 0x2F) {
        e.kind = MidiEventKind::END_OF_TRACK;
      } else if (type == 0x51 && length >= 3) {
        e.kind = MidiEventKind::TEMPO;
        // Microseconds a quarter note: 07 A1 20 is 500000, which is 120 beats a minute.
        e.value = uint32_t(body[0]) << 16 | uint32_t(body[1]) << 8 | body[2];
      } else if (type == 0x58 && length >= 2) {
        e.kind = MidiEventKind::TIME_SIGNATURE;
        e.data1 = body[0];
        // The denominator as a power of two: 6/8 arrives as 6 and 3.
        e.data2 = body[1];
      } else {
        ++out.other_meta;
        continue;
      }
    } else if (status == 0xF0 || status == 0xF7) {
      uint32_t length;
      if (!in.Number(length) || !in.Take(length)) return in.error;
      in.p += length;
      ++out.system_exclusive;
      continue;
    } else if (status >= 0xF1) {
      return MidiReadError::BAD_STATUS;
    } else {
      uint8_t first;
      // A byte below 0x80 here is already the first data byte of a message that repeats the last
      // channel status: after 90 3C 40, the bytes 3E 40 following the next delta are another
      // note-on of channel 0.
      if (status & 0x80) {
        running = status;
        if (!in.Byte(first)) return in.error;
      } else {
        if (!running) return MidiReadError::NO_RUNNING_STATUS;
        first = status;
        status = running;
      }
      uint8_t second = 0;
      if (DataBytes(status) == 2 && !in.Byte(second)) return in.error;
      e.channel = status & 0x0F;
      e.data1 = first & 0x7F;
      e.data2 = second & 0x7F;
      switch (status >> 4) {
        case 0x8:
          e.kind = MidiEventKind::NOTE_OFF;
          break;
        case 0x9:
          // A note-on with velocity 0 is by MIDI convention a note-off, so later code sees one
          // kind of note end.
          e.kind = e.data2 == 0 ? MidiEventKind::NOTE_OFF : MidiEventKind::NOTE_ON;
          break;
        case 0xA:
          e.kind = MidiEventKind::KEY_PRESSURE;
          break;
        case 0xB:
          e.kind = MidiEventKind::CONTROL;
          break;
        case 0xC:
          e.kind = MidiEventKind::PROGRAM;
          break;
        case 0xD:
          e.kind = MidiEventKind::CHANNEL_PRESSURE;
          break;
        default:
          e.kind = MidiEventKind::PITCH_BEND;
          // 14 bits, low seven first: data bytes 0 and 64 give 8192, the centre (no bend).
          e.value = uint32_t(e.data2) << 7 | e.data1;
          break;
      }
    }
    // The list is shared by all tracks, so this limits the whole file, not one track.
    if (out.events.size() >= MIDI_READ_MAX_EVENTS) return MidiReadError::TOO_MANY_EVENTS;
    out.events.push_back(e);
    if (e.kind == MidiEventKind::END_OF_TRACK) break;  // anything after it is not the track's
  }
  return MidiReadError::NONE;
}

// `at` follows the parse so that an error can be located: it stands at a chunk's header while that
// is checked, and at the start of the track's data when ReadTrack fails.
MidiReadError ReadAll(std::span<const uint8_t> bytes, MidiFileData& out, size_t& at) {
  const uint8_t* data = bytes.data();
  const size_t size = bytes.size();
  at = 0;
  if (size > MIDI_READ_MAX_FILE_SIZE) return MidiReadError::TOO_LARGE;
  if (size < 8 || std::memcmp(data, "MThd", 4) != 0) return MidiReadError::NOT_MIDI;
  const uint32_t header_length = GetU32(data + 4);
  at = 8;
  // The size check above keeps size - 8 from wrapping, and this check with the next one makes the
  // reads up to data + 13 stay inside the buffer.
  if (header_length > size - 8) return MidiReadError::CHUNK_PAST_END;
  if (header_length < 6) return MidiReadError::BAD_HEADER;
  const int format = GetU16(data + 8);
  const int announced = GetU16(data + 10);
  const uint16_t division = GetU16(data + 12);
  if (format == 2) return MidiReadError::FORMAT_2;
  if (format > 2) return MidiReadError::UNKNOWN_FORMAT;
  if (division & 0x8000) return MidiReadError::SMPTE_TIME;
  if (division == 0) return MidiReadError::NO_DIVISION;
  if (announced == 0) return MidiReadError::NO_TRACKS;
  if (announced > MIDI_READ_MAX_TRACKS) return MidiReadError::TOO_MANY_TRACKS;
  out.format = format;
  out.ticks_per_quarter = division;

  // Uses the announced length, so a header longer than six bytes is skipped whole.
  at = 8 + size_t(header_length);
  int tracks = 0;
  // Bytes after the announced tracks are not looked at (some writers pad their files).
  while (tracks < announced) {
    if (at == size) return MidiReadError::MISSING_TRACKS;
    if (size - at < 8) return MidiReadError::CHUNK_TRUNCATED;
    const uint32_t length = GetU32(data + at + 4);
    const bool is_track = std::memcmp(data + at, "MTrk", 4) == 0;
    // Subtracts from the size rather than adding to `at`; at least 8 bytes are known to be left,
    // so it cannot wrap.
    if (length > size - at - 8) return MidiReadError::CHUNK_PAST_END;
    at += 8;
    // Chunks of other types are stepped over and do not count towards the announced tracks.
    if (is_track) {
      const MidiReadError e = ReadTrack(data + at, length, uint16_t(tracks), out);
      if (e != MidiReadError::NONE) return e;
      ++tracks;
    }
    at += length;
  }
  out.track_count = tracks;
  // Each track is in time order already; a stable sort keeps track and place for equal ticks.
  std::stable_sort(out.events.begin(), out.events.end(),
                   [](const MidiEvent& a, const MidiEvent& b) { return a.tick < b.tick; });
  return MidiReadError::NONE;
}

}  // namespace

// `offset` may be null. It is written on success too, and is then the position just after the last
// announced track.
MidiReadError ReadMidiBytes(std::span<const uint8_t> bytes, MidiFileData& out, size_t* offset) {
  out = MidiFileData{};
  size_t at = 0;
  MidiReadError e;
  try {
    e = ReadAll(bytes, out, at);
  } catch (const std::bad_alloc&) {
    e = MidiReadError::NO_MEMORY;
  }
  if (e != MidiReadError::NONE) out = MidiFileData{};
  if (offset) *offset = at;
  return e;
}

// On every failure `bytes` is left empty and the descriptor is closed.
MidiReadError ReadMidiFileBytes(const std::string& path, std::vector<uint8_t>& bytes) {
  bytes.clear();
  int fd = -1;
  if (OpenRegularFile(path, fd) != OpenForReading::OPENED) return MidiReadError::CANNOT_OPEN;
  // One byte above the maximum, so that a file of exactly the maximum size can be told from a
  // larger one.
  const size_t limit = MIDI_READ_MAX_FILE_SIZE + 1;
  struct stat info;
  if (::fstat(fd, &info) != 0) {
    ::close(fd);
    return MidiReadError::CANNOT_OPEN;
  }
  if (info.st_size > off_t(MIDI_READ_MAX_FILE_SIZE)) {
    ::close(fd);
    return MidiReadError::TOO_LARGE;
  }
  try {
    // The size is only a first guess: the file may grow while it is read.
    bytes.resize(std::min(size_t(info.st_size) + 1, limit));
    size_t got = 0;
    while (got < limit) {
      // A full buffer must grow first, since a read of 0 bytes would look like the end of the
      // file. The extra byte in the first guess keeps the size above 0, so doubling works even
      // when the reported size is 0: 1, 2, 4 and so on.
      if (got == bytes.size()) bytes.resize(std::min(bytes.size() * 2, limit));
      const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
      // Interrupted by a signal before any data came; this must be tested before the general
      // failure below.
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        ::close(fd);
        bytes.clear();
        return MidiReadError::CANNOT_OPEN;
      }
      if (n == 0) break;
      got += size_t(n);
    }
    // Cuts off the unused tail, also when the file turned out shorter than reported.
    bytes.resize(got);
  } catch (const std::bad_alloc&) {
    ::close(fd);
    bytes.clear();
    return MidiReadError::NO_MEMORY;
  }
  ::close(fd);
  // Catches a file that passed the size check above but grew while it was read.
  if (bytes.size() > MIDI_READ_MAX_FILE_SIZE) {
    bytes.clear();
    return MidiReadError::TOO_LARGE;
  }
  return MidiReadError::NONE;
}

// Returns string literals, which the caller must not free. The limits are written out in the
// texts, so a change to a MIDI_READ_MAX constant needs a change here too.
const char* MidiReadErrorText(MidiReadError error) {
  switch (error) {
    case MidiReadError::NONE:
      return "no error";
    case MidiReadError::CANNOT_OPEN:
      return "the file cannot be opened for reading";
    case MidiReadError::TOO_LARGE:
      return "the file is larger than 16 MB, more than any MIDI file of a song";
    case MidiReadError::NOT_MIDI:
      return "not a MIDI file (no MThd header)";
    case MidiReadError::BAD_HEADER:
      return "the MIDI header is shorter than six bytes";
    case MidiReadError::FORMAT_2:
      return "a MIDI file of format 2 (independent patterns) cannot be imported";
    case MidiReadError::UNKNOWN_FORMAT:
      return "the MIDI file's format is none of 0, 1 and 2";
    case MidiReadError::SMPTE_TIME:
      return "the MIDI file counts SMPTE time, not beats, and cannot be put on steps";
    case MidiReadError::NO_DIVISION:
      return "the MIDI file gives 0 ticks a quarter note";
    case MidiReadError::NO_TRACKS:
      return "the MIDI file announces no tracks";
    case MidiReadError::TOO_MANY_TRACKS:
      return "the MIDI file announces more than 1024 tracks";
    case MidiReadError::CHUNK_TRUNCATED:
      return "the MIDI file ends inside a chunk's header";
    case MidiReadError::CHUNK_PAST_END:
      return "a chunk of the MIDI file is longer than the rest of the file";
    case MidiReadError::MISSING_TRACKS:
      return "the MIDI file ends before all the tracks its header announces";
    case MidiReadError::LONG_NUMBER:
      return "a number in the MIDI file is longer than four bytes";
    case MidiReadError::NO_RUNNING_STATUS:
      return "a MIDI track has data before any status byte";
    case MidiReadError::BAD_STATUS:
      return "a MIDI track holds a status byte a file cannot hold";
    case MidiReadError::EVENT_PAST_END:
      return "an event runs past the end of its MIDI track";
    case MidiReadError::TOO_MANY_EVENTS:
      return "the MIDI file holds more than a million events";
    case MidiReadError::NO_MEMORY:
      return "there is not enough memory to read the MIDI file";
  }
  return "the MIDI file cannot be read";
}

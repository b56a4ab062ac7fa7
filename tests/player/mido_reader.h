#pragma once
// Reads a MIDI file with an independent reader: Debian's python3-mido, through
// tests/read_midi.py run by /usr/bin/python3 (MURVANE_MIDI_READER names the script), whose
// JSON is taken apart with Qt's JSON reader. Then what the tests compare: each track's notes
// (a note-on paired with its note-off), controller values, pitch-bends and meta events, all at
// absolute ticks.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdio>
#include <string>
#include <vector>

namespace mido_test {

struct Message {
  std::string type;
  int64_t tick = 0;
  QJsonObject fields;  // everything mido gives: channel, note, velocity, control, value, ...

  int Get(const char* name) const { return fields.value(name).toInt(-100000); }
};

struct Track {
  std::string name;
  std::vector<Message> messages;
};

struct MidiRead {
  bool ok = false;
  int type = -1;
  int ticks_per_beat = 0;
  double length = 0;  // seconds, as mido reckons it from the tempo
  std::vector<Track> tracks;
};

// A note as it sounds: from its note-on to the first note-off of the same note and channel.
struct Note {
  int64_t tick = 0;
  int64_t length = 0;
  int channel = 0;
  int note = 0;
  int velocity = 0;
  bool operator==(const Note&) const = default;
};

inline void PrintTo(const Note& n, std::ostream* os) {
  *os << "{tick " << n.tick << ", length " << n.length << ", ch " << n.channel << ", note "
      << n.note << ", vel " << n.velocity << "}";
}

inline MidiRead ReadWithMido(const std::string& path) {
  MidiRead read;
  const std::string command = "/usr/bin/python3 '" MURVANE_MIDI_READER "' '" + path + "' 2>&1";
  std::FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) {
    ADD_FAILURE() << "cannot run " << command;
    return read;
  }
  QByteArray output;
  char buffer[65536];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
    output.append(buffer, qsizetype(n));
  const int status = ::pclose(pipe);
  if (status != 0) {
    ADD_FAILURE() << "mido could not read " << path << ": " << output.toStdString();
    return read;
  }
  const QJsonObject file = QJsonDocument::fromJson(output).object();
  read.type = file.value("type").toInt(-1);
  read.ticks_per_beat = file.value("ticks_per_beat").toInt();
  read.length = file.value("length").toDouble();
  for (const QJsonValue& t : file.value("tracks").toArray()) {
    Track track;
    track.name = t.toObject().value("name").toString().toStdString();
    for (const QJsonValue& m : t.toObject().value("messages").toArray()) {
      const QJsonObject o = m.toObject();
      track.messages.push_back(
          {o.value("type").toString().toStdString(), int64_t(o.value("tick").toDouble()), o});
    }
    read.tracks.push_back(std::move(track));
  }
  read.ok = true;
  return read;
}

// The notes of a track in the order they start; a note still on at the end has length -1.
inline std::vector<Note> NotesOf(const Track& track) {
  std::vector<Note> notes;
  std::vector<size_t> open;
  for (const Message& m : track.messages) {
    const bool on = m.type == "note_on" && m.Get("velocity") > 0;
    const bool off = m.type == "note_off" || (m.type == "note_on" && !on);
    if (off) {
      for (size_t i = 0; i < open.size(); ++i) {
        Note& n = notes[open[i]];
        if (n.note == m.Get("note") && n.channel == m.Get("channel")) {
          n.length = m.tick - n.tick;
          open.erase(open.begin() + long(i));
          break;
        }
      }
    }
    if (on) {
      open.push_back(notes.size());
      notes.push_back({m.tick, -1, m.Get("channel"), m.Get("note"), m.Get("velocity")});
    }
  }
  return notes;
}

// Messages of one type as (tick, the named field) pairs, in order.
inline std::vector<std::pair<int64_t, int>> ValuesOf(const Track& track, const char* type,
                                                     const char* field) {
  std::vector<std::pair<int64_t, int>> out;
  for (const Message& m : track.messages)
    if (m.type == type) out.push_back({m.tick, m.Get(field)});
  return out;
}

// The ticks of the messages of one type.
inline std::vector<int64_t> TicksOf(const Track& track, const char* type) {
  std::vector<int64_t> out;
  for (const Message& m : track.messages)
    if (m.type == type) out.push_back(m.tick);
  return out;
}

// The pan controller's values on a track.
inline std::vector<std::pair<int64_t, int>> PansOf(const Track& track) {
  std::vector<std::pair<int64_t, int>> out;
  for (const Message& m : track.messages)
    if (m.type == "control_change" && m.Get("control") == 10)
      out.push_back({m.tick, m.Get("value")});
  return out;
}

inline const Track* TrackNamed(const MidiRead& read, const std::string& prefix) {
  for (const Track& t : read.tracks)
    if (t.name.rfind(prefix, 0) == 0) return &t;
  return nullptr;
}

}  // namespace mido_test

#pragma once
// Writes MIDI files with an independent writer, Debian's python3-mido, through
// tests/write_midi.py run by /usr/bin/python3 (MURVANE_MIDI_WRITER names the script): the
// tests describe the files' events at absolute ticks, the script turns them into tracks.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace mido_test {

struct MidoEvent {
  int64_t tick;
  std::string type;    // a mido message or meta message type
  std::string fields;  // JSON members, e.g. "\"channel\": 0, \"note\": 60"
};

struct MidoFile {
  int type = 1;
  int ticks_per_beat = 480;
  std::vector<std::vector<MidoEvent>> tracks;

  // Adds a note: its on and off on `channel`.
  void Note(size_t track, int64_t tick, int64_t length, int channel, int note, int velocity) {
    Grow(track);
    const std::string where =
        "\"channel\": " + std::to_string(channel) + ", \"note\": " + std::to_string(note);
    tracks[track].push_back(
        {tick, "note_on", where + ", \"velocity\": " + std::to_string(velocity)});
    tracks[track].push_back({tick + length, "note_off", where + ", \"velocity\": 0"});
  }
  void Add(size_t track, int64_t tick, const std::string& type, const std::string& fields) {
    Grow(track);
    tracks[track].push_back({tick, type, fields});
  }
  void Tempo(size_t track, int64_t tick, int microseconds) {
    Add(track, tick, "set_tempo", "\"tempo\": " + std::to_string(microseconds));
  }
  void Grow(size_t track) {
    if (tracks.size() <= track) tracks.resize(track + 1);
  }

  std::string Json() const {
    std::string out = "{\"type\": " + std::to_string(type) +
                      ", \"ticks_per_beat\": " + std::to_string(ticks_per_beat) + ", \"tracks\": [";
    for (size_t t = 0; t < tracks.size(); ++t) {
      out += t ? ", [" : "[";
      for (size_t i = 0; i < tracks[t].size(); ++i) {
        const MidoEvent& e = tracks[t][i];
        out += (i ? ", [" : "[") + std::to_string(e.tick) + ", \"" + e.type + "\", {" + e.fields +
               "}]";
      }
      out += "]";
    }
    return out + "]}";
  }
};

// Writes `file` to `path` with mido; false (and a test failure) when mido refuses.
inline bool WriteWithMido(const MidoFile& file, const std::string& path) {
  const std::string command = "/usr/bin/python3 '" MURVANE_MIDI_WRITER "' '" + path + "'";
  std::FILE* pipe = ::popen(command.c_str(), "w");
  if (!pipe) {
    ADD_FAILURE() << "cannot run " << command;
    return false;
  }
  const std::string json = file.Json();
  std::fwrite(json.data(), 1, json.size(), pipe);
  if (::pclose(pipe) != 0) {
    ADD_FAILURE() << "mido could not write " << path << " from " << json;
    return false;
  }
  return true;
}

}  // namespace mido_test

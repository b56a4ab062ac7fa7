#pragma once
// Test helpers for the song model: hooks that record every call in order, and lists built
// straight into a track's pool.

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "song/song.h"

// Fills every hook of `song` with a recorder that appends one line per call to `calls`.
inline void RecordHooks(Song& song, std::vector<std::string>& calls) {
  auto add = [&calls](std::string s) { calls.push_back(std::move(s)); };
  song.hooks.show_wait = [add](int w) { add("wait " + std::to_string(w)); };
  song.hooks.build_grid_strips = [add](int b, int s) {
    add("grid " + std::to_string(b) + "x" + std::to_string(s));
  };
  song.hooks.select_melody_wave = [add](int t, int w) {
    add("melody " + std::to_string(t) + " " + std::to_string(w));
    return 1;
  };
  song.hooks.load_drum_wave = [add](int d, int w) {
    add("drum " + std::to_string(d) + " " + std::to_string(w));
    return 1;
  };
  song.hooks.seek_play_position = [add](int s) { add("seek " + std::to_string(s)); };
  song.hooks.scroll_set_measure = [add](int m) { add("scroll " + std::to_string(m)); };
  song.hooks.show_play_position = [add](int m, int s) {
    add("readout " + std::to_string(m) + " " + std::to_string(s));
  };
  song.hooks.preview_note = [add](int k, int t, int f) {
    add("preview " + std::to_string(k) + " " + std::to_string(t) + " " + std::to_string(f));
  };
  song.hooks.message_box = [add](const std::string& text, const std::string& caption) {
    add("message " + caption + ": " + text);
  };
  song.hooks.stop_program = [add] { add("stop"); };
}

// The default song with a pool of `capacity` entries on every track.
inline void InitWithPools(Song& song, uint16_t capacity) {
  song.InitDefaults();
  SongSettings s;
  song.GetSettings(s);
  s.note_capacity = capacity;
  song.SetSettings(s, SETTINGS_CAPACITY);
}

struct EventSpec {
  int32_t pos;
  uint8_t key;
  uint8_t length;
  uint8_t volume = 200;
  uint8_t pan = 6;

  bool operator==(const EventSpec&) const = default;
};

// Makes `events` (in the given order) the list of `track`, in pool entries 0..n-1.
inline void SetList(Song& song, int track, const std::vector<EventSpec>& events) {
  Track& t = song.tracks[track];
  for (NoteEvent* e = t.pool.begin(); e != t.pool.end(); ++e)
    *e = NoteEvent{};
  t.head = nullptr;
  NoteEvent* last = nullptr;
  NoteEvent* entry = t.pool.begin();
  for (const EventSpec& s : events) {
    *entry = NoteEvent{last, nullptr, s.pos, s.length, s.key, s.volume, s.pan};
    if (last)
      last->next = entry;
    else
      t.head = entry;
    last = entry++;
  }
}

inline std::vector<EventSpec> ListOf(const Song& song, int track) {
  std::vector<EventSpec> out;
  for (const NoteEvent* e = song.tracks[track].head; e; e = e->next)
    out.push_back({e->pos, e->key, e->length, e->volume, e->pan});
  return out;
}

// Settings compared field by field (the records have padding, so no memcmp).
inline bool SameSettings(const SongSettings& a, const SongSettings& b) {
  if (a.wait_ms != b.wait_ms || a.beats_per_bar != b.beats_per_bar ||
      a.steps_per_beat != b.steps_per_beat || a.note_capacity != b.note_capacity ||
      a.loop_start != b.loop_start || a.loop_end != b.loop_end)
    return false;
  for (int t = 0; t < TRACK_COUNT; ++t) {
    if (a.track_settings[t].freq_adjust != b.track_settings[t].freq_adjust ||
        a.track_settings[t].wave_index != b.track_settings[t].wave_index)
      return false;
  }
  return true;
}

inline void WriteBytes(const std::filesystem::path& p, const std::vector<uint8_t>& b) {
  std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), b.size());
}

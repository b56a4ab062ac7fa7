#pragma once
// The one song in memory: settings, sixteen tracks whose events live in preallocated pools as
// sorted doubly linked lists, and the operations on them. Standard library only: everything
// this model needs from sound, view or window code goes through `SongHooks`.

#include <cstdint>
#include <memory>
#include <string>

#include "song/song_hooks.h"

// In a NoteEvent's key, volume or pan: "no value" (not a note / no volume change / no pan change).
constexpr uint8_t UNSET = 255;

constexpr int TRACK_COUNT = 16;
constexpr int MELODY_TRACK_COUNT = 8;  // tracks 0..7 are melody, 8..15 drums
constexpr int DRUM_TRACK_COUNT = 8;
constexpr int KEY_COUNT = 96;  // eight octaves of twelve semitones
constexpr int PAN_CENTRE = 6;
constexpr int PAN_MAX = 12;
constexpr int VOLUME_MAX = 254;
constexpr int MELODY_WAVE_MAX = 99;  // highest wave table entry
constexpr int DRUM_WAVE_MAX = 8;     // highest drum sample index
constexpr uint16_t DEFAULT_NOTE_CAPACITY = 10000;
inline constexpr const char* DEFAULT_SONG_PATH = "NewData.mrv";  // a new song's file

// One pool entry; while `length` is not 0 it is on its track's list.
struct NoteEvent {
  NoteEvent* prev = nullptr;
  NoteEvent* next = nullptr;
  int32_t pos = 0;
  uint8_t length = 0;  // 1..255; 1 for a pan/volume event; 0 = free entry
  uint8_t key = UNSET;
  uint8_t volume = UNSET;
  uint8_t pan = UNSET;
};

// The fixed event storage of one track. `capacity` entries, all allocated at once.
struct NotePool {
  std::unique_ptr<NoteEvent[]> entries;
  uint16_t capacity = 0;

  NoteEvent* begin() const { return entries.get(); }
  NoteEvent* end() const { return entries.get() + capacity; }
};

struct TrackSettings {
  uint16_t freq_adjust = 0;  // 100..1900, 1000 = no adjustment; used by melody tracks
  uint8_t wave_index = 0;    // melody: wave table entry 0..99; drum: sample index 0..8
};

struct Track {
  TrackSettings settings;
  NotePool pool;  // no entries before the first allocation
  NoteEvent* head = nullptr;

  bool HasPool() const { return pool.entries != nullptr; }
};

struct SongSettings {
  uint16_t wait_ms = 0;
  uint8_t beats_per_bar = 0;
  uint8_t steps_per_beat = 0;
  uint16_t note_capacity = 0;
  int32_t loop_start = 0;
  int32_t loop_end = 0;
  TrackSettings track_settings[TRACK_COUNT];
};

// Selects the fields `Song::SetSettings` applies. The two highest bits are ignored.
using SettingsMask = uint8_t;
constexpr SettingsMask SETTINGS_WAIT = 1;
constexpr SettingsMask SETTINGS_GRID = 2;
constexpr SettingsMask SETTINGS_CAPACITY = 4;
constexpr SettingsMask SETTINGS_LOOP = 8;
constexpr SettingsMask SETTINGS_FREQ_ADJUST = 16;
constexpr SettingsMask SETTINGS_WAVE = 32;
constexpr SettingsMask SETTINGS_ALL = 0xFF;
// What the settings dialog applies on OK: wait, grid, loop range and the pitch adjustments (not
// the pool size, not the waves, which the wave dialog sets).
constexpr SettingsMask SETTINGS_DIALOG_MASK =
    SETTINGS_WAIT | SETTINGS_GRID | SETTINGS_LOOP | SETTINGS_FREQ_ADJUST;

// An inclusive step range on one track.
struct RangeSpec {
  int8_t track = 0;
  int32_t from_pos = 0;
  int32_t to_pos = 0;
};

struct CopySpec {
  RangeSpec source;
  int8_t dest_track = 0;
  int32_t dest_pos = 0;
  int32_t repeat = 0;  // copies placed one after another, each `span` steps long
};

// Why `Song::CopyRange` refused a copy (it then changed nothing).
enum class CopyRefusal {
  NONE,            // not refused
  BAD_REQUEST,     // the song plays, a track is out of range or has no pool, the count is
                   // below 1, the source range is reversed, or there is no room to snapshot it
  PAST_LAST_STEP,  // the copies would run past the largest step a song has
  NO_ROOM,         // the destination track has too few free entries for the copies
};

struct ShiftSpec {
  RangeSpec range;
  uint8_t amount = 0;
  uint8_t direction = 0;  // 0 = add, anything else = subtract
};

// Playback safety. While the step clock runs, the audio thread reads this song's lists and
// settings (the sequencer's cursors point into the pools) and takes no lock that the edits
// take: so nothing may change the song while it plays. The program keeps every path that
// changes it (mouse edits, New, Open, the settings, wave and range dialogs) out of reach while
// `play_state.playing` is set, and every entry point below that changes the song first asks
// `SongMayChange` (song/playback_guard.h), which refuses, or aborts in the test programs, when
// the `playback_running` hook says the clock runs. Reading the song is always allowed.
struct Song {
  uint16_t wait_ms = 0;
  uint8_t beats_per_bar = 0;
  uint8_t steps_per_beat = 0;
  uint16_t note_capacity = 0;
  int32_t loop_start = 0;
  int32_t loop_end = 0;
  Track tracks[TRACK_COUNT];
  int8_t current_track = 0;

  // Room for one track's events, allocated with the pools, so that a copy onto an overlapping
  // part of its own track can hold the source events without allocating.
  NotePool copy_scratch;

  // The current song file; Save and Load only read it.
  std::string song_path = DEFAULT_SONG_PATH;

  // Calls into the other layers; each one that is empty does nothing.
  SongHooks hooks;

  int StepsPerMeasure() const { return beats_per_bar * steps_per_beat; }

  // Set-up, settings and pools. Of the operations below, the const and static ones only read
  // the song; every other one changes it and is refused while it plays (the playback guard's
  // test reads this list and runs each of them).
  int InitDefaults();
  void GetSettings(SongSettings& out) const;
  int SetSettings(const SongSettings& in, SettingsMask mask);
  int AllocateNotes(uint16_t capacity);
  void ReleaseNotes();
  static NoteEvent* FindFreeNote(const NotePool& pool);
  int CountEvents(int track) const;
  int CountEvents(int track, int32_t first, int32_t last) const;
  void CountNoteUsage(int track, int* used, int* free) const;

  // Single-event edits on the list of `current_track`.
  int PlaceNote(int32_t pos, int key);
  int CutNote(int32_t pos, int key);
  int SetPanEvent(int32_t pos, int pan);
  int SetVolumeEvent(int32_t pos, int volume);
  int RemoveEventAt(int32_t pos);

  // Range edits on any track.
  int DeleteRange(const RangeSpec& range);
  // 1 when copied; 0 when refused, with the reason in `refusal` when it is given.
  int CopyRange(const CopySpec& spec, CopyRefusal* refusal = nullptr);
  int ShiftPan(const ShiftSpec& spec);
  int ShiftKey(const ShiftSpec& spec);
  int ShiftVolume(const ShiftSpec& spec);

  // The song file at `song_path`.
  int Save() const;
  int Load();
};

// The program's one song.
extern Song the_song;

// Frees `event`: unlinks it from `track`'s list and marks its entry free.
void FreeEvent(Track& track, NoteEvent* event);

#include "player/midi_import.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <functional>
#include <new>
#include <tuple>

#include "player/midi_export.h"
#include "player/midi_file.h"
#include "song/song.h"
#include "sound/drum_sample_data.h"
#include "sound/drum_voice.h"

namespace {

constexpr uint32_t DEFAULT_TEMPO = 500000;  // 120 quarter notes a minute, as MIDI assumes
constexpr int MIN_WAIT_MS = 60;             // the settings dialog's range
constexpr int MAX_WAIT_MS = 2000;
constexpr int MAX_NOTE_STEPS = 255;
constexpr int DRUM_CHANNEL = MIDI_DRUM_CHANNEL;

// The settings dialog's grids, in the order ties are decided.
struct Grid {
  int beats_per_bar, steps_per_beat;
};
constexpr Grid GRIDS[] = {{4, 4}, {4, 3}, {4, 6}, {4, 2}, {3, 4}, {3, 3}, {3, 6}};

// General MIDI drum notes 27..87 to the nine sounds (drum_names: bass drum, snare, brighter
// snare, low tom, closed hi-hat, open hi-hat, crash, hand clap, wood block), by kind of sound:
// kicks and surdos to the bass drum, toms, bongos, congas, timbales and cuicas to the tom,
// short metal and shakers to the closed hi-hat, cymbals to the crash, clicks, bells and blocks
// to the wood block. The export's notes (36, 38, 40, 45, 42, 46, 49, 39, 76) give back their
// sound.
constexpr int FIRST_DRUM_NOTE = 27;
constexpr int8_t DRUM_SOUND_OF_NOTE[] = {
    8, 7, 8, 8, 8, 8, 8, 8,                          // 27..34 clicks, slap, scratches, sticks
    0, 0, 8, 1, 7, 2, 3, 4, 3, 4, 3, 5, 3, 3, 6, 3,  // 35..50
    6, 6, 6, 4, 6, 8, 6, 8, 6,                       // 51..59 rides, tambourine, cowbell
    3, 3, 3, 3, 3, 3, 3, 8, 8, 4, 4, 8, 8, 4, 5,     // 60..74 bongos .. guiros
    8, 8, 8, 3, 3, 8, 8, 4, 4, 6, 7, 0, 0,           // 75..87 claves .. surdos
};
static_assert(sizeof DRUM_SOUND_OF_NOTE == 87 - FIRST_DRUM_NOTE + 1);
// Where a ninth sound must share a track: the sound nearest each one.
constexpr int DRUM_KIN[DRUM_NAME_COUNT] = {3, 2, 1, 0, 5, 4, 5, 1, 7};

struct Note {
  uint64_t on = 0, off = 0;  // ticks
  int32_t step = 0, end = 0;
  int key = 0;  // the MIDI note until placed, then the song's key
  int velocity = 0;
  int pan = 64;  // controller 10 at the note-on
  int bend = 0;  // -8192..8191 at the note-on
  bool bend_moved = false;
  int channel = 0;
};

struct PanChange {
  uint64_t tick;
  int channel;
  int value;
};

// What the pass over the events found.
struct Performance {
  std::vector<Note> notes;
  std::vector<PanChange> pans;
  uint32_t tempo = DEFAULT_TEMPO;
  int numerator = 4, denominator_power = 2;
  uint64_t end_tick = 0;
  int program[16] = {};  // each channel's at its first note
};

void Gather(const MidiFileData& file, Performance& out, MidiImportReport& report) {
  bool have_tempo = false, have_signature = false;
  // The tempo and signature in effect, against which a later one is a change.
  uint32_t tempo_now = 0;
  int signature_now = 0;
  int program[16] = {}, pan[16], bend[16] = {};
  bool played[16] = {};
  uint64_t first_tick[16] = {};
  std::fill(std::begin(pan), std::end(pan), 64);
  // The sounding note of each channel and key (an index into out.notes), or -1.
  std::vector<int> sounding(16 * 128, -1);
  std::vector<int> open_by_channel[16];
  for (const MidiEvent& e : file.events) {
    out.end_tick = std::max(out.end_tick, e.tick);
    const int ch = e.channel;
    switch (e.kind) {
      case MidiEventKind::TEMPO:
        if (!have_tempo) {
          have_tempo = true;
          if (e.value > 0) out.tempo = e.value;
        } else if (e.value != tempo_now) {
          ++report.tempo_changes;
        }
        tempo_now = e.value;
        break;
      case MidiEventKind::TIME_SIGNATURE:
        if (!have_signature) {
          have_signature = true;
          if (e.data1 > 0 && e.data2 <= 6) {
            out.numerator = e.data1;
            out.denominator_power = e.data2;
          }
        } else if ((e.data1 << 8 | e.data2) != signature_now) {
          ++report.time_signature_changes;
        }
        signature_now = e.data1 << 8 | e.data2;
        break;
      case MidiEventKind::PROGRAM:
        // On the tick of the channel's first note (from another track, say) it is still the
        // channel's program.
        if (!played[ch] || first_tick[ch] == e.tick) {
          program[ch] = e.data1;
          out.program[ch] = e.data1;
        } else if (e.data1 != program[ch]) {
          ++report.program_changes;
          program[ch] = e.data1;
        }
        break;
      case MidiEventKind::CONTROL:
        if (e.data1 != MIDI_PAN_CONTROLLER) {
          ++report.passed_over;
          break;
        }
        if (e.data2 == pan[ch]) break;
        pan[ch] = e.data2;
        // On a note's own tick it is that note's pan; later, a change under it.
        for (int i : open_by_channel[ch])
          if (out.notes[size_t(i)].on == e.tick) out.notes[size_t(i)].pan = e.data2;
        out.pans.push_back({e.tick, ch, e.data2});
        break;
      case MidiEventKind::PITCH_BEND: {
        const int b = int(e.value) - MIDI_BEND_CENTRE;
        if (b != bend[ch]) {
          for (int i : open_by_channel[ch]) {
            Note& n = out.notes[size_t(i)];
            if (n.on == e.tick)
              n.bend = b;
            else
              n.bend_moved = true;
          }
        }
        bend[ch] = b;
        break;
      }
      case MidiEventKind::NOTE_ON:
      case MidiEventKind::NOTE_OFF: {
        int& slot = sounding[size_t(ch * 128 + e.data1)];
        if (slot >= 0) {
          out.notes[size_t(slot)].off = e.tick;
          auto& open = open_by_channel[ch];
          open.erase(std::find(open.begin(), open.end(), slot));
          slot = -1;
        }
        if (e.kind == MidiEventKind::NOTE_OFF) break;
        if (!played[ch]) first_tick[ch] = e.tick;
        played[ch] = true;
        Note n;
        n.on = n.off = e.tick;
        n.key = e.data1;
        n.velocity = e.data2;
        n.pan = pan[ch];
        n.bend = bend[ch];
        n.channel = ch;
        slot = int(out.notes.size());
        open_by_channel[ch].push_back(slot);
        out.notes.push_back(n);
        break;
      }
      case MidiEventKind::END_OF_TRACK:
        break;
      default:
        ++report.passed_over;
        break;
    }
  }
  // A note still on at the end lasts to the file's last tick.
  for (const auto& open : open_by_channel)
    for (int i : open)
      out.notes[size_t(i)].off = out.end_tick;
}

// Step of `tick` on a grid of `steps_per_quarter` steps a quarter note, rounded to nearest.
int64_t StepOf(uint64_t tick, int steps_per_quarter, int ticks_per_quarter) {
  const uint64_t twice = tick * uint64_t(steps_per_quarter) * 2 + uint64_t(ticks_per_quarter);
  return int64_t(twice / (2 * uint64_t(ticks_per_quarter)));
}

// The distance of `tick` from its step, in twelfths of a tick (the same unit for every grid).
uint64_t StepError(uint64_t tick, int steps_per_quarter, int ticks_per_quarter) {
  const uint64_t scaled = tick * uint64_t(steps_per_quarter);
  const uint64_t step = uint64_t(StepOf(tick, steps_per_quarter, ticks_per_quarter));
  const uint64_t on_grid = step * uint64_t(ticks_per_quarter);
  const uint64_t d = scaled > on_grid ? scaled - on_grid : on_grid - scaled;
  return d * uint64_t(12 / steps_per_quarter);
}

int WaitOf(uint32_t tempo, int steps_per_beat) {
  return int((uint64_t(tempo) + 500 * uint64_t(steps_per_beat)) /
             (1000 * uint64_t(steps_per_beat)));
}

void ChooseGrid(const Performance& p, int ticks_per_quarter, MidiImportReport& report) {
  // Bars of three quarter notes, or half or twice that, get three beats a measure.
  const int64_t quarters_x8 = int64_t(p.numerator) * 32 >> p.denominator_power;
  const bool in_three = quarters_x8 == 24 || quarters_x8 == 12 || quarters_x8 == 48;
  const int beats = in_three ? 3 : 4;
  struct Score {
    bool wait_out;
    bool other_beats;
    uint64_t onsets, ends;
    int order;
  };
  Score best{};
  int chosen = -1;
  for (int g = 0; g < int(std::size(GRIDS)); ++g) {
    const int spb = GRIDS[g].steps_per_beat;
    const int wait = WaitOf(p.tempo, spb);
    Score s{wait < MIN_WAIT_MS || wait > MAX_WAIT_MS, GRIDS[g].beats_per_bar != beats, 0, 0, g};
    for (const Note& n : p.notes) {
      s.onsets += StepError(n.on, spb, ticks_per_quarter);
      // A drum hit's length does not sound: only melody ends count.
      if (n.channel != DRUM_CHANNEL) s.ends += StepError(n.off, spb, ticks_per_quarter);
    }
    const auto key = [](const Score& x) {
      return std::tuple(x.wait_out, x.other_beats, x.onsets, x.ends, x.order);
    };
    if (chosen < 0 || key(s) < key(best)) {
      best = s;
      chosen = g;
    }
  }
  report.beats_per_bar = GRIDS[chosen].beats_per_bar;
  report.steps_per_beat = GRIDS[chosen].steps_per_beat;
  const int wait = WaitOf(p.tempo, report.steps_per_beat);
  report.tempo_kept = !best.wait_out;
  report.wait_ms = std::clamp(wait, MIN_WAIT_MS, MAX_WAIT_MS);
}

struct Event {
  int32_t pos;
  uint8_t key, length, volume, pan;
};

struct Line {
  std::vector<Note> notes;  // in onset order
};

// Places one track's events into its pool (already sorted, one per position); those past
// its capacity are counted. The number of notes kept.
int FillTrack(Song& song, int t, const std::vector<Event>& events, MidiImportReport& report) {
  Track& track = song.tracks[t];
  const size_t n = std::min(events.size(), size_t(track.pool.capacity));
  NoteEvent* pool = track.pool.begin();
  int notes = 0;
  for (size_t i = 0; i < n; ++i) {
    const Event& e = events[i];
    pool[i] = NoteEvent{i > 0 ? &pool[i - 1] : nullptr,
                        i + 1 < n ? &pool[i + 1] : nullptr,
                        e.pos,
                        e.length,
                        e.key,
                        e.volume,
                        e.pan};
    notes += e.key != UNSET;
  }
  for (size_t i = n; i < events.size(); ++i) {
    if (events[i].key != UNSET)
      ++report.past_capacity;
    else
      ++report.pans_past_capacity;
  }
  track.head = n > 0 ? pool : nullptr;
  return notes;
}

// The song's freq_adjust (100..1900) whose bends the export writes for each note's key: the
// value nearest 1000 that gives every note its own bend, or else the first bent note's.
int TuningOf(const Line& line, MidiImportReport& report) {
  bool bent = false;
  for (const Note& n : line.notes) {
    if (n.bend_moved) ++report.bends_not_followed;
    bent |= n.bend != 0;
  }
  if (!bent) return 1000;
  // The freq_adjust values that give `bend` at `key`: bends grow with freq_adjust.
  const auto range = [](int key, int bend) {
    int lo = 100, hi = 1901;  // first value whose bend reaches `bend`
    while (lo < hi) {
      const int mid = (lo + hi) / 2;
      if (MidiPitchOfKey(key, mid).bend >= bend)
        hi = mid;
      else
        lo = mid + 1;
    }
    int first = lo;
    lo = 100, hi = 1901;  // first value whose bend passes `bend`
    while (lo < hi) {
      const int mid = (lo + hi) / 2;
      if (MidiPitchOfKey(key, mid).bend > bend)
        hi = mid;
      else
        lo = mid + 1;
    }
    return std::pair(first, lo - 1);
  };
  int lo = 100, hi = 1900;
  int last_key = -1, last_bend = 0;
  for (const Note& n : line.notes) {
    if (n.key == last_key && n.bend == last_bend) continue;
    last_key = n.key;
    last_bend = n.bend;
    const auto [a, b] = range(n.key, n.bend);
    lo = std::max(lo, a);
    hi = std::min(hi, b);
  }
  if (lo <= hi) return std::clamp(1000, lo, hi);
  // No one value gives every bend: the first bent note's, the others counted.
  const Note* first = &line.notes.front();
  for (const Note& n : line.notes)
    if (n.bend != 0) {
      first = &n;
      break;
    }
  const auto [a, b] = range(first->key, first->bend);
  const int tuning = a <= b ? std::clamp(1000, a, b) : std::min(a, 1900);
  for (const Note& n : line.notes)
    if (!n.bend_moved && MidiPitchOfKey(n.key, tuning).bend != n.bend) ++report.bends_not_followed;
  return tuning;
}

// Moves the line by whole octaves so that the most notes (then the smallest move) fall on the
// keys; drops the notes still outside.
void FitKeys(Line& line, MidiImportReport& report) {
  int best_shift = 0, best_out = -1;
  for (int shift : {0, 12, -12, 24, -24, 36, -36}) {
    int out = 0;
    for (const Note& n : line.notes)
      out += n.key + shift < 0 || n.key + shift >= KEY_COUNT;
    if (best_out < 0 || out < best_out) {
      best_out = out;
      best_shift = shift;
    }
  }
  if (best_shift != 0) ++report.lines_moved;
  std::vector<Note> kept;
  kept.reserve(line.notes.size());
  for (Note n : line.notes) {
    n.key += best_shift;
    if (n.key < 0 || n.key >= KEY_COUNT) {
      ++report.outside_keys;
      continue;
    }
    kept.push_back(n);
  }
  line.notes = std::move(kept);
}

// The most notes of `notes` (sorted by step) that sound at once.
int Polyphony(const std::vector<Note>& notes) {
  std::vector<int32_t> ends;  // a min-heap of the sounding notes' ends
  int most = 0;
  for (const Note& n : notes) {
    while (!ends.empty() && ends.front() <= n.step) {
      std::pop_heap(ends.begin(), ends.end(), std::greater<>());
      ends.pop_back();
    }
    ends.push_back(n.end);
    std::push_heap(ends.begin(), ends.end(), std::greater<>());
    most = std::max(most, int(ends.size()));
  }
  return most;
}

// A channel's notes (or several channels' merged) onto `lines` lines: chords highest first,
// each note on the first free line, else on the line whose note began earliest (cut there).
std::vector<Line> SplitLines(std::vector<Note>& notes, int lines, MidiImportReport& report) {
  std::sort(notes.begin(), notes.end(), [](const Note& a, const Note& b) {
    return a.step != b.step ? a.step < b.step : a.key > b.key;
  });
  std::vector<Line> out(static_cast<size_t>(lines));
  for (const Note& n : notes) {
    int chosen = -1;
    for (int l = 0; l < lines && chosen < 0; ++l)
      if (out[size_t(l)].notes.empty() || out[size_t(l)].notes.back().end <= n.step) chosen = l;
    if (chosen < 0) {
      int32_t earliest = n.step;
      for (int l = 0; l < lines; ++l)
        if (out[size_t(l)].notes.back().step < earliest) {
          earliest = out[size_t(l)].notes.back().step;
          chosen = l;
        }
      if (chosen < 0) {
        ++report.no_track_free;
        continue;
      }
      out[size_t(chosen)].notes.back().end = n.step;
      ++report.notes_cut;
    }
    out[size_t(chosen)].notes.push_back(n);
  }
  return out;
}

struct Group {
  std::vector<Note> notes;
  int first_channel = 0;
  int channels = 1;
  int program = 0;
  int lines = 1;
  int need = 1;
};

void BuildMelody(Song& song, std::vector<Note>& notes, const int (&programs)[16],
                 const std::vector<PanChange>& pans, int steps_per_quarter, int ticks_per_quarter,
                 MidiImportReport& report) {
  // The channels, each with its program at its first note.
  std::vector<Group> groups;
  for (int ch = 0; ch < 16; ++ch) {
    if (ch == DRUM_CHANNEL) continue;
    Group g;
    g.first_channel = ch;
    for (const Note& n : notes)
      if (n.channel == ch) g.notes.push_back(n);
    if (g.notes.empty()) continue;
    g.program = programs[ch];
    groups.push_back(std::move(g));
  }
  // More channels than tracks: the two with the fewest notes share one.
  while (groups.size() > size_t(MELODY_TRACK_COUNT)) {
    std::stable_sort(groups.begin(), groups.end(), [](const Group& a, const Group& b) {
      return a.notes.size() > b.notes.size();
    });
    Group small = std::move(groups.back());
    groups.pop_back();
    Group& other = groups.back();
    if (small.notes.size() > other.notes.size()) other.program = small.program;
    other.notes.insert(other.notes.end(), small.notes.begin(), small.notes.end());
    other.first_channel = std::min(other.first_channel, small.first_channel);
    other.channels += small.channels;
    ++report.channels_merged;
  }
  std::sort(groups.begin(), groups.end(),
            [](const Group& a, const Group& b) { return a.first_channel < b.first_channel; });

  // One note a key and step in a group: the loudest of those that fall together.
  for (Group& g : groups) {
    std::stable_sort(g.notes.begin(), g.notes.end(), [](const Note& a, const Note& b) {
      return a.step != b.step ? a.step < b.step : a.key > b.key;
    });
    std::vector<Note> kept;
    for (const Note& n : g.notes) {
      if (!kept.empty() && kept.back().step == n.step && kept.back().key == n.key) {
        ++report.notes_merged;
        if (n.velocity > kept.back().velocity) kept.back().velocity = n.velocity;
        kept.back().end = std::max(kept.back().end, n.end);
        continue;
      }
      kept.push_back(n);
    }
    g.notes = std::move(kept);
    g.need = Polyphony(g.notes);
  }
  // The free tracks, one at a time, to the group that needs most lines more.
  int free_tracks = MELODY_TRACK_COUNT - int(groups.size());
  while (free_tracks > 0) {
    Group* most = nullptr;
    for (Group& g : groups)
      if (g.need > g.lines && (!most || g.need - g.lines > most->need - most->lines)) most = &g;
    if (!most) break;
    ++most->lines;
    --free_tracks;
  }
  bool own_tracks = true;
  for (const Group& g : groups)
    own_tracks &= g.channels == 1 && g.lines == 1 && g.first_channel < MELODY_TRACK_COUNT;

  int next_track = 0;
  for (Group& g : groups) {
    std::vector<Line> lines = SplitLines(g.notes, g.lines, report);
    for (Line& line : lines) {
      const int t = own_tracks ? g.first_channel : next_track++;
      if (line.notes.empty()) continue;
      for (Note& n : line.notes)
        n.key -= MIDI_NOTE_OF_KEY_0;
      FitKeys(line, report);
      if (line.notes.empty()) continue;
      TrackSettings& settings = song.tracks[t].settings;
      settings.wave_index = uint8_t(MidiImportWave(g.program));
      settings.freq_adjust = uint16_t(TuningOf(line, report));
      ++report.melody_tracks;

      // The notes, and a pan event where the channel's pan changes under a sounding note.
      std::vector<Event> events;
      events.reserve(line.notes.size());
      size_t p = 0;
      for (size_t i = 0; i < line.notes.size(); ++i) {
        const Note& n = line.notes[i];
        int32_t length = n.end - n.step;
        if (length > MAX_NOTE_STEPS) {
          length = MAX_NOTE_STEPS;
          ++report.notes_cut;
        }
        const uint8_t pan = uint8_t(MidiImportPan(n.pan));
        events.push_back({n.step, uint8_t(n.key), uint8_t(length),
                          uint8_t(MidiImportVolume(n.velocity, false)), pan});
        // Pan changes of the note's channels after its note-on, on steps it still sounds.
        uint8_t sounding_pan = pan;
        const int32_t stop = std::min(
            n.step + length, i + 1 < line.notes.size() ? line.notes[i + 1].step : n.step + length);
        while (p < pans.size() && pans[p].tick <= n.on)
          ++p;
        for (size_t q = p; q < pans.size(); ++q) {
          const PanChange& c = pans[q];
          const int32_t at = int32_t(
              std::min<int64_t>(StepOf(c.tick, steps_per_quarter, ticks_per_quarter), INT32_MAX));
          if (at >= stop) break;
          if (c.channel != n.channel || at <= n.step) continue;
          const uint8_t value = uint8_t(MidiImportPan(c.value));
          if (value == sounding_pan) continue;
          sounding_pan = value;
          if (events.back().pos == at) {
            events.back().pan = value;
          } else {
            events.push_back({at, UNSET, 1, UNSET, value});
          }
        }
      }
      const int kept = FillTrack(song, t, events, report);
      report.notes += kept;
      report.pan_events +=
          int(std::min(events.size(), size_t(song.tracks[t].pool.capacity))) - kept;
    }
  }
}

void BuildDrums(Song& song, const std::vector<Note>& notes, MidiImportReport& report) {
  // The hits of each sound.
  std::vector<Note> hits[DRUM_NAME_COUNT];
  for (const Note& n : notes) {
    const int sound = MidiDrumSoundOfNote(n.key);
    if (sound < 0) {
      ++report.outside_keys;
      continue;
    }
    hits[sound].push_back(n);
  }
  auto used = [&] {
    int count = 0;
    for (const auto& h : hits)
      count += !h.empty();
    return count;
  };
  // Nine sounds for eight tracks: the least used plays with its kin.
  while (used() > DRUM_TRACK_COUNT) {
    int least = -1;
    for (int s = 0; s < DRUM_NAME_COUNT; ++s)
      if (!hits[s].empty() && (least < 0 || hits[s].size() < hits[least].size())) least = s;
    auto& kin = hits[DRUM_KIN[least]];
    report.drum_sounds_merged += int(hits[least].size());
    kin.insert(kin.end(), hits[least].begin(), hits[least].end());
    hits[least].clear();
  }
  bool own_tracks = hits[DRUM_NAME_COUNT - 1].empty();
  int next_track = MELODY_TRACK_COUNT;
  for (int s = 0; s < DRUM_NAME_COUNT; ++s) {
    if (hits[s].empty()) continue;
    const int t = own_tracks ? MELODY_TRACK_COUNT + s : next_track++;
    std::stable_sort(hits[s].begin(), hits[s].end(),
                     [](const Note& a, const Note& b) { return a.step < b.step; });
    const uint8_t key = uint8_t(MidiImportDrumKey(s));
    std::vector<Event> events;
    for (const Note& n : hits[s]) {
      const uint8_t volume = uint8_t(MidiImportVolume(n.velocity, true));
      if (!events.empty() && events.back().pos == n.step) {
        ++report.notes_merged;
        events.back().volume = std::max(events.back().volume, volume);
        continue;
      }
      events.push_back({n.step, key, 1, volume, uint8_t(MidiImportPan(n.pan))});
    }
    song.tracks[t].settings.wave_index = uint8_t(s);
    ++report.drum_tracks;
    report.drum_hits += FillTrack(song, t, events, report);
  }
}

MidiImportResult Import(const MidiFileData& file, uint16_t capacity, Song& song,
                        MidiImportReport& report) {
  Performance p;
  Gather(file, p, report);
  report.passed_over += file.system_exclusive;
  const int tpq = file.ticks_per_quarter;
  ChooseGrid(p, tpq, report);
  const int spb = report.steps_per_beat;
  const int32_t spm = report.beats_per_bar * spb;
  const int32_t last_step = MIDI_IMPORT_MEASURES * spm;

  // Onto steps; what starts past the last measure is left out.
  std::vector<Note> melody, drums;
  int64_t end_step = StepOf(p.end_tick, spb, tpq);
  for (Note& n : p.notes) {
    const int64_t step = StepOf(n.on, spb, tpq);
    if (step >= last_step) {
      ++report.past_last_measure;
      continue;
    }
    n.step = int32_t(step);
    n.end = int32_t(std::clamp<int64_t>(StepOf(n.off, spb, tpq), step + 1, step + 1000000));
    end_step = std::max<int64_t>(end_step, n.end);
    (n.channel == DRUM_CHANNEL ? drums : melody).push_back(n);
  }
  // Pan changes past the last measure change nothing in the song.
  std::erase_if(p.pans, [&](const PanChange& c) { return StepOf(c.tick, spb, tpq) >= last_step; });

  // A new song's settings and fresh pools; every entry free.
  song.note_capacity = capacity;
  if (!song.AllocateNotes(capacity)) return MidiImportResult::NO_MEMORY;
  for (Track& t : song.tracks)
    t.settings = TrackSettings{1000, 0};
  song.wait_ms = uint16_t(report.wait_ms);
  song.beats_per_bar = uint8_t(report.beats_per_bar);
  song.steps_per_beat = uint8_t(spb);
  song.loop_start = 0;
  const int64_t measures = (end_step + spm - 1) / spm;
  song.loop_end = int32_t(std::clamp<int64_t>(measures, 1, MIDI_IMPORT_MEASURES) * spm);
  if (end_step == 0) song.loop_end = (MIDI_IMPORT_MEASURES - 2) * spm;  // as a new song's

  BuildMelody(song, melody, p.program, p.pans, spb, tpq, report);
  BuildDrums(song, drums, report);
  return MidiImportResult::OK;
}

}  // namespace

MidiImportResult ImportMidiBytes(std::span<const uint8_t> bytes, Song& song,
                                 MidiImportReport& report, MidiReadError& read_error,
                                 uint16_t capacity) {
  report = MidiImportReport{};
  MidiFileData file;
  read_error = ReadMidiBytes(bytes, file);
  if (read_error == MidiReadError::NO_MEMORY) return MidiImportResult::NO_MEMORY;
  if (read_error != MidiReadError::NONE) return MidiImportResult::UNREADABLE;
  try {
    return Import(file, capacity, song, report);
  } catch (const std::bad_alloc&) {
    return MidiImportResult::NO_MEMORY;
  }
}

MidiImportResult ImportMidiFile(const std::string& path, Song& song, MidiImportReport& report,
                                MidiReadError& read_error) {
  report = MidiImportReport{};
  std::vector<uint8_t> bytes;
  read_error = ReadMidiFileBytes(path, bytes);
  if (read_error == MidiReadError::NO_MEMORY) return MidiImportResult::NO_MEMORY;
  if (read_error != MidiReadError::NONE) return MidiImportResult::UNREADABLE;
  return ImportMidiBytes(bytes, song, report, read_error, DEFAULT_NOTE_CAPACITY);
}

int MidiDrumSoundOfNote(int note) {
  if (note < FIRST_DRUM_NOTE || note >= FIRST_DRUM_NOTE + int(sizeof DRUM_SOUND_OF_NOTE)) return -1;
  return DRUM_SOUND_OF_NOTE[note - FIRST_DRUM_NOTE];
}

int MidiImportVolume(int velocity, bool drum) {
  // The volumes the export gives each velocity, worked out once for each curve.
  static const auto tables = [] {
    std::array<std::array<uint8_t, 128>, 2> t{};
    for (int kind = 0; kind < 2; ++kind) {
      for (int v = 0; v < 128; ++v) {
        int best = 0, best_miss = 1 << 30, best_far = 1 << 30;
        for (int volume = 0; volume <= VOLUME_MAX; ++volume) {
          const int32_t level =
              kind ? std::min(volume * 8 - 1960, 0) : std::min(volume * 8 - 2040, 0);
          const int miss = std::abs(MidiVelocityOfLevel(level) - v);
          const int far = std::abs(volume - 200);
          if (miss < best_miss || (miss == best_miss && far < best_far)) {
            best = volume;
            best_miss = miss;
            best_far = far;
          }
        }
        t[size_t(kind)][size_t(v)] = uint8_t(best);
      }
    }
    return t;
  }();
  return tables[drum ? 1 : 0][size_t(std::clamp(velocity, 0, 127))];
}

int MidiImportPan(int controller_value) {
  int best = PAN_CENTRE, best_d = 1 << 30;
  for (int pan = 0; pan <= PAN_MAX; ++pan) {
    const int d = std::abs(MidiPanValue(pan) - controller_value);
    // Ties go to the side nearer the centre.
    if (d < best_d || (d == best_d && std::abs(pan - PAN_CENTRE) < std::abs(best - PAN_CENTRE))) {
      best = pan;
      best_d = d;
    }
  }
  return best;
}

int MidiImportWave(int program) {
  static const auto programs = [] {
    std::array<int, MELODY_WAVE_MAX + 1> p{};
    for (int w = 0; w <= MELODY_WAVE_MAX; ++w)
      p[size_t(w)] = MidiProgramOfWave(w);
    return p;
  }();
  // The first wave of that program; else of the nearest program in its family of eight;
  // else of the nearest program.
  int best = 0, best_score = 1 << 30;
  for (int w = 0; w <= MELODY_WAVE_MAX; ++w) {
    const int p = programs[size_t(w)];
    const int score = (p / 8 == program / 8 ? 0 : 1000) + std::abs(p - program);
    if (score < best_score) {
      best = w;
      best_score = score;
    }
  }
  return best;
}

// A drum sound's own pitch: the key whose rate (key x 800 + 100) is nearest its sample's.
int MidiImportDrumKey(int sound) {
  if (sound < 0 || sound >= DRUM_NAME_COUNT) return 0;
  const EmbeddedSample* s = FindEmbeddedSample(drum_names[sound]);
  if (!s || s->size < 28) return 36;
  const uint32_t rate = uint32_t(s->bytes[24]) | uint32_t(s->bytes[25]) << 8 |
                        uint32_t(s->bytes[26]) << 16 | uint32_t(s->bytes[27]) << 24;
  return std::clamp(int((int64_t(rate) - 100 + 400) / 800), 0, KEY_COUNT - 1);
}

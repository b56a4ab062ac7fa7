/*
 * Loads one input as a song file and names the first property the load breaks. The input goes to
 * disk and is loaded over a prepared song whose whole state has just been recorded. After a
 * refusal the song is compared with that record; after an accepted load its tracks and settings
 * are checked, it is saved and compared with the input byte by byte, and the saved file is loaded
 * in turn. One song and one list of recorded calls serve every input, so each load starts from a
 * rebuilt song.
 */
#include "fuzz/load_check.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "song/song_file_format.h"
#include "song/song_messages.h"
#include "tests/song/song_recorder.h"
#include "tests/song/track_check.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

// Everything in the song a load may touch, down to every pool entry's links, so that "exactly
// as before" means exactly.
struct FullState {
  SongSettings settings;
  int note_capacity;
  int current_track;
  std::string song_path;
  // The links are compared as raw addresses, which works because both states come from the same
  // song, whose pools must not move.
  struct Entry {
    const NoteEvent* prev;
    const NoteEvent* next;
    int32_t pos;
    uint8_t length, key, volume, pan;
    bool operator==(const Entry&) const = default;
  };
  std::vector<std::vector<Entry>> pools;
  std::vector<const NoteEvent*> pool_starts;
  std::vector<const NoteEvent*> heads;

  explicit FullState(const Song& s)
      : note_capacity(s.note_capacity), current_track(s.current_track), song_path(s.song_path) {
    s.GetSettings(settings);
    // Goes through the pool by address instead of following the list, so free entries are recorded
    // too.
    for (const Track& t : s.tracks) {
      std::vector<Entry> entries;
      for (const NoteEvent* e = t.pool.begin(); e != t.pool.end(); ++e)
        entries.push_back({e->prev, e->next, e->pos, e->length, e->key, e->volume, e->pan});
      pools.push_back(std::move(entries));
      pool_starts.push_back(t.pool.begin());
      heads.push_back(t.head);
    }
  }

  // "" when equal, else what differs first.
  std::string Difference(const FullState& o) const {
    if (!SameSettings(settings, o.settings)) return "settings";
    if (note_capacity != o.note_capacity) return "note_capacity";
    if (current_track != o.current_track) return "current_track";
    if (song_path != o.song_path) return "song_path";
    for (int t = 0; t < TRACK_COUNT; ++t) {
      const std::string track = "track " + std::to_string(t) + ": ";
      // A moved pool changes the addresses in it, so this is tested before the heads and links.
      if (pool_starts[t] != o.pool_starts[t]) return track + "pool reallocated";
      if (heads[t] != o.heads[t]) return track + "head";
      if (pools[t] != o.pools[t]) return track + "pool entries";
    }
    return "";
  }
};

// What an accepted load must give back on a second load: settings, lists and pool usage.
struct LoadedSong {
  SongSettings settings;
  std::vector<std::vector<EventSpec>> lists;
  std::vector<int> used;

  explicit LoadedSong(const Song& s) {
    s.GetSettings(settings);
    for (int t = 0; t < TRACK_COUNT; ++t) {
      // Events are kept as values without addresses, so a second load may place them elsewhere in
      // the pool.
      lists.push_back(ListOf(s, t));
      int u = 0, f = 0;
      s.CountNoteUsage(t, &u, &f);
      used.push_back(u);
    }
  }
  bool operator==(const LoadedSong& o) const {
    return SameSettings(settings, o.settings) && lists == o.lists && used == o.used;
  }
};

// Writes in a loop because one write may take only part of the bytes. An empty input skips the
// loop and leaves an empty file, which counts as success.
bool WriteFile(const std::string& path, const uint8_t* data, size_t size) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd, data + done, size - done);
    if (n <= 0) break;
    done += size_t(n);
  }
  // close is called first in the test, so the descriptor is released after a short write too.
  return ::close(fd) == 0 && done == size;
}

Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

bool IsReservedByte(size_t i) {
  return i >= SONG_FILE_TRACKS_OFFSET && i < SONG_FILE_HEADER_END &&
         (i - SONG_FILE_TRACKS_OFFSET) % SONG_FILE_TRACK_SIZE == 3;
}

// The file a save writes is the loaded file itself, less what the loader ignores: the two
// version characters (written as "01"), the reserved byte of each track (written as 0) and
// whatever follows the event data.
std::string CompareWithInput(const uint8_t* input, size_t size, const Bytes& saved) {
  // These two size tests make the indexing below valid: no byte past the input's end is read, and
  // bytes 4 and 5 exist. A shorter saved file is allowed because of trailing bytes.
  if (saved.size() > size) return "the saved file is longer than the loaded one";
  if (saved.size() < SONG_FILE_HEADER_END) return "the saved file has no complete header";
  if (saved[4] != '0' || saved[5] != '1') return "the saved magic is not Mrv-01";
  for (size_t i = 0; i < saved.size(); ++i) {
    if (i == 4 || i == 5) continue;
    if (IsReservedByte(i)) {
      if (saved[i] != 0) return "reserved byte " + std::to_string(i) + " saved as non-zero";
    } else if (saved[i] != input[i]) {
      return "byte " + std::to_string(i) + " saved differently from the loaded file";
    }
  }
  return "";
}

std::string PrivateFolder() {
  std::string base = "/dev/shm";
  if (::access(base.c_str(), W_OK) != 0) base = fs::temp_directory_path().string();
  std::string pattern = base + "/murvane-load-check-XXXXXX";
  // mkdtemp replaces the six X in place with a name not yet taken, so fuzzing processes running
  // side by side keep apart.
  if (!::mkdtemp(pattern.data())) std::abort();  // nothing can be checked without files
  return pattern;
}

}  // namespace

LoadChecker::LoadChecker() : dir_(PrivateFolder()) {
  input_path_ = dir_ + "/input.mrv";
  saved_path_ = dir_ + "/saved.mrv";
  RecordHooks(song_, calls_);
  InitWithPools(song_, CHECK_POOL_CAPACITY);
}

LoadChecker::~LoadChecker() {
  // The error code keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  fs::remove_all(dir_, ignored);
}

// A song unlike any input: its own settings, one full pool, a pool with a free entry between
// entries in use, and events on a melody and a drum track, so that a partial load, or a load
// that leaves the old song's entries marked in use, shows.
void LoadChecker::MakePreviousSong() {
  song_.wait_ms = 77;
  song_.beats_per_bar = 3;
  song_.steps_per_beat = 5;
  song_.loop_start = -3;
  song_.loop_end = 1000;
  for (int t = 0; t < TRACK_COUNT; ++t)
    song_.tracks[t].settings = {uint16_t(1000 + 37 * t), uint8_t(t < 8 ? 50 + t : t - 8)};
  // The song still holds what the last input left, so every list is emptied before the new ones
  // are set.
  for (int t = 0; t < TRACK_COUNT; ++t)
    SetList(song_, t, {});
  std::vector<EventSpec> full;
  for (int i = 0; i < CHECK_POOL_CAPACITY; ++i)
    full.push_back({3 * i, uint8_t(i), 2});
  SetList(song_, 3, full);
  SetList(song_, 0, {{0, 36, 4}, {4, UNSET, 1, 90, UNSET}, {6, 40, 2, 200, 3}, {9, 95, 255}});
  // head->next is the event at step 4; it is set and then freed because a list alone would leave
  // no gap.
  FreeEvent(song_.tracks[0], song_.tracks[0].head->next);
  SetList(song_, 12, {{-7, 36, 1}, {100000, UNSET, 1, UNSET, 0}});
  song_.current_track = 5;
  song_.song_path = input_path_;
}

LoadOutcome LoadChecker::Check(const uint8_t* data, size_t size) {
  LoadOutcome out;
  if (!WriteFile(input_path_, data, size)) {
    out.fault = "the input could not be written to " + input_path_;
    return out;
  }
  MakePreviousSong();
  const FullState before(song_);
  // Calls recorded for the last input would otherwise count against this load.
  calls_.clear();
  const int result = song_.Load();

  if (result == 0) {
    const std::string refusal = std::string("message ") + CAPTION_LOAD + ": " + MSG_FILE_UNUSABLE;
    // The whole list is compared, so a missing message, a second one or any other call is a fault.
    if (calls_ != std::vector<std::string>{refusal}) {
      out.fault = "a refusal made other calls than the refusal message (" +
                  std::to_string(calls_.size()) + " calls)";
    } else if (const std::string d = FullState(song_).Difference(before); !d.empty()) {
      out.fault = "a refusal changed the song: " + d;
    }
    return out;
  }
  // Set for every result but 0, so an outcome can be both accepted and faulty.
  out.accepted = true;
  if (result != 1) {
    out.fault = "Load returned " + std::to_string(result);
    return out;
  }
  for (const std::string& c : calls_) {
    // rfind from position 0 matches only at the start; other recorded calls are allowed.
    if (c.rfind("message", 0) == 0 || c == "stop") {
      out.fault = "an accepted load called \"" + c + "\"";
      return out;
    }
  }
  for (int t = 0; t < TRACK_COUNT; ++t) {
    if (std::string f = CheckTrack(song_, t); !f.empty()) {
      out.fault = "after an accepted load, " + f;
      return out;
    }
    const int wave_max = t < MELODY_TRACK_COUNT ? MELODY_WAVE_MAX : DRUM_WAVE_MAX;
    if (song_.tracks[t].settings.wave_index > wave_max) {
      out.fault = "track " + std::to_string(t) + " loaded a wave index out of range";
      return out;
    }
  }
  if (song_.beats_per_bar == 0 || song_.steps_per_beat == 0) {
    out.fault = "an accepted load left a grid of 0";
    return out;
  }
  if (song_.note_capacity != before.note_capacity || song_.current_track != before.current_track ||
      song_.song_path != before.song_path) {
    out.fault = "an accepted load changed what the file does not hold";
    return out;
  }

  // Taken before the save and without song_path, so switching the path below is no difference.
  const LoadedSong loaded(song_);
  song_.song_path = saved_path_;
  if (song_.Save() != 1) {
    out.fault = "the loaded song could not be saved";
    return out;
  }
  if (std::string f = CompareWithInput(data, size, ReadFile(saved_path_)); !f.empty()) {
    out.fault = f;
    return out;
  }
  // With the previous song back in place, the second load has to bring everything from the file; a
  // load that did nothing would otherwise pass. This also resets song_path to the input, so the
  // saved path is set again afterwards.
  MakePreviousSong();
  song_.song_path = saved_path_;
  if (song_.Load() != 1) {
    out.fault = "the saved song was refused";
  } else if (!(LoadedSong(song_) == loaded)) {
    out.fault = "saving and loading again gave another song";
  }
  return out;
}

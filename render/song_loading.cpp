#include "render/song_loading.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "song/regular_file.h"
#include "song/song.h"
#include "song/song_file_format.h"
#include "song/song_messages.h"

bool NamesAFile(const std::string& path, std::string& reason) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::file_status status = fs::status(path, ec);
  if (!fs::exists(status)) {
    reason = "no such file";
    return false;
  }
  if (fs::is_directory(status)) {
    reason = "it is a folder";
    return false;
  }
  return true;
}

namespace {

// What is wrong with a file the checker refused.
const char* Refusal(SongFileCheck check) {
  switch (check) {
    case SongFileCheck::OK:
      return "";
    case SongFileCheck::BAD_MAGIC:
      return "not a Murvane song file";
    case SongFileCheck::TRUNCATED:
      return "damaged: the file ends before its events do";
    case SongFileCheck::BAD_GRID:
      return "damaged: its beats per bar or steps per beat is 0";
    case SongFileCheck::BAD_WAVE:
      return "damaged: a track names a waveform or drum sample that does not exist";
    case SongFileCheck::TOO_MANY_EVENTS:
      return "a track holds more events than a song can";
    case SongFileCheck::BAD_EVENT:
      return "damaged: an event has no length, or a key or pan out of range";
    case SongFileCheck::UNORDERED:
      return "damaged: the events of a track are out of order";
  }
  return "not a usable song";
}

// Reads the whole file (at most the largest meaningful song) or says why not.
bool ReadSongBytes(const std::string& path, std::vector<uint8_t>& bytes, std::string& reason) {
  namespace fs = std::filesystem;
  if (!NamesAFile(path, reason)) return false;
  std::error_code ec;
  const fs::file_status status = fs::status(path, ec);
  // A named pipe or a device would block or never end.
  if (!fs::is_regular_file(status)) {
    reason = "not a regular file";
    return false;
  }
  // Opened as a regular file only: the name may have been swapped for a pipe since the check.
  int fd = -1;
  const OpenForReading opened = OpenRegularFile(path, fd);
  if (opened == OpenForReading::NOT_REGULAR) {
    reason = "not a regular file";
    return false;
  }
  std::FILE* f = opened == OpenForReading::OPENED ? ::fdopen(fd, "rb") : nullptr;
  if (!f) {
    reason = std::strerror(errno);
    if (fd >= 0) ::close(fd);
    return false;
  }
  // The size is a first guess; the loader reads no more than the largest meaningful song.
  const uintmax_t size = fs::file_size(path, ec);
  bytes.resize(size_t(std::min<uintmax_t>(ec ? SONG_FILE_MAX_SIZE : size + 1, SONG_FILE_MAX_SIZE)));
  const size_t got = std::fread(bytes.data(), 1, bytes.size(), f);
  const bool failed = std::ferror(f);
  std::fclose(f);
  if (failed) {
    reason = "it cannot be read";
    return false;
  }
  bytes.resize(got);
  return true;
}

// The largest event count any track of the file declares (0 when the header is short).
int LargestTrackCount(const std::vector<uint8_t>& bytes) {
  if (bytes.size() < SONG_FILE_HEADER_END) return 0;
  int largest = 0;
  for (int t = 0; t < TRACK_COUNT; ++t) {
    const uint8_t* entry = bytes.data() + SONG_FILE_TRACKS_OFFSET + SONG_FILE_TRACK_SIZE * t;
    largest = std::max(largest, entry[4] | (entry[5] << 8));
  }
  return largest;
}

bool LoadCheckedSong(Song& song, const std::string& path, const std::vector<uint8_t>& bytes,
                     const std::string& model_message, std::string& reason) {
  song.InitDefaults();
  // The program refuses a file with more events on a track than its pools hold; a song saved
  // with larger pools gets pools that fit it here.
  const int needed = LargestTrackCount(bytes);
  if (needed > song.note_capacity) {
    SongSettings settings;
    song.GetSettings(settings);
    settings.note_capacity = uint16_t(needed);
    song.SetSettings(settings, SETTINGS_CAPACITY);
  }
  if (!song.tracks[TRACK_COUNT - 1].HasPool() || !song.copy_scratch.entries) {
    reason = "not enough memory for its events";
    return false;
  }
  const SongFileCheck check = CheckSongFile(bytes.data(), bytes.size(), song, nullptr);
  if (check != SongFileCheck::OK) {
    reason = Refusal(check);
    return false;
  }
  song.song_path = path;
  if (!song.Load()) {
    // The file changed after it was checked.
    reason = model_message == MSG_FILE_ACCESS ? "it cannot be read" : "not a usable song";
    return false;
  }
  return true;
}

}  // namespace

bool LoadSongFile(Song& song, const std::string& path, std::string& reason) {
  std::vector<uint8_t> bytes;
  if (!ReadSongBytes(path, bytes, reason)) return false;
  // The model's messages are Japanese texts for a window: keep the last one it gave, and
  // build no voices (the export builds its own).
  std::string model_message;
  song.hooks = SongHooks{};
  song.hooks.message_box = [&model_message](const std::string& text, const std::string&) {
    model_message = text;
  };
  const bool loaded = LoadCheckedSong(song, path, bytes, model_message, reason);
  song.hooks = SongHooks{};
  return loaded;
}

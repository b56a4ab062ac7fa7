// The kept copies in the recovery folder: names, side files, listing and pruning.

#include "app/autosave_store.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <system_error>

#include "song/safe_file.h"

namespace fs = std::filesystem;

namespace {

// Turns a song's encoded bytes into a pair of files, reads such pairs back as a sorted list, and
// deletes those past their age or count. Writing goes from the copy to its side file, while
// listing starts at the side files and looks for the copy, so a pair counts only when both exist.
// Pruning relies on the newest-first order of that list. Nothing is held in memory between calls:
// the folder itself is the state.
constexpr const char* COPY_SUFFIX = ".mrv";
constexpr const char* INFO_SUFFIX = ".mrv.info";
constexpr const char* INFO_HEADER = "murvane kept copy 1";
// Room for the session and the sequence within a 255-byte file name.
constexpr size_t MAX_NAME_BYTES = 120;

bool EndsWith(const std::string& s, const std::string& end) {
  // The size test comes first because the unsigned subtraction would wrap for a shorter `s`.
  return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

// The song's file name without its folder and ".mrv", cut to whole UTF-8 characters.
std::string CopyNameOf(const std::string& song_path) {
  std::string name = fs::path(song_path).filename().string();
  if (EndsWith(name, COPY_SUFFIX)) name.resize(name.size() - 4);
  if (name.size() > MAX_NAME_BYTES) {
    size_t cut = MAX_NAME_BYTES;
    // Steps back while the first byte to be dropped continues a character. With a three-byte
    // character at 119 to 121, byte 120 is a continuation and 119 is not, so the cut lands on 119
    // and the whole character goes.
    while (cut > 0 && (uint8_t(name[cut]) & 0xC0) == 0x80)
      --cut;
    name.resize(cut);
  }
  // '~' separates the parts of the copy's name.
  std::replace(name.begin(), name.end(), '~', '_');
  // Empty for a song without a path, and for a file called just ".mrv".
  if (name.empty() || name == "." || name == "..") name = "song";
  return name;
}

std::string FormatInfo(const KeptCopyInfo& info) {
  std::ostringstream out;
  out << INFO_HEADER << '\n'
      << "session=" << info.session << '\n'
      << "time_ms=" << info.time_ms << '\n'
      << "notes=" << info.notes
      << '\n'
      // Last, so that any byte a file name may hold (a line feed too) runs to the end.
      << "song=" << info.song_path;
  return out.str();
}

// Lines with an unknown key are skipped. On false, `info` may already be partly filled, so the
// caller must drop it.
bool ParseInfo(const std::string& text, KeptCopyInfo& info) {
  std::istringstream in(text);
  std::string line;
  if (!std::getline(in, line) || line != INFO_HEADER) return false;
  bool has_time = false;
  while (std::getline(in, line)) {
    if (line.rfind("session=", 0) == 0) {
      info.session = line.substr(8);
    } else if (line.rfind("time_ms=", 0) == 0) {
      info.time_ms = std::strtoll(line.c_str() + 8, nullptr, 10);
      has_time = true;
    } else if (line.rfind("notes=", 0) == 0) {
      info.notes = int(std::strtol(line.c_str() + 6, nullptr, 10));
    } else if (line.rfind("song=", 0) == 0) {
      // Taken from the whole text, since `line` stops at the first line feed of the name. The
      // first match is this very line: an earlier one would already have ended the loop.
      const size_t at = text.find("\nsong=");
      info.song_path = text.substr(at + 6);
      return has_time && !info.session.empty();
    }
  }
  return false;
}

bool WriteWholeFile(const std::string& path, const void* data, size_t size) {
  SafeFile f;
  if (!BeginSafeFile(f, path)) return false;
  WriteSafeFile(f, data, size);
  return CommitSafeFile(f);
}

std::string Reason(int error) {
  return error ? std::strerror(error) : "write failed";
}

// Losing either file takes the copy off the list, so errors are ignored; a pair that stays whole
// is met again by the next prune.
void RemoveCopy(const KeptCopy& c) {
  std::error_code ec;
  fs::remove(c.file + ".info", ec);
  fs::remove(c.file, ec);
}

}  // namespace

std::string RecoveryFolder() {
  const char* state = std::getenv("XDG_STATE_HOME");
  if (state && *state) return (fs::path(state) / "murvane" / "recovery").string();
  const char* home = std::getenv("HOME");
  if (home && *home) return (fs::path(home) / ".local" / "state" / "murvane" / "recovery").string();
  return "";
}

bool MakeRecoveryFolder(const std::string& folder, std::string& error) {
  std::error_code ec;
  const fs::path parent = fs::path(folder).parent_path();
  // An error here needs no check: without its parent the mkdir below fails and gives the reason.
  if (!parent.empty()) fs::create_directories(parent, ec);
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    error = std::strerror(errno);
    return false;
  }
  // EEXIST also comes from a plain file of that name, so the kind is checked as well.
  if (!fs::is_directory(folder, ec)) {
    error = ec ? ec.message() : "not a folder";
    return false;
  }
  return true;
}

std::string NewSessionId() {
  // The time tells apart two runs that got the same process id. Each call may give a new id, so a
  // session has to hold on to its first one.
  return std::to_string(::getpid()) + "-" + std::to_string(WallClockMs());
}

int64_t WallClockMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

bool WriteKeptCopy(const std::string& folder, const std::vector<uint8_t>& bytes,
                   const KeptCopyInfo& info, int sequence, std::string& error) {
  if (!MakeRecoveryFolder(folder, error)) return false;
  std::error_code ec;
  const std::string base = (fs::path(folder) / (CopyNameOf(info.song_path) + "~" + info.session +
                                                "~" + std::to_string(sequence)))
                               .string();
  // Cleared so that a failure which sets no errno is not reported with an older call's reason.
  errno = 0;
  if (!WriteWholeFile(base + COPY_SUFFIX, bytes.data(), bytes.size())) {
    error = Reason(errno);
    return false;
  }
  // The side file comes last: a copy without one is never listed, so it is removed.
  const std::string text = FormatInfo(info);
  errno = 0;
  if (!WriteWholeFile(base + INFO_SUFFIX, text.data(), text.size())) {
    error = Reason(errno);
    // The reason is already taken, as this removal may change errno.
    fs::remove(base + COPY_SUFFIX, ec);
    return false;
  }
  return true;
}

std::vector<KeptCopy> ListKeptCopies(const std::string& folder) {
  std::vector<KeptCopy> copies;
  std::error_code ec;
  // A folder that can't be opened gives an empty list. The file check below shares `ec`, but
  // increment sets it afresh before the condition is tested.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string info_file = it->path().string();
    if (!EndsWith(info_file, INFO_SUFFIX)) continue;
    std::ifstream in(info_file, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    KeptCopy c;
    c.file = info_file.substr(0, info_file.size() - 5);  // less ".info"
    if (!ParseInfo(text, c.info) || !fs::is_regular_file(c.file, ec)) continue;
    copies.push_back(std::move(c));
  }
  std::stable_sort(copies.begin(), copies.end(), [](const KeptCopy& a, const KeptCopy& b) {
    // Equal times fall back to the file name, so the result does not hang on the directory's own
    // order.
    if (a.info.time_ms != b.info.time_ms) return a.info.time_ms > b.info.time_ms;
    return a.file > b.file;
  });
  return copies;
}

void PruneKeptCopies(const std::string& folder, int64_t now_ms) {
  std::map<std::string, int> kept_of_song;
  for (const KeptCopy& c : ListKeptCopies(folder)) {
    const bool too_old = now_ms - c.info.time_ms > KEPT_COPY_MAX_AGE_MS;
    // Copies that are too old are not counted. The list runs newest first, so a song's sixth copy
    // brings its count to 6 and goes, whichever session wrote it.
    if (too_old || ++kept_of_song[c.info.song_path] > KEPT_COPIES_PER_SONG) RemoveCopy(c);
  }
}

uint64_t SongDigest(const std::vector<uint8_t>& bytes) {
  // Four independent lanes of eight bytes, each mixed by multiplication, so the multiplies
  // overlap: a full song (1.3 MB) takes about a tenth of a millisecond.
  constexpr uint64_t PRIME = 0x100000001b3ull;
  // The length is part of the seed, so inputs that differ only in trailing zero bytes start from
  // different states.
  uint64_t lane[4] = {0xcbf29ce484222325ull ^ bytes.size(), 0x9e3779b97f4a7c15ull,
                      0xc2b2ae3d27d4eb4full, 0x165667b19e3779f9ull};
  size_t i = 0;
  for (; i + 32 <= bytes.size(); i += 32) {
    for (int k = 0; k < 4; ++k) {
      uint64_t w;
      std::memcpy(&w, bytes.data() + i + 8 * k, 8);
      lane[k] = (lane[k] ^ w) * PRIME;
      // Multiplication carries changes only towards the high bits; the shift brings them back
      // down.
      lane[k] ^= lane[k] >> 29;
    }
  }
  uint64_t h = lane[0];
  for (int k = 1; k < 4; ++k)
    h = (h ^ lane[k]) * PRIME;
  // The bytes short of a full block: of 70 bytes, two rounds take 64 and the last six are mixed in
  // here.
  for (; i < bytes.size(); ++i)
    h = (h ^ bytes[i]) * PRIME;
  return h ^ (h >> 32);
}

// The kept copies in the recovery folder: names, the folder's checks, listing and pruning.

#include "recovery/autosave_store.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <system_error>

#include "recovery/store_texts.h"
#include "song/safe_file.h"
#include "song/song_file_format.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* COPY_SUFFIX = ".mrv";
constexpr const char* INFO_SUFFIX = ".info";
constexpr mode_t PRIVATE_FILE_MODE = 0600;
// Room for the identity and the sequence within a 255-byte file name.
constexpr size_t MAX_NAME_BYTES = 120;

bool EndsWith(const std::string& s, const std::string& end) {
  return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

// The song's file name without its folder and ".mrv", cut to whole UTF-8 characters.
std::string CopyNameOf(const std::string& song_path) {
  std::string name = fs::path(song_path).filename().string();
  if (EndsWith(name, COPY_SUFFIX)) name.resize(name.size() - 4);
  if (name.size() > MAX_NAME_BYTES) {
    size_t cut = MAX_NAME_BYTES;
    while (cut > 0 && (uint8_t(name[cut]) & 0xC0) == 0x80)
      --cut;
    name.resize(cut);
  }
  // '~' separates the parts of the copy's name.
  std::replace(name.begin(), name.end(), '~', '_');
  if (name.empty() || name == "." || name == "..") name = "song";
  return name;
}

// The identity a copy's name carries ("<name>~<id>~<n>.mrv"), else the name itself, so that a
// copy that lost its side file is still pruned with its song's other copies.
std::string IdentityFromName(const std::string& name) {
  const size_t first = name.find('~'), last = name.rfind('~');
  if (first == std::string::npos || last <= first + 1) return name;
  return name.substr(first + 1, last - first - 1);
}

// The <n> of a copy named "…~<n>.mrv", or 0.
uint64_t SequenceOfName(const std::string& file) {
  const size_t tilde = file.rfind('~');
  if (tilde == std::string::npos) return 0;
  uint64_t n = 0;
  for (size_t i = tilde + 1;
       i < file.size() && file[i] >= '0' && file[i] <= '9' && n < (uint64_t(1) << 50); ++i)
    n = n * 10 + uint64_t(file[i] - '0');
  return n;
}

bool WriteWholeFile(const std::string& path, const void* data, size_t size) {
  SafeFile f;
  if (!BeginSafeFile(f, path, PRIVATE_FILE_MODE)) return false;
  WriteSafeFile(f, data, size);
  return CommitSafeFile(f);
}

// Opens an entry of the folder for reading without following a link and without waiting (a
// named pipe would block), and takes it only when it is this user's regular file of at most
// `max_size` bytes. -1 otherwise; `missing` tells an entry that is not there.
int OpenOwnRegularFile(int folder, const std::string& name, uint64_t max_size, struct stat& info,
                       bool* missing = nullptr) {
  const int fd = ::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (missing) *missing = fd < 0 && errno == ENOENT;
  if (fd < 0) return -1;
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid() ||
      uint64_t(info.st_size) > max_size) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Reads at most `limit` + 1 bytes, so that a file that grew past the limit is told apart.
bool ReadBounded(int fd, size_t limit, std::string& out) {
  out.resize(limit + 1);
  size_t got = 0;
  while (got < out.size()) {
    const ssize_t n = ::read(fd, out.data() + got, out.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    got += size_t(n);
  }
  out.resize(got);
  return got <= limit;
}

int64_t FileTimeMs(const struct stat& info) {
  return int64_t(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1000000;
}

void RemoveCopy(const KeptCopy& c) {
  // A side file is removed only when it was read as one: anything else is left alone.
  if (c.known) ::unlink((c.file + INFO_SUFFIX).c_str());
  ::unlink(c.file.c_str());
}

}  // namespace

std::string AbsolutePath(const std::string& path) {
  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
  return ec ? path : absolute.lexically_normal().string();
}

std::string RecoveryFolder() {
  const char* state = std::getenv("XDG_STATE_HOME");
  if (state && *state) return (fs::path(state) / "murvane" / "recovery").string();
  const char* home = std::getenv("HOME");
  if (home && *home) return (fs::path(home) / ".local" / "state" / "murvane" / "recovery").string();
  return "";
}

std::string KeepFailureReason(int error) {
  switch (error) {
    case EROFS:
      return REASON_READ_ONLY;
    case ENOSPC:
    case EDQUOT:
      return REASON_DISK_FULL;
    case EACCES:
    case EPERM:
      return REASON_NO_PERMISSION;
    case ENOTDIR:
      return REASON_NOT_A_FOLDER;
    case ENOENT:
      return REASON_MISSING;
    case ELOOP:
      return REASON_LINK;
    case 0:
      return REASON_WRITE_FAILED;
    default:
      return std::strerror(error);
  }
}

bool RecoveryFolderUsable(const std::string& folder, std::string& reason) {
  if (folder.empty()) {
    reason = REASON_NO_FOLDER;
    return false;
  }
  struct stat info;
  if (::lstat(folder.c_str(), &info) != 0) {
    reason = KeepFailureReason(errno);
    return false;
  }
  if (S_ISLNK(info.st_mode)) {
    reason = REASON_LINK;
    return false;
  }
  if (!S_ISDIR(info.st_mode)) {
    reason = REASON_NOT_A_FOLDER;
    return false;
  }
  if (info.st_uid != ::geteuid()) {
    reason = REASON_OTHER_OWNER;
    return false;
  }
  if (info.st_mode & (S_IWGRP | S_IWOTH)) {
    reason = REASON_NOT_PRIVATE;
    return false;
  }
  // A read-only file system refuses even the superuser here.
  if (::access(folder.c_str(), W_OK | X_OK) != 0) {
    reason = KeepFailureReason(errno);
    return false;
  }
  return true;
}

bool MakeRecoveryFolder(const std::string& folder, std::string& reason) {
  if (folder.empty()) return RecoveryFolderUsable(folder, reason);
  std::error_code ec;
  const fs::path parent = fs::path(folder).parent_path();
  // The folder above says why when it cannot be made (a read-only file system, no room).
  if (!parent.empty() && !fs::create_directories(parent, ec) && ec) {
    reason = KeepFailureReason(ec.value());
    return false;
  }
  if (::mkdir(folder.c_str(), 0700) == 0) {
    ::chmod(folder.c_str(), 0700);  // whatever the umask took away
  } else if (errno != EEXIST) {
    reason = KeepFailureReason(errno);
    return false;
  }
  return RecoveryFolderUsable(folder, reason);
}

std::string NewSessionId() {
  return std::to_string(::getpid()) + "-" + std::to_string(WallClockMs());
}

int64_t WallClockMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

bool WriteKeptCopy(const std::string& folder, const std::vector<uint8_t>& bytes,
                   const KeptCopyInfo& info, int sequence, std::string& error) {
  if (!MakeRecoveryFolder(folder, error)) return false;
  const std::string& id = info.song_id.empty() ? info.session : info.song_id;
  const std::string base =
      (fs::path(folder) / (CopyNameOf(info.song_path) + "~" + id + "~" + std::to_string(sequence)))
          .string();
  const std::string copy = base + COPY_SUFFIX;
  errno = 0;
  if (!WriteWholeFile(copy, bytes.data(), bytes.size())) {
    error = KeepFailureReason(errno);
    return false;
  }
  // The side file comes last: a copy seen without one meanwhile is listed as unknown and, as
  // its song's newest copy, left alone.
  KeptCopyInfo written = info;
  written.digest = SongDigest(bytes);
  written.has_digest = true;
  const std::string text = FormatSideFile(written);
  errno = 0;
  if (!WriteWholeFile(copy + INFO_SUFFIX, text.data(), text.size())) {
    error = KeepFailureReason(errno);
    ::unlink(copy.c_str());
    return false;
  }
  return true;
}

std::vector<KeptCopy> ListKeptCopies(const std::string& folder) {
  std::vector<KeptCopy> copies;
  std::string reason;
  if (!RecoveryFolderUsable(folder, reason)) return copies;
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (dir < 0) return copies;
  const int listing = ::dup(dir);
  DIR* entries = listing >= 0 ? ::fdopendir(listing) : nullptr;
  if (!entries) {
    if (listing >= 0) ::close(listing);
    ::close(dir);
    return copies;
  }
  while (const dirent* entry = ::readdir(entries)) {
    const std::string name = entry->d_name;
    if (name[0] == '.' || !EndsWith(name, COPY_SUFFIX)) continue;
    struct stat copy_info;
    const int copy_fd = OpenOwnRegularFile(dir, name, SONG_FILE_MAX_SIZE, copy_info);
    if (copy_fd < 0) continue;
    ::close(copy_fd);
    KeptCopy c;
    c.file = (fs::path(folder) / name).string();
    c.bytes = uint64_t(copy_info.st_size);
    struct stat side_info;
    const int side_fd = OpenOwnRegularFile(dir, name + INFO_SUFFIX, SIDE_FILE_MAX_BYTES, side_info);
    if (side_fd >= 0) {
      std::string text;
      c.known = ReadBounded(side_fd, SIDE_FILE_MAX_BYTES, text) && ParseSideFile(text, c.info);
      ::close(side_fd);
      if (c.known) c.bytes += text.size();
    }
    if (!c.known) {
      c.info = KeptCopyInfo{};
      c.info.time_ms = FileTimeMs(copy_info);
    }
    c.identity = c.known && !c.info.song_id.empty() ? c.info.song_id : IdentityFromName(name);
    copies.push_back(std::move(c));
  }
  ::closedir(entries);
  ::close(dir);
  // Newest first; copies kept within one millisecond by their place in the session ("~<n>").
  std::sort(copies.begin(), copies.end(), [](const KeptCopy& a, const KeptCopy& b) {
    if (a.info.time_ms != b.info.time_ms) return a.info.time_ms > b.info.time_ms;
    const uint64_t na = SequenceOfName(a.file), nb = SequenceOfName(b.file);
    if (na != nb) return na > nb;
    return a.file > b.file;
  });
  return copies;
}

void PruneKeptCopies(const std::string& folder, int64_t now_ms, const SavedSong* saved,
                     const KeepLimits& limits) {
  const std::vector<KeptCopy> copies = ListKeptCopies(folder);  // newest first
  // Each song's copies that stay, newest first, by index into `copies`.
  std::map<std::string, std::vector<size_t>> staying;
  std::map<std::string, int> seen;
  uint64_t total = 0;
  for (size_t i = 0; i < copies.size(); ++i) {
    const KeptCopy& c = copies[i];
    std::vector<size_t>& song = staying[c.identity];
    const int rank = seen[c.identity]++;  // 0: the song's newest copy
    const bool too_old = now_ms - c.info.time_ms > limits.max_age_ms;
    const bool saved_as_is = rank == 0 && saved && c.known && c.info.has_digest &&
                             c.identity == saved->identity && c.info.digest == saved->digest;
    const bool remove = too_old || rank >= limits.copies_per_song || saved_as_is;
    if (remove) {
      RemoveCopy(c);
    } else {
      song.push_back(i);
      total += c.bytes;
    }
  }
  // Past the size bound: the oldest copy of the song with the most copies goes first (of two
  // with as many, the one whose oldest copy is older), never a song's newest copy.
  while (total > limits.max_bytes) {
    std::vector<size_t>* most = nullptr;
    for (auto& [identity, song] : staying) {
      if (song.size() < 2) continue;
      if (!most || song.size() > most->size() ||
          (song.size() == most->size() &&
           copies[song.back()].info.time_ms < copies[most->back()].info.time_ms))
        most = &song;
    }
    if (!most) break;
    const KeptCopy& oldest = copies[most->back()];
    RemoveCopy(oldest);
    total -= oldest.bytes;
    most->pop_back();
  }
}

uint64_t SongDigest(const std::vector<uint8_t>& bytes) {
  // Four independent lanes of eight bytes, each mixed by multiplication, so the multiplies
  // overlap: a full song (1.3 MB) takes about a tenth of a millisecond.
  constexpr uint64_t PRIME = 0x100000001b3ull;
  uint64_t lane[4] = {0xcbf29ce484222325ull ^ bytes.size(), 0x9e3779b97f4a7c15ull,
                      0xc2b2ae3d27d4eb4full, 0x165667b19e3779f9ull};
  size_t i = 0;
  for (; i + 32 <= bytes.size(); i += 32) {
    for (int k = 0; k < 4; ++k) {
      uint64_t w;
      std::memcpy(&w, bytes.data() + i + 8 * k, 8);
      lane[k] = (lane[k] ^ w) * PRIME;
      lane[k] ^= lane[k] >> 29;
    }
  }
  uint64_t h = lane[0];
  for (int k = 1; k < 4; ++k)
    h = (h ^ lane[k]) * PRIME;
  for (; i < bytes.size(); ++i)
    h = (h ^ bytes[i]) * PRIME;
  return h ^ (h >> 32);
}

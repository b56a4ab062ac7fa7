#include "song/safe_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

constexpr char TEMP_PREFIX[] = ".mrv-";
constexpr char TEMP_SUFFIX[] = ".tmp";
constexpr mode_t NEW_FILE_MODE = 0666;  // less the umask, as for any new file

// An unnamed file is linked through its /proc entry, which needs no privilege; without /proc
// it could only be linked by a privileged process, so none is made and a named one is used.
int OpenUnnamed(int folder, mode_t mode) {
  if (::access("/proc/self/fd", X_OK) != 0) return errno = EOPNOTSUPP, -1;
  return ::openat(folder, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
}

int LinkUnnamed(int fd, int folder, const char* name) {
  const std::string entry = "/proc/self/fd/" + std::to_string(fd);
  if (::linkat(AT_FDCWD, entry.c_str(), folder, name, AT_SYMLINK_FOLLOW) == 0) return 0;
  if (errno != ENOENT) return -1;
  return ::linkat(fd, "", folder, name, AT_EMPTY_PATH);
}

const SafeFileFinishCalls system_calls = {
    [](int fd) { return ::fsync(fd); },
    [](std::FILE* file) { return std::fclose(file); },
    [](int from_folder, const char* from, int to_folder, const char* to) {
      return ::renameat(from_folder, from, to_folder, to);
    },
    OpenUnnamed,
    LinkUnnamed,
};

void SplitPath(const std::string& path, std::string& folder, std::string& name) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) {
    folder = ".";
    name = path;
  } else {
    folder = slash == 0 ? "/" : path.substr(0, slash);
    name = path.substr(slash + 1);
  }
}

std::string ReplacementTarget(const std::string& path) {
  struct stat link;
  if (::lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return path;
  char* real = ::realpath(path.c_str(), nullptr);
  if (!real) return path;  // a dangling link: nothing to keep, the link is replaced
  std::string target = real;
  std::free(real);
  return target;
}

// The folder is opened for reading so that it can be synced after the rename; a folder the
// user may enter and write but not list is still usable, only without that sync.
int OpenFolder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) return fd;
  return ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

// ".mrv-<pid>-<n>.tmp", the counter shared by every thread that writes safe files.
std::string NextTemporaryName() {
  static std::atomic<unsigned> counter{0};
  return TEMP_PREFIX + std::to_string(::getpid()) + "-" + std::to_string(++counter) + TEMP_SUFFIX;
}

// The <pid> of a name ".mrv-<pid>-<n>.tmp" (both decimal numbers without sign or leading
// zero), or 0 for any other name.
pid_t TemporaryFileProcess(const char* name) {
  const size_t prefix = sizeof TEMP_PREFIX - 1, suffix = sizeof TEMP_SUFFIX - 1;
  const size_t length = std::strlen(name);
  if (length < prefix + 3 + suffix || std::strncmp(name, TEMP_PREFIX, prefix) != 0 ||
      std::strcmp(name + length - suffix, TEMP_SUFFIX) != 0)
    return 0;
  const std::string middle(name + prefix, length - prefix - suffix);
  const size_t dash = middle.find('-');
  if (dash == std::string::npos || dash == 0 || dash > 10 || dash + 1 == middle.size()) return 0;
  for (size_t i = 0; i < middle.size(); ++i)
    if (i != dash && (middle[i] < '0' || middle[i] > '9')) return 0;
  if (middle[0] == '0' || middle[dash + 1] == '0') return 0;
  const long long pid = std::stoll(middle.substr(0, dash));
  return pid <= INT_MAX ? pid_t(pid) : 0;
}

bool ProcessIsGone(pid_t pid) {
  return ::kill(pid, 0) != 0 && errno == ESRCH;
}

// A new, empty file in `folder` under a short name of its own.
int CreateTemporaryIn(int folder, std::string& temp_name, mode_t mode) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    temp_name = NextTemporaryName();
    const int fd =
        ::openat(folder, temp_name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// Gives the unnamed file a short name of its own in its folder.
bool NameUnnamed(SafeFile& f) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string name = NextTemporaryName();
    if (safe_file_calls.link(::fileno(f.file), f.folder, name.c_str()) == 0) {
      f.temp_name = name;
      f.unnamed = false;
      return true;
    }
    if (errno != EEXIST) return false;
  }
  return false;
}

void CloseFolder(SafeFile& f) {
  if (f.folder >= 0) ::close(f.folder);
  f.folder = -1;
}

}  // namespace

SafeFileFinishCalls safe_file_calls = system_calls;

const SafeFileFinishCalls& SystemSafeFileCalls() {
  return system_calls;
}

void RemoveStaleTemporaryFiles(int folder) {
  // A descriptor of its own, as the listing closes it; fails for a folder opened with O_PATH
  // only (one that may not be listed).
  const int listing = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing < 0) return;
  DIR* entries = ::fdopendir(listing);
  if (!entries) {
    ::close(listing);
    return;
  }
  const pid_t own = ::getpid();
  const uid_t user = ::geteuid();
  while (const dirent* entry = ::readdir(entries)) {
    const pid_t pid = TemporaryFileProcess(entry->d_name);
    if (pid <= 0 || pid == own || !ProcessIsGone(pid)) continue;
    struct stat file;
    if (::fstatat(folder, entry->d_name, &file, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(file.st_mode) || file.st_uid != user)
      continue;
    ::unlinkat(folder, entry->d_name, 0);
  }
  ::closedir(entries);
}

bool BeginSafeFile(SafeFile& f, const std::string& path) {
  return BeginSafeFile(f, path, NEW_FILE_MODE);
}

bool BeginSafeFile(SafeFile& f, const std::string& path, mode_t new_file_mode) {
  f = SafeFile{};
  const std::string target = ReplacementTarget(path);
  std::string folder;
  SplitPath(target, folder, f.target_name);
  if (f.target_name.empty()) return false;  // "name/" names a folder, never a file
  struct stat old_file;
  const bool exists = ::stat(target.c_str(), &old_file) == 0;
  // Renaming would replace a file even where the user may not write it, or a folder or
  // device: refuse those as opening them for writing would.
  if (exists && (!S_ISREG(old_file.st_mode) || ::access(target.c_str(), W_OK) != 0)) return false;
  f.folder = OpenFolder(folder);
  if (f.folder < 0) return false;
  RemoveStaleTemporaryFiles(f.folder);
  // Some file systems refuse an unnamed file (EOPNOTSUPP, EISDIR, EINVAL); a named one is made
  // there instead, and for any other refusal the named file's own attempt decides.
  int fd = safe_file_calls.open_unnamed(f.folder, new_file_mode);
  f.unnamed = fd >= 0;
  if (fd < 0) fd = CreateTemporaryIn(f.folder, f.temp_name, new_file_mode);
  if (fd < 0) {
    f.temp_name.clear();
    CloseFolder(f);
    return false;
  }
  if (exists) ::fchmod(fd, old_file.st_mode & 07777);  // the new file keeps the old one's mode
  f.file = ::fdopen(fd, "wb");
  if (!f.file) {
    ::close(fd);
    AbortSafeFile(f);
    return false;
  }
  return true;
}

bool WriteSafeFile(SafeFile& f, const void* data, size_t size) {
  if (!f.file || f.failed) return false;
  if (size > 0 && std::fwrite(data, 1, size, f.file) != size) f.failed = true;
  return !f.failed;
}

bool RewriteSafeFileStart(SafeFile& f, const void* data, size_t size) {
  if (!f.file || f.failed) return false;
  if (std::fseek(f.file, 0, SEEK_SET) != 0 || std::fwrite(data, 1, size, f.file) != size ||
      std::fseek(f.file, 0, SEEK_END) != 0)
    f.failed = true;
  return !f.failed;
}

bool CommitSafeFile(SafeFile& f) {
  return CompleteSafeFile(f) && PlaceSafeFile(f);
}

bool CompleteSafeFile(SafeFile& f) {
  if (!f.file || f.failed) {
    AbortSafeFile(f);
    return false;
  }
  bool ok = std::fflush(f.file) == 0 && safe_file_calls.sync(::fileno(f.file)) == 0;
  // An unnamed file is named only now that its contents are on disk; the rename, not the name,
  // replaces the target in one step.
  ok = ok && (!f.unnamed || NameUnnamed(f));
  ok = safe_file_calls.close(f.file) == 0 && ok;
  f.file = nullptr;
  if (!ok) AbortSafeFile(f);
  return ok;
}

bool PlaceSafeFile(SafeFile& f) {
  if (f.failed || f.temp_name.empty() ||
      safe_file_calls.rename(f.folder, f.temp_name.c_str(), f.folder, f.target_name.c_str()) != 0) {
    AbortSafeFile(f);
    return false;
  }
  f.temp_name.clear();
  ::fsync(f.folder);  // makes the rename itself durable; best effort
  CloseFolder(f);
  return true;
}

std::string NewTemporaryFileName() {
  return NextTemporaryName();
}

void AbortSafeFile(SafeFile& f) {
  const int failure = errno;        // the caller reports why it failed, not why the cleanup did
  if (f.file) std::fclose(f.file);  // an unnamed file vanishes with its last descriptor
  f.file = nullptr;
  if (!f.temp_name.empty() && f.folder >= 0) ::unlinkat(f.folder, f.temp_name.c_str(), 0);
  f.temp_name.clear();
  f.unnamed = false;
  CloseFolder(f);
  f.failed = true;
  errno = failure;
}

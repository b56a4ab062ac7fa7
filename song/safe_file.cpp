#include "song/safe_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace {

const SafeFileFinishCalls system_calls = {
    [](int fd) { return ::fsync(fd); },
    [](std::FILE* file) { return std::fclose(file); },
    [](int from_folder, const char* from, int to_folder, const char* to) {
      return ::renameat(from_folder, from, to_folder, to);
    },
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

// A new, empty file in `folder` under a short name of its own, created with the usual
// permissions (0666 less the umask).
int CreateTemporaryIn(int folder, std::string& temp_name) {
  static unsigned counter = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    temp_name = ".mrv-" + std::to_string(::getpid()) + "-" + std::to_string(++counter) + ".tmp";
    const int fd =
        ::openat(folder, temp_name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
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

bool BeginSafeFile(SafeFile& f, const std::string& path) {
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
  const int fd = CreateTemporaryIn(f.folder, f.temp_name);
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
  if (!f.file || f.failed) {
    AbortSafeFile(f);
    return false;
  }
  bool ok = std::fflush(f.file) == 0 && safe_file_calls.sync(::fileno(f.file)) == 0;
  ok = safe_file_calls.close(f.file) == 0 && ok;
  f.file = nullptr;
  ok = ok &&
       safe_file_calls.rename(f.folder, f.temp_name.c_str(), f.folder, f.target_name.c_str()) == 0;
  if (!ok) {
    AbortSafeFile(f);
    return false;
  }
  f.temp_name.clear();
  ::fsync(f.folder);  // makes the rename itself durable; best effort
  CloseFolder(f);
  return true;
}

void AbortSafeFile(SafeFile& f) {
  if (f.file) std::fclose(f.file);
  f.file = nullptr;
  if (!f.temp_name.empty() && f.folder >= 0) ::unlinkat(f.folder, f.temp_name.c_str(), 0);
  f.temp_name.clear();
  CloseFolder(f);
  f.failed = true;
}

#include "song/safe_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace {

std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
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

// A new, empty file beside `target`, created with the usual permissions (0666 less the umask).
int CreateTemporaryBeside(const std::string& target, std::string& temp_path) {
  static unsigned counter = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    temp_path = target + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(++counter);
    const int fd = ::open(temp_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

}  // namespace

bool BeginSafeFile(SafeFile& f, const std::string& path) {
  f = SafeFile{};
  f.target = ReplacementTarget(path);
  struct stat old_file;
  const bool exists = ::stat(f.target.c_str(), &old_file) == 0;
  // Renaming would replace a file even where the user may not write it, or a folder or
  // device: refuse those as opening them for writing would.
  if (exists && (!S_ISREG(old_file.st_mode) || ::access(f.target.c_str(), W_OK) != 0)) return false;
  const int fd = CreateTemporaryBeside(f.target, f.temp_path);
  if (fd < 0) return false;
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
  bool ok = std::fflush(f.file) == 0 && ::fsync(::fileno(f.file)) == 0;
  ok = std::fclose(f.file) == 0 && ok;
  f.file = nullptr;
  ok = ok && ::rename(f.temp_path.c_str(), f.target.c_str()) == 0;
  if (!ok) {
    AbortSafeFile(f);
    return false;
  }
  f.temp_path.clear();
  const int dir = ::open(FolderOf(f.target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);  // makes the rename itself durable; best effort
    ::close(dir);
  }
  return true;
}

void AbortSafeFile(SafeFile& f) {
  if (f.file) std::fclose(f.file);
  f.file = nullptr;
  if (!f.temp_path.empty()) ::unlink(f.temp_path.c_str());
  f.temp_path.clear();
  f.failed = true;
}

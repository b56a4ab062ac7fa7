#include "song/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

OpenForReading OpenRegularFile(const std::string& path, int& fd) {
  // O_NONBLOCK lets the open of a named pipe return at once instead of waiting for a writer.
  fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return OpenForReading::CANNOT_OPEN;
  struct stat info;
  const int flags = ::fcntl(fd, F_GETFL);
  if (::fstat(fd, &info) != 0 || flags < 0) {
    ::close(fd);
    fd = -1;
    return OpenForReading::CANNOT_OPEN;
  }
  if (!S_ISREG(info.st_mode)) {
    ::close(fd);
    fd = -1;
    return OpenForReading::NOT_REGULAR;
  }
  // Reads of a regular file never wait anyway; cleared so that the descriptor behaves as any
  // other wherever it goes.
  ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return OpenForReading::OPENED;
}

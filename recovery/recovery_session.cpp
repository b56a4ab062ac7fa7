// Session markers: a locked file per running program.

#include "recovery/recovery_session.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "recovery/autosave_store.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* MARK_PREFIX = "session~";
constexpr const char* MARK_SUFFIX = ".lock";

std::string MarkFile(const std::string& folder, const std::string& session) {
  return (fs::path(folder) / (MARK_PREFIX + session + MARK_SUFFIX)).string();
}

}  // namespace

bool MarkSession(const std::string& folder, const std::string& session, SessionMark& mark) {
  std::string error;
  if (!MakeRecoveryFolder(folder, error)) return false;
  // Locked under a name no one looks for, then renamed: another program never finds the
  // marker of a running one unlocked.
  const std::string file = MarkFile(folder, session);
  const std::string fresh = file + ".new";
  const int fd = ::open(fresh.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::rename(fresh.c_str(), file.c_str()) != 0) {
    ::unlink(fresh.c_str());
    ::close(fd);
    return false;
  }
  mark.fd = fd;
  mark.file = file;
  return true;
}

void EndSession(SessionMark& mark) {
  if (mark.fd < 0) return;
  ::unlink(mark.file.c_str());
  ::close(mark.fd);
  mark.fd = -1;
  mark.file.clear();
}

std::vector<std::string> ClaimEndedSessions(const std::string& folder, const std::string& own) {
  std::vector<std::string> ended;
  std::string reason;
  if (!RecoveryFolderUsable(folder, reason)) return ended;
  std::error_code ec;
  const std::string prefix = MARK_PREFIX, suffix = MARK_SUFFIX;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.size() <= prefix.size() + suffix.size() || name.rfind(prefix, 0) != 0 ||
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
      continue;
    const std::string session =
        name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    if (session == own) continue;
    const std::string file = it->path().string();
    // Never following a link nor waiting on a named pipe; only this user's regular files.
    const int fd = ::open(file.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) {
      ::close(fd);
      continue;
    }
    // Held: that program still runs.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      const std::string claimed = file + ".ended~" + own;
      // Only one claimer's rename finds the marker; a program that exited cleanly meanwhile
      // has removed it.
      if (::rename(file.c_str(), claimed.c_str()) == 0) {
        ::unlink(claimed.c_str());
        ended.push_back(session);
      }
    }
    ::close(fd);
  }
  return ended;
}

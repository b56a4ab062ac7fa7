#include "player/safe_file_set.h"

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>

#include <string>
#include <vector>

namespace {

struct Placing {
  SafeFile* file;
  std::string old_name;  // the replaced target's second name; empty when there was none
  bool placed = false;
};

// Gives an existing target a second name, so that replacing it can be undone.
bool KeepOldTarget(Placing& p) {
  SafeFile& f = *p.file;
  if (::faccessat(f.folder, f.target_name.c_str(), F_OK, AT_SYMLINK_NOFOLLOW) != 0)
    return errno == ENOENT;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string name = NewTemporaryFileName();
    if (::linkat(f.folder, f.target_name.c_str(), f.folder, name.c_str(), 0) == 0) {
      p.old_name = name;
      return true;
    }
    if (errno != EEXIST) return false;
  }
  return false;
}

void Undo(Placing& p) {
  SafeFile& f = *p.file;
  if (p.placed) {
    if (!p.old_name.empty())
      ::renameat(f.folder, p.old_name.c_str(), f.folder, f.target_name.c_str());
    else
      ::unlinkat(f.folder, f.target_name.c_str(), 0);
  } else if (!p.old_name.empty()) {
    ::unlinkat(f.folder, p.old_name.c_str(), 0);
  }
  AbortSafeFile(f);  // removes a temporary file not yet placed, closes the folder
}

}  // namespace

bool PlaceSafeFilesTogether(SafeFile* const* files, size_t count) {
  std::vector<Placing> placing;
  placing.reserve(count);
  for (size_t i = 0; i < count; ++i)
    placing.push_back({files[i], {}, false});
  bool ok = true;
  for (Placing& p : placing) {
    SafeFile& f = *p.file;
    ok =
        !f.failed && !f.file && !f.temp_name.empty() && KeepOldTarget(p) &&
        safe_file_calls.rename(f.folder, f.temp_name.c_str(), f.folder, f.target_name.c_str()) == 0;
    if (!ok) break;
    p.placed = true;
    f.temp_name.clear();
  }
  if (!ok) {
    for (Placing& p : placing)
      Undo(p);
    return false;
  }
  for (Placing& p : placing) {
    SafeFile& f = *p.file;
    if (!p.old_name.empty()) ::unlinkat(f.folder, p.old_name.c_str(), 0);
    ::fsync(f.folder);  // makes the renames durable; best effort
    ::close(f.folder);
    f.folder = -1;
  }
  return true;
}

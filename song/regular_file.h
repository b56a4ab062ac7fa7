#pragma once
// Opening a file to read it, only when it is a regular file. A path names what it names at
// the moment of the open, not when it was checked: a file swapped for a named pipe in between
// would block an ordinary open until a writer came, and a device might never end.

#include <string>

enum class OpenForReading {
  OPENED,
  CANNOT_OPEN,  // errno says why (missing, no permission, ...)
  NOT_REGULAR,  // a folder, a named pipe, a device, a socket
};

// Opens `path` read-only without ever waiting on it, checks what was opened (not the path),
// and hands back a blocking descriptor to an ordinary file in `fd`; -1 unless OPENED.
OpenForReading OpenRegularFile(const std::string& path, int& fd);

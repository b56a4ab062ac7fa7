#pragma once
// Putting several completed safe files (CompleteSafeFile) in their places together: either
// every target is replaced or none is. Each existing target keeps a second name (a hard link
// of the temporary files' form) until all are in place, so that a rename that fails half-way
// puts back the targets already replaced and removes the new files; on success the second
// names go.

#include <cstddef>

#include "song/safe_file.h"

// True when every file is in its place. False with every target as it was and no new or
// temporary file left. The files are closed either way.
bool PlaceSafeFilesTogether(SafeFile* const* files, size_t count);

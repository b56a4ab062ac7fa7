#pragma once
// Writing a file so that its previous contents stay whole until the new contents are complete
// on disk: everything goes to a temporary file in the target's folder, which is synced and
// renamed over the target only when every write succeeded. On any failure the temporary file is
// removed and the target is untouched. A path that is a symbolic link stands for the file it
// points to (that file is replaced, the link stays).
//
// Where the file system allows it the temporary file has no name while it is written (an
// O_TMPFILE file), so a process killed half-way leaves nothing behind; it gets a short name only
// at the commit, just before the rename. Elsewhere it is named ".mrv-<pid>-<n>.tmp" from the
// start, and such a file whose process no longer exists (one killed half-way) is removed the
// next time a safe file is begun in that folder. Every name the file system accepts for the
// target can be saved, however long.
//
// The new file has the permissions a new file gets (0666 less the umask), or the replaced
// file's mode; it belongs to the user who writes it.

#include <sys/types.h>

#include <cstddef>
#include <cstdio>
#include <string>

struct SafeFile {
  // The temporary file, buffered; its descriptor is open for reading too, so that a writer
  // may go over what it wrote before the commit (an audio file's tags).
  std::FILE* file = nullptr;
  int folder = -1;          // the target's folder, where the temporary file lives
  std::string target_name;  // the file that Commit replaces, within `folder`
  std::string temp_name;    // the temporary file's name within `folder`; empty while unnamed
  bool unnamed = false;     // an O_TMPFILE file, given a name by Commit
  bool failed = false;
};

// Starts writing `path`. False (nothing created) when an existing file there may not be
// written or is not a regular file, or no temporary file can be made beside it.
bool BeginSafeFile(SafeFile& f, const std::string& path);
// The same, with `new_file_mode` (less the umask) for a file that does not exist yet instead of
// 0666: kept copies are the user's alone (0600).
bool BeginSafeFile(SafeFile& f, const std::string& path, mode_t new_file_mode);
// Appends bytes. False, now and for the rest of this file, once anything failed.
bool WriteSafeFile(SafeFile& f, const void* data, size_t size);
// Overwrites the first `size` bytes already written (a header whose sizes are known only at
// the end) and goes on at the end.
bool RewriteSafeFileStart(SafeFile& f, const void* data, size_t size);
// Syncs, names (an unnamed file), closes and renames over the target. True on success; on
// failure (also after an earlier one) the temporary file is removed.
bool CommitSafeFile(SafeFile& f);
// CommitSafeFile in two halves, for files that replace their targets together: Complete syncs,
// names and closes the temporary file (it waits beside the target as `temp_name`), Place
// renames it over the target. On failure each removes the temporary file and returns false.
bool CompleteSafeFile(SafeFile& f);
bool PlaceSafeFile(SafeFile& f);
// A fresh name of the temporary files' form (".mrv-<pid>-<n>.tmp"), which a later begin in a
// folder removes once this process is gone.
std::string NewTemporaryFileName();
// Gives up: closes and removes the temporary file; errno stays as it was.
void AbortSafeFile(SafeFile& f);

// Removes from the folder `folder` (an open descriptor) every regular file of this user named
// ".mrv-<pid>-<n>.tmp" whose process <pid> no longer exists. Nothing else, and never the file
// of a live process. Does nothing in a folder that cannot be listed. BeginSafeFile calls it.
void RemoveStaleTemporaryFiles(int folder);

// The system calls that start and finish a safe file. They are the system's own; a test
// replaces one to make it fail and sees that the failure is reported and the target left
// alone, or that the named temporary file is used where no unnamed one can be made.
struct SafeFileFinishCalls {
  int (*sync)(int fd);
  int (*close)(std::FILE* file);
  int (*rename)(int from_folder, const char* from, int to_folder, const char* to);
  // An unnamed file for writing in `folder` with `mode` (less the umask); -1 with errno set
  // where the file system or the system refuses one.
  int (*open_unnamed)(int folder, mode_t mode);
  // Gives the unnamed file `fd` the name `name` in `folder`; -1 with errno set on failure
  // (EEXIST: the name is taken).
  int (*link)(int fd, int folder, const char* name);
};
extern SafeFileFinishCalls safe_file_calls;
const SafeFileFinishCalls& SystemSafeFileCalls();

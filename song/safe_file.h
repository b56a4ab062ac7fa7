#pragma once
// Writing a file so that its previous contents stay whole until the new contents are complete
// on disk: everything goes to a temporary file beside the target, which is synced and renamed
// over the target only when every write succeeded. On any failure the temporary file is
// removed and the target is untouched. A path that is a symbolic link stands for the file it
// points to (that file is replaced, the link stays).
//
// The temporary file has a short name of its own in the target's folder, so every name the
// file system accepts for the target can be saved, however long.

#include <cstddef>
#include <cstdio>
#include <string>

struct SafeFile {
  std::FILE* file = nullptr;  // the temporary file, buffered
  int folder = -1;            // the target's folder, where the temporary file lives
  std::string target_name;    // the file that Commit replaces, within `folder`
  std::string temp_name;      // the temporary file, within `folder`
  bool failed = false;
};

// Starts writing `path`. False (nothing created) when an existing file there may not be
// written or is not a regular file, or no temporary file can be made beside it.
bool BeginSafeFile(SafeFile& f, const std::string& path);
// Appends bytes. False, now and for the rest of this file, once anything failed.
bool WriteSafeFile(SafeFile& f, const void* data, size_t size);
// Overwrites the first `size` bytes already written (a header whose sizes are known only at
// the end) and goes on at the end.
bool RewriteSafeFileStart(SafeFile& f, const void* data, size_t size);
// Syncs, closes and renames over the target. True on success; on failure (also after an
// earlier one) the temporary file is removed.
bool CommitSafeFile(SafeFile& f);
// Gives up: closes and removes the temporary file.
void AbortSafeFile(SafeFile& f);

// The system calls that finish a safe file. They are the system's own; a test replaces one
// to make it fail and sees that the failure is reported and the target left alone.
struct SafeFileFinishCalls {
  int (*sync)(int fd);
  int (*close)(std::FILE* file);
  int (*rename)(int from_folder, const char* from, int to_folder, const char* to);
};
extern SafeFileFinishCalls safe_file_calls;
const SafeFileFinishCalls& SystemSafeFileCalls();

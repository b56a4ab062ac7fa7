// The safe file's temporary file: unnamed where the file system allows it, named otherwise;
// either way nothing of it is left by a writer that is killed, once the folder is next written;
// and the clean-up removes only the named files of processes that no longer exist.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "song/safe_file.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;
using Names = std::set<std::string>;

Bytes ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const fs::path& p, const Bytes& bytes) {
  std::ofstream(p, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

Names FolderNames(const fs::path& dir) {
  Names names;
  for (const fs::directory_entry& e : fs::directory_iterator(dir))
    names.insert(e.path().filename().string());
  return names;
}

// The pid of a process that has just ended (and been reaped), so that no process has it.
pid_t EndedProcess() {
  const pid_t child = ::fork();
  if (child == 0) std::_Exit(0);
  int status = 0;
  ::waitpid(child, &status, 0);
  return child;
}

std::string TempName(pid_t pid, int n) {
  return ".mrv-" + std::to_string(pid) + "-" + std::to_string(n) + ".tmp";
}

bool Save(const fs::path& path, const Bytes& bytes) {
  SafeFile f;
  return BeginSafeFile(f, path.string()) && WriteSafeFile(f, bytes.data(), bytes.size()) &&
         CommitSafeFile(f);
}

enum class Temporary { UNNAMED, NAMED };

const char* Describe(Temporary t) {
  return t == Temporary::UNNAMED ? "unnamed temporary file" : "named temporary file (fallback)";
}

// The file system's answer for an unnamed file, or a refusal as some file systems give.
void UseTemporary(Temporary t) {
  safe_file_calls = SystemSafeFileCalls();
  if (t == Temporary::NAMED)
    safe_file_calls.open_unnamed = [](int, mode_t) { return errno = EOPNOTSUPP, -1; };
}

struct SafeFileTest : ::testing::Test {
  fs::path dir;

  void SetUp() override {
    dir = fs::temp_directory_path() /
          ("murvane-safe-file-test-" + std::to_string(::getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override {
    safe_file_calls = SystemSafeFileCalls();
    fs::remove_all(dir);
  }
};

// What the folder holds while the new contents are synced: with an unnamed temporary file
// only the old file; with the named one, the old file and ".mrv-<pid>-<n>.tmp". After the
// commit, either way, the new file alone under the target's name.
TEST_F(SafeFileTest, TheTemporaryFileHasNoNameUntilTheCommitWhereTheSystemAllows) {
  static Names seen_while_syncing;
  static fs::path watched;
  watched = dir;
  for (Temporary t : {Temporary::UNNAMED, Temporary::NAMED}) {
    SCOPED_TRACE(Describe(t));
    UseTemporary(t);
    safe_file_calls.sync = [](int fd) {
      seen_while_syncing = FolderNames(watched);
      return SystemSafeFileCalls().sync(fd);
    };
    const fs::path target = dir / "song.mrv";
    WriteFile(target, Bytes(300, 1));
    ASSERT_TRUE(Save(target, Bytes(200, 2)));
    if (t == Temporary::UNNAMED) {
      EXPECT_EQ(seen_while_syncing, Names{"song.mrv"});
    } else {
      ASSERT_EQ(seen_while_syncing.size(), 2u);
      const std::string temp = *seen_while_syncing.begin();  // '.' sorts before 's'
      EXPECT_EQ(temp.rfind(".mrv-" + std::to_string(::getpid()) + "-", 0), 0u) << temp;
      EXPECT_EQ(temp.substr(temp.size() - 4), ".tmp");
    }
    EXPECT_EQ(FolderNames(dir), Names{"song.mrv"});
    EXPECT_EQ(ReadFile(target), Bytes(200, 2));
  }
}

// A new file gets 0666 less the umask and belongs to the writer (its group: the folder's where
// the folder has the set-group-id bit); a replaced file's mode is kept. The same whichever
// temporary file was used.
TEST_F(SafeFileTest, PermissionsAndOwnerAreTheSameForBothTemporaryFiles) {
  const mode_t old_umask = ::umask(027);
  for (Temporary t : {Temporary::UNNAMED, Temporary::NAMED}) {
    SCOPED_TRACE(Describe(t));
    UseTemporary(t);
    const fs::path fresh = dir / (std::string("fresh-") + Describe(t));
    ASSERT_TRUE(Save(fresh, Bytes(10, 3)));
    struct stat made;
    ASSERT_EQ(::stat(fresh.c_str(), &made), 0);
    EXPECT_EQ(made.st_mode & 07777, 0640u);
    EXPECT_EQ(made.st_uid, ::geteuid());
    EXPECT_EQ(made.st_gid, ::getegid());

    const fs::path kept = dir / (std::string("kept-") + Describe(t));
    WriteFile(kept, Bytes(10, 4));
    ASSERT_EQ(::chmod(kept.c_str(), 0604), 0);
    ASSERT_TRUE(Save(kept, Bytes(20, 5)));
    ASSERT_EQ(::stat(kept.c_str(), &made), 0);
    EXPECT_EQ(made.st_mode & 07777, 0604u);
    EXPECT_EQ(ReadFile(kept), Bytes(20, 5));

    // In a folder with the set-group-id bit a new file takes the folder's group.
    const fs::path shared = dir / (std::string("shared-") + Describe(t));
    fs::create_directory(shared);
    const gid_t group = ::getegid() == 0 ? 65534 : ::getegid();
    ASSERT_EQ(::chown(shared.c_str(), uid_t(-1), group), 0);
    ASSERT_EQ(::chmod(shared.c_str(), 02770), 0);
    ASSERT_TRUE(Save(shared / "song.mrv", Bytes(10, 6)));
    ASSERT_EQ(::stat((shared / "song.mrv").c_str(), &made), 0);
    EXPECT_EQ(made.st_gid, group);
  }
  ::umask(old_umask);
}

// Naming the unnamed file can fail (a full folder, a disk error): the commit fails, the old
// file stays and nothing is left. A name that is taken is passed over.
TEST_F(SafeFileTest, AFailedNamingFailsTheCommitAndATakenNameIsPassedOver) {
  const fs::path target = dir / "song.mrv";
  WriteFile(target, Bytes(300, 1));
  safe_file_calls.link = [](int, int, const char*) { return errno = EIO, -1; };
  EXPECT_FALSE(Save(target, Bytes(200, 2)));
  EXPECT_EQ(ReadFile(target), Bytes(300, 1));
  EXPECT_EQ(FolderNames(dir), Names{"song.mrv"});

  static int taken;
  taken = 0;
  safe_file_calls.link = [](int fd, int folder, const char* name) {
    if (++taken <= 3) return errno = EEXIST, -1;
    return SystemSafeFileCalls().link(fd, folder, name);
  };
  EXPECT_TRUE(Save(target, Bytes(200, 2)));
  EXPECT_EQ(taken, 4);
  EXPECT_EQ(ReadFile(target), Bytes(200, 2));
  EXPECT_EQ(FolderNames(dir), Names{"song.mrv"});
}

// Where unnamed files are refused, the named temporary file passes over a name that is taken:
// a file left by an earlier process that had this one's process number (never cleaned up, as
// it might be this process's own) must not make every save fail. The leftovers stay as they
// were.
TEST_F(SafeFileTest, TheNamedFallbackPassesOverALeftoverFileThatHoldsItsName) {
  UseTemporary(Temporary::NAMED);
  // The name the fallback took, as its rename into place shows it.
  static std::string renamed_from;
  safe_file_calls.rename = [](int from_folder, const char* from, int to_folder, const char* to) {
    renamed_from = from;
    return SystemSafeFileCalls().rename(from_folder, from, to_folder, to);
  };
  ASSERT_TRUE(Save(dir / "probe.mrv", Bytes(10, 1)));
  const std::string prefix = ".mrv-" + std::to_string(::getpid()) + "-";
  ASSERT_EQ(renamed_from.rfind(prefix, 0), 0u) << renamed_from;
  const int last = std::stoi(renamed_from.substr(prefix.size()));

  // The next three names are taken.
  Names expected = FolderNames(dir);
  for (int n = last + 1; n <= last + 3; ++n) {
    WriteFile(dir / TempName(::getpid(), n), Bytes(5, 9));
    expected.insert(TempName(::getpid(), n));
  }
  const fs::path target = dir / "song.mrv";
  WriteFile(target, Bytes(300, 1));
  expected.insert("song.mrv");
  ASSERT_TRUE(Save(target, Bytes(200, 2)));
  EXPECT_EQ(ReadFile(target), Bytes(200, 2));
  EXPECT_EQ(renamed_from, TempName(::getpid(), last + 4));
  EXPECT_EQ(FolderNames(dir), expected);
  EXPECT_EQ(ReadFile(dir / TempName(::getpid(), last + 1)), Bytes(5, 9));
}

// A writer killed in the middle of its file (SIGKILL: no handler runs). With the unnamed file
// the folder is at once as it was; the named one stays until the next write into the folder,
// which removes it. The old file is whole either way.
TEST_F(SafeFileTest, AWriterKilledHalfWayLeavesNothingOnceTheFolderIsNextWritten) {
  for (Temporary t : {Temporary::UNNAMED, Temporary::NAMED}) {
    SCOPED_TRACE(Describe(t));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path target = dir / "song.mrv";
    WriteFile(target, Bytes(300, 1));
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t writer = ::fork();
    if (writer == 0) {
      UseTemporary(t);
      SafeFile f;
      const Bytes block(1 << 16, 9);
      if (!BeginSafeFile(f, target.string()) || !WriteSafeFile(f, block.data(), block.size()) ||
          std::fflush(f.file) != 0)
        std::_Exit(1);
      const char byte = 1;
      if (::write(ready[1], &byte, 1) != 1) std::_Exit(1);
      ::pause();
      std::_Exit(2);
    }
    ::close(ready[1]);
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1) << "the writer did not start its file";
    ::close(ready[0]);
    const Names mid_write = FolderNames(dir);
    ::kill(writer, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(writer, &status, 0), writer);
    ASSERT_TRUE(WIFSIGNALED(status));

    const Names left = FolderNames(dir);
    if (t == Temporary::UNNAMED) {
      EXPECT_EQ(mid_write, Names{"song.mrv"});
      EXPECT_EQ(left, Names{"song.mrv"});
    } else {
      ASSERT_EQ(left.size(), 2u) << "the killed writer's file is there";
      const std::string temp = *left.begin();  // '.' sorts before 's'
      EXPECT_EQ(temp.rfind(".mrv-" + std::to_string(writer) + "-", 0), 0u) << temp;
    }
    EXPECT_EQ(ReadFile(target), Bytes(300, 1));

    UseTemporary(t);
    ASSERT_TRUE(Save(dir / "other.mrv", Bytes(5, 6)));
    EXPECT_EQ(FolderNames(dir), (Names{"other.mrv", "song.mrv"}));
    EXPECT_EQ(ReadFile(target), Bytes(300, 1));
  }
}

// Only ".mrv-<pid>-<n>.tmp" files of processes that are gone are removed: this process's own,
// a live one's, anything else under a similar name, folders and links stay.
TEST_F(SafeFileTest, TheCleanUpRemovesOnlyTheNamedFilesOfEndedProcesses) {
  const pid_t gone = EndedProcess();
  const pid_t own = ::getpid(), parent = ::getppid();
  const std::string dead = std::to_string(gone);
  const std::vector<std::string> removed = {TempName(gone, 1), TempName(gone, 123456)};
  const std::vector<std::string> kept = {
      TempName(own, 1),               // this process's
      TempName(parent, 1),            // a live process's
      "song.mrv",                     // the user's own files
      ".mrv-" + dead + "-1.tmp.bak",  // other names
      ".mrv-" + dead + "-.tmp",       //
      ".mrv--1.tmp",                  //
      ".mrv-" + dead + "-01.tmp",     //
      ".mrv-0" + dead + "-1.tmp",     //
      ".mrv-" + dead + "-1x.tmp",     //
      "x.mrv-" + dead + "-1.tmp",     //
      ".mrv-" + dead + ".tmp",        //
      ".mrv-99999999999-1.tmp",       // beyond any pid
      ".mrv-" + dead + "-1-2.tmp",    //
  };
  for (const std::string& name : removed)
    WriteFile(dir / name, Bytes(3, 1));
  for (const std::string& name : kept)
    WriteFile(dir / name, Bytes(3, 1));
  const std::string folder_name = TempName(gone, 2), link_name = TempName(gone, 3);
  fs::create_directory(dir / folder_name);
  fs::create_symlink("song.mrv", dir / link_name);
  std::string others_name;
  if (::geteuid() == 0) {  // another user's file in a shared folder
    others_name = TempName(gone, 5);
    WriteFile(dir / others_name, Bytes(3, 1));
    ASSERT_EQ(::chown((dir / others_name).c_str(), 65534, 65534), 0);
  }

  ASSERT_TRUE(Save(dir / "new.mrv", Bytes(4, 2)));

  Names expected(kept.begin(), kept.end());
  expected.insert({folder_name, link_name, "new.mrv"});
  if (!others_name.empty()) expected.insert(others_name);
  EXPECT_EQ(FolderNames(dir), expected);
}

}  // namespace

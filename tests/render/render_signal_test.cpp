// murvane-render ended by a signal half-way through writing its file: SIGTERM, SIGINT, SIGHUP
// and SIGQUIT cancel it (exit code 1, the message, the temporary file removed); SIGKILL ends it
// where it stands. Either way the old output is untouched and, once the folder is next written,
// the folder is as it was. Run twice: as the program itself, where the file system gives the
// export an unnamed temporary file, and as the same program's code in a child process whose
// file system refuses one (the named temporary file of a killed render is then removed by the
// next write).

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "render/render_program.h"
#include "song/safe_file.h"
#include "tests/render/export_fixture.h"

namespace {

using namespace export_test;
using Names = std::set<std::string>;

const char* const OLD_CONTENTS = "the output of an earlier render";

Names NameSet(const fs::path& dir) {
  Names names;
  for (const fs::directory_entry& e : fs::directory_iterator(dir))
    names.insert(e.path().filename().string());
  return names;
}

enum class Writer { PROGRAM_UNNAMED, CHILD_NAMED };

const char* Describe(Writer run) {
  return run == Writer::PROGRAM_UNNAMED ? "murvane-render, unnamed temporary file"
                                        : "child process, named temporary file (fallback)";
}

void RefuseUnnamedFiles() {
  safe_file_calls.open_unnamed = [](int, mode_t) { return errno = EOPNOTSUPP, -1; };
}

// Starts a render of `song` into `output` with its stderr in `err`, every signal at its
// default action (as from a shell), in the folder that holds the build's Wave.dat.
pid_t StartRender(Writer run, const fs::path& song, const fs::path& output, const fs::path& err) {
  const fs::path wave_folder = fs::path(MURVANE_WAVE_FILE).parent_path();
  std::vector<std::string> args = {MURVANE_RENDER_PATH, song.string(), output.string(),
                                   "--loops",           "99",          "--quiet"};
  std::vector<char*> argv;
  for (std::string& a : args)
    argv.push_back(a.data());
  argv.push_back(nullptr);
  if (run == Writer::CHILD_NAMED) {
    const pid_t child = ::fork();
    if (child != 0) return child;
    for (int s = 1; s < NSIG; ++s)
      ::signal(s, SIG_DFL);
    const int fd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || ::dup2(fd, STDERR_FILENO) < 0 || ::chdir(wave_folder.c_str()) != 0)
      std::_Exit(99);
    RefuseUnnamedFiles();
    std::_Exit(RunRender(int(argv.size()) - 1, argv.data()));
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addchdir_np(&actions, wave_folder.c_str());
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t all, none;
  sigfillset(&all);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environ) != 0) pid = -1;
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// Waits until the render has written at least `bytes` into its file in `folder`; false when
// it ended first or took longer than a minute.
bool WaitUntilWritten(pid_t pid, const fs::path& folder, long long bytes) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (std::chrono::steady_clock::now() < give_up) {
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) == pid) return false;
    if (OpenFileSizeIn(pid, folder) >= bytes) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

TEST(RenderSignals, ASignalMidWriteLeavesTheOldOutputAndTheFolderAsTheyWere) {
  struct Signal {
    const char* name;
    int number;
  };
  const Signal signals[] = {
      {"SIGTERM", SIGTERM}, {"SIGINT", SIGINT},   {"SIGHUP", SIGHUP},
      {"SIGQUIT", SIGQUIT}, {"SIGKILL", SIGKILL},
  };
  ScratchFolder scratch;
  Song song;
  MakeDemoSong(song);
  const fs::path song_file = scratch / "song.mrv", err_file = scratch / "stderr.txt";
  WriteSongFile(song, song_file);
  const fs::path out = scratch / "out", old = out / "old.wav";

  for (Writer run : {Writer::PROGRAM_UNNAMED, Writer::CHILD_NAMED}) {
    for (const Signal& s : signals) {
      SCOPED_TRACE(std::string(Describe(run)) + ", " + s.name);
      fs::remove_all(out);
      fs::create_directory(out);
      std::ofstream(old) << OLD_CONTENTS;

      const pid_t render = StartRender(run, song_file, old, err_file);
      ASSERT_GT(render, 0);
      const bool mid_write = WaitUntilWritten(render, out, 1 << 20);
      const Names while_writing = NameSet(out);
      ::kill(render, s.number);
      int status = 0;
      ASSERT_EQ(::waitpid(render, &status, 0), render);
      ASSERT_TRUE(mid_write) << "the render did not get to write a megabyte";

      const std::vector<uint8_t> err = ReadAll(err_file);
      if (s.number == SIGKILL) {
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
      } else {
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1)
            << (WIFSIGNALED(status) ? "ended by the signal" : "another exit code");
        EXPECT_EQ(FirstLine(std::string(err.begin(), err.end())),
                  "murvane-render: interrupted; no file was written");
      }
      const Names left = NameSet(out);
      if (run == Writer::PROGRAM_UNNAMED) {
        EXPECT_EQ(while_writing, Names{"old.wav"});
        EXPECT_EQ(left, Names{"old.wav"});
      } else {
        EXPECT_EQ(while_writing.size(), 2u);  // old.wav and the temporary file
        EXPECT_EQ(left.size(), s.number == SIGKILL ? 2u : 1u);
      }
      const std::vector<uint8_t> kept = ReadAll(old);
      EXPECT_EQ(std::string(kept.begin(), kept.end()), OLD_CONTENTS);

      // The next write into the folder, as the same kind of writer.
      if (run == Writer::CHILD_NAMED) RefuseUnnamedFiles();
      SafeFile next;
      ASSERT_TRUE(BeginSafeFile(next, (out / "next.wav").string()));
      ASSERT_TRUE(WriteSafeFile(next, "RIFF", 4));
      ASSERT_TRUE(CommitSafeFile(next));
      safe_file_calls = SystemSafeFileCalls();
      EXPECT_EQ(NameSet(out), (Names{"next.wav", "old.wav"}));
    }
  }
}

}  // namespace

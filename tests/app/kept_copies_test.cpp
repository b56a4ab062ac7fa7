// The kept copies in the recovery folder: what a copy holds, the writer thread, pruning,
// failures, two programs at once, and the session markers that tell a crash from a clean exit.

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/autosave_store.h"
#include "app/autosave_writer.h"
#include "app/recovery_session.h"
#include "song/safe_file.h"

namespace {

namespace fs = std::filesystem;

constexpr int64_t DAY_MS = int64_t(24) * 60 * 60 * 1000;

class KeptCopies : public ::testing::Test {
 protected:
  void SetUp() override {
    root = fs::temp_directory_path() /
           ("murvane_kept_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root);
    fs::create_directories(root);
    folder = (root / "murvane" / "recovery").string();
  }
  void TearDown() override {
    safe_file_calls = SystemSafeFileCalls();
    fs::remove_all(root);
  }

  static std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

  static KeepJob Job(const std::string& song, const std::string& bytes, int64_t time_ms) {
    KeepJob job;
    job.bytes = Bytes(bytes);
    job.digest = SongDigest(job.bytes);
    job.info.song_path = song;
    job.info.time_ms = time_ms;
    job.info.notes = int(bytes.size());
    return job;
  }

  static std::vector<uint8_t> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  // Every file in the folder, by name.
  std::set<std::string> FolderNames() const {
    std::set<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec))
      names.insert(e.path().filename().string());
    return names;
  }

  fs::path root;
  std::string folder;
};

TEST_F(KeptCopies, ACopyHoldsTheExactBytesAndWhatItWasKeptOf) {
  // Names that a copy's own name cannot carry as they are: a folder, '~', a line feed, a name
  // far longer than the copy's name may take, in Japanese (cut on a whole character).
  std::string long_name;
  for (int i = 0; i < 80; ++i)
    long_name += "曲";
  const std::string songs[] = {"/home/u/songs/Tune.mrv", "a~b~c.mrv", "line\nfeed.mrv",
                               "/x/" + long_name + ".mrv", "NewData.mrv"};
  int sequence = 0;
  for (const std::string& song : songs) {
    SCOPED_TRACE(song);
    const std::string bytes = std::string("Mrv-01\0\x01\xff", 9) + song;
    KeptCopyInfo info{song, "4242-1", 1000 + sequence, 7 + sequence};
    std::string error;
    ASSERT_TRUE(WriteKeptCopy(folder, Bytes(bytes), info, ++sequence, error)) << error;
    const std::vector<KeptCopy> copies = ListKeptCopies(folder);
    ASSERT_FALSE(copies.empty());
    const KeptCopy& c = copies.front();  // the newest
    EXPECT_EQ(ReadAll(c.file), Bytes(bytes));
    EXPECT_EQ(c.info.song_path, song);
    EXPECT_EQ(c.info.session, "4242-1");
    EXPECT_EQ(c.info.time_ms, info.time_ms);
    EXPECT_EQ(c.info.notes, info.notes);
    EXPECT_LE(fs::path(c.file).filename().string().size() + 5, 255u);
    EXPECT_EQ(fs::path(c.file).extension(), ".mrv");
  }
  EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_EQ(ListKeptCopies(folder).size(), std::size(songs));
}

TEST_F(KeptCopies, TheListIsNewestFirstAndSkipsCopiesWithoutTheirSideFile) {
  std::string error;
  ASSERT_TRUE(WriteKeptCopy(folder, Bytes("old"), {"a.mrv", "s", 100, 0}, 1, error));
  ASSERT_TRUE(WriteKeptCopy(folder, Bytes("new"), {"b.mrv", "s", 300, 0}, 2, error));
  ASSERT_TRUE(WriteKeptCopy(folder, Bytes("mid"), {"c.mrv", "s", 200, 0}, 3, error));
  std::ofstream(folder + "/stray~s~9.mrv") << "no side file";
  std::ofstream(folder + "/broken~s~8.mrv.info") << "not a side file";
  const std::vector<KeptCopy> copies = ListKeptCopies(folder);
  ASSERT_EQ(copies.size(), 3u);
  EXPECT_EQ(copies[0].info.song_path, "b.mrv");
  EXPECT_EQ(copies[1].info.song_path, "c.mrv");
  EXPECT_EQ(copies[2].info.song_path, "a.mrv");
}

TEST_F(KeptCopies, FiveAreKeptOfEachSongTheOldestGo) {
  const int64_t now = WallClockMs();
  {
    KeptCopyWriter writer(folder, "1-1");
    for (int i = 0; i < 7; ++i) {
      writer.Submit(Job("/s/one.mrv", "one " + std::to_string(i), now + i));
      writer.Flush();  // one interval after another
    }
    writer.Submit(Job("/t/one.mrv", "same name, another folder", now + 3));
    writer.Submit(Job("two.mrv", "two", now));
    writer.Flush();
    EXPECT_EQ(writer.written(), 9);
  }
  std::vector<std::string> one;
  int others = 0;
  for (const KeptCopy& c : ListKeptCopies(folder)) {
    const std::vector<uint8_t> bytes = ReadAll(c.file);
    if (c.info.song_path == "/s/one.mrv")
      one.push_back(std::string(bytes.begin(), bytes.end()));
    else
      ++others;
  }
  EXPECT_EQ(one, (std::vector<std::string>{"one 6", "one 5", "one 4", "one 3", "one 2"}));
  EXPECT_EQ(others, 2);
  // Two files a copy, nothing else (no temporary file stays).
  EXPECT_EQ(FolderNames().size(), 2u * 7);
}

TEST_F(KeptCopies, CopiesOlderThanThirtyDaysGo) {
  const int64_t now = WallClockMs();
  std::string error;
  ASSERT_TRUE(
      WriteKeptCopy(folder, Bytes("old"), {"old.mrv", "s", now - 31 * DAY_MS, 0}, 1, error));
  ASSERT_TRUE(
      WriteKeptCopy(folder, Bytes("recent"), {"recent.mrv", "s", now - 29 * DAY_MS, 0}, 2, error));
  {
    KeptCopyWriter writer(folder, "1-1");
    writer.Submit(Job("new.mrv", "new", now));
  }  // the writer writes what is queued before it ends
  std::vector<std::string> left;
  for (const KeptCopy& c : ListKeptCopies(folder))
    left.push_back(c.info.song_path);
  EXPECT_EQ(left, (std::vector<std::string>{"new.mrv", "recent.mrv"}));
}

TEST_F(KeptCopies, TwoProgramsAtOnceKeepSeparateCopies) {
  const int64_t now = WallClockMs();
  {
    // The same song, the same moment, the same place in each writer's sequence.
    KeptCopyWriter a(folder, NewSessionId() + "a");
    KeptCopyWriter b(folder, NewSessionId() + "b");
    a.Submit(Job("song.mrv", "from a", now));
    b.Submit(Job("song.mrv", "from b", now));
  }
  std::set<std::string> contents, sessions;
  for (const KeptCopy& c : ListKeptCopies(folder)) {
    const std::vector<uint8_t> bytes = ReadAll(c.file);
    contents.insert(std::string(bytes.begin(), bytes.end()));
    sessions.insert(c.info.session);
  }
  EXPECT_EQ(contents, (std::set<std::string>{"from a", "from b"}));
  EXPECT_EQ(sessions.size(), 2u);
}

std::atomic<bool> disk_hangs{false};
std::atomic<bool> in_sync{false};

// While the disk hangs, a newer copy of a song replaces its waiting copy, so the queue holds one
// song's bytes per song name however many intervals pass.
TEST_F(KeptCopies, AWaitingCopyIsReplacedByTheSameSongsNewerOne) {
  const int64_t now = WallClockMs();
  KeptCopyWriter writer(folder, "1-1");
  disk_hangs = true;
  in_sync = false;
  safe_file_calls.sync = [](int fd) {
    in_sync = true;
    while (disk_hangs)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return ::fsync(fd);
  };
  writer.Submit(Job("a.mrv", "a 1", now));  // being written, held up by the disk
  while (!in_sync)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  for (int i = 2; i <= 5; ++i)
    writer.Submit(Job("a.mrv", "a " + std::to_string(i), now + i));
  writer.Submit(Job("b.mrv", "b", now + 6));
  EXPECT_FALSE(writer.KeptOrQueued(SongDigest(Bytes("a 3"))));
  EXPECT_TRUE(writer.KeptOrQueued(SongDigest(Bytes("a 5"))));
  disk_hangs = false;
  writer.Flush();
  std::vector<std::string> contents;
  for (const KeptCopy& c : ListKeptCopies(folder)) {
    const std::vector<uint8_t> bytes = ReadAll(c.file);
    contents.push_back(std::string(bytes.begin(), bytes.end()));
  }
  EXPECT_EQ(contents, (std::vector<std::string>{"b", "a 5", "a 1"}));
}

TEST_F(KeptCopies, TheWriterKnowsWhatItKeptAndWhatIsQueued) {
  KeptCopyWriter writer(folder, "1-1");
  KeepJob job = Job("s.mrv", "song", WallClockMs());
  const uint64_t digest = job.digest;
  EXPECT_FALSE(writer.KeptOrQueued(digest));
  writer.Submit(std::move(job));
  EXPECT_TRUE(writer.KeptOrQueued(digest));  // queued, being written or written
  writer.Flush();
  EXPECT_TRUE(writer.KeptOrQueued(digest));
  EXPECT_FALSE(writer.KeptOrQueued(digest + 1));
}

// A folder that cannot be made (its parent is a regular file: root may write anywhere else) and
// a disk that fills up (the sync fails as on a full disk): one line on stderr each, nothing
// left behind, the song not counted as kept, and the next attempt tries again.
TEST_F(KeptCopies, ACopyThatCannotBeWrittenIsOneLineAndIsTriedAgain) {
  std::ofstream(root / "file") << "a regular file";
  struct Case {
    const char* what;
    std::string folder;
    bool full_disk;
  } cases[] = {
      {"under a regular file", (root / "file" / "recovery").string(), false},
      {"full disk", folder, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.full_disk) {
      safe_file_calls.sync = [](int) {
        errno = ENOSPC;
        return -1;
      };
    }
    KeptCopyWriter writer(c.folder, "1-1");
    KeepJob job = Job("/songs/s.mrv", "song", WallClockMs());
    const uint64_t digest = job.digest;
    ::testing::internal::CaptureStderr();
    writer.Submit(job);
    writer.Flush();
    const std::string first = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(first.begin(), first.end(), '\n'), 1) << first;
    EXPECT_NE(first.find("/songs/s.mrv"), std::string::npos) << first;
    EXPECT_FALSE(writer.KeptOrQueued(digest));
    EXPECT_EQ(writer.failed(), 1);
    ::testing::internal::CaptureStderr();
    writer.Submit(job);
    writer.Flush();
    const std::string second = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(second.begin(), second.end(), '\n'), 1) << second;
    EXPECT_EQ(writer.failed(), 2);
    if (c.full_disk) {
      EXPECT_TRUE(FolderNames().empty());
    }
    safe_file_calls = SystemSafeFileCalls();
    // Once the disk has room again the same song is kept.
    if (c.full_disk) {
      writer.Submit(job);
      writer.Flush();
      EXPECT_TRUE(writer.KeptOrQueued(digest));
      EXPECT_EQ(ListKeptCopies(folder).size(), 1u);
    }
  }
}

TEST_F(KeptCopies, AMarkerHeldByARunningProgramIsNotClaimed) {
  SessionMark running;
  ASSERT_TRUE(MarkSession(folder, "running", running));
  EXPECT_TRUE(ClaimEndedSessions(folder, "other").empty());
  EXPECT_TRUE(ClaimEndedSessions(folder, "running").empty());  // its own
  EndSession(running);
  EXPECT_TRUE(ClaimEndedSessions(folder, "other").empty());  // a clean exit leaves none
  EXPECT_TRUE(FolderNames().empty());
}

TEST_F(KeptCopies, AMarkerWhoseProgramEndedWithoutACleanExitIsClaimedOnce) {
  SessionMark crashed;
  ASSERT_TRUE(MarkSession(folder, "crashed", crashed));
  ::close(crashed.fd);  // what the system does for a killed program: the lock goes
  EXPECT_EQ(ClaimEndedSessions(folder, "next"), (std::vector<std::string>{"crashed"}));
  EXPECT_TRUE(ClaimEndedSessions(folder, "after").empty());
  EXPECT_TRUE(FolderNames().empty());
}

TEST_F(KeptCopies, TheRecoveryFolderIsTheUsersStateFolder) {
  const char* old_state = std::getenv("XDG_STATE_HOME");
  const char* old_home = std::getenv("HOME");
  const std::string saved_state = old_state ? old_state : "", saved_home = old_home ? old_home : "";
  ::setenv("XDG_STATE_HOME", "/state", 1);
  ::setenv("HOME", "/home/u", 1);
  EXPECT_EQ(RecoveryFolder(), "/state/murvane/recovery");
  ::setenv("XDG_STATE_HOME", "", 1);
  EXPECT_EQ(RecoveryFolder(), "/home/u/.local/state/murvane/recovery");
  ::unsetenv("XDG_STATE_HOME");
  EXPECT_EQ(RecoveryFolder(), "/home/u/.local/state/murvane/recovery");
  if (old_state) ::setenv("XDG_STATE_HOME", saved_state.c_str(), 1);
  if (old_home) ::setenv("HOME", saved_home.c_str(), 1);
}

TEST(SongDigest, TellsSongsApartByEveryByteAndTheLength) {
  std::vector<uint8_t> a(1000, 7);
  const uint64_t base = SongDigest(a);
  std::set<uint64_t> seen{base};
  for (size_t i : {size_t(0), size_t(7), size_t(8), size_t(500), size_t(999)}) {
    std::vector<uint8_t> b = a;
    b[i] ^= 1;
    EXPECT_TRUE(seen.insert(SongDigest(b)).second) << i;
  }
  std::vector<uint8_t> longer = a;
  longer.push_back(0);
  EXPECT_TRUE(seen.insert(SongDigest(longer)).second);
  EXPECT_EQ(SongDigest(a), base);
}

}  // namespace

// The kept copies in the recovery folder: what a copy holds, the writer thread, pruning,
// failures, two programs at once, and the session markers that tell a crash from a clean exit.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "recovery/autosave_store.h"
#include "recovery/autosave_writer.h"
#include "recovery/recovery_session.h"
#include "song/safe_file.h"
#include "song/song_file_format.h"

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

  // A copy of the song `id` (its identity) at `song`.
  static KeepJob Job(const std::string& song, const std::string& bytes, int64_t time_ms,
                     const std::string& id = "song-1") {
    KeepJob job;
    job.bytes = Bytes(bytes);
    job.digest = SongDigest(job.bytes);
    job.info.song_path = song;
    job.info.song_id = id;
    job.info.time_ms = time_ms;
    job.info.notes = int(bytes.size());
    return job;
  }

  static KeptCopyInfo Info(const std::string& song, const std::string& id, int64_t time_ms,
                           int notes = 0) {
    KeptCopyInfo info;
    info.song_path = song;
    info.song_id = id;
    info.session = "s";
    info.time_ms = time_ms;
    info.notes = notes;
    return info;
  }

  // The contents of every listed copy of the song `id`, newest first.
  std::vector<std::string> ContentsOf(const std::string& id) const {
    std::vector<std::string> contents;
    for (const KeptCopy& c : ListKeptCopies(folder)) {
      if (c.identity != id) continue;
      const std::vector<uint8_t> bytes = ReadAll(c.file);
      contents.push_back(std::string(bytes.begin(), bytes.end()));
    }
    return contents;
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
  const std::string songs[] = {"/home/u/songs/Tune.mrv", "/w/a~b~c.mrv", "/w/line\nfeed.mrv",
                               "/x/" + long_name + ".mrv", "/w/NewData.mrv"};
  int sequence = 0;
  for (const std::string& song : songs) {
    SCOPED_TRACE(song);
    const std::string bytes = std::string("Mrv-01\0\x01\xff", 9) + song;
    KeptCopyInfo info = Info(song, "4242-1.1", 1000 + sequence, 7 + sequence);
    info.session = "4242-1";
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
    EXPECT_EQ(c.info.song_id, "4242-1.1");
    EXPECT_TRUE(c.info.has_digest && c.info.digest == SongDigest(Bytes(bytes)));
    EXPECT_TRUE(c.known);
    EXPECT_LE(fs::path(c.file).filename().string().size() + 5, 255u);
    EXPECT_EQ(fs::path(c.file).extension(), ".mrv");
    // The user's alone, whatever the umask.
    EXPECT_EQ(fs::status(c.file).permissions() & fs::perms::all, fs::perms(0600));
    EXPECT_EQ(fs::status(c.file + ".info").permissions() & fs::perms::all, fs::perms(0600));
  }
  EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_EQ(ListKeptCopies(folder).size(), std::size(songs));
}

TEST_F(KeptCopies, TheListIsNewestFirstAndShowsACopyWithoutItsSideFileAsUnknown) {
  std::string error;
  ASSERT_TRUE(WriteKeptCopy(folder, Bytes("old"), Info("/w/a.mrv", "s.1", 100), 1, error));
  ASSERT_TRUE(WriteKeptCopy(folder, Bytes("new"), Info("/w/b.mrv", "s.2", 300), 2, error));
  ASSERT_TRUE(WriteKeptCopy(folder, Bytes("mid"), Info("/w/c.mrv", "s.3", 200), 3, error));
  std::ofstream(folder + "/stray~s.4~9.mrv") << "no side file";
  std::ofstream(folder + "/broken~s~8.mrv.info") << "not a side file";
  const std::vector<KeptCopy> copies = ListKeptCopies(folder);
  ASSERT_EQ(copies.size(), 4u);
  // The stray copy's time is its file's: now, so it comes first.
  EXPECT_FALSE(copies[0].known);
  EXPECT_EQ(fs::path(copies[0].file).filename(), "stray~s.4~9.mrv");
  EXPECT_EQ(copies[0].identity, "s.4");
  EXPECT_GT(copies[0].info.time_ms, WallClockMs() - 60000);
  EXPECT_EQ(copies[0].info.song_path, "");
  EXPECT_EQ(copies[1].info.song_path, "/w/b.mrv");
  EXPECT_EQ(copies[2].info.song_path, "/w/c.mrv");
  EXPECT_EQ(copies[3].info.song_path, "/w/a.mrv");
  // Kept within one millisecond: the later in the session ("~10" after "~9") is the newer.
  for (int n : {9, 10})
    ASSERT_TRUE(WriteKeptCopy(folder, Bytes("same ms " + std::to_string(n)),
                              Info("/w/d.mrv", "s.5", 400), n, error));
  const std::vector<KeptCopy> now = ListKeptCopies(folder);
  EXPECT_EQ(ReadAll(now[1].file), Bytes("same ms 10"));
  EXPECT_EQ(ReadAll(now[2].file), Bytes("same ms 9"));
}

// Copies are counted per song (identity), not per name: of each its newest five stay.
TEST_F(KeptCopies, FiveAreKeptOfEachSongTheOldestGo) {
  const int64_t now = WallClockMs();
  {
    KeptCopyWriter writer(folder, "1-1");
    for (int i = 0; i < 7; ++i) {
      writer.Submit(Job("/s/one.mrv", "one " + std::to_string(i), now + i, "1-1.1"));
      writer.Flush();  // one interval after another
    }
    writer.Submit(Job("/t/one.mrv", "same name, another folder", now + 3, "1-1.2"));
    writer.Submit(Job("/s/two.mrv", "two", now, "1-1.3"));
    writer.Flush();
    EXPECT_EQ(writer.written(), 9);
  }
  EXPECT_EQ(ContentsOf("1-1.1"),
            (std::vector<std::string>{"one 6", "one 5", "one 4", "one 3", "one 2"}));
  EXPECT_EQ(ContentsOf("1-1.2").size(), 1u);
  EXPECT_EQ(ContentsOf("1-1.3").size(), 1u);
  // Two files a copy, nothing else (no temporary file stays).
  EXPECT_EQ(FolderNames().size(), 2u * 7);
}

TEST_F(KeptCopies, CopiesOlderThanNinetyDaysGo) {
  const int64_t now = WallClockMs();
  std::string error;
  ASSERT_TRUE(
      WriteKeptCopy(folder, Bytes("old"), Info("/w/old.mrv", "s.1", now - 91 * DAY_MS), 1, error));
  ASSERT_TRUE(WriteKeptCopy(folder, Bytes("recent"),
                            Info("/w/recent.mrv", "s.2", now - 89 * DAY_MS), 2, error));
  {
    KeptCopyWriter writer(folder, "1-1");
    writer.Submit(Job("/w/new.mrv", "new", now, "1-1.1"));
  }  // the writer writes what is queued before it ends
  std::vector<std::string> left;
  for (const KeptCopy& c : ListKeptCopies(folder))
    left.push_back(c.info.song_path);
  EXPECT_EQ(left, (std::vector<std::string>{"/w/new.mrv", "/w/recent.mrv"}));
}

// Untitled songs all have one name: each song's copies are its own. Two songs of the same name
// kept in turn, one after New in one session, the other in a session running at once.
TEST_F(KeptCopies, SongsOfTheSameNameAndTwoSessionsAtOnceNeverPruneEachOthersNewestCopy) {
  const int64_t now = WallClockMs();
  {
    KeptCopyWriter a(folder, "1-1");
    KeptCopyWriter b(folder, "2-2");
    // The first sketch, kept once, long before the others.
    a.Submit(Job("/w/NewData.mrv", "sketch", now - 10 * DAY_MS, "1-1.1"));
    a.Flush();
    // Another session's song of the same name, kept once, then this session's next song
    // (after New) kept ten times.
    b.Submit(Job("/w/NewData.mrv", "other session", now - DAY_MS, "2-2.1"));
    b.Flush();
    for (int i = 0; i < 10; ++i) {
      a.Submit(Job("/w/NewData.mrv", "next " + std::to_string(i), now + i, "1-1.2"));
      a.Flush();
      b.Submit(Job("/w/NewData.mrv", "b " + std::to_string(i), now + i, "2-2.2"));
      b.Flush();
    }
  }
  EXPECT_EQ(ContentsOf("1-1.1"), std::vector<std::string>{"sketch"});
  EXPECT_EQ(ContentsOf("2-2.1"), std::vector<std::string>{"other session"});
  EXPECT_EQ(ContentsOf("1-1.2"),
            (std::vector<std::string>{"next 9", "next 8", "next 7", "next 6", "next 5"}));
  EXPECT_EQ(ContentsOf("2-2.2").size(), 5u);
}

// A song saved with exactly its newest copy's bytes needs that copy no more; saved with other
// bytes (the copy holds changes made after), the copy stays. Older copies stay either way.
TEST_F(KeptCopies, TheNewestCopyGoesOnlyWhenTheSongWasSavedWithItsBytes) {
  const int64_t now = WallClockMs();
  KeptCopyWriter writer(folder, "1-1");
  writer.Submit(Job("/w/song.mrv", "first", now, "1-1.1"));
  writer.Flush();
  writer.Submit(Job("/w/song.mrv", "second", now + 1, "1-1.1"));
  writer.Submit(Job("/w/other.mrv", "other", now + 2, "1-1.2"));
  writer.Flush();
  writer.SongSaved("1-1.1", SongDigest(Bytes("something else")));
  writer.SongSaved("1-1.2", SongDigest(Bytes("second")));  // another song's bytes
  writer.Flush();
  EXPECT_EQ(ContentsOf("1-1.1"), (std::vector<std::string>{"second", "first"}));
  EXPECT_EQ(ContentsOf("1-1.2"), std::vector<std::string>{"other"});
  writer.SongSaved("1-1.1", SongDigest(Bytes("second")));
  writer.Flush();
  EXPECT_EQ(ContentsOf("1-1.1"), std::vector<std::string>{"first"});
  EXPECT_EQ(ContentsOf("1-1.2"), std::vector<std::string>{"other"});
}

// Past the size bound the oldest copies of the songs with the most copies go first; a song's
// newest copy never goes for the size, even when it alone is larger than the bound.
TEST_F(KeptCopies, TheFolderStaysWithinItsSizeWithoutTakingASongsNewestCopy) {
  const int64_t now = WallClockMs();
  const std::string kb(1000, 'x');
  std::string error;
  int sequence = 0;
  auto keep = [&](const std::string& id, int n, int64_t from, const std::string& bytes) {
    for (int i = 0; i < n; ++i)
      ASSERT_TRUE(WriteKeptCopy(folder, Bytes(bytes + std::to_string(i)),
                                Info("/w/" + id + ".mrv", id, from + i), ++sequence, error));
  };
  keep("many", 5, now - 100, kb);
  keep("some", 3, now - 50, kb);
  keep("one", 1, now - 200, kb);
  KeepLimits limits;
  limits.max_bytes = 6500;  // about six copies with their side files
  PruneKeptCopies(folder, now, nullptr, limits);
  uint64_t total = 0;
  for (const KeptCopy& c : ListKeptCopies(folder))
    total += c.bytes;
  EXPECT_LE(total, limits.max_bytes);
  // "many" gives up its oldest copies until it has as many as "some"; then the one of the two
  // whose oldest copy is older.
  EXPECT_EQ(ContentsOf("many").size(), 2u);
  EXPECT_EQ(ContentsOf("many").front(), kb + "4");
  EXPECT_EQ(ContentsOf("some"), (std::vector<std::string>{kb + "2", kb + "1"}));
  EXPECT_EQ(ContentsOf("one").size(), 1u);
  // A bound smaller than every newest copy together leaves each song its newest.
  limits.max_bytes = 10;
  PruneKeptCopies(folder, now, nullptr, limits);
  EXPECT_EQ(ContentsOf("many"), std::vector<std::string>{kb + "4"});
  EXPECT_EQ(ContentsOf("some"), std::vector<std::string>{kb + "2"});
  EXPECT_EQ(ContentsOf("one"), std::vector<std::string>{kb + "0"});
}

TEST_F(KeptCopies, TwoProgramsAtOnceKeepSeparateCopies) {
  const int64_t now = WallClockMs();
  {
    // The same song, the same moment, the same place in each writer's sequence.
    KeptCopyWriter a(folder, NewSessionId() + "a");
    KeptCopyWriter b(folder, NewSessionId() + "b");
    a.Submit(Job("/w/song.mrv", "from a", now, "a.1"));
    b.Submit(Job("/w/song.mrv", "from b", now, "b.1"));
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
// song's bytes per song however many intervals pass.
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
  writer.Submit(Job("/w/a.mrv", "a 1", now, "a"));  // being written, held up by the disk
  while (!in_sync)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  for (int i = 2; i <= 5; ++i)
    writer.Submit(Job("/w/a.mrv", "a " + std::to_string(i), now + i, "a"));
  writer.Submit(Job("/w/b.mrv", "b", now + 6, "b"));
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
  KeepJob job = Job("/w/s.mrv", "song", WallClockMs());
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
    EXPECT_EQ(writer.last_failure(),
              c.full_disk ? "ディスクがいっぱいです" : "フォルダではありません");
    EXPECT_NE(first.find(writer.last_failure()), std::string::npos) << first;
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

// The recovery folder itself: made 0700; an existing one is used only when it is a real folder
// of this user that no one else may write. Otherwise every copy is refused with the reason,
// nothing in it is listed, and it is left as it was.
TEST_F(KeptCopies, ARecoveryFolderThatIsNotPrivatelyTheUsersIsRefusedWithTheReason) {
  const uid_t other_user = 65534;
  const bool can_give_away = ::geteuid() == 0;
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> make;  // makes the recovery folder (absent: none)
    const char* reason;                         // "" when it is used
  };
  const Case cases[] = {
      {"made by the writer", nullptr, ""},
      {"an existing private folder", [](const fs::path& f) { fs::create_directories(f); }, ""},
      {"0777",
       [](const fs::path& f) {
         fs::create_directories(f);
         fs::permissions(f, fs::perms(0777));
       },
       "ほかのユーザーも書き込めるフォルダです"},
      {"group may write",
       [](const fs::path& f) {
         fs::create_directories(f);
         fs::permissions(f, fs::perms(0720));
       },
       "ほかのユーザーも書き込めるフォルダです"},
      {"a link to a private folder",
       [](const fs::path& f) {
         fs::create_directories(f.parent_path() / "real");
         fs::permissions(f.parent_path() / "real", fs::perms(0700));
         fs::create_directory_symlink("real", f);
       },
       "リンクです（本当のフォルダではありません）"},
      {"a regular file",
       [](const fs::path& f) {
         fs::create_directories(f.parent_path());
         std::ofstream(f) << "x";
       },
       "フォルダではありません"},
      {"another user's folder",
       [&](const fs::path& f) {
         fs::create_directories(f);
         fs::permissions(f, fs::perms(0700));
         ASSERT_EQ(::chown(f.c_str(), other_user, other_user), 0);
       },
       "ほかのユーザーのフォルダです"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (std::string(c.what) == "another user's folder" && !can_give_away) {
      std::printf("skipped: %s (only root can give a folder to another user)\n", c.what);
      continue;
    }
    fs::remove_all(root / "murvane");
    struct stat before {};
    if (c.make) {
      c.make(folder);
      // A copy planted there before: it must not be offered.
      if (fs::is_directory(folder)) std::ofstream(folder + "/planted~x.1~1.mrv") << "planted";
      ASSERT_EQ(::lstat(folder.c_str(), &before), 0);
    }
    std::string error;
    const bool kept = WriteKeptCopy(folder, Bytes("song"), Info("/w/s.mrv", "s.1", 5), 1, error);
    EXPECT_EQ(kept, *c.reason == 0) << error;
    if (*c.reason) {
      EXPECT_EQ(error, c.reason);
      EXPECT_TRUE(ListKeptCopies(folder).empty());
      SessionMark mark;
      EXPECT_FALSE(MarkSession(folder, "s", mark));
      struct stat after {};
      ASSERT_EQ(::lstat(folder.c_str(), &after), 0);
      EXPECT_EQ(after.st_mode, before.st_mode);
      EXPECT_EQ(after.st_uid, before.st_uid);
    } else {
      struct stat made {};
      ASSERT_EQ(::lstat(folder.c_str(), &made), 0);
      // Made for the user alone; an existing folder that is the user's stays as it is.
      EXPECT_EQ(made.st_mode & 07777, c.make ? before.st_mode & 07777 : 0700u);
      EXPECT_EQ(ListKeptCopies(folder).size(), c.make ? 2u : 1u);
    }
  }
}

// What may lie in the folder besides the program's own copies. Listing opens each entry without
// following a link and without waiting, takes only this user's regular files of sensible size,
// reads no more of a side file than one can hold, and never removes anything it did not take:
// even pruning everything old leaves those entries. A copy whose side file is missing or
// unusable is listed as unknown, with its file's time, and pruned like the others.
TEST_F(KeptCopies, EachOddEntryInTheFolderIsListedAsUnknownOrIgnoredNeverFollowed) {
  enum Outcome { KNOWN, UNKNOWN, IGNORED };
  const uid_t other_user = 65534;
  struct Case {
    const char* what;
    std::function<void(const std::string& copy)> plant;  // given the copy's path
    Outcome outcome;
  };
  auto side_file = [](const std::string& copy, const std::string& text) {
    std::ofstream(copy + ".info", std::ios::binary) << text;
  };
  const Case cases[] = {
      {"a copy with its side file",
       [&](const std::string& copy) {
         std::ofstream(copy) << "song";
         side_file(copy,
                   "murvane kept copy 2\nid=k.1\nsession=k\ntime_ms=5\nnotes=1\nsong=/w/k.mrv");
       },
       KNOWN},
      {"a missing side file", [](const std::string& copy) { std::ofstream(copy) << "song"; },
       UNKNOWN},
      {"a side file naming a relative path",
       [&](const std::string& copy) {
         std::ofstream(copy) << "song";
         side_file(copy,
                   "murvane kept copy 2\nid=k.1\nsession=k\ntime_ms=5\nnotes=1\nsong=NewData.mrv");
       },
       UNKNOWN},
      {"a named pipe as side file",
       [](const std::string& copy) {
         std::ofstream(copy) << "song";
         ASSERT_EQ(::mkfifo((copy + ".info").c_str(), 0600), 0);
       },
       UNKNOWN},
      {"a side file linked to /dev/zero",
       [](const std::string& copy) {
         std::ofstream(copy) << "song";
         fs::create_symlink("/dev/zero", copy + ".info");
       },
       UNKNOWN},
      {"a 300 MB side file",
       [](const std::string& copy) {
         std::ofstream(copy) << "song";
         std::ofstream(copy + ".info") << "murvane kept copy 2\n";
         fs::resize_file(copy + ".info", uintmax_t(300) << 20);  // sparse
       },
       UNKNOWN},
      {"a side file of another user",
       [&](const std::string& copy) {
         std::ofstream(copy) << "song";
         side_file(copy,
                   "murvane kept copy 2\nid=k.1\nsession=k\ntime_ms=5\nnotes=1\nsong=/w/k.mrv");
         if (::geteuid() == 0) {
           ASSERT_EQ(::chown((copy + ".info").c_str(), other_user, other_user), 0);
         }
       },
       ::geteuid() == 0 ? UNKNOWN : KNOWN},
      {"a named pipe as copy",
       [](const std::string& copy) { ASSERT_EQ(::mkfifo(copy.c_str(), 0600), 0); }, IGNORED},
      {"a copy linked to /dev/zero",
       [](const std::string& copy) { fs::create_symlink("/dev/zero", copy); }, IGNORED},
      {"a copy linked to a song",
       [](const std::string& copy) {
         std::ofstream(copy + ".target") << "song";
         fs::create_symlink(copy + ".target", copy);
       },
       IGNORED},
      {"a copy larger than any song file",
       [](const std::string& copy) {
         std::ofstream(copy) << "Mrv-01";
         fs::resize_file(copy, SONG_FILE_MAX_SIZE + 1);
       },
       IGNORED},
      {"a folder named as a copy", [](const std::string& copy) { fs::create_directory(copy); },
       IGNORED},
      {"a copy of another user",
       [&](const std::string& copy) {
         std::ofstream(copy) << "song";
         if (::geteuid() == 0) {
           ASSERT_EQ(::chown(copy.c_str(), other_user, other_user), 0);
         }
       },
       ::geteuid() == 0 ? IGNORED : UNKNOWN},
  };
  std::string error;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(root / "murvane");
    ASSERT_TRUE(MakeRecoveryFolder(folder, error)) << error;
    const std::string copy = folder + "/odd~odd.1~1.mrv";
    c.plant(copy);
    if (HasFatalFailure()) return;
    const std::set<std::string> planted = FolderNames();
    const auto started = std::chrono::steady_clock::now();
    const std::vector<KeptCopy> copies = ListKeptCopies(folder);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));  // no hang
    if (c.outcome == IGNORED) {
      EXPECT_TRUE(copies.empty());
    } else {
      ASSERT_EQ(copies.size(), 1u);
      EXPECT_EQ(copies[0].known, c.outcome == KNOWN);
      if (c.outcome == UNKNOWN) {
        EXPECT_EQ(copies[0].info.song_path, "");  // no name is taken from it
        EXPECT_EQ(copies[0].identity, "odd.1");
        EXPECT_GT(copies[0].info.time_ms, WallClockMs() - 600000);  // the file's own time
      }
    }
    // Pruning as if a year had passed: what was listed goes (its side file only when it was
    // read as one); everything else stays as it was.
    PruneKeptCopies(folder, WallClockMs() + 365 * DAY_MS);
    std::set<std::string> expected = planted;
    if (c.outcome != IGNORED) expected.erase("odd~odd.1~1.mrv");
    if (c.outcome == KNOWN) expected.erase("odd~odd.1~1.mrv.info");
    EXPECT_EQ(FolderNames(), expected);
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

// Markers are opened as the copies are: a named pipe or a link named as a marker neither blocks
// the start nor counts as an ended session, and stays.
TEST_F(KeptCopies, AMarkerThatIsNoRegularFileIsNeitherWaitedOnNorClaimed) {
  std::string error;
  ASSERT_TRUE(MakeRecoveryFolder(folder, error)) << error;
  ASSERT_EQ(::mkfifo((folder + "/session~pipe.lock").c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", folder + "/session~zero.lock");
  std::ofstream(root / "elsewhere.lock") << "";
  fs::create_symlink(root / "elsewhere.lock", folder + "/session~link.lock");
  const std::set<std::string> planted = FolderNames();
  EXPECT_TRUE(ClaimEndedSessions(folder, "next").empty());
  EXPECT_EQ(FolderNames(), planted);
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

// The .mrv song file: exact bytes, round trips, every refusal of the loader, and saves that
// never destroy the previous file.

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <thread>

#include "song/safe_file.h"
#include "song/song.h"
#include "song/song_file_format.h"
#include "tests/song/song_recorder.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

Bytes ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Everything a load could change, to compare before and after.
struct SongSnapshot {
  SongSettings settings;
  std::vector<std::vector<EventSpec>> lists;
  std::vector<int> used;
  int current_track;

  explicit SongSnapshot(const Song& s) : current_track(s.current_track) {
    s.GetSettings(settings);
    for (int t = 0; t < TRACK_COUNT; ++t) {
      lists.push_back(ListOf(s, t));
      int u, f;
      s.CountNoteUsage(t, &u, &f);
      used.push_back(u);
    }
  }
  bool operator==(const SongSnapshot& o) const {
    return SameSettings(settings, o.settings) && lists == o.lists && used == o.used &&
           current_track == o.current_track;
  }
};

struct SongFileTest : ::testing::Test {
  Song song;
  std::vector<std::string> calls;
  fs::path dir;

  void SetUp() override {
    dir = fs::temp_directory_path() /
          ("murvane-file-test-" + std::to_string(::getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
    RecordHooks(song, calls);
    song.InitDefaults();
    SongSettings s;
    song.GetSettings(s);
    s.note_capacity = 64;
    song.SetSettings(s, SETTINGS_CAPACITY);
    song.song_path = (dir / "song.mrv").string();
    calls.clear();
  }
  void TearDown() override { fs::remove_all(dir); }

  // A song with events on several tracks and settings that differ from the defaults.
  void MakeBusySong() {
    song.wait_ms = 333;
    song.beats_per_bar = 3;
    song.steps_per_beat = 8;
    song.loop_start = -24;
    song.loop_end = 0x12345678;
    for (int t = 0; t < TRACK_COUNT; ++t)
      song.tracks[t].settings = {uint16_t(100 + 100 * t), uint8_t(t < 8 ? 90 + t : t - 7)};
    SetList(song, 0, {{0, 36, 4}, {4, UNSET, 1, 100, UNSET}, {7, 95, 255, 254, 12}});
    SetList(song, 7, {{-5, 0, 1, UNSET, 0}});
    SetList(song, 8, {{1, 40, 1}, {2, UNSET, 1, UNSET, 3}});
    SetList(song, 15, {{100000, 12, 9, 0, UNSET}});
  }
};

TEST_F(SongFileTest, NewSongIsExactly114KnownBytes) {
  Song fresh;
  fresh.InitDefaults();
  fresh.song_path = (dir / "new.mrv").string();
  ASSERT_EQ(fresh.Save(), 1);
  Bytes expected = {'M',  'r',  'v',  '-',  '0',  '1',  0x80, 0x00, 0x04,
                    0x04, 0x00, 0x00, 0x00, 0x00, 0xF0, 0x0F, 0x00, 0x00};
  for (int t = 0; t < 16; ++t)
    expected.insert(expected.end(), {0xE8, 0x03, 0, 0, 0, 0});
  EXPECT_EQ(ReadFile(fresh.song_path), expected);
}

TEST_F(SongFileTest, EventDataIsFiveParallelArraysPerTrack) {
  SetList(song, 2, {{1, 10, 2, 30, 4}, {0x01020304, 11, 3, 31, 5}});
  ASSERT_EQ(song.Save(), 1);
  const Bytes b = ReadFile(song.song_path);
  ASSERT_EQ(b.size(), 114u + 16u);
  EXPECT_EQ(b[18 + 6 * 2 + 4], 2);  // the count of track 2
  const Bytes events(b.begin() + 114, b.end());
  EXPECT_EQ(events, (Bytes{1, 0, 0, 0, 4, 3, 2, 1, 10, 11, 2, 3, 30, 31, 4, 5}));
}

TEST_F(SongFileTest, RoundTripRestoresSettingsAndEveryList) {
  MakeBusySong();
  const SongSnapshot saved(song);
  ASSERT_EQ(song.Save(), 1);

  song.InitDefaults();  // a different song in memory, with a note on a track the file leaves empty
  SongSettings s;
  song.GetSettings(s);
  s.note_capacity = 64;
  song.SetSettings(s, SETTINGS_CAPACITY);
  SetList(song, 3, {{9, 9, 9}});
  song.current_track = 11;
  song.song_path = (dir / "song.mrv").string();
  calls.clear();

  ASSERT_EQ(song.Load(), 1);
  SongSnapshot loaded(song);
  EXPECT_EQ(loaded.lists, saved.lists);
  EXPECT_TRUE(SameSettings(loaded.settings, saved.settings));
  EXPECT_EQ(song.note_capacity, 64);
  EXPECT_EQ(song.current_track, 11);
  EXPECT_TRUE(ListOf(song, 3).empty());
  // Side effects: voices from the loaded instruments, then rewind, view, panels, grid.
  std::vector<std::string> expected;
  for (int t = 0; t < 8; ++t)
    expected.push_back("melody " + std::to_string(t) + " " + std::to_string(90 + t));
  for (int d = 0; d < 8; ++d)
    expected.push_back("drum " + std::to_string(d) + " " + std::to_string(d + 1));
  for (const char* c : {"seek 0", "scroll 0", "wait 333", "readout 0 0", "grid 3x8"})
    expected.push_back(c);
  EXPECT_EQ(calls, expected);
}

TEST_F(SongFileTest, LoadFreesThePoolEntriesTheOldSongUsedBeyondTheNewLists) {
  SetList(song, 0, {{0, 1, 1}, {1, 2, 1}});
  ASSERT_EQ(song.Save(), 1);
  SetList(song, 0, {{0, 1, 1}, {1, 2, 1}, {2, 3, 1}, {3, 4, 1}, {4, 5, 1}});
  ASSERT_EQ(song.Load(), 1);
  int used, free;
  song.CountNoteUsage(0, &used, &free);
  EXPECT_EQ(used, 2);
  EXPECT_EQ(free, 62);
  EXPECT_EQ(Song::FindFreeNote(song.tracks[0].pool), &song.tracks[0].pool.entries[2]);
}

TEST_F(SongFileTest, VersionBytesReservedBytesAndTrailingBytesAreIgnored) {
  MakeBusySong();
  const SongSnapshot saved(song);
  ASSERT_EQ(song.Save(), 1);
  Bytes b = ReadFile(song.song_path);
  b[4] = 'Z';
  b[5] = 0xFF;
  for (int t = 0; t < 16; ++t)
    b[18 + 6 * t + 3] = uint8_t(0xA0 + t);
  b.insert(b.end(), {'j', 'u', 'n', 'k', 0, 1, 2});
  WriteBytes(song.song_path, b);

  song.InitDefaults();
  song.SetSettings(
      [&] {
        SongSettings s;
        song.GetSettings(s);
        s.note_capacity = 64;
        return s;
      }(),
      SETTINGS_CAPACITY);
  ASSERT_EQ(song.Load(), 1);
  EXPECT_EQ(SongSnapshot(song).lists, saved.lists);
  EXPECT_EQ(song.wait_ms, 333);
}

// Every way a file can be refused; each must leave the song exactly as it was and show the
// refusal message, and touch no voice, view or panel.
TEST_F(SongFileTest, EveryRefusalLeavesTheSongAsItWas) {
  SetList(song, 1, {{0, 10, 2}, {2, 11, 1}, {5, 12, 3}});
  SetList(song, 9, {{3, 40, 1}});
  ASSERT_EQ(song.Save(), 1);
  const Bytes good = ReadFile(song.song_path);
  // Offsets in `good`: track 1's arrays start at 114 (pos 114..125, key 126.., length 129..,
  // volume 132.., pan 135..), track 9's at 138.
  auto with = [&](std::function<void(Bytes&)> change) {
    Bytes b = good;
    change(b);
    return b;
  };
  auto put_count = [](Bytes& b, int track, uint16_t n) {
    b[18 + 6 * track + 4] = uint8_t(n);
    b[18 + 6 * track + 5] = uint8_t(n >> 8);
  };
  struct Case {
    const char* what;
    Bytes file;
  };
  const std::vector<Case> cases = {
      {"empty file", {}},
      {"five bytes", {'M', 'r', 'v', '-', '0'}},
      {"wrong magic", with([](Bytes& b) { b[3] = '_'; })},
      {"lower-case magic", with([](Bytes& b) { b[0] = 'm'; })},
      {"header cut short", Bytes(good.begin(), good.begin() + 113)},
      {"events cut short", Bytes(good.begin(), good.end() - 1)},
      {"count beyond the file", with([&](Bytes& b) { put_count(b, 9, 2); })},
      {"count above capacity", with([&](Bytes& b) { put_count(b, 4, 65); })},
      {"no beats per bar", with([](Bytes& b) { b[8] = 0; })},
      {"no steps per beat", with([](Bytes& b) { b[9] = 0; })},
      {"melody wave 100", with([](Bytes& b) { b[18 + 6 * 7 + 2] = 100; })},
      {"drum wave 9", with([](Bytes& b) { b[18 + 6 * 8 + 2] = 9; })},
      {"length 0", with([](Bytes& b) { b[130] = 0; })},
      {"key 96", with([](Bytes& b) { b[127] = 96; })},
      {"key 254", with([](Bytes& b) { b[126] = 254; })},
      {"pan 13", with([](Bytes& b) { b[137] = 13; })},
      {"pan 254", with([](Bytes& b) { b[135] = 254; })},
      {"positions descend", with([](Bytes& b) { b[118] = 9; })},
      {"two events at one step", with([](Bytes& b) { b[122] = 2; })},
  };
  // Make the song in memory different from the file, so a partial load would show.
  SetList(song, 1, {{7, 70, 7}});
  song.wait_ms = 999;
  const SongSnapshot before(song);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteBytes(song.song_path, c.file);
    calls.clear();
    EXPECT_EQ(song.Load(), 0);
    EXPECT_EQ(calls, std::vector<std::string>{"message Error (Load): このファイルは使えません"});
    EXPECT_TRUE(SongSnapshot(song) == before);
  }
  // The unchanged file still loads: the cases above differ from it only in what they name.
  WriteBytes(song.song_path, good);
  EXPECT_EQ(song.Load(), 1);
}

TEST_F(SongFileTest, UnsetKeysAndPansAndTheLastValidValuesLoad) {
  SetList(song, 0, {{0, 95, 255, UNSET, 12}, {1, UNSET, 1, 254, UNSET}, {2, 0, 1, 0, 0}});
  SetList(song, 8, {{0, UNSET, 1, UNSET, UNSET}});
  song.tracks[7].settings.wave_index = 99;
  song.tracks[15].settings.wave_index = 8;
  const SongSnapshot saved(song);
  ASSERT_EQ(song.Save(), 1);
  SetList(song, 0, {});
  ASSERT_EQ(song.Load(), 1);
  EXPECT_TRUE(SongSnapshot(song) == saved);
}

TEST_F(SongFileTest, AFileThatCannotBeReadShowsTheAccessMessage) {
  for (const fs::path& p : {dir / "missing.mrv", dir}) {
    song.song_path = p.string();
    calls.clear();
    EXPECT_EQ(song.Load(), 0);
    EXPECT_EQ(calls,
              std::vector<std::string>{"message Error (Load): ファイルにアクセスできません"});
  }
}

// A named pipe where the song was (swapped in after the program checked the name) is refused
// at once with the access message, not waited on for a writer that never comes. The load runs
// beside a watchdog: should it block, the test fails and then opens the pipe's other end,
// which lets the load return.
TEST_F(SongFileTest, ANamedPipeIsRefusedWithoutWaitingForAWriter) {
  const fs::path pipe = dir / "pipe.mrv";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  song.song_path = pipe.string();
  const SongSnapshot before(song);
  std::promise<int> loaded;
  std::future<int> result = loaded.get_future();
  std::thread load([&] { loaded.set_value(song.Load()); });
  const bool returned = result.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
  EXPECT_TRUE(returned) << "Song::Load waits on a named pipe";
  if (!returned) {
    const int writer = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (writer >= 0) ::close(writer);
  }
  load.join();
  EXPECT_EQ(result.get(), 0);
  EXPECT_EQ(calls, std::vector<std::string>{"message Error (Load): ファイルにアクセスできません"});
  EXPECT_TRUE(SongSnapshot(song) == before);
}

TEST_F(SongFileTest, SaveIntoAMissingFolderOrOntoAFolderFailsWithTheAccessMessage) {
  fs::create_directory(dir / "taken.mrv");
  for (const fs::path& p : {dir / "no-such-folder" / "x.mrv", dir / "taken.mrv"}) {
    SCOPED_TRACE(p.string());
    song.song_path = p.string();
    calls.clear();
    EXPECT_EQ(song.Save(), 0);
    EXPECT_EQ(calls,
              std::vector<std::string>{"message Error (Save): ファイルにアクセスできません"});
  }
  EXPECT_TRUE(fs::is_directory(dir / "taken.mrv"));
  // Nothing but the folder is left behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

// A write that fails halfway (here: the file size limit) must leave the old file whole and no
// temporary file behind.
TEST_F(SongFileTest, AFailedSaveKeepsThePreviousFile) {
  const Bytes previous(500, 0x5A);
  WriteBytes(song.song_path, previous);
  SetList(song, 0, {{0, 1, 1}, {1, 2, 1}, {2, 3, 1}, {3, 4, 1}, {4, 5, 1}});

  rlimit old_limit;
  getrlimit(RLIMIT_FSIZE, &old_limit);
  const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  const rlimit small{120, old_limit.rlim_max};
  setrlimit(RLIMIT_FSIZE, &small);
  const int result = song.Save();
  setrlimit(RLIMIT_FSIZE, &old_limit);
  std::signal(SIGXFSZ, old_handler);

  EXPECT_EQ(result, 0);
  EXPECT_EQ(calls, std::vector<std::string>{"message Error (Save): ファイルにアクセスできません"});
  EXPECT_EQ(ReadFile(song.song_path), previous);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

// The last steps of a save may fail after every byte was written: the sync (a disk error),
// the close (a network file system reports its write errors there) or the rename. Each one
// fails the save with the message, and the previous file and the folder stay as they were.
TEST_F(SongFileTest, AFailingSyncCloseOrRenameFailsTheSaveAndKeepsThePreviousFile) {
  struct Case {
    const char* what;
    void (*plant)(SafeFileFinishCalls&);
  };
  const Case cases[] = {
      {"sync", [](SafeFileFinishCalls& c) { c.sync = [](int) { return errno = EIO, -1; }; }},
      {"close",
       [](SafeFileFinishCalls& c) {
         c.close = [](std::FILE* f) {
           SystemSafeFileCalls().close(f);
           return errno = EIO, EOF;
         };
       }},
      {"rename",
       [](SafeFileFinishCalls& c) {
         c.rename = [](int, const char*, int, const char*) { return errno = EXDEV, -1; };
       }},
  };
  const Bytes previous(500, 0x5A);
  WriteBytes(song.song_path, previous);
  SetList(song, 0, {{0, 1, 1}, {1, 2, 1}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    calls.clear();
    c.plant(safe_file_calls);
    const int result = song.Save();
    safe_file_calls = SystemSafeFileCalls();

    EXPECT_EQ(result, 0);
    EXPECT_EQ(calls,
              std::vector<std::string>{"message Error (Save): ファイルにアクセスできません"});
    EXPECT_EQ(ReadFile(song.song_path), previous);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
  }
  // With the system's own calls back the same save goes through.
  ASSERT_EQ(song.Save(), 1);
  EXPECT_EQ(ReadFile(song.song_path).size(), 114u + 2 * 8);
}

// A save that fails says why where the user can act: a full disk (or quota) and a read-only
// file system are named; any other failure is the access message.
TEST_F(SongFileTest, AFailedSaveNamesAFullDiskAndAReadOnlyFileSystem) {
  struct Case {
    const char* what;
    int error;
    const char* message;
  };
  const Case cases[] = {
      {"disk full", ENOSPC, "message Error (Save): ディスクがいっぱいで保存できません"},
      {"quota", EDQUOT, "message Error (Save): ディスクがいっぱいで保存できません"},
      {"read-only", EROFS, "message Error (Save): 読み取り専用（read-only）のため保存できません"},
      {"other", EIO, "message Error (Save): ファイルにアクセスできません"},
  };
  const Bytes previous(500, 0x5A);
  WriteBytes(song.song_path, previous);
  static int planted = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    calls.clear();
    planted = c.error;
    // The first write that reaches the disk fails, as it does on a full or read-only one.
    safe_file_calls.sync = [](int) { return errno = planted, -1; };
    EXPECT_EQ(song.Save(), 0);
    safe_file_calls = SystemSafeFileCalls();
    EXPECT_EQ(calls, std::vector<std::string>{c.message});
    EXPECT_EQ(ReadFile(song.song_path), previous);
  }
}

// Saving through a symbolic link writes the file the link points to; the link stays.
TEST_F(SongFileTest, SaveThroughALinkReplacesTheLinkedFile) {
  fs::create_directory(dir / "songs");
  const fs::path real = dir / "songs" / "real.mrv";
  WriteBytes(real, Bytes(1000, 1));
  const fs::path link = dir / "link.mrv";
  fs::create_symlink(fs::path("songs") / "real.mrv", link);
  song.song_path = link.string();
  song.wait_ms = 77;
  ASSERT_EQ(song.Save(), 1);
  EXPECT_TRUE(fs::is_symlink(link));
  const Bytes saved = ReadFile(real);
  ASSERT_EQ(saved.size(), 114u);
  EXPECT_EQ(saved[6], 77);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir / "songs"), fs::directory_iterator()), 1);
}

// A file the user may not write is not replaced, even though its folder would allow the
// rename. Runs as an unprivileged user (a child process gives up root first when it has it).
TEST_F(SongFileTest, SaveRefusesAFileThatMayNotBeWritten) {
  const Bytes previous(300, 7);
  WriteBytes(song.song_path, previous);
  fs::permissions(song.song_path, fs::perms(0444));
  const uid_t nobody = 65534;
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown(dir.c_str(), nobody, nobody), 0);
    ASSERT_EQ(::chown(song.song_path.c_str(), nobody, nobody), 0);
  }
  auto save_as_user = [&] {
    if (::geteuid() == 0 && (::setgid(nobody) != 0 || ::setuid(nobody) != 0)) std::_Exit(2);
    calls.clear();
    const bool refused = song.Save() == 0 && calls.size() == 1 &&
                         calls[0] == "message Error (Save): ファイルにアクセスできません";
    std::_Exit(refused && ReadFile(song.song_path) == previous ? 0 : 1);
  };
  GTEST_FLAG_SET(death_test_style, "fast");
  EXPECT_EXIT(save_as_user(), ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(ReadFile(song.song_path), previous);
}

// Runs `body` in a child process as an unprivileged user: as uid and gid 65534 when the tests
// run as root, as the user itself otherwise. Its exit code, or CANNOT_DROP_ROOT when the
// child could not give up root.
constexpr int CANNOT_DROP_ROOT = 77;
constexpr uid_t NOBODY = 65534;
int ExitCodeAsUser(const std::function<int()>& body) {
  const pid_t child = ::fork();
  if (child == 0) {
    if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(NOBODY) != 0 ||
                             ::setuid(NOBODY) != 0 || ::setuid(0) == 0))
      std::_Exit(CANNOT_DROP_ROOT);
    std::_Exit(body());
  }
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// A folder the user may enter and write but not list (mode 0300) takes a save, a first one
// and one over the file that made: the temporary file is made and renamed by name, and the
// folder's sync, which needs a listable folder, is left out.
TEST_F(SongFileTest, SaveIntoAFolderThatMayBeWrittenButNotListed) {
  const fs::path folder = dir / "drop-box";
  fs::create_directory(folder);
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown(folder.c_str(), NOBODY, NOBODY), 0);
  }
  fs::permissions(folder, fs::perms(0300));
  song.song_path = (folder / "song.mrv").string();
  SetList(song, 0, {{0, 1, 1}, {1, 2, 1}});
  const Bytes expected = EncodeSongFile(song);
  const int code = ExitCodeAsUser([&] {
    calls.clear();
    if (::opendir(folder.c_str()) != nullptr) return 3;  // the folder must not be listable
    if (song.Save() != 1 || !calls.empty()) return 1;
    song.wait_ms = 99;
    return song.Save() == 1 && calls.empty() ? 0 : 2;
  });
  if (code == CANNOT_DROP_ROOT) GTEST_SKIP() << "cannot become an unprivileged user here";
  ASSERT_NE(code, 3) << "the folder can be listed: not the case this test is about";
  EXPECT_EQ(code, 0) << (code == 1 ? "the first save failed" : "the second save failed");
  fs::permissions(folder, fs::perms(0700));
  Bytes saved = ReadFile(folder / "song.mrv");
  ASSERT_EQ(saved.size(), expected.size());
  EXPECT_EQ(saved[6], 99);
  saved[6] = expected[6];
  EXPECT_EQ(saved, expected);
  // No temporary file is left beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
}

// The temporary file's name is taken afresh for each save (".mrv-<pid>-<n>.tmp"). A file
// left under the next such name (a save killed half-way, in a process that had this pid) is
// neither used nor removed: the save goes through under another name and leaves it as it was.
TEST_F(SongFileTest, ASaveGoesAroundAStaleTemporaryFileAndLeavesIt) {
  static std::vector<std::string> renamed_from;
  renamed_from.clear();
  safe_file_calls.rename = [](int from_folder, const char* from, int to_folder, const char* to) {
    renamed_from.push_back(from);
    return SystemSafeFileCalls().rename(from_folder, from, to_folder, to);
  };
  ASSERT_EQ(song.Save(), 1);
  ASSERT_EQ(renamed_from.size(), 1u);
  const std::string prefix = ".mrv-" + std::to_string(::getpid()) + "-";
  const std::string first = renamed_from[0];
  ASSERT_EQ(first.rfind(prefix, 0), 0u) << first;
  const int n = std::stoi(first.substr(prefix.size()));
  EXPECT_EQ(first, prefix + std::to_string(n) + ".tmp");

  const fs::path stale = dir / (prefix + std::to_string(n + 1) + ".tmp");
  WriteBytes(stale, Bytes(40, 0xEE));
  song.wait_ms = 99;
  const int result = song.Save();
  safe_file_calls = SystemSafeFileCalls();
  EXPECT_EQ(result, 1);
  EXPECT_TRUE(calls.empty());
  ASSERT_EQ(renamed_from.size(), 2u);
  EXPECT_NE(renamed_from[1], stale.filename().string());
  EXPECT_EQ(ReadFile(song.song_path)[6], 99);
  EXPECT_EQ(ReadFile(stale), Bytes(40, 0xEE));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 2);
}

TEST_F(SongFileTest, SaveReplacesAnExistingFileAndKeepsItsPermissions) {
  WriteBytes(song.song_path, Bytes(1000, 1));
  fs::permissions(song.song_path, fs::perms(0640));
  ASSERT_EQ(song.Save(), 1);
  EXPECT_EQ(ReadFile(song.song_path).size(), 114u);
  EXPECT_EQ(fs::status(song.song_path).permissions(), fs::perms(0640));
  EXPECT_TRUE(calls.empty());
}

}  // namespace

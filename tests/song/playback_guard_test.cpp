// The playback rule: while the step clock runs, every entry point that changes the song is
// refused (in the program) or aborts the process (in every test program), and changes nothing.
// The entry points are those `struct Song` declares in song/song.h that are neither const nor
// static, so a new one fails here until it has its case (and, through it, its guard).

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "song/playback_guard.h"
#include "song/song.h"
#include "tests/song/list_invariants.h"

namespace {

// The name must match the word the guard prints, because the tests look for it followed by "
// refused" in the error output. Wrapping each call in the same signature lets all three tests loop
// over one table.
struct EntryPoint {
  const char* name;
  std::function<int(Song&)> call;
};

// Steps 0 to 100 take in all of the fixture's events. Direction 0 adds, so the pan event with 9
// becomes 12, which is still a visible change.
ShiftSpec ShiftOf(int track) {
  return ShiftSpec{RangeSpec{int8_t(track), 0, 100}, 3, 0};
}

// Each one changes the fixture's song when it may.
const std::vector<EntryPoint>& EntryPoints() {
  static const std::vector<EntryPoint> all = {
      {"InitDefaults", [](Song& s) { return s.InitDefaults(); }},
      {"SetSettings",
       [](Song& s) {
         SongSettings settings;
         s.GetSettings(settings);
         // The other settings keep the values just read, so the wait time is what makes the
         // snapshots differ.
         settings.wait_ms = 77;
         return s.SetSettings(settings, SETTINGS_WAIT);
       }},
      {"AllocateNotes", [](Song& s) { return s.AllocateNotes(32); }},
      {"ReleaseNotes",
       [](Song& s) {
         // The 1 that follows is fixed and says nothing about a refusal, which is why the refusal
         // test leaves this entry out of its result check.
         s.ReleaseNotes();
         return 1;
       }},
      {"PlaceNote", [](Song& s) { return s.PlaceNote(40, 50); }},
      {"CutNote", [](Song& s) { return s.CutNote(0, 36); }},
      {"SetPanEvent", [](Song& s) { return s.SetPanEvent(8, 3); }},
      {"SetVolumeEvent", [](Song& s) { return s.SetVolumeEvent(8, 100); }},
      {"RemoveEventAt", [](Song& s) { return s.RemoveEventAt(8); }},
      {"DeleteRange",
       [](Song& s) {
         return s.DeleteRange(RangeSpec{0, 0, 100});
       }},
      {"CopyRange",
       [](Song& s) {
         return s.CopyRange(CopySpec{{0, 0, 15}, 1, 32, 2});
       }},
      {"ShiftPan", [](Song& s) { return s.ShiftPan(ShiftOf(0)); }},
      {"ShiftKey", [](Song& s) { return s.ShiftKey(ShiftOf(0)); }},
      {"ShiftVolume", [](Song& s) { return s.ShiftVolume(ShiftOf(0)); }},
      {"Load", [](Song& s) { return s.Load(); }},
  };
  return all;
}

// The member functions `struct Song` declares that change the song: every declaration inside
// its braces that is neither const nor static. Declarations are one line each, as the header
// writes them.
std::set<std::string> SongChangesDeclared() {
  std::ifstream header(std::string(MURVANE_SOURCE_DIR) + "/song/song.h");
  std::stringstream text;
  text << header.rdbuf();
  const std::string all = text.str();
  const size_t open = all.find("\nstruct Song {");
  const size_t close = all.find("\n};", open);
  if (open == std::string::npos || close == std::string::npos) return {};
  std::stringstream body(all.substr(open, close - open));
  const std::regex member(R"(^\s+(static\s+)?[\w:<>*& ]+?[\s*&](\w+)\((.*)\)\s*(const)?\s*;)");
  std::set<std::string> names;
  for (std::string line; std::getline(body, line);) {
    std::smatch m;
    if (!std::regex_search(line, m, member)) continue;
    if (m[1].matched || m[4].matched) continue;
    names.insert(m[2]);
  }
  return names;
}

TEST(PlaybackGuardCases, EverySongChangingOperationOfTheHeaderHasACase) {
  const std::set<std::string> declared = SongChangesDeclared();
  ASSERT_FALSE(declared.empty()) << "no member of struct Song found in song/song.h";
  std::set<std::string> cases;
  for (const EntryPoint& e : EntryPoints())
    cases.insert(e.name);
  for (const std::string& name : declared)
    EXPECT_TRUE(cases.count(name))
        << "Song::" << name << " changes the song: give it a case in EntryPoints()";
  for (const std::string& name : cases)
    EXPECT_TRUE(declared.count(name)) << name << " is no song-changing member of struct Song";
}

// Everything the song holds: lists, usage, settings, capacity, edited track.
struct Snapshot {
  SongState lists;
  SongSettings settings;
  uint16_t capacity;
  int current_track;

  explicit Snapshot(const Song& s)
      : lists(s), capacity(s.tracks[0].pool.capacity), current_track(s.current_track) {
    s.GetSettings(settings);
  }
  // The capacity is compared as well as the lists, so a pool going from 64 to 32 entries counts as
  // a change in its own right.
  bool operator==(const Snapshot& o) const {
    return lists == o.lists && SameSettings(settings, o.settings) && capacity == o.capacity &&
           current_track == o.current_track;
  }
};

struct PlaybackGuardTest : EditFixture {
  bool clock_runs = false;
  std::filesystem::path file;

  void SetUp() override {
    Allocate(64);
    // The flag is read at each call, so a test can start the clock after this setup has made its
    // own edits.
    song.hooks.playback_running = [this] { return clock_runs; };
    // Another song on disk for Load to read.
    file = std::filesystem::temp_directory_path() /
           ("murvane_guard_" + std::to_string(::getpid()) + ".mrv");
    song.song_path = file.string();
    // The note is saved and then cleared from memory, so a successful Load brings back something
    // the song no longer holds.
    SetList(song, 1, {Note(4, 60, 2)});
    ASSERT_EQ(song.Save(), 1);
    SetList(song, 1, {});
    SetList(song, 0, {Note(0, 36, 4), Note(8, 40, 2), PanAt(12, 9)});
    song.current_track = 0;
    calls.clear();
  }
  void TearDown() override {
    SetUnsafeSongChangeAborts(true);  // as every test program runs
    std::filesystem::remove(file);
  }
};

TEST_F(PlaybackGuardTest, EveryChangeGoesThroughWhileTheClockIsStopped) {
  for (const EntryPoint& e : EntryPoints()) {
    SCOPED_TRACE(e.name);
    // A fresh fixture for each entry: after ReleaseNotes or DeleteRange the next call might find
    // nothing to change.
    SetUp();
    const Snapshot before(song);
    e.call(song);
    EXPECT_FALSE(Snapshot(song) == before);
  }
}

TEST_F(PlaybackGuardTest, TheProgramRefusesEveryChangeWhileTheClockRuns) {
  SetUnsafeSongChangeAborts(false);
  clock_runs = true;
  for (const EntryPoint& e : EntryPoints()) {
    SCOPED_TRACE(e.name);
    // No new setup is needed between entries here, since a refused call leaves the song as it was.
    const Snapshot before(song);
    calls.clear();
    testing::internal::CaptureStderr();
    const int result = e.call(song);
    const std::string said = testing::internal::GetCapturedStderr();
    if (std::string(e.name) != "ReleaseNotes") {
      EXPECT_EQ(result, 0);
    }
    EXPECT_TRUE(Snapshot(song) == before);
    EXPECT_EQ(calls, std::vector<std::string>{});  // no message, no voice, no redraw
    EXPECT_NE(said.find(std::string(e.name) + " refused"), std::string::npos) << said;
  }
}

TEST_F(PlaybackGuardTest, ATestProgramAbortsOnAnyChangeWhileTheClockRuns) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  clock_runs = true;
  for (const EntryPoint& e : EntryPoints()) {
    SCOPED_TRACE(e.name);
    // The call dies in a child process, so this process's song stays intact for the next entry.
    EXPECT_DEATH(e.call(song), std::string(e.name) + " refused");
  }
}

}  // namespace

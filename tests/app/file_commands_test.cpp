// The file commands: New, Open, Save, Save As and Exit, with their questions and messages.

#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>

#include "app/autosave.h"
#include "app/event_loop.h"
#include "app/file_commands.h"
#include "app/main_window.h"
#include "app/screens/windows.h"
#include "platform/audio/audio_output.h"
#include "platform/ui/surface.h"
#include "player/play_state.h"
#include "recovery/autosave_store.h"
#include "recovery/autosave_writer.h"
#include "resources/templates.h"
#include "tests/app/app_fixture.h"
#include "tests/view/snapshot.h"
#include "view/bitmaps.h"
#include "view/redraw.h"

namespace {

namespace fs = std::filesystem;

void SetWait(int wait_ms) {
  SongSettings s;
  the_song.GetSettings(s);
  s.wait_ms = static_cast<uint16_t>(wait_ms);
  the_song.SetSettings(s, SETTINGS_WAIT);
}

// Ends the test program with a message when the guarded code has not returned after a generous
// time: a command that waits on a named pipe would otherwise hang the test run for good.
class FreezeGuard {
 public:
  explicit FreezeGuard(const char* what)
      : watcher_([this, what] {
          std::unique_lock<std::mutex> lock(mutex_);
          if (!done_cv_.wait_for(lock, std::chrono::seconds(30), [this] { return done_; })) {
            std::fprintf(stderr, "froze: %s\n", what);
            std::_Exit(1);
          }
        }) {}
  ~FreezeGuard() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      done_ = true;
    }
    done_cv_.notify_all();
    watcher_.join();
  }

 private:
  std::mutex mutex_;
  std::condition_variable done_cv_;
  bool done_ = false;
  std::thread watcher_;
};

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

using FileCommands = ShellTest;

TEST_F(FileCommands, NewResetsTheSongAndItsNameAndSaysSo) {
  the_song.song_path = Path("old.mrv");
  SetWait(300);
  the_song.current_track = 5;
  SetItemText(player_panel, PLAYER_MEASURE_ID, "7");
  play_state.play_step = 50;
  Answer({{1, ""}});
  MainWindowCommand(CMD_NEW);

  EXPECT_EQ(the_song.song_path, "NewData.mrv");
  EXPECT_EQ(the_song.wait_ms, 128);
  EXPECT_EQ(the_song.current_track, 0);
  EXPECT_EQ(play_state.play_step, 0);
  EXPECT_EQ(GetItemText(player_panel, PLAYER_MEASURE_ID, 16), "0");
  EXPECT_EQ(GetItemText(player_panel, PLAYER_STEP_ID, 16), "0");
  EXPECT_EQ(GetItemText(track_panel, TRACK_WAIT_ID, 16), "128");
  EXPECT_EQ(GetItemText(track_panel, TRACK_CURRENT_ID, 16), "0");
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].kind, PromptKind::MESSAGE);
  EXPECT_EQ(asked[0].text, "初期化しました");
  EXPECT_EQ(asked[0].caption, "Message");
  EXPECT_EQ(asked[0].owner, main_window);
}

TEST_F(FileCommands, SaveWritesNewDataInTheCurrentDirectoryWithoutAQuestion) {
  MainWindowCommand(CMD_SAVE);
  EXPECT_TRUE(asked.empty());
  EXPECT_EQ(ReadAll(Path("NewData.mrv")).substr(0, 6), "Mrv-01");

  // Once the song is in that file, the next Save replaces it without a question.
  MainWindowCommand(CMD_SAVE);
  EXPECT_TRUE(asked.empty());
}

// A new song's name may already hold another song (a sketch saved under the same name in an
// earlier session): Save replaces that file only after asking. A file this program read the
// song from, or wrote it to, is replaced without a question as before.
TEST_F(FileCommands, SaveOfANewSongAsksBeforeReplacingAnotherSongsNewData) {
  struct Case {
    const char* name;
    int answer;  // to "上書きしますか？"
    bool replaced;
  };
  for (const Case& c : {Case{"answered No", 0, false}, Case{"answered Yes", 1, true}}) {
    SCOPED_TRACE(c.name);
    MainWindowCommand(CMD_NEW);
    { std::ofstream(Path("NewData.mrv"), std::ios::binary) << "an earlier sketch"; }
    asked.clear();
    Answer({{c.answer, ""}});
    MainWindowCommand(CMD_SAVE);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].kind, PromptKind::YES_NO);
    EXPECT_EQ(asked[0].text, "上書きしますか？");
    EXPECT_EQ(asked[0].caption, "同じ名前のファイルがあります");
    EXPECT_EQ(ReadAll(Path("NewData.mrv")) == "an earlier sketch", !c.replaced);
    asked.clear();
    MainWindowCommand(CMD_SAVE);  // asked again only while the file is still the other song's
    EXPECT_EQ(asked.size(), c.replaced ? 0u : 1u);
  }
}

TEST_F(FileCommands, SaveOfASongOpenedFromNewDataAsksNothing) {
  MainWindowCommand(CMD_SAVE);  // a song in ./NewData.mrv
  char name[] = "NewData.mrv";
  char program[] = "murvane";
  char* argv[] = {program, name, nullptr};
  MainWindowCommand(CMD_NEW);
  OpenCommandLineSong(2, argv);  // the song is that file again, under the relative name
  EXPECT_EQ(the_song.song_path, "NewData.mrv");
  asked.clear();
  MainWindowCommand(CMD_SAVE);
  EXPECT_TRUE(asked.empty());
}

TEST_F(FileCommands, SaveAsOntoAnExistingFileAnsweredNoWritesNothingAndKeepsThePreviousName) {
  const std::string target = Path("song.mrv");
  { std::ofstream(target) << "keep me"; }
  the_song.song_path = Path("current.mrv");
  Answer({{1, target}, {0, ""}});
  MainWindowCommand(CMD_SAVE_AS);

  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0].kind, PromptKind::SAVE_FILE);
  EXPECT_EQ(asked[0].caption, "別名で保存");
  EXPECT_EQ(asked[0].path, Path("current.mrv"));  // opens with the current name
  EXPECT_EQ(asked[0].default_suffix, "mrv");
  ASSERT_EQ(asked[0].filters.size(), 2u);
  EXPECT_EQ(asked[0].filters[0].label, "MurvaneData[*.mrv]");
  EXPECT_EQ(asked[0].filters[0].pattern, "*.mrv");
  EXPECT_EQ(asked[0].filters[1].label, "全ての形式 [*.*]");
  EXPECT_EQ(asked[0].filters[1].pattern, "*.*");
  EXPECT_EQ(asked[1].kind, PromptKind::YES_NO);
  EXPECT_EQ(asked[1].text, "上書きしますか？");
  EXPECT_EQ(asked[1].caption, "同じ名前のファイルがあります");
  EXPECT_EQ(the_song.song_path, Path("current.mrv"));

  // A plain Save now writes the song's own file, not the one the user declined to replace.
  asked.clear();
  MainWindowCommand(CMD_SAVE);
  EXPECT_TRUE(asked.empty());
  EXPECT_EQ(ReadAll(target), "keep me");
  EXPECT_EQ(ReadAll(Path("current.mrv")).substr(0, 6), "Mrv-01");
}

TEST_F(FileCommands, SaveAsOverwritesWhenAnsweredYes) {
  const std::string target = Path("song.mrv");
  { std::ofstream(target) << "old"; }
  Answer({{1, target}, {1, ""}});
  MainWindowCommand(CMD_SAVE_AS);
  EXPECT_GT(fs::file_size(target), 3u);
}

TEST_F(FileCommands, SaveAsToANewNameAsksTheCreationQuestionThenWrites) {
  const std::string target = Path("fresh.mrv");
  Answer({{1, target}, {1, ""}});
  MainWindowCommand(CMD_SAVE_AS);
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[1].kind, PromptKind::YES_NO);
  EXPECT_EQ(asked[1].text, CreateFileQuestion(target));
  EXPECT_EQ(asked[1].text, "fresh.mrv\nこのファイルは存在しません。\n作成しますか？");
  EXPECT_EQ(asked[1].caption, "別名で保存");
  EXPECT_TRUE(fs::exists(target));
  EXPECT_EQ(the_song.song_path, target);
}

TEST_F(FileCommands, CancelledDialogsChangeNothing) {
  for (int id : {CMD_SAVE_AS, CMD_OPEN}) {
    asked.clear();
    Answer({{0, ""}});
    MainWindowCommand(id);
    EXPECT_EQ(asked.size(), 1u);
    EXPECT_EQ(the_song.song_path, "NewData.mrv");
  }
  EXPECT_FALSE(fs::exists(dir / "NewData.mrv"));
}

TEST_F(FileCommands, OpenOfAnUnreadableFileShowsTheAccessMessageAndKeepsTheSong) {
  SetWait(300);
  const std::string missing = Path("missing.mrv");
  Answer({{1, missing}, {1, ""}, {1, ""}});  // chosen, "create it", the message
  MainWindowCommand(CMD_OPEN);

  ASSERT_EQ(asked.size(), 3u);
  EXPECT_EQ(asked[0].kind, PromptKind::OPEN_FILE);
  EXPECT_EQ(asked[0].caption, "曲データの読み込み");
  EXPECT_EQ(asked[2].kind, PromptKind::MESSAGE);
  EXPECT_EQ(asked[2].text, "ファイルにアクセスできません");
  EXPECT_EQ(asked[2].caption, "");
  EXPECT_EQ(the_song.wait_ms, 300);
}

// A file that Open refuses never becomes the song's name: the Save that follows writes the
// song's previous file and leaves the refused one exactly as it was (or absent).
TEST_F(FileCommands, ARefusedOpenKeepsThePreviousNameSoSaveLeavesTheRefusedFileAlone) {
  struct Case {
    const char* what;
    const char* name;
    const char* contents;  // null: no file of that name
  };
  const Case cases[] = {
      {"a name that does not exist", "missing.mrv", nullptr},
      {"a file that is no song", "letter.txt", "Dear friend, this is not music."},
      {"a song file cut short", "short.mrv", "Mrv-01\x80\x01"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string refused = Path(c.name);
    if (c.contents) std::ofstream(refused, std::ios::binary) << c.contents;
    const std::string previous = Path("mine.mrv");
    the_song.song_path = previous;
    SetWait(300);
    if (c.contents)
      Answer({{1, refused}, {1, ""}});  // chosen, the refusal
    else
      Answer({{1, refused}, {1, ""}, {1, ""}});  // chosen, "create it", the refusal
    MainWindowCommand(CMD_OPEN);
    EXPECT_EQ(the_song.song_path, previous);
    EXPECT_EQ(the_song.wait_ms, 300);

    asked.clear();
    MainWindowCommand(CMD_SAVE);
    EXPECT_TRUE(asked.empty());
    if (c.contents)
      EXPECT_EQ(ReadAll(refused), c.contents);
    else
      EXPECT_FALSE(fs::exists(refused));
    EXPECT_EQ(ReadAll(previous).substr(0, 6), "Mrv-01");
    fs::remove(previous);
  }
}

// Names up to the longest a folder entry may have are saved and opened again, and the save
// leaves nothing else in the folder.
TEST_F(FileCommands, SaveAsAndOpenWorkForTheLongestNames) {
  for (size_t length : {250u, 255u}) {
    SCOPED_TRACE(length);
    const std::string name = std::string(length - 4, 'n') + ".mrv";
    const std::string song = Path(name.c_str());
    SetWait(222);
    Answer({{1, song}, {1, ""}});  // chosen, "create it"
    MainWindowCommand(CMD_SAVE_AS);
    ASSERT_TRUE(fs::exists(song));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);

    Answer({{1, ""}});
    MainWindowCommand(CMD_NEW);
    ASSERT_EQ(the_song.wait_ms, 128);
    asked.clear();
    Answer({{1, song}});
    MainWindowCommand(CMD_OPEN);
    EXPECT_EQ(asked.size(), 1u);  // no message: the song loaded
    EXPECT_EQ(the_song.wait_ms, 222);
    EXPECT_EQ(the_song.song_path, song);
    fs::remove(song);
  }
}

TEST_F(FileCommands, NamedPipesAreNeitherWaitedOnNorReplacedWithoutAQuestion) {
  const std::string pipe = Path("pipe.mrv");
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);

  // Save As: an existing name of any kind gets the overwrite question; "no" writes nothing.
  Answer({{1, pipe}, {0, ""}});
  {
    FreezeGuard guard("Save As onto a named pipe");
    MainWindowCommand(CMD_SAVE_AS);
  }
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[1].kind, PromptKind::YES_NO);
  EXPECT_EQ(asked[1].text, "上書きしますか？");
  EXPECT_TRUE(fs::is_fifo(pipe));

  // Open: a pipe is no file to read a song from.
  SetWait(300);
  asked.clear();
  Answer({{1, pipe}, {1, ""}});
  {
    FreezeGuard guard("Open of a named pipe");
    MainWindowCommand(CMD_OPEN);
  }
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[1].kind, PromptKind::MESSAGE);
  EXPECT_EQ(asked[1].text, "ファイルにアクセスできません");
  EXPECT_EQ(the_song.wait_ms, 300);
}

TEST_F(FileCommands, OpenOfAValidFileLoadsIt) {
  const std::string song = Path("tune.mrv");
  SetWait(200);
  the_song.song_path = song;
  ASSERT_EQ(the_song.Save(), 1);
  Answer({{1, ""}});
  MainWindowCommand(CMD_NEW);
  ASSERT_EQ(the_song.wait_ms, 128);

  asked.clear();
  Answer({{1, song}});
  MainWindowCommand(CMD_OPEN);
  EXPECT_EQ(asked.size(), 1u);
  EXPECT_EQ(the_song.wait_ms, 200);
  EXPECT_EQ(the_song.song_path, song);
  EXPECT_EQ(GetItemText(track_panel, TRACK_WAIT_ID, 16), "200");
}

// The load rebuilds the grid strips after it has moved the view, so only the redraw at the
// end of Open shows the loaded song on its own grid.
TEST_F(FileCommands, OpenRedrawsTheEditorWithTheLoadedSong) {
  SongSettings s;
  the_song.GetSettings(s);
  s.beats_per_bar = 3;
  s.steps_per_beat = 2;
  the_song.SetSettings(s, SETTINGS_GRID);
  ASSERT_EQ(the_song.PlaceNote(0, 40), 1);
  ASSERT_EQ(the_song.PlaceNote(5, 52), 1);
  the_song.song_path = Path("waltz.mrv");
  ASSERT_EQ(the_song.Save(), 1);
  Answer({{1, ""}});
  MainWindowCommand(CMD_NEW);
  const std::vector<uint32_t> new_song = Snapshot();

  Answer({{1, Path("waltz.mrv")}});
  MainWindowCommand(CMD_OPEN);
  ASSERT_EQ(the_song.steps_per_beat, 2);
  const std::vector<uint32_t> opened = Snapshot();
  EXPECT_FALSE(opened == new_song);
  RedrawEditor();
  EXPECT_TRUE(Snapshot() == opened) << "Open left a picture of the song before";
}

TEST_F(FileCommands, OpenOfAFileThatIsNoSongShowsTheLoadMessageOwnedByTheMainWindow) {
  const std::string junk = Path("junk.mrv");
  { std::ofstream(junk) << "not a song at all"; }
  SetWait(300);
  Answer({{1, junk}, {1, ""}});
  MainWindowCommand(CMD_OPEN);
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[1].kind, PromptKind::MESSAGE);
  EXPECT_EQ(asked[1].caption, "Error (Load)");
  EXPECT_EQ(asked[1].owner, main_window);
  EXPECT_EQ(the_song.wait_ms, 300);
}

TEST_F(FileCommands, ExitEndsTheLoopAndReleasesTheNotes) {
  ASSERT_TRUE(the_song.tracks[0].HasPool());
  MainWindowCommand(CMD_EXIT);
  EXPECT_TRUE(QuitRequested());
  EXPECT_FALSE(the_song.tracks[0].HasPool());
  EXPECT_EQ(RunningAudioOutput(), AudioOutputKind::NONE);
  EXPECT_TRUE(asked.empty());
}

// 上書き保存 and 別名で保存 both mark the saved song unchanged: the next interval keeps no copy
// of a song just saved. Without a save it does keep one, so the check can see a copy.
class SaveAndAutosave : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    if (HasFatalFailure()) return;
    ::setenv("XDG_STATE_HOME", (dir / "state").c_str(), 1);
    StartAutosave();
    ASSERT_TRUE(AutosaveRunning());
  }
  void TearDown() override {
    EndAutosave();
    ::unsetenv("XDG_STATE_HOME");
    ShellTest::TearDown();
  }
  // What the interval does: keeps the song if it changed since it was saved or kept.
  size_t CopiesAfterAnInterval() {
    KeepChangedSong();
    AutosaveWriter()->Flush();
    return ListKeptCopies(AutosaveFolder()).size();
  }
};

TEST_F(SaveAndAutosave, EitherSaveMarksTheSongUnchangedSoTheNextIntervalKeepsNothing) {
  const struct {
    const char* what;
    int command;  // 0: no save
    size_t copies;
  } cases[] = {
      {"not saved", 0, 1},
      {"上書き保存", CMD_SAVE, 0},
      {"別名で保存", CMD_SAVE_AS, 0},
  };
  the_song.song_path = Path("song.mrv");
  int seed = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Answer({{1, ""}});  // "初期化しました"
    MainWindowCommand(CMD_NEW);
    the_song.song_path = Path("song.mrv");
    const size_t before = CopiesAfterAnInterval();
    ASSERT_EQ(the_song.PlaceNote(4 * ++seed, 40), 1);
    Answer({{1, Path("song.mrv")}, {1, ""}});  // Save As: the same name, yes to replacing it
    if (c.command) MainWindowCommand(c.command);
    EXPECT_EQ(CopiesAfterAnInterval(), before + c.copies);
  }
}

}  // namespace

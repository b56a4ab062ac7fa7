// Autosave and recovery in the running shell: a changed song is kept every interval and before
// New, Open, Exit and the close box discard it; an unchanged one never is; a recovery folder
// that cannot be written costs one line on stderr and nothing else; after a session that ended
// without a clean exit the next start offers its last work once; "復元..." lists every copy.

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QTest>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "app/autosave.h"
#include "app/event_loop.h"
#include "app/file_commands.h"
#include "app/main_window.h"
#include "app/recovery.h"
#include "app/screens/windows.h"
#include "player/midi_export.h"
#include "recovery/autosave_store.h"
#include "recovery/autosave_writer.h"
#include "recovery/recovery_session.h"
#include "resources/templates.h"
#include "song/safe_file.h"
#include "song/song_file_format.h"
#include "tests/app/dialog_fixture.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

constexpr const char* RESTORE_QUESTION = "前回の作業を復元しますか？";

Bytes ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteAll(const fs::path& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A few notes on the edited track, different for each `seed`.
void EditSong(int seed) {
  for (int i = 0; i < 3; ++i)
    ASSERT_EQ(the_song.PlaceNote(seed * 16 + i * 4, 30 + seed + i), 1);
}

// Starts `program` with this process's environment and `extra` ("NAME=value", taking
// precedence), without running anything between fork and exec in a process that has threads.
pid_t Spawn(const char* program, std::vector<std::string> args, std::vector<std::string> extra) {
  std::vector<std::string> env = extra;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    const std::string name = entry.substr(0, entry.find('=') + 1);
    bool overridden = false;
    for (const std::string& x : extra)
      overridden = overridden || x.rfind(name, 0) == 0;
    if (!overridden) env.push_back(entry);
  }
  std::vector<char*> argv, envp;
  for (std::string& a : args)
    argv.push_back(a.data());
  argv.push_back(nullptr);
  for (std::string& e : env)
    envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = -1;
  if (::posix_spawn(&pid, program, nullptr, nullptr, argv.data(), envp.data()) != 0) return -1;
  return pid;
}

KeptCopyInfo Info(const std::string& song, const std::string& id, const std::string& session,
                  int64_t time_ms, int notes) {
  KeptCopyInfo info;
  info.song_path = song;
  info.song_id = id;
  info.session = session;
  info.time_ms = time_ms;
  info.notes = notes;
  return info;
}

// The start-up question's line about a copy: "name（M月D日 HH:MM、音符 N）" in local time.
std::string Offered(const std::string& name, int64_t time_ms, int notes) {
  const std::time_t t = std::time_t(time_ms / 1000);
  std::tm local{};
  localtime_r(&t, &local);
  char minute[8];
  std::snprintf(minute, sizeof minute, "%02d:%02d", local.tm_hour, local.tm_min);
  return name + "（" + std::to_string(local.tm_mon + 1) + "月" + std::to_string(local.tm_mday) +
         "日 " + minute + "、音符 " + std::to_string(notes) + "）";
}

size_t LinesWith(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
    ++n;
  return n;
}

class AutosaveTest : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    if (HasFatalFailure()) return;
    state = dir / "state";
    ::setenv("XDG_STATE_HOME", state.c_str(), 1);
    ::unsetenv("MURVANE_AUTOSAVE_SECONDS");
    StartAutosave();
    ASSERT_TRUE(AutosaveRunning());
  }
  void TearDown() override {
    EndAutosave();
    ::unsetenv("MURVANE_AUTOSAVE_SECONDS");
    DialogTest::TearDown();
  }

  std::string Folder() const { return (state / "murvane" / "recovery").string(); }
  std::vector<KeptCopy> Copies() {
    if (AutosaveWriter()) AutosaveWriter()->Flush();
    return ListKeptCopies(Folder());
  }
  // A session that ended as a killed program's does: its marker stays, unlocked.
  void LeaveEndedSession(const std::string& session) {
    SessionMark m;
    ASSERT_TRUE(MarkSession(Folder(), session, m));
    ::close(m.fd);
  }
  void SaveSongAs(const std::string& path) {
    Answer({{1, path}, {1, ""}});  // the name, and yes to making the file
    MainWindowCommand(CMD_SAVE_AS);
    ASSERT_TRUE(fs::exists(path));
    asked.clear();
  }

  fs::path state;
};

TEST_F(AutosaveTest, AChangedSongIsKeptEachIntervalAndItsCopyOpensToTheSameSong) {
  EndAutosave();
  ::setenv("MURVANE_AUTOSAVE_SECONDS", "0.2", 1);
  StartAutosave();
  EXPECT_EQ(AutosaveIntervalMs(), 200);
  // No number, or none above 0, gives the usual minute; a tiny one is held at 10 ms.
  const struct {
    const char* text;
    int ms;
  } intervals[] = {{"0", 60000}, {"-5", 60000}, {"x", 60000}, {"0.0001", 10}, {"90", 90000}};
  for (const auto& i : intervals) {
    ::setenv("MURVANE_AUTOSAVE_SECONDS", i.text, 1);
    EXPECT_EQ(AutosaveIntervalMs(), i.ms) << i.text;
  }
  ::setenv("MURVANE_AUTOSAVE_SECONDS", "0.2", 1);
  EditSong(1);
  const Bytes edited = EncodeSongFile(the_song);
  for (int i = 0; i < 100 && Copies().empty(); ++i)
    QTest::qWait(50);
  std::vector<KeptCopy> copies = Copies();
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(ReadAll(copies[0].file), edited);
  // An untitled song's copy names where it would be saved: the working folder.
  EXPECT_EQ(copies[0].info.song_path, (fs::current_path() / "NewData.mrv").string());
  EXPECT_EQ(copies[0].info.notes, 3);
  // Kept once: further intervals add nothing while it stays as it is.
  QTest::qWait(700);
  EXPECT_EQ(Copies().size(), 1u);
  // The copy is a song file that opens to the same song.
  MainWindowCommand(CMD_NEW);
  ASSERT_EQ(OpenSongCopy(copies[0].file, "Opened.mrv", the_song.song_path), 1);
  EXPECT_EQ(EncodeSongFile(the_song), edited);
  // Another change is kept at the next interval, beside the first.
  EditSong(2);
  for (int i = 0; i < 100 && Copies().size() < 2; ++i)
    QTest::qWait(50);
  copies = Copies();
  ASSERT_EQ(copies.size(), 2u);
  EXPECT_EQ(ReadAll(copies[0].file), EncodeSongFile(the_song));
  EXPECT_EQ(copies[0].info.song_path, (fs::current_path() / "Opened.mrv").string());
  // The opened song is a song of its own: its copies are not counted with the first song's.
  EXPECT_NE(copies[0].identity, copies[1].identity);
  EXPECT_TRUE(asked.empty() ||
              TakeMessages() == std::vector<std::string>{"Message|初期化しました"});
}

TEST_F(AutosaveTest, AnUnchangedSongIsNeverKept) {
  KeepChangedSong();  // the new song
  EXPECT_TRUE(Copies().empty());
  // Edited and edited back: the same bytes as before, so unchanged.
  EditSong(1);
  for (int i = 0; i < 3; ++i)
    ASSERT_EQ(the_song.RemoveEventAt(16 + i * 4), 1);
  KeepChangedSong();
  EXPECT_TRUE(Copies().empty());
  // Saved, and loaded.
  EditSong(2);
  SaveSongAs(Path("saved.mrv"));
  KeepChangedSong();
  EXPECT_TRUE(Copies().empty());
  MainWindowCommand(CMD_NEW);
  Answer({{1, Path("saved.mrv")}});
  MainWindowCommand(CMD_OPEN);
  KeepChangedSong();
  EXPECT_TRUE(Copies().empty());
  // A saved song that is then changed is kept; saved with exactly those bytes, its copy is
  // needed no more and goes. Kept, changed further and then saved, the copy stays.
  EditSong(3);
  KeepChangedSong();
  ASSERT_EQ(Copies().size(), 1u);
  MainWindowCommand(CMD_SAVE);
  EXPECT_EQ(Copies().size(), 0u);
  EditSong(4);
  KeepChangedSong();
  ASSERT_EQ(Copies().size(), 1u);
  EditSong(5);
  MainWindowCommand(CMD_SAVE);
  EXPECT_EQ(Copies().size(), 1u);
}

// Each way a changed song is discarded keeps it first, under its own name; New still asks
// nothing (its notice is all it shows).
TEST_F(AutosaveTest, NewOpenExitAndTheCloseBoxKeepTheChangedSong) {
  // Exit comes last: it releases the song.
  const char* const cases[] = {"New", "Open", "MIDI import", "close box", "Exit"};
  {
    Song other;
    ASSERT_EQ(other.InitDefaults(), 1);
    other.song_path = Path("other.mrv");
    ASSERT_EQ(other.Save(), 1);
    ASSERT_EQ(ExportSongToMidi(other, Path("other.mid"), {}), MidiExportResult::OK);
  }
  int seed = 0;
  for (const std::string c : cases) {
    SCOPED_TRACE(c);
    SaveSongAs(Path((std::string("song") + std::to_string(seed) + ".mrv").c_str()));
    EditSong(++seed);
    const Bytes edited = EncodeSongFile(the_song);
    const std::string name = the_song.song_path;
    const size_t before = Copies().size();
    asked.clear();
    if (c == "New") {
      MainWindowCommand(CMD_NEW);
    } else if (c == "Open") {
      Answer({{1, Path("other.mrv")}});
      MainWindowCommand(CMD_OPEN);
    } else if (c == "MIDI import") {
      Answer({{1, Path("other.mid")}});
      MainWindowCommand(CMD_IMPORT_MIDI);
    } else if (c == "close box") {
      main_window->close();
    } else {
      MainWindowCommand(CMD_EXIT);
    }
    const std::vector<KeptCopy> copies = Copies();
    ASSERT_EQ(copies.size(), before + 1);
    EXPECT_EQ(ReadAll(copies[0].file), edited);
    EXPECT_EQ(copies[0].info.song_path, name);
    for (const Prompt& p : asked)
      EXPECT_NE(p.kind, PromptKind::YES_NO) << p.text;
  }
  // After Exit the song is released: an interval that still comes keeps no empty song.
  const size_t kept = Copies().size();
  KeepChangedSong();
  EXPECT_EQ(Copies().size(), kept);
}

// A copy that cannot be kept is one line on stderr each time, and the user is told once a
// session in a message naming the folder and the reason; from then on New, Open, 終了 and the
// close box ask before they drop changes that are neither saved nor kept. The song's file is
// never touched.
TEST_F(AutosaveTest, ARecoveryFolderThatCannotBeWrittenIsToldOnceAndDiscardingAsks) {
  SaveSongAs(Path("mine.mrv"));
  const Bytes on_disk = ReadAll(Path("mine.mrv"));
  EndAutosave();
  // The state folder is a regular file, so nothing can be made under it (even by root).
  std::ofstream(dir / "not_a_folder") << "x";
  ::setenv("XDG_STATE_HOME", (dir / "not_a_folder").c_str(), 1);
  StartAutosave();
  const std::string folder = (dir / "not_a_folder" / "murvane" / "recovery").string();
  const std::string told =
      "Error (Autosave)|変更の控えを保存できません。\n保存先: " + folder +
      "\n理由: フォルダではありません\n\n保存するまで、変更はどこにも残りません。";
  EditSong(1);
  const Bytes edited = EncodeSongFile(the_song);
  for (int attempt = 1; attempt <= 2; ++attempt) {
    SCOPED_TRACE(attempt);
    ::testing::internal::CaptureStderr();
    KeepChangedSong();
    AutosaveWriter()->Flush();
    QTest::qWait(200);  // the shell looks at the writer from its event loop
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(LinesWith(err, "could not keep a copy"), 1u) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_EQ(AutosaveWriter()->failed(), attempt);  // tried again, not given up
    // Told once, at the first failure.
    EXPECT_EQ(TakeMessages(),
              attempt == 1 ? std::vector<std::string>{told} : std::vector<std::string>{});
  }
  EXPECT_EQ(ReadAll(Path("mine.mrv")), on_disk);
  EXPECT_EQ(EncodeSongFile(the_song), edited);
  EXPECT_EQ(the_song.song_path, Path("mine.mrv"));
  EXPECT_TRUE(main_window->isVisible());

  // Each discarding command asks; No goes back to the song as it was.
  struct Case {
    const char* what;
    std::function<void()> run;
  } cases[] = {
      {"New", [] { MainWindowCommand(CMD_NEW); }},
      {"Open",
       [&] {
         Answer({{1, Path("mine.mrv")}, {0, ""}});
         MainWindowCommand(CMD_OPEN);
       }},
      {"close box", [] { main_window->close(); }},
      {"Exit", [] { MainWindowCommand(CMD_EXIT); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    asked.clear();
    if (std::string(c.what) != "Open") Answer({{0, ""}});
    c.run();
    std::vector<std::string> questions;
    for (const Prompt& p : asked)
      if (p.kind == PromptKind::YES_NO) questions.push_back(p.caption + "|" + p.text);
    EXPECT_EQ(questions,
              std::vector<std::string>{"確認|変更はどこにも保存されていません。破棄しますか？"});
    EXPECT_EQ(EncodeSongFile(the_song), edited);
    EXPECT_EQ(the_song.song_path, Path("mine.mrv"));
    EXPECT_FALSE(QuitRequested());
    EXPECT_TRUE(main_window->isVisible());
  }
  // Yes drops the song: New makes a new one.
  asked.clear();
  Answer({{1, ""}});
  MainWindowCommand(CMD_NEW);
  EXPECT_EQ(the_song.song_path, "NewData.mrv");
  EXPECT_NE(EncodeSongFile(the_song), edited);
  // An unchanged song is dropped without a question, kept or not.
  asked.clear();
  MainWindowCommand(CMD_NEW);
  for (const Prompt& p : asked)
    EXPECT_NE(p.kind, PromptKind::YES_NO) << p.text;
}

// Where the copy can be kept again (the disk has room again), nothing is asked.
TEST_F(AutosaveTest, OnceACopyCanBeKeptAgainNothingIsAsked) {
  EditSong(1);
  safe_file_calls.sync = [](int) { return errno = ENOSPC, -1; };
  asked.clear();
  Answer({{0, ""}});
  MainWindowCommand(CMD_NEW);  // refused: the copy could not be kept and the answer is No
  safe_file_calls = SystemSafeFileCalls();
  std::vector<std::string> texts;
  for (const Prompt& p : asked)
    texts.push_back(p.text.substr(0, p.text.find('\n')));
  EXPECT_EQ(texts, (std::vector<std::string>{"変更の控えを保存できません。",
                                             "変更はどこにも保存されていません。破棄しますか？"}));
  EXPECT_NE(asked[0].text.find("ディスクがいっぱいです"), std::string::npos) << asked[0].text;
  EXPECT_EQ(the_song.CountEvents(0), 3);
  asked.clear();
  MainWindowCommand(CMD_NEW);
  EXPECT_EQ(TakeMessages(), std::vector<std::string>{"Message|初期化しました"});
  EXPECT_EQ(Copies().size(), 1u);
}

TEST_F(AutosaveTest, RestoreSaysSoWhenNothingIsKept) {
  MainWindowCommand(CMD_RESTORE);
  EXPECT_EQ(TakeMessages(), std::vector<std::string>{"復元|復元できるデータはありません"});
}

TEST_F(AutosaveTest, RestoreListsTheKeptCopiesNewestFirstAndOpensTheChosenOne) {
  EditSong(1);
  the_song.song_path = Path("first.mrv");
  const Bytes first = EncodeSongFile(the_song);
  KeepChangedSong();
  Copies();
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EditSong(2);
  the_song.song_path = Path("second.mrv");
  KeepChangedSong();
  ASSERT_EQ(Copies().size(), 2u);
  MainWindowCommand(CMD_NEW);
  asked.clear();
  InDialog(CMD_RESTORE, [&](WindowHandle d) {
    ASSERT_EQ(ListCount(d, RESTORE_LIST_ID), 2);
    const std::string newest = ListItemText(d, RESTORE_LIST_ID, 0);
    const std::string older = ListItemText(d, RESTORE_LIST_ID, 1);
    EXPECT_EQ(newest.find("second.mrv"), 0u) << newest;
    EXPECT_NE(newest.find("6音譜"), std::string::npos) << newest;
    EXPECT_EQ(older.find("first.mrv"), 0u) << older;
    EXPECT_NE(older.find("3音譜"), std::string::npos) << older;
    ClickListRow(d, RESTORE_LIST_ID, 1);
    Press(d, ID_OK);
  });
  EXPECT_FALSE(left_open);
  EXPECT_EQ(EncodeSongFile(the_song), first);
  EXPECT_EQ(the_song.song_path, Path("first.mrv"));
  // It is the kept song: nothing new to keep until it changes.
  KeepChangedSong();
  EXPECT_EQ(Copies().size(), 2u);
  // No! opens nothing.
  MainWindowCommand(CMD_NEW);
  const Bytes fresh = EncodeSongFile(the_song);
  InDialog(CMD_RESTORE, [&](WindowHandle d) { Press(d, ID_CANCEL); });
  EXPECT_EQ(EncodeSongFile(the_song), fresh);
}

// A restored copy saved exactly as it was restored is in its file now: that copy goes, as a
// song's newest copy goes once it is saved as it is. Changed before the save, it stays.
TEST_F(AutosaveTest, ARestoredCopySavedAsItIsGoesAndOneChangedFirstStays) {
  for (const bool changed_first : {false, true}) {
    SCOPED_TRACE(changed_first ? "changed before the save" : "saved as restored");
    MainWindowCommand(CMD_NEW);
    EditSong(changed_first ? 2 : 1);
    the_song.song_path = Path(changed_first ? "changed.mrv" : "as_is.mrv");
    KeepChangedSong();
    std::vector<KeptCopy> copies = Copies();
    const size_t before = copies.size();
    ASSERT_GE(before, 1u);
    MainWindowCommand(CMD_NEW);
    ASSERT_EQ(RestoreKeptCopy(copies.front()), 1);
    if (changed_first) EditSong(3);
    asked.clear();
    Answer({{1, ""}});  // should the save ask anything, the answer is yes
    MainWindowCommand(CMD_SAVE);
    ASSERT_TRUE(fs::exists(the_song.song_path));
    copies = Copies();
    const bool restored_copy_listed =
        std::any_of(copies.begin(), copies.end(),
                    [&](const KeptCopy& c) { return c.info.song_path == the_song.song_path; });
    EXPECT_EQ(restored_copy_listed, changed_first);
  }
}

// The start-up question: asked about the newest copy of a session that ended without a clean
// exit when it is newer than its song's file, once; not after a clean exit; not for a copy the
// song's file has overtaken.
TEST_F(AutosaveTest, AfterASessionEndedWithoutACleanExitItsLastWorkIsOfferedOnce) {
  EditSong(1);
  const Bytes older = EncodeSongFile(the_song);
  EditSong(2);
  const Bytes last = EncodeSongFile(the_song);
  const int64_t now = WallClockMs();
  std::string error;
  const std::string song = Path("work.mrv");
  ASSERT_TRUE(
      WriteKeptCopy(Folder(), older, Info(song, "ended-1.1", "ended-1", now - 2000, 3), 1, error));
  ASSERT_TRUE(
      WriteKeptCopy(Folder(), last, Info(song, "ended-1.1", "ended-1", now - 1000, 6), 2, error));
  MainWindowCommand(CMD_NEW);
  const Bytes fresh = EncodeSongFile(the_song);
  struct Case {
    const char* what;
    int answer;
  } cases[] = {{"No", 0}, {"Yes", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LeaveEndedSession("ended-1");
    asked.clear();
    Answer({{c.answer, ""}});
    OfferRecovery();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].kind, PromptKind::YES_NO);
    EXPECT_EQ(asked[0].text, RESTORE_QUESTION + ("\n" + Offered("work.mrv", now - 1000, 6)));
    EXPECT_EQ(EncodeSongFile(the_song), c.answer ? last : fresh);
    EXPECT_EQ(the_song.song_path, c.answer ? song : "NewData.mrv");
    // Once: the session is claimed.
    asked.clear();
    OfferRecovery();
    EXPECT_TRUE(asked.empty());
  }
  // 上書き保存 writes the restored song where the user was saving it.
  MainWindowCommand(CMD_SAVE);
  EXPECT_EQ(ReadAll(song), last);
  // Now the song's file is newer than every copy: nothing to offer.
  LeaveEndedSession("ended-1");
  asked.clear();
  OfferRecovery();
  EXPECT_TRUE(asked.empty());
  // A clean exit leaves nothing to offer either.
  EditSong(3);
  KeepChangedSong();
  EndAutosave();
  StartAutosave();
  OfferRecovery();
  EXPECT_TRUE(asked.empty());
}

// After New the next untitled song is a song of its own: however often it is kept, the first
// one's copy stays, and "復元..." gives it back under the path it would be saved at.
TEST_F(AutosaveTest, EachNewSongKeepsItsOwnCopiesUnderTheSameName) {
  EditSong(1);
  const Bytes sketch = EncodeSongFile(the_song);
  KeepChangedSong();
  MainWindowCommand(CMD_NEW);
  for (int i = 2; i < 10; ++i) {
    EditSong(i);
    KeepChangedSong();
    Copies();
  }
  const std::vector<KeptCopy> copies = Copies();
  ASSERT_EQ(copies.size(), 6u);  // the sketch's one and the second song's newest five
  const KeptCopy& oldest = copies.back();
  EXPECT_EQ(ReadAll(oldest.file), sketch);
  EXPECT_EQ(oldest.info.song_path, (dir / "NewData.mrv").string());
  for (size_t i = 0; i + 1 < copies.size(); ++i)
    EXPECT_NE(copies[i].identity, oldest.identity);
  MainWindowCommand(CMD_NEW);
  asked.clear();
  InDialog(CMD_RESTORE, [&](WindowHandle d) {
    ASSERT_EQ(ListCount(d, RESTORE_LIST_ID), 6);
    ClickListRow(d, RESTORE_LIST_ID, 5);
    Press(d, ID_OK);
  });
  EXPECT_EQ(EncodeSongFile(the_song), sketch);
  EXPECT_EQ(the_song.song_path, (dir / "NewData.mrv").string());
}

// A copy whose side file is gone is listed as "不明" with its file's time, and opens as a new
// song (it names no file to save over).
TEST_F(AutosaveTest, ACopyWithoutItsSideFileIsListedAsUnknownAndOpensUntitled) {
  EditSong(1);
  const Bytes edited = EncodeSongFile(the_song);
  the_song.song_path = Path("named.mrv");
  KeepChangedSong();
  std::vector<KeptCopy> copies = Copies();
  ASSERT_EQ(copies.size(), 1u);
  fs::remove(copies[0].file + ".info");
  MainWindowCommand(CMD_NEW);
  asked.clear();
  InDialog(CMD_RESTORE, [&](WindowHandle d) {
    ASSERT_EQ(ListCount(d, RESTORE_LIST_ID), 1);
    const std::string entry = ListItemText(d, RESTORE_LIST_ID, 0);
    EXPECT_EQ(entry.rfind("不明  ", 0), 0u) << entry;
    EXPECT_EQ(entry.find("音譜"), std::string::npos) << entry;
    Press(d, ID_OK);
  });
  EXPECT_EQ(EncodeSongFile(the_song), edited);
  EXPECT_EQ(the_song.song_path, "NewData.mrv");
}

// With work left by several sessions the question offers the newest and says how many more
// "復元..." lists; a session whose song was saved after its last copy offers nothing.
TEST_F(AutosaveTest, TheStartUpQuestionOffersTheNewestWorkAndCountsTheOthers) {
  const int64_t now = WallClockMs();
  std::string error;
  EditSong(1);
  const Bytes newest = EncodeSongFile(the_song);
  ASSERT_TRUE(
      WriteKeptCopy(Folder(), newest, Info(Path("b.mrv"), "b.1", "b", now - 1000, 3), 1, error));
  ASSERT_TRUE(
      WriteKeptCopy(Folder(), newest, Info(Path("a.mrv"), "a.1", "a", now - 5000, 3), 1, error));
  ASSERT_TRUE(
      WriteKeptCopy(Folder(), newest, Info(Path("a2.mrv"), "a.2", "a", now - 4000, 3), 2, error));
  // Saved after its copy: nothing to offer of it.
  ASSERT_TRUE(
      WriteKeptCopy(Folder(), newest, Info(Path("c.mrv"), "c.1", "c", now - 9000, 3), 1, error));
  std::ofstream(Path("c.mrv")) << "saved since";
  MainWindowCommand(CMD_NEW);
  for (const char* session : {"a", "b", "c"})
    LeaveEndedSession(session);
  asked.clear();
  Answer({{0, ""}});
  OfferRecovery();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].text, RESTORE_QUESTION + ("\n" + Offered("b.mrv", now - 1000, 3)) +
                               "\nほかに2件の作業を「復元...」から選べます");
}

// The real kill: a child process (this test program, running the shell with a short interval)
// edits and saves a song, edits it further, lets its timer keep it, and is killed with SIGKILL.
TEST(AutosaveChild, EditsKeepsAndWaitsToBeKilled) {
  const char* work = std::getenv("MURVANE_AUTOSAVE_CHILD");
  if (!work) GTEST_SKIP() << "only run as the child of KilledProgram";
  std::vector<Prompt> asked;
  std::vector<std::pair<int, std::string>> answers;
  SetPromptHook(ScriptedPromptHook(asked, answers));
  fs::current_path(work);
  ASSERT_EQ(StartMurvane(), 1);
  StartAutosave();
  EditSong(1);
  the_song.song_path = (fs::path(work) / "work.mrv").string();
  ASSERT_EQ(the_song.Save(), 1);
  MarkSongUnchanged();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));  // the copy is newer than the file
  EditSong(2);
  WriteAll(fs::path(work) / "expected.mrv", EncodeSongFile(the_song));
  const std::string folder = AutosaveFolder();
  for (int i = 0; i < 400 && ListKeptCopies(folder).empty(); ++i)
    QTest::qWait(25);
  ASSERT_EQ(ListKeptCopies(folder).size(), 1u);
  std::ofstream(fs::path(work) / "ready") << "ready";
  for (;;)
    QTest::qWait(100);  // until killed
}

class KilledProgram : public AutosaveTest, public ::testing::WithParamInterface<int> {};

TEST_P(KilledProgram, TheNextStartAsksAndYesGivesTheEditedSong) {
  const int answer = GetParam();
  const fs::path work = dir / "child";
  fs::create_directories(work);
  const pid_t child =
      Spawn("/proc/self/exe", {"autosave_test", "--gtest_filter=AutosaveChild.*"},
            {"MURVANE_AUTOSAVE_CHILD=" + work.string(), "MURVANE_AUTOSAVE_SECONDS=0.1"});
  ASSERT_GT(child, 0);
  bool ready = false;
  for (int i = 0; i < 600 && !ready; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ready = fs::exists(work / "ready");
  }
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(ready) << "the child kept no copy";
  ASSERT_TRUE(WIFSIGNALED(status));

  const Bytes fresh = EncodeSongFile(the_song);
  const Bytes expected = ReadAll(work / "expected.mrv");
  Answer({{answer, ""}});
  OfferRecovery();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].text.rfind(std::string(RESTORE_QUESTION) + "\nwork.mrv（", 0), 0u)
      << asked[0].text;
  EXPECT_NE(asked[0].text.find("、音符 6）"), std::string::npos) << asked[0].text;
  if (answer) {
    EXPECT_EQ(the_song.song_path, (work / "work.mrv").string());
    MainWindowCommand(CMD_SAVE);
    EXPECT_EQ(ReadAll(work / "work.mrv"), expected);
  } else {
    EXPECT_EQ(the_song.song_path, "NewData.mrv");  // starts as it does today
    EXPECT_EQ(EncodeSongFile(the_song), fresh);
  }
}

INSTANTIATE_TEST_SUITE_P(Answer, KilledProgram, ::testing::Values(1, 0),
                         [](const auto& info) { return info.param ? "Yes" : "No"; });

// The program itself: a clean exit leaves no marker behind, a killed one leaves its marker,
// which the next start claims (with nothing kept it asks nothing).
TEST_F(AutosaveTest, TheRealProgramMarksItsSessionUntilItsCleanExit) {
  auto run = [&](bool kill_it) {
    std::vector<std::string> env = {"QT_QPA_PLATFORM=offscreen"};
    if (!kill_it) env.push_back("MURVANE_QUIT_AFTER_START=1");
    const pid_t child = Spawn(MURVANE_PROGRAM, {"murvane"}, env);
    if (child <= 0) return -1;
    if (kill_it) {
      // Killed once its marker is there.
      for (int i = 0; i < 1200; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
        int markers = 0;
        for (const auto& e : fs::directory_iterator(Folder()))
          markers += e.path().filename().string().rfind("session~", 0) == 0;
        if (markers > 1) break;  // this test's own and the program's
      }
      ::kill(child, SIGKILL);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return status;
  };
  const int clean = run(false);
  ASSERT_TRUE(WIFEXITED(clean) && WEXITSTATUS(clean) == 0) << clean;
  EXPECT_TRUE(ClaimEndedSessions(Folder(), "test").empty());
  const int killed = run(true);
  ASSERT_TRUE(WIFSIGNALED(killed)) << killed;
  EXPECT_EQ(ClaimEndedSessions(Folder(), "test").size(), 1u);
}

}  // namespace

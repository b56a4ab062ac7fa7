// The "MIDI読み込み..." menu command through the prompt hook: the import in place of the song
// (the song murvane-render's import makes, named after the MIDI file with .mrv), its report,
// one undo step back to the old song and its name, the first 上書き保存 through the save
// dialog and its overwrite question, a refused file that changes nothing, and nothing while
// playing.

#include <fstream>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "app/screens/windows.h"
#include "platform/ui/frame_window.h"
#include "player/midi_export.h"
#include "player/midi_import.h"
#include "player/play_state.h"
#include "resources/templates.h"
#include "song/song_file_format.h"
#include "song/song_history.h"
#include "tests/app/app_fixture.h"
#include "tests/render/export_fixture.h"

namespace {

using namespace export_test;

struct MidiImportCommand : ShellTest {
  void SetUp() override {
    ShellTest::SetUp();
    // The demo song as a MIDI file; the window holds a song of its own, saved.
    Song demo;
    MakeDemoSong(demo);
    ASSERT_EQ(ExportSongToMidi(demo, Path("tune.mid"), {}), MidiExportResult::OK);
    the_song.song_path = Path("mine.mrv");
    the_song.current_track = 1;
    the_song.PlaceNote(3, 40);
    ASSERT_EQ(the_song.Save(), 1);
    asked.clear();
  }

  std::vector<std::string> Messages() const {
    std::vector<std::string> out;
    for (const Prompt& p : asked)
      if (p.kind == PromptKind::MESSAGE) out.push_back(p.caption + ": " + p.text);
    return out;
  }
};

TEST_F(MidiImportCommand, ReplacesTheSongAsOpenDoesWithOneUndoStepAndItsReport) {
  const std::vector<uint8_t> mine = EncodeSongFile(the_song);
  Song expected;
  MidiImportReport report;
  MidiReadError error;
  ASSERT_EQ(ImportMidiFile(Path("tune.mid"), expected, report, error), MidiImportResult::OK);

  EXPECT_TRUE(IsMenuCommandEnabled(main_window, CMD_IMPORT_MIDI));
  Answer({{1, Path("tune.mid")}});
  ASSERT_EQ(TriggerMenuCommand(main_window, CMD_IMPORT_MIDI), 1);
  ASSERT_GE(asked.size(), 1u);
  EXPECT_EQ(asked[0].kind, PromptKind::OPEN_FILE);
  EXPECT_EQ(asked[0].caption, "MIDI読み込み");
  EXPECT_EQ(asked[0].path, Path("mine.mid"));  // the song's own name offered, as .mid
  ASSERT_FALSE(asked[0].filters.empty());
  EXPECT_EQ(asked[0].filters[0].pattern, "*.mid");
  EXPECT_EQ(Messages(), std::vector<std::string>{
                            "Message: 読み込みました\nメロディ 2 トラック 5 音、ドラム 2 "
                            "トラック 5 打\nウエイト 61、4拍：4分割\n省いたものはありません"});
  EXPECT_EQ(EncodeSongFile(the_song), EncodeSongFile(expected));
  EXPECT_EQ(the_song.song_path, Path("tune.mrv"));
  EXPECT_FALSE(fs::exists(Path("tune.mrv")));  // nothing is written by the import

  // One step: undo brings the old song and its name back, redo the import.
  ASSERT_TRUE(IsMenuCommandEnabled(main_window, CMD_UNDO));
  ASSERT_EQ(TriggerMenuCommand(main_window, CMD_UNDO), 1);
  EXPECT_EQ(EncodeSongFile(the_song), mine);
  EXPECT_EQ(the_song.song_path, Path("mine.mrv"));
  EXPECT_FALSE(CanUndo(the_song_history));
  ASSERT_EQ(TriggerMenuCommand(main_window, CMD_REDO), 1);
  EXPECT_EQ(EncodeSongFile(the_song), EncodeSongFile(expected));
  EXPECT_EQ(the_song.song_path, Path("tune.mrv"));
}

TEST_F(MidiImportCommand, TheFirstSaveAsksForTheNameAndBeforeReplacingAFile) {
  std::ofstream(Path("tune.mrv")) << "an older file of that name";
  Answer({{1, Path("tune.mid")}});
  MainWindowCommand(CMD_IMPORT_MIDI);
  ASSERT_EQ(the_song.song_path, Path("tune.mrv"));

  // Save: the save dialog on the song's name, then the overwrite question; no keeps the file.
  asked.clear();
  Answer({{1, ""}, {0, ""}});
  MainWindowCommand(CMD_SAVE);
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0].kind, PromptKind::SAVE_FILE);
  EXPECT_EQ(asked[0].path, Path("tune.mrv"));
  EXPECT_EQ(asked[1].kind, PromptKind::YES_NO);
  EXPECT_EQ(asked[1].text, "上書きしますか？");
  EXPECT_EQ(SmallFileText(Path("tune.mrv")), "an older file of that name");
  // A cancelled dialog writes nothing either, and the next Save asks again.
  asked.clear();
  Answer({{0, ""}});
  MainWindowCommand(CMD_SAVE);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(SmallFileText(Path("tune.mrv")), "an older file of that name");
  // Yes: written; from then on Save writes without a question.
  asked.clear();
  Answer({{1, ""}, {1, ""}});
  MainWindowCommand(CMD_SAVE);
  EXPECT_EQ(asked.size(), 2u);
  EXPECT_EQ(ReadAll(Path("tune.mrv")), EncodeSongFile(the_song));
  asked.clear();
  the_song.PlaceNote(100, 50);
  MainWindowCommand(CMD_SAVE);
  EXPECT_TRUE(asked.empty());
  EXPECT_EQ(ReadAll(Path("tune.mrv")), EncodeSongFile(the_song));
}

TEST_F(MidiImportCommand, ARefusedFileChangesNothing) {
  const std::vector<uint8_t> bytes = ReadAll(Path("tune.mid"));
  std::ofstream(Path("cut.mid"), std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), 40);
  const std::vector<uint8_t> mine = EncodeSongFile(the_song);
  struct Case {
    const char* file;
    std::string message;
  };
  const Case cases[] = {
      {"cut.mid",
       "Error (MIDI): このファイルは使えません\nチャンクの長さがファイルの残りを超えています"},
      {"missing.mid", ": ファイルにアクセスできません"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    asked.clear();
    Answer({{1, Path(c.file)}});
    MainWindowCommand(CMD_IMPORT_MIDI);
    EXPECT_EQ(Messages(), std::vector<std::string>{c.message});
    EXPECT_EQ(EncodeSongFile(the_song), mine);
    EXPECT_EQ(the_song.song_path, Path("mine.mrv"));
    EXPECT_FALSE(CanUndo(the_song_history));
  }
  // A cancelled dialog: nothing at all.
  asked.clear();
  Answer({{0, ""}});
  MainWindowCommand(CMD_IMPORT_MIDI);
  EXPECT_EQ(asked.size(), 1u);
  EXPECT_EQ(the_song.song_path, Path("mine.mrv"));
}

TEST_F(MidiImportCommand, DoesNothingWhilePlaying) {
  play_state.playing = 1;
  Answer({{1, Path("tune.mid")}});
  MainWindowCommand(CMD_IMPORT_MIDI);
  play_state.playing = 0;
  EXPECT_TRUE(asked.empty());
  EXPECT_EQ(the_song.song_path, Path("mine.mrv"));
}

}  // namespace

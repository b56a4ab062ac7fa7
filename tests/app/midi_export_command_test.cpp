// The "MIDI書き出し..." menu command through the prompt hook and the passes dialog, against the
// file murvane-render writes for the same song and passes, read back by python3-mido; its
// cancels, refusals and a folder nobody may write.

#include <QCoreApplication>
#include <QTest>
#include <QTimer>
#include <functional>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "app/screens/track_panel.h"
#include "app/screens/windows.h"
#include "platform/audio/audio_output.h"
#include "player/play_state.h"
#include "player/track_mute.h"
#include "resources/templates.h"
#include "tests/app/app_fixture.h"
#include "tests/app/export_menu_fixture.h"
#include "tests/player/mido_reader.h"
#include "tests/render/export_fixture.h"
#include "tests/render/read_only_folder.h"

namespace {

using namespace export_test;

// Runs the MIDI export command with scripted prompt answers, works the passes dialog from a
// callback, and checks the prompts, the files in dir and the program's state afterwards. Answer()
// has to come before the command, since the file dialog takes its result from that list. Prompts
// collect in asked, so a test that exports more than once clears it between runs. The passes
// dialog is a real window, not a prompt: RunCommand hands it to the callback, and dialog_seen
// tells whether that happened.
struct MidiExportCommand : ExportMenuTest {
  void RunCommand(std::function<void(WindowHandle)> in_dialog) {
    // The base must be named: this one-argument RunCommand hides the base's two-argument one.
    ExportMenuTest::RunCommand(CMD_EXPORT_MIDI, std::move(in_dialog));
  }

  // Track names in file order, read back through mido. A failed read is recorded with EXPECT,
  // because ASSERT's bare return does not compile in a function that returns a value.
  std::vector<std::string> TrackNames(const std::string& file) const {
    const mido_test::MidiRead read = mido_test::ReadWithMido((dir / file).string());
    EXPECT_TRUE(read.ok) << file;
    std::vector<std::string> names;
    for (const mido_test::Track& t : read.tracks)
      names.push_back(t.name);
    return names;
  }
};

TEST_F(MidiExportCommand, WritesWhatTheCommandLineWritesForTheSamePasses) {
  // Not 0, so that an export which reset the play position would fail the check at the end.
  play_state.play_step = 37;
  Answer({{1, Path("menu.mid")}});
  RunCommand([](WindowHandle d) {
    EXPECT_EQ(WindowCaption(d), "MIDI書き出し");
    EXPECT_EQ(GetItemText(d, EXPORT_PASSES_ID, 16), "1");
    EXPECT_FALSE(IsBoxChecked(d, EXPORT_MUTES_ID));
    // Differs from the offered 1 and equals the --loops 3 given below; a typed number that was
    // ignored would make the two files differ.
    Type(d, "3");
  });
  // The checks in the callback count for nothing if it never ran.
  ASSERT_TRUE(dialog_seen);

  ASSERT_EQ(asked.size(), 2u);  // the file dialog and the report
  EXPECT_EQ(asked[0].kind, PromptKind::SAVE_FILE);
  EXPECT_EQ(asked[0].caption, "MIDI書き出し");
  EXPECT_EQ(asked[0].path, Path("demo.mid"));  // the song's name offered
  ASSERT_EQ(asked[0].filters.size(), 1u);
  EXPECT_EQ(asked[0].filters[0].label, "MIDI[*.mid]");
  EXPECT_EQ(asked[0].filters[0].pattern, "*.mid");
  EXPECT_EQ(asked[0].default_suffix, "mid");
  EXPECT_EQ(MessagesAsked(), std::vector<std::string>{"Message: 書き出しました"});

  const RunResult r = RunRenderProgram({"demo.mrv", "cli.mid", "--loops", "3"}, dir);
  ASSERT_EQ(r.code, 0) << r.err;
  // Compared inside EXPECT_TRUE, so a mismatch does not print both files byte by byte.
  EXPECT_TRUE(ReadAll(dir / "menu.mid") == ReadAll(dir / "cli.mid"));
  const mido_test::MidiRead read = mido_test::ReadWithMido(Path("menu.mid"));
  ASSERT_TRUE(read.ok);
  // One unnamed track in front, then one for each of the demo's four tracks with notes.
  EXPECT_EQ(read.tracks.size(), 5u);
  // Steps of three passes times milliseconds per step, divided by 1000 for seconds; the tolerance
  // only covers floating-point rounding.
  EXPECT_NEAR(read.length, double(DemoSteps(3)) * DEMO_WAIT_MS / 1000.0, 1e-6);

  // Nothing of the program's own play was touched.
  EXPECT_NE(RunningAudioOutput(), AudioOutputKind::NONE);
  EXPECT_EQ(play_state.play_step, 37);
  EXPECT_TRUE(IsWindowEnabled(main_window));
  EXPECT_TRUE(IsWindowEnabled(player_panel));
}

// "ゲーム用ループ" greys the passes and writes what murvane-render --game-loop writes; a song
// without a loop range is refused with a message and no file.
TEST_F(MidiExportCommand, TheGameLoopBoxWritesTheCommandLinesLoop) {
  ASSERT_EQ(RunRenderProgram({"demo.mrv", "cli.mid", "--game-loop"}, dir).code, 0);
  Answer({{1, Path("menu.mid")}});
  RunCommand([](WindowHandle d) {
    EXPECT_FALSE(IsBoxChecked(d, EXPORT_GAME_LOOP_ID));
    QTest::mouseClick(DialogItem(d, EXPORT_GAME_LOOP_ID), Qt::LeftButton);
    EXPECT_FALSE(IsWindowEnabled(DialogItem(d, EXPORT_PASSES_ID)));
    // The 7 must have no effect: cli.mid was made without a pass count.
    Type(d, "7");
  });
  ASSERT_TRUE(dialog_seen);
  EXPECT_EQ(MessagesAsked(), std::vector<std::string>{"Message: 書き出しました"});
  EXPECT_TRUE(ReadAll(dir / "menu.mid") == ReadAll(dir / "cli.mid"));

  // A start equal to the end is how a song has no loop range.
  the_song.loop_start = the_song.loop_end;
  asked.clear();
  // Taken after the first export, so it already holds menu.mid and cli.mid, and any further name
  // is a leftover of the refused one.
  const std::vector<std::string> names = FolderNames(dir);
  Answer({{1, Path("flat.mid")}});
  RunCommand([](WindowHandle d) {
    QTest::mouseClick(DialogItem(d, EXPORT_GAME_LOOP_ID), Qt::LeftButton);
    QTest::keyClick(d, Qt::Key_Return);
  });
  EXPECT_EQ(MessagesAsked(),
            std::vector<std::string>{
                "Error (Export): ループ範囲がないのでゲーム用ループは書き出せません"});
  EXPECT_EQ(FolderNames(dir), names);
}
TEST_F(MidiExportCommand, TheMuteBoxMakesTheFileHonourMuteAndSolo) {
  const std::string all = "Track 0: Sine", organ = "Track 1: Organ 8888888 (full)",
                    bass = "Track 8: BassDram", snare = "Track 9: Snare1";
  struct Case {
    // Indexes into TRACK_BUTTON_IDS: a right press mutes the track, a middle press makes it solo.
    // With the box set, muting 1 and 9 leaves tracks 0 and 8, while a solo on 8 leaves track 8
    // alone. With the box unset the same mutes drop nothing. The unnamed first track is there in
    // each case.
    std::vector<int> right_presses, middle_presses;
    bool box;
    std::vector<std::string> tracks;
  };
  const Case cases[] = {
      {{}, {}, true, {"", all, organ, bass, snare}},
      {{1, 9}, {}, false, {"", all, organ, bass, snare}},
      {{1, 9}, {}, true, {"", all, bass}},
      {{1}, {8}, true, {"", bass}},
  };
  int n = 0;
  for (const Case& c : cases) {
    ClearTrackMutesShown();
    for (int t : c.right_presses)
      QTest::mouseClick(DialogItem(track_panel, TRACK_BUTTON_IDS[t]), Qt::RightButton);
    for (int t : c.middle_presses)
      QTest::mouseClick(DialogItem(track_panel, TRACK_BUTTON_IDS[t]), Qt::MiddleButton);
    // A new name per case, menu0.mid to menu3.mid, so no overwrite question uses up an answer.
    const std::string out = "menu" + std::to_string(n++) + ".mid";
    asked.clear();
    Answer({{1, Path(out.c_str())}});
    RunCommand([&c](WindowHandle d) {
      EXPECT_FALSE(IsBoxChecked(d, EXPORT_MUTES_ID));  // unset each time the dialog opens
      if (c.box) QTest::mouseClick(DialogItem(d, EXPORT_MUTES_ID), Qt::LeftButton);
      Type(d, "1");
    });
    ASSERT_TRUE(dialog_seen);
    EXPECT_EQ(TrackNames(out), c.tracks) << out;
  }
  // This is the last case's choice, solo on 8, so it depends on the order of the cases.
  EXPECT_EQ(SoundingTrackMask(), TrackBit(8));  // the session's choice stays
  ClearTrackMutesShown();
}

TEST_F(MidiExportCommand, CancelsAndABadNumberWriteNothing) {
  std::ofstream(Path("old.mid")) << "older contents";
  const std::vector<std::string> names = FolderNames(dir);
  struct Case {
    const char* what;
    // Used in order, one per prompt. In the second case 1 picks old.mid, the first 0 declines to
    // overwrite it, which brings the file dialog back, and the last 0 cancels that.
    std::vector<std::pair<int, std::string>> answers;
    std::function<void(WindowHandle)> in_dialog;  // nullptr: no dialog opens
    std::vector<std::string> messages;
  };
  const Case cases[] = {
      {"the file dialog cancelled", {{0, ""}}, nullptr, {}},
      {"an existing file kept, then the file dialog cancelled",
       {{1, Path("old.mid")}, {0, ""}, {0, ""}},
       nullptr,
       {}},
      {"No! in the passes dialog",
       {{1, Path("new.mid")}},
       [](WindowHandle d) { SendDialogCommand(d, ID_CANCEL, NOTIFY_CLICKED); },
       {}},
      {"Esc in the passes dialog",
       {{1, Path("old.mid")}, {1, ""}},
       [](WindowHandle d) { Type(d, "2", Qt::Key_Escape); },
       {}},
      {"a bad number refused, the dialog stays until No!",
       {{1, Path("new.mid")}, {1, ""}},
       [](WindowHandle d) {
         // One above the highest number allowed, 99.
         Type(d, "100");
         EXPECT_EQ(ActiveModalDialog(), d);
         SendDialogCommand(d, ID_CANCEL, NOTIFY_CLICKED);
       },
       {"ERROR(ループ回数): ループ回数は1～99にしてください"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    asked.clear();
    Answer(c.answers);
    if (c.in_dialog) {
      RunCommand(c.in_dialog);
      EXPECT_TRUE(dialog_seen);
    } else {
      MainWindowCommand(CMD_EXPORT_MIDI);
      EXPECT_EQ(ActiveModalDialog(), nullptr);
    }
    EXPECT_EQ(MessagesAsked(), c.messages);
    EXPECT_EQ(FolderNames(dir), names);
    // The listing alone would miss an old.mid rewritten under its own name.
    const std::vector<uint8_t> old = ReadAll(Path("old.mid"));
    EXPECT_EQ(std::string(old.begin(), old.end()), "older contents");
    EXPECT_TRUE(IsWindowEnabled(player_panel));
  }
}

TEST_F(MidiExportCommand, RefusalsAreReportedAndLeaveTheFilesAlone) {
  const std::vector<uint8_t> song_bytes = ReadAll(Path("demo.mrv"));
  Answer({{1, Path("demo.mrv")}});
  MainWindowCommand(CMD_EXPORT_MIDI);
  EXPECT_EQ(MessagesAsked(),
            std::vector<std::string>{"Error (Export): 曲データのファイルには書き出せません"});
  EXPECT_EQ(ReadAll(Path("demo.mrv")), song_bytes);

  ReadOnlyFolder read_only(Path("ro"));
  // Skips only what follows; the checks on the song's own file have already run.
  if (!read_only.Made()) GTEST_SKIP() << "no folder here can be made read-only";
  asked.clear();
  Answer({{1, Path("ro/out.mid")}});
  // The passes dialog still opens here, as the folder is found unwritable only after it.
  RunCommand([](WindowHandle d) { Type(d, "1"); });
  EXPECT_TRUE(dialog_seen);
  EXPECT_EQ(MessagesAsked(),
            std::vector<std::string>{"Error (Export): ファイルにアクセスできません"});
  EXPECT_TRUE(fs::is_empty(dir / "ro"));
}

// Another song's file is refused as the song's own is, in any case of the extension and
// whether it exists or not; the file is left as it was and no dialog opens.
TEST_F(MidiExportCommand, ASongFileNameIsRefused) {
  export_test::WriteSongFile(the_song, Path("other.mrv"));
  const std::vector<uint8_t> other = ReadAll(Path("other.mrv"));
  for (const char* name : {"other.mrv", "new.mrv", "NEW.MRV", "x.Mrv"}) {
    SCOPED_TRACE(name);
    asked.clear();
    Answer({{1, Path(name)}, {1, ""}});
    bool dialog_opened = false;
    // Queued before the command because an open dialog would block it: the timer then fires in the
    // dialog's own event loop and ends it, so the test fails instead of hanging.
    QTimer::singleShot(0, [&] {
      if (WindowHandle d = ActiveModalDialog()) {
        dialog_opened = true;
        EndDialog(d, 0);
      }
    });
    MainWindowCommand(CMD_EXPORT_MIDI);
    // With no dialog the timer is still waiting; it has to run now, while the dialog_opened it
    // refers to exists.
    QCoreApplication::processEvents();
    EXPECT_FALSE(dialog_opened);
    EXPECT_EQ(MessagesAsked(),
              std::vector<std::string>{"Error (Export): 曲データのファイルには書き出せません"});
  }
  EXPECT_EQ(ReadAll(Path("other.mrv")), other);
  EXPECT_EQ(FolderNames(dir), (std::vector<std::string>{"demo.mrv", "other.mrv"}));
}

// A file in which no track would sound a note is refused with the stems' message: every
// track with notes muted (with the box), or a song without notes.
TEST_F(MidiExportCommand, AFileWithoutASoundingNoteIsRefused) {
  const std::vector<std::string> names = FolderNames(dir);
  // The demo's four tracks with notes, so nothing is left to sound.
  for (int t : {0, 1, 8, 9})
    QTest::mouseClick(DialogItem(track_panel, TRACK_BUTTON_IDS[t]), Qt::RightButton);
  Answer({{1, Path("muted.mid")}});
  RunCommand([](WindowHandle d) {
    // Without the box the mutes would be ignored and the file written.
    QTest::mouseClick(DialogItem(d, EXPORT_MUTES_ID), Qt::LeftButton);
    Type(d, "1");
  });
  ASSERT_TRUE(dialog_seen);
  EXPECT_EQ(MessagesAsked(),
            std::vector<std::string>{"Error (Export): 音符のあるトラックがありません"});
  ClearTrackMutesShown();

  // The mutes are cleared and the box stays unset, so this refusal can only come from the song
  // having no notes.
  the_song.InitDefaults();
  asked.clear();
  Answer({{1, Path("empty.mid")}});
  RunCommand([](WindowHandle d) { Type(d, "1"); });
  ASSERT_TRUE(dialog_seen);
  EXPECT_EQ(MessagesAsked(),
            std::vector<std::string>{"Error (Export): 音符のあるトラックがありません"});
  EXPECT_EQ(FolderNames(dir), names);
}

TEST_F(MidiExportCommand, DoesNothingWhilePlaying) {
  // Only the flag is set, no playback is started; it is cleared before the checks so that a
  // failure cannot leave it on.
  play_state.playing = 1;
  Answer({{1, Path("new.mid")}});
  MainWindowCommand(CMD_EXPORT_MIDI);
  play_state.playing = 0;
  // Not even the file dialog is asked for.
  EXPECT_TRUE(asked.empty());
  EXPECT_FALSE(fs::exists(Path("new.mid")));
}

}  // namespace

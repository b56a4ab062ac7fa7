// The "音声書き出し..." menu command through the prompt hook and the passes dialog, against the
// file murvane-render writes for the same song; and a song named on the command line.

#include <QTest>
#include <QTimer>
#include <functional>
#include <string>
#include <vector>

#include "app/event_loop.h"
#include "app/file_commands.h"
#include "app/main_window.h"
#include "app/screens/track_panel.h"
#include "app/screens/windows.h"
#include "bench/dense_song.h"
#include "platform/audio/audio_output.h"
#include "player/play_state.h"
#include "player/track_mute.h"
#include "resources/templates.h"
#include "sound/wave_table.h"
#include "tests/app/app_fixture.h"
#include "tests/app/export_menu_fixture.h"
#include "tests/render/export_fixture.h"
#include "tests/render/file_loudness.h"
#include "tests/render/file_tags.h"
#include "tests/render/sound_file_reader.h"

namespace {

using namespace export_test;

struct ExportCommand : ExportMenuTest {
  void SetUp() override {
    ExportMenuTest::SetUp();
    ASSERT_EQ(LoadWaveTableFrom(MURVANE_WAVE_FILE), 1);
  }
  void RunCommand(std::function<void(WindowHandle)> in_dialog) {
    ExportMenuTest::RunCommand(CMD_EXPORT_WAV, std::move(in_dialog));
  }
};

TEST_F(ExportCommand, WritesWhatTheCommandLineWritesForTheSamePasses) {
  play_state.play_step = 37;
  Answer({{1, Path("menu.wav")}});
  RunCommand([](WindowHandle d) {
    EXPECT_EQ(WindowCaption(d), "音声書き出し");
    EXPECT_EQ(GetItemText(d, EXPORT_PASSES_ID, 16), "1");
    Type(d, "2");
  });
  ASSERT_TRUE(dialog_seen);

  ASSERT_EQ(asked.size(), 2u);  // the file dialog and the report
  EXPECT_EQ(asked[0].kind, PromptKind::SAVE_FILE);
  EXPECT_EQ(asked[0].caption, "音声書き出し");
  EXPECT_EQ(asked[0].path, Path("demo.wav"));  // the song's name offered
  // Every format, WAV first as before.
  ASSERT_EQ(asked[0].filters.size(), 5u);
  EXPECT_EQ(asked[0].filters[0].label, "WAVE[*.wav]");
  EXPECT_EQ(asked[0].filters[0].pattern, "*.wav");
  std::vector<std::string> patterns;
  for (const FileFilter& f : asked[0].filters)
    patterns.push_back(f.pattern);
  EXPECT_EQ(patterns, (std::vector<std::string>{"*.wav", "*.flac", "*.ogg", "*.opus", "*.mp3"}));
  EXPECT_EQ(asked[0].default_suffix, "wav");
  EXPECT_EQ(asked[1].kind, PromptKind::MESSAGE);  // no question about the new file
  EXPECT_EQ(MessagesAsked(), std::vector<std::string>{"Message: 書き出しました"});

  const RunResult r = RunRenderProgram({"demo.mrv", "cli.wav", "--loops", "2"}, dir);
  ASSERT_EQ(r.code, 0) << r.err;
  const std::vector<uint8_t> menu_bytes = ReadAll(dir / "menu.wav");
  EXPECT_GT(menu_bytes.size(), 44u + 4 * DemoSteps(2) * 2928 - 1);
  EXPECT_TRUE(menu_bytes == ReadAll(dir / "cli.wav"));

  // The program plays on afterwards: the output is open again, the position where it was.
  EXPECT_NE(RunningAudioOutput(), AudioOutputKind::NONE);
  EXPECT_EQ(play_state.play_step, 37);
  EXPECT_TRUE(IsWindowEnabled(main_window));
  EXPECT_TRUE(IsWindowEnabled(player_panel));
}

// The closing message gives the loudness and true peak of the file written, as murvane-render's
// last line does and as libebur128 measures the file read back.
TEST_F(ExportCommand, TheClosingMessageGivesTheFilesLoudnessAndTruePeak) {
  for (const char* name : {"menu.wav", "menu.ogg"}) {
    SCOPED_TRACE(name);
    asked.clear();
    Answer({{1, Path(name)}});
    RunCommand([](WindowHandle d) { Type(d, "2"); });
    ASSERT_TRUE(dialog_seen);
    const std::vector<std::string> messages = WholeMessagesAsked();
    ASSERT_EQ(messages.size(), 1u);
    const RunResult r = RunRenderProgram({"demo.mrv", "cli.wav", "--loops", "2"}, dir);
    ASSERT_EQ(r.code, 0) << r.err;
    // "...: integrated loudness -14.5 LUFS, true peak -3.2 dBTP"
    const std::string cli = r.err.substr(r.err.find("loudness ") + 9);
    double lufs = 0, dbtp = 0;
    ASSERT_EQ(std::sscanf(cli.c_str(), "%lf LUFS, true peak %lf dBTP", &lufs, &dbtp), 2) << r.err;
    const std::string expected_start = "Message: 書き出しました\nラウドネス ";
    ASSERT_EQ(messages[0].substr(0, expected_start.size()), expected_start) << messages[0];
    double menu_lufs = 0, menu_dbtp = 0;
    ASSERT_EQ(std::sscanf(messages[0].c_str() + expected_start.size(),
                          "%lf LUFS、トゥルーピーク %lf dBTP", &menu_lufs, &menu_dbtp),
              2)
        << messages[0];
    const SoundFile file = ReadSoundFile(dir / name);
    const Loudness measured = LoudnessOfSamples(file.samples, file.rate);
    // The Ogg file decodes near the samples it was given, which are the WAV's.
    const double tolerance = std::string(name).ends_with(".wav") ? 0.05 : 0.3;
    EXPECT_NEAR(menu_lufs, measured.integrated_lufs, tolerance);
    EXPECT_NEAR(menu_dbtp, measured.true_peak_dbtp, tolerance);
    EXPECT_EQ(menu_lufs, lufs);
    EXPECT_EQ(menu_dbtp, dbtp);
  }
}

// With the stems box set, the closing message gives the range of the stems' loudness and
// their highest true peak, and names a track left out because it sounds nowhere within the
// steps played; with only such a track, nothing is written and the message says why.
TEST_F(ExportCommand, TheStemsMessageGivesTheirFiguresAndTheTracksLeftOut) {
  SetList(the_song, 3, {{60, 50, 4, 200, 6}});  // after the loop end: never played
  const auto run = [&] {
    asked.clear();
    Answer({{1, Path("menu.wav")}});
    RunCommand([](WindowHandle d) {
      QTest::mouseClick(DialogItem(d, EXPORT_MUTES_ID), Qt::LeftButton);
      QTest::mouseClick(DialogItem(d, EXPORT_STEMS_ID), Qt::LeftButton);
      Type(d, "1");
    });
    EXPECT_TRUE(dialog_seen);
    return WholeMessagesAsked();
  };
  const std::vector<std::string> messages = run();
  ASSERT_EQ(messages.size(), 1u);
  const std::string start = "Message: 書き出しました\nラウドネス ";
  ASSERT_EQ(messages[0].substr(0, start.size()), start) << messages[0];
  double low = 0, high = 0, top = 0;
  ASSERT_EQ(std::sscanf(messages[0].c_str() + start.size(),
                        "%lf～%lf LUFS、トゥルーピーク最大 %lf dBTP", &low, &high, &top),
            3)
      << messages[0];
  double loudest = -HUGE_VAL, peak = -HUGE_VAL;
  for (const char* name : {"menu-00.wav", "menu-01.wav", "menu-08.wav", "menu-09.wav"}) {
    const SoundFile file = ReadSoundFile(dir / name);
    const Loudness l = LoudnessOfSamples(file.samples, file.rate);
    loudest = std::max(loudest, l.integrated_lufs);
    peak = std::max(peak, l.true_peak_dbtp);
  }
  EXPECT_NEAR(high, loudest, 0.05);
  EXPECT_NEAR(top, peak, 0.05);
  EXPECT_LT(low, high);
  EXPECT_EQ(messages[0].substr(messages[0].rfind('\n') + 1),
            "音のないトラック 3 は書き出していません");
  EXPECT_FALSE(fs::exists(dir / "menu-03.wav"));

  // Track 3 alone (soloed in the track panel, the mutes honoured).
  QTest::mouseClick(DialogItem(track_panel, TRACK_BUTTON_IDS[3]), Qt::MiddleButton);
  const std::vector<std::string> names = FolderNames(dir);
  EXPECT_EQ(run(),
            std::vector<std::string>{"Error (Export): トラック 3 は書き出す範囲で音が出ないので、"
                                     "書き出していません"});
  EXPECT_EQ(FolderNames(dir), names);
  ClearTrackMutesShown();
}

// The session's mute and solo reach the file only when "ミュートを反映" is set; then it holds
// what murvane-render writes with the same --mute and --solo.
TEST_F(ExportCommand, TheMuteBoxIsUnsetAtFirstAndWhenSetTheExportHonoursMuteAndSolo) {
  ASSERT_EQ(RunRenderProgram({"demo.mrv", "all.wav"}, dir).code, 0);
  ASSERT_EQ(RunRenderProgram({"demo.mrv", "muted.wav", "--mute", "1,9"}, dir).code, 0);
  ASSERT_EQ(RunRenderProgram({"demo.mrv", "solo.wav", "--solo=8"}, dir).code, 0);
  ASSERT_FALSE(ReadAll(dir / "all.wav") == ReadAll(dir / "muted.wav"));
  struct Case {
    std::vector<int> right_presses, middle_presses;
    bool box;
    const char* same_as;
  };
  const Case cases[] = {
      {{}, {}, true, "all.wav"},
      {{1, 9}, {}, false, "all.wav"},
      {{1, 9}, {}, true, "muted.wav"},
      {{1}, {8}, true, "solo.wav"},  // last: the check below follows it
  };
  int n = 0;
  for (const Case& c : cases) {
    ClearTrackMutesShown();
    for (int t : c.right_presses)
      QTest::mouseClick(DialogItem(track_panel, TRACK_BUTTON_IDS[t]), Qt::RightButton);
    for (int t : c.middle_presses)
      QTest::mouseClick(DialogItem(track_panel, TRACK_BUTTON_IDS[t]), Qt::MiddleButton);
    const std::string out = "menu" + std::to_string(n++) + ".wav";
    asked.clear();
    Answer({{1, Path(out.c_str())}});
    RunCommand([&c](WindowHandle d) {
      EXPECT_FALSE(IsBoxChecked(d, EXPORT_MUTES_ID));  // unset each time the dialog opens
      if (c.box) QTest::mouseClick(DialogItem(d, EXPORT_MUTES_ID), Qt::LeftButton);
      EXPECT_EQ(IsBoxChecked(d, EXPORT_MUTES_ID), c.box);
      Type(d, "1");
    });
    ASSERT_TRUE(dialog_seen);
    EXPECT_TRUE(ReadAll(dir / out) == ReadAll(dir / c.same_as)) << out << " " << c.same_as;
  }
  // The export left the session's choice as it was.
  EXPECT_EQ(SoundingTrackMask(), TrackBit(8));
  ClearTrackMutesShown();
}

// The chosen name's extension names the format, in either case; the file decodes to what
// murvane-render writes for it (an Ogg stream's serial number differs from file to file).
TEST_F(ExportCommand, TheExtensionChoosesTheFormatAsOnTheCommandLine) {
  for (const char* name : {"menu.flac", "menu.OGG", "menu.opus", "menu.mp3"}) {
    SCOPED_TRACE(name);
    asked.clear();
    Answer({{1, Path(name)}});
    RunCommand([](WindowHandle d) { Type(d, "1"); });
    ASSERT_TRUE(dialog_seen);
    EXPECT_EQ(MessagesAsked(), std::vector<std::string>{"Message: 書き出しました"});
    const std::string cli = std::string("cli").append(fs::path(name).extension().string());
    ASSERT_EQ(RunRenderProgram({"demo.mrv", cli}, dir).code, 0);
    const SoundFile menu = ReadSoundFile(dir / name), command_line = ReadSoundFile(dir / cli);
    EXPECT_EQ(menu.format, command_line.format);
    EXPECT_GT(menu.Frames(), 0u);
    EXPECT_TRUE(menu.samples == command_line.samples);
  }
}

// A name whose extension names no format is refused before the passes dialog, in the style
// of the program's other refusals, and nothing is written.
TEST_F(ExportCommand, AnExtensionOfNoFormatIsRefusedBeforeTheDialog) {
  const std::vector<std::string> names = FolderNames(dir);
  for (const char* name : {"menu.aiff", "menu", "menu.wav.txt"}) {
    SCOPED_TRACE(name);
    asked.clear();
    Answer({{1, Path(name)}});
    MainWindowCommand(CMD_EXPORT_WAV);
    EXPECT_EQ(ActiveModalDialog(), nullptr);
    EXPECT_EQ(MessagesAsked(),
              std::vector<std::string>{
                  "ERROR(拡張子): 拡張子は.wav .flac .ogg .opus .mp3のどれかにしてください"});
    EXPECT_EQ(FolderNames(dir), names);
  }
}

// "トラックごとに書き出す", unset each time the dialog opens: set, the export writes the
// stems beside the chosen name (the very files of murvane-render --stems) and not the mix;
// with "ミュートを反映" only the tracks that sound. Existing stems are replaced only after the
// question.
TEST_F(ExportCommand, TheStemsBoxWritesOneFilePerTrackBesideTheChosenName) {
  ASSERT_EQ(RunRenderProgram({"demo.mrv", "cli/all.wav", "--stems"}, dir).code, 1)
      << "no such folder yet";
  fs::create_directory(dir / "cli");
  ASSERT_EQ(RunRenderProgram({"demo.mrv", "cli/all.wav", "--stems", "--loops", "2"}, dir).code, 0);
  ASSERT_EQ(FolderNames(dir / "cli"),
            (std::vector<std::string>{"all-00.wav", "all-01.wav", "all-08.wav", "all-09.wav"}));

  Answer({{1, Path("menu.wav")}});
  RunCommand([](WindowHandle d) {
    EXPECT_FALSE(IsBoxChecked(d, EXPORT_STEMS_ID));
    QTest::mouseClick(DialogItem(d, EXPORT_STEMS_ID), Qt::LeftButton);
    EXPECT_TRUE(IsBoxChecked(d, EXPORT_STEMS_ID));
    Type(d, "2");
  });
  ASSERT_TRUE(dialog_seen);
  EXPECT_EQ(MessagesAsked(), std::vector<std::string>{"Message: 書き出しました"});
  EXPECT_FALSE(fs::exists(dir / "menu.wav"));
  for (const char* t : {"00", "01", "08", "09"}) {
    SCOPED_TRACE(t);
    const std::string stem = std::string("menu-").append(t).append(".wav");
    EXPECT_TRUE(ReadAll(dir / stem) == ReadAll(dir / "cli" / (std::string("all-") + t + ".wav")));
  }

  // Again with track 1 muted and the mutes honoured: the existing stems are asked about; No
  // keeps them all, Yes replaces those of the tracks that sound.
  QTest::mouseClick(DialogItem(track_panel, TRACK_BUTTON_IDS[1]), Qt::RightButton);
  const std::vector<uint8_t> old_stem_1 = ReadAll(dir / "menu-01.wav");
  std::ofstream(dir / "menu-00.wav") << "older contents";
  for (const bool yes : {false, true}) {
    SCOPED_TRACE(yes);
    asked.clear();
    Answer({{1, Path("menu.wav")}, {yes ? 1 : 0, ""}});
    RunCommand([](WindowHandle d) {
      EXPECT_FALSE(IsBoxChecked(d, EXPORT_STEMS_ID));
      QTest::mouseClick(DialogItem(d, EXPORT_MUTES_ID), Qt::LeftButton);
      QTest::mouseClick(DialogItem(d, EXPORT_STEMS_ID), Qt::LeftButton);
      Type(d, "1");
    });
    ASSERT_TRUE(dialog_seen);
    ASSERT_GE(asked.size(), 2u);
    EXPECT_EQ(asked[1].kind, PromptKind::YES_NO);
    EXPECT_EQ(asked[1].text, "トラックごとのファイルがあります。上書きしますか？");
    EXPECT_EQ(MessagesAsked(), yes ? std::vector<std::string>{"Message: 書き出しました"}
                                   : std::vector<std::string>{});
    const std::vector<uint8_t> stem_0 = ReadAll(dir / "menu-00.wav");
    EXPECT_EQ(std::string(stem_0.begin(), stem_0.end()) == "older contents", !yes);
    EXPECT_TRUE(ReadAll(dir / "menu-01.wav") == old_stem_1) << "a muted track's stem stays";
  }
  ClearTrackMutesShown();
}

// "ゲーム用ループ" greys the passes (a bad number there no longer matters) and writes what
// murvane-render --game-loop writes; unset again when the dialog next opens. A song without a
// loop range, or an MP3 name, is refused with a message and no file.
TEST_F(ExportCommand, TheGameLoopBoxGreysThePassesAndWritesTheCommandLinesLoop) {
  ASSERT_EQ(RunRenderProgram({"demo.mrv", "cli.ogg", "--game-loop"}, dir).code, 0);
  Answer({{1, Path("menu.ogg")}});
  RunCommand([](WindowHandle d) {
    EXPECT_FALSE(IsBoxChecked(d, EXPORT_GAME_LOOP_ID));
    EXPECT_TRUE(IsWindowEnabled(DialogItem(d, EXPORT_PASSES_ID)));
    QTest::mouseClick(DialogItem(d, EXPORT_GAME_LOOP_ID), Qt::LeftButton);
    EXPECT_FALSE(IsWindowEnabled(DialogItem(d, EXPORT_PASSES_ID)));
    QTest::mouseClick(DialogItem(d, EXPORT_GAME_LOOP_ID), Qt::LeftButton);
    EXPECT_TRUE(IsWindowEnabled(DialogItem(d, EXPORT_PASSES_ID)));
    QTest::mouseClick(DialogItem(d, EXPORT_GAME_LOOP_ID), Qt::LeftButton);
    Type(d, "abc");
  });
  ASSERT_TRUE(dialog_seen);
  EXPECT_EQ(MessagesAsked(), std::vector<std::string>{"Message: 書き出しました"});
  // The same samples (an Ogg stream's serial number differs) and the same loop.
  EXPECT_EQ(ReadSoundFile(dir / "menu.ogg").samples, ReadSoundFile(dir / "cli.ogg").samples);
  const FileTags menu_tags = ReadFileTags(dir / "menu.ogg");
  const FileTags cli_tags = ReadFileTags(dir / "cli.ogg");
  for (const char* key : {"LOOPSTART", "LOOPLENGTH", "LOOPEND", "TITLE"}) {
    ASSERT_TRUE(menu_tags.count(key)) << key;
    EXPECT_EQ(menu_tags.at(key), cli_tags.at(key)) << key;
  }
  EXPECT_EQ(menu_tags.at("LOOPSTART"), std::to_string(DEMO_LOOP_START * 2928));

  for (const char* name : {"x.mp3", "flat.wav"}) {
    SCOPED_TRACE(name);
    if (std::string(name) == "flat.wav") the_song.loop_start = the_song.loop_end;
    asked.clear();
    const std::vector<std::string> names = FolderNames(dir);
    Answer({{1, Path(name)}});
    RunCommand([](WindowHandle d) {
      EXPECT_FALSE(IsBoxChecked(d, EXPORT_GAME_LOOP_ID));
      QTest::mouseClick(DialogItem(d, EXPORT_GAME_LOOP_ID), Qt::LeftButton);
      QTest::keyClick(d, Qt::Key_Return);
    });
    EXPECT_EQ(MessagesAsked(),
              std::vector<std::string>{std::string(name) == "x.mp3"
                                           ? "Error (Export): MP3にはループ位置を書けません。.ogg "
                                             ".opus .flac .wavのどれかにしてください"
                                           : "Error (Export): ループ範囲がないのでゲーム用ループは"
                                             "書き出せません"});
    EXPECT_EQ(FolderNames(dir), names);
  }
}

TEST_F(ExportCommand, ABadNumberIsRefusedAndTheDialogStays) {
  Answer({{1, Path("menu.wav")}});
  RunCommand([](WindowHandle d) {
    for (const char* bad : {"0", "100", "", "abc", "-1", "7x"}) {
      SCOPED_TRACE(bad);
      Type(d, bad);
      EXPECT_EQ(ActiveModalDialog(), d);
    }
    Type(d, " 3 ");
  });
  ASSERT_TRUE(dialog_seen);
  std::vector<std::string> expected(6, "ERROR(ループ回数): ループ回数は1～99にしてください");
  expected.push_back("Message: 書き出しました");
  EXPECT_EQ(MessagesAsked(), expected);
  Wav wav;
  ASSERT_TRUE(ReadWav(dir / "menu.wav", wav));
  EXPECT_EQ(wav.Frames(), DemoSteps(3) * 2928);
}

// "ラウドネスを揃える" is off when the dialog opens, its field showing 14 (after a fixed minus:
// -14 LUFS); a field ignored while
// the box is off; a target out of range refused with the dialog kept; and a target asked for
// writes what murvane-render --loudness writes, at that loudness.
TEST_F(ExportCommand, TheLoudnessBoxIsOffAtFirstAndItsTargetReachesTheFile) {
  ASSERT_EQ(RunRenderProgram({"demo.mrv", "plain.wav"}, dir).code, 0);
  ASSERT_EQ(RunRenderProgram({"demo.mrv", "cli.wav", "--loudness", "-20"}, dir).code, 0);
  Answer({{1, Path("off.wav")}});
  RunCommand([](WindowHandle d) {
    EXPECT_FALSE(IsBoxChecked(d, EXPORT_LOUDNESS_ID));
    EXPECT_EQ(GetItemText(d, EXPORT_LOUDNESS_LUFS_ID, 16), "14");  // after a fixed "-"
    SetItemText(d, EXPORT_LOUDNESS_LUFS_ID, "loud");               // not read while the box is off
    Type(d, "1");
  });
  ASSERT_TRUE(dialog_seen);
  EXPECT_TRUE(ReadAll(dir / "off.wav") == ReadAll(dir / "plain.wav"));

  asked.clear();
  Answer({{1, Path("menu.wav")}});
  RunCommand([](WindowHandle d) {
    QTest::mouseClick(DialogItem(d, EXPORT_LOUDNESS_ID), Qt::LeftButton);
    for (const char* bad : {"31", "4", "0", "", "-14", "14.5"}) {
      SCOPED_TRACE(bad);
      SetItemText(d, EXPORT_LOUDNESS_LUFS_ID, bad);
      Type(d, "1");
      EXPECT_EQ(ActiveModalDialog(), d);
    }
    SetItemText(d, EXPORT_LOUDNESS_LUFS_ID, " 20 ");
    Type(d, "1");
  });
  ASSERT_TRUE(dialog_seen);
  std::vector<std::string> expected(6, "ERROR(ラウドネス): ラウドネスは-5～-30 LUFSにしてください");
  expected.push_back("Message: 書き出しました");
  EXPECT_EQ(MessagesAsked(), expected);
  EXPECT_TRUE(ReadAll(dir / "menu.wav") == ReadAll(dir / "cli.wav"));
  const SoundFile file = ReadSoundFile(dir / "menu.wav");
  EXPECT_NEAR(LoudnessOfSamples(file.samples, file.rate).integrated_lufs, -20, 0.1);
}

// A target the limiter keeps out of reach (every track busy on every step, to -5 LUFS) is
// said on the message's last line.
TEST_F(ExportCommand, ATargetOutOfReachIsSaid) {
  the_song.InitDefaults();
  the_song.wait_ms = 125;
  the_song.loop_start = 0;
  the_song.loop_end = 160;
  FillDenseSong(the_song, 160);
  Answer({{1, Path("loud.wav")}});
  RunCommand([](WindowHandle d) {
    QTest::mouseClick(DialogItem(d, EXPORT_LOUDNESS_ID), Qt::LeftButton);
    SetItemText(d, EXPORT_LOUDNESS_LUFS_ID, "5");
    Type(d, "1");
  });
  ASSERT_TRUE(dialog_seen);
  const std::vector<std::string> messages = WholeMessagesAsked();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].substr(messages[0].rfind('\n') + 1),
            "目標の -5.0 LUFS には届きませんでした")
      << messages[0];
}

TEST_F(ExportCommand, CancelWritesNothing) {
  std::ofstream(Path("old.wav")) << "older contents";
  const std::vector<std::string> names = FolderNames(dir);
  struct Case {
    const char* what;
    std::vector<std::pair<int, std::string>> answers;
    std::function<void(WindowHandle)> in_dialog;  // nullptr: no dialog opens
  };
  const Case cases[] = {
      {"the file dialog cancelled", {{0, ""}}, nullptr},
      {"a new name, No! in the passes dialog",
       {{1, Path("new.wav")}},
       [](WindowHandle d) { SendDialogCommand(d, ID_CANCEL, NOTIFY_CLICKED); }},
      {"an existing file kept, then the file dialog cancelled",
       {{1, Path("old.wav")}, {0, ""}, {0, ""}},
       nullptr},
      {"Esc in the passes dialog",
       {{1, Path("new.wav")}},
       [](WindowHandle d) { Type(d, "2", Qt::Key_Escape); }},
      {"No! in the passes dialog",
       {{1, Path("old.wav")}, {1, ""}},
       [](WindowHandle d) { SendDialogCommand(d, ID_CANCEL, NOTIFY_CLICKED); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    asked.clear();
    Answer(c.answers);
    if (c.in_dialog) {
      RunCommand(c.in_dialog);
      EXPECT_TRUE(dialog_seen);
    } else {
      MainWindowCommand(CMD_EXPORT_WAV);
      EXPECT_EQ(ActiveModalDialog(), nullptr);
    }
    EXPECT_TRUE(MessagesAsked().empty());
    EXPECT_EQ(FolderNames(dir), names);
    const std::vector<uint8_t> old = ReadAll(Path("old.wav"));
    EXPECT_EQ(std::string(old.begin(), old.end()), "older contents");
    EXPECT_TRUE(IsWindowEnabled(player_panel));
  }
}

// A quit asked for while the export runs (a signal, the display lost) cancels it: nothing is
// written and nothing is asked.
TEST_F(ExportCommand, AProgramThatIsEndingCancelsTheExportAndWritesNothing) {
  const std::vector<std::string> names = FolderNames(dir);
  Answer({{1, Path("new.wav")}});
  QuitLoop();  // with no loop running only the request stays, as a signal during the render
  RunCommand([](WindowHandle d) { Type(d, "2"); });
  EXPECT_TRUE(dialog_seen);
  EXPECT_TRUE(MessagesAsked().empty());
  EXPECT_EQ(FolderNames(dir), names);
}

// The creation question belongs to saving songs: a new WAV file is written without one, while
// an existing one is still asked about (below).
TEST_F(ExportCommand, ANewFileIsWrittenWithoutACreationQuestion) {
  Answer({{1, Path("fresh.wav")}});
  RunCommand([](WindowHandle d) { Type(d, "1"); });
  ASSERT_TRUE(dialog_seen);
  for (const Prompt& p : asked)
    EXPECT_NE(p.kind, PromptKind::YES_NO) << p.text;
  EXPECT_EQ(MessagesAsked(), std::vector<std::string>{"Message: 書き出しました"});
  Wav wav;
  ASSERT_TRUE(ReadWav(Path("fresh.wav"), wav));
  EXPECT_EQ(wav.Frames(), DemoSteps(1) * 2928);
}

TEST_F(ExportCommand, AnExistingFileIsReplacedAfterTheQuestion) {
  std::ofstream(Path("old.wav")) << "older contents";
  Answer({{1, Path("old.wav")}, {1, ""}});
  RunCommand([](WindowHandle d) { Type(d, "1"); });
  ASSERT_GE(asked.size(), 2u);
  EXPECT_EQ(asked[1].kind, PromptKind::YES_NO);
  EXPECT_EQ(asked[1].text, "上書きしますか？");
  EXPECT_EQ(asked[1].caption, "同じ名前のファイルがあります");
  Wav wav;
  ASSERT_TRUE(ReadWav(Path("old.wav"), wav));
  EXPECT_EQ(wav.Frames(), DemoSteps(1) * 2928);
}

// いいえ to replacing a file is not the end: the file dialog comes back on that name, and
// another one is written instead.
TEST_F(ExportCommand, NoToTheOverwriteQuestionGoesBackToTheFileDialog) {
  std::ofstream(Path("old.wav")) << "older contents";
  Answer({{1, Path("old.wav")}, {0, ""}, {1, Path("other.wav")}});
  RunCommand([](WindowHandle d) { Type(d, "1"); });
  ASSERT_TRUE(dialog_seen);
  ASSERT_EQ(asked.size(), 4u);
  EXPECT_EQ(asked[1].kind, PromptKind::YES_NO);
  EXPECT_EQ(asked[2].kind, PromptKind::SAVE_FILE);
  EXPECT_EQ(asked[2].caption, "音声書き出し");
  EXPECT_EQ(asked[2].path, Path("old.wav"));
  EXPECT_EQ(MessagesAsked(), std::vector<std::string>{"Message: 書き出しました"});
  const std::vector<uint8_t> old = ReadAll(Path("old.wav"));
  EXPECT_EQ(std::string(old.begin(), old.end()), "older contents");
  Wav wav;
  ASSERT_TRUE(ReadWav(Path("other.wav"), wav));
  EXPECT_EQ(wav.Frames(), DemoSteps(1) * 2928);
}

TEST_F(ExportCommand, RefusalsAreReportedAndLeaveTheFilesAlone) {
  const std::vector<uint8_t> song_bytes = ReadAll(Path("demo.mrv"));
  // The song's own file.
  Answer({{1, Path("demo.mrv")}});
  MainWindowCommand(CMD_EXPORT_WAV);
  EXPECT_EQ(MessagesAsked(),
            std::vector<std::string>{"Error (Export): 曲データのファイルには書き出せません"});
  EXPECT_EQ(ReadAll(Path("demo.mrv")), song_bytes);

  // A folder that does not exist.
  asked.clear();
  Answer({{1, Path("nosuch/out.wav")}});
  RunCommand([](WindowHandle d) { Type(d, "1"); });
  EXPECT_EQ(MessagesAsked(),
            std::vector<std::string>{"Error (Export): ファイルにアクセスできません"});
  EXPECT_FALSE(fs::exists(Path("nosuch")));
  EXPECT_NE(RunningAudioOutput(), AudioOutputKind::NONE);
}

using CommandLineSong = ShellTest;

TEST_F(CommandLineSong, OpensASongAsOpenDoes) {
  Song demo;
  MakeDemoSong(demo);
  WriteSongFile(demo, Path("demo.mrv"));
  std::ofstream(Path("notes.txt")) << "not a song";
  fs::create_directory(Path("folder"));
  struct Case {
    const char* what;
    std::vector<std::string> args;
    bool opened;
    std::vector<std::string> messages;
  };
  const Case cases[] = {
      {"no argument", {"murvane"}, false, {}},
      {"a song", {"murvane", Path("demo.mrv")}, true, {}},
      {"a file that is no song",
       {"murvane", Path("notes.txt")},
       false,
       {"Error (Load): このファイルは使えません"}},
      {"a missing file",
       {"murvane", Path("nosuch.mrv")},
       false,
       {": ファイルにアクセスできません"}},
      {"a folder", {"murvane", Path("folder")}, false, {": ファイルにアクセスできません"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    the_song.song_path = "NewData.mrv";
    the_song.InitDefaults();
    asked.clear();
    std::vector<std::string> strings = c.args;
    std::vector<char*> argv;
    for (std::string& s : strings)
      argv.push_back(s.data());
    argv.push_back(nullptr);

    OpenCommandLineSong(int(strings.size()), argv.data());

    std::vector<std::string> messages;
    for (const Prompt& p : asked)
      messages.push_back(p.caption + ": " + p.text);
    EXPECT_EQ(messages, c.messages);
    EXPECT_EQ(the_song.song_path, c.opened ? Path("demo.mrv") : "NewData.mrv");
    EXPECT_EQ(the_song.wait_ms, c.opened ? DEMO_WAIT_MS : 128);
    EXPECT_EQ(the_song.loop_end, c.opened ? DEMO_LOOP_END : 4080);
    EXPECT_EQ(the_song.CountEvents(0), c.opened ? 4 : 0);
  }
}

}  // namespace

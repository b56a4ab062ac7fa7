#pragma once
// The export menu commands' tests ("音声書き出し...", "MIDI書き出し..."): the demo song saved as
// demo.mrv in the test's folder, the command run with what to do inside its passes dialog,
// and the messages it showed.

#include <QCoreApplication>
#include <QTest>
#include <QTimer>
#include <functional>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "resources/templates.h"
#include "tests/app/app_fixture.h"
#include "tests/render/export_fixture.h"

struct ExportMenuTest : ShellTest {
  void SetUp() override {
    ShellTest::SetUp();
    export_test::MakeDemoSong(the_song);
    the_song.song_path = Path("demo.mrv");
    export_test::WriteSongFile(the_song, Path("demo.mrv"));
  }

  // Runs the menu command; `in_dialog` runs inside the passes dialog once it is open.
  void RunCommand(int command, std::function<void(WindowHandle)> in_dialog) {
    dialog_seen = false;
    QTimer::singleShot(0, [this, in_dialog] {
      WindowHandle d = ActiveModalDialog();
      ASSERT_NE(d, nullptr);
      dialog_seen = true;
      in_dialog(d);
    });
    MainWindowCommand(command);
    // A dialog that never opened leaves the timer for later: let it find nothing then.
    QCoreApplication::processEvents();
  }

  static void Type(WindowHandle d, const char* passes, Qt::Key key = Qt::Key_Return) {
    SetItemText(d, EXPORT_PASSES_ID, passes);
    QTest::keyClick(d, key);
  }

  // Each message's caption and first line ("書き出しました"; the audio export's figures follow
  // on the next lines).
  std::vector<std::string> MessagesAsked() const {
    std::vector<std::string> out;
    for (const std::string& m : WholeMessagesAsked())
      out.push_back(m.substr(0, m.find('\n')));
    return out;
  }
  std::vector<std::string> WholeMessagesAsked() const {
    std::vector<std::string> out;
    for (const Prompt& p : asked)
      if (p.kind == PromptKind::MESSAGE) out.push_back(p.caption + ": " + p.text);
    return out;
  }

  bool dialog_seen = false;
};

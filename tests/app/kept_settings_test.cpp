// The settings kept between sessions: what the program does with each kind of settings file
// (missing, empty, damaged, unreadable, off-screen, out of range, a folder gone), that moved
// panels, the file dialogs' folders and the export's choices come back at the next start,
// and that --reset-settings forgets them. The shell runs offscreen in this process.

#include <fcntl.h>
#include <unistd.h>

#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/kept_settings.h"
#include "app/screens/screens.h"
#include "resources/templates.h"
#include "tests/app/app_fixture.h"

namespace fs = std::filesystem;

namespace {

// What the code between Begin and End writes on stderr.
class StderrCapture {
 public:
  void Begin() {
    std::fflush(stderr);
    file_ = std::tmpfile();
    saved_ = ::dup(2);
    ::dup2(::fileno(file_), 2);
  }
  std::string End() {
    std::fflush(stderr);
    ::dup2(saved_, 2);
    ::close(saved_);
    std::rewind(file_);
    std::string text;
    for (int c; (c = std::fgetc(file_)) != EOF;)
      text.push_back(static_cast<char>(c));
    std::fclose(file_);
    return text;
  }

 private:
  std::FILE* file_ = nullptr;
  int saved_ = -1;
};

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = text.find('\n', at);
    const std::string line = text.substr(at, end - at);
    // Qt's own notes about the offscreen platform are not the program's.
    if (line.rfind("murvane:", 0) == 0) lines.push_back(line);
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return lines;
}

// A shell started with the settings on, from a configuration folder of the test's own.
struct KeptSettings : ShellTest {
  void SetUp() override {
    config = fs::temp_directory_path() /
             ("murvane_settings_" + std::to_string(::getpid()) + "_" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(config);
    fs::create_directories(config / "murvane");
    const char* old = std::getenv("XDG_CONFIG_HOME");
    old_config = old ? old : "";
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  }
  void TearDown() override {
    if (started) End();
    StopKeptSettings();
    if (old_config.empty())
      ::unsetenv("XDG_CONFIG_HOME");
    else
      ::setenv("XDG_CONFIG_HOME", old_config.c_str(), 1);
    fs::remove_all(config);
  }
  fs::path File() const { return config / "murvane" / "murvane.conf"; }
  void WriteFile(const std::string& text) const { std::ofstream(File(), std::ios::binary) << text; }

  // As the program starts: the settings read (what it said on stderr kept), then the shell.
  void Start(bool forget = false) {
    StderrCapture capture;
    capture.Begin();
    UseKeptSettings(forget);
    said = Lines(capture.End());
    ShellTest::SetUp();
    started = true;
    QTest::qWait(20);
  }
  void End() {
    ShellTest::TearDown();
    StopKeptSettings();
    started = false;
  }
  static WindowHandle Panel(const DialogTemplate& tpl) {
    for (WindowHandle p : Panels())
      if (p->objectName() == QString::fromUtf8(tpl.name)) return p;
    return nullptr;
  }
  // Where a shell started without any settings puts each window.
  static std::vector<QPoint> FirstStartPlaces() {
    return {main_window->pos(), Panel(PLAYER)->pos(), Panel(TRACK)->pos()};
  }
  // The passes the export's dialog shows at first, and the name its file dialog opens on.
  std::pair<std::string, std::string> ExportDefaults() {
    std::string passes;
    QTimer::singleShot(0, [&] {
      if (WindowHandle d = ActiveModalDialog()) {
        passes = GetItemText(d, EXPORT_PASSES_ID, 16);
        SendDialogCommand(d, ID_CANCEL, NOTIFY_CLICKED);
      }
    });
    asked.clear();
    Answer({{1, Path("export-choice.wav")}});
    MainWindowCommand(CMD_EXPORT_WAV);
    QCoreApplication::processEvents();
    return {passes, asked.empty() ? "" : asked[0].path};
  }

  fs::path config;
  std::string old_config;
  std::vector<std::string> said;
  bool started = false;
};

bool OnSomeScreen(WindowHandle w) {
  for (QScreen* s : QGuiApplication::screens())
    if (s->availableGeometry().contains(w->frameGeometry().topLeft() + QPoint(24, 8))) return true;
  return false;
}

TEST_F(KeptSettings, EachKindOfSettingsFileAndWhatTheProgramDoesWithIt) {
  // The places of a first start, with nothing kept.
  Start();
  const std::vector<QPoint> first = FirstStartPlaces();
  End();
  fs::remove(File());
  const fs::path gone = config / "gone";  // a folder the user has since removed
  static constexpr char DAMAGED[] = "\x00\xff[[[\x01=\n\x7f\x80garbage\0\0=";

  struct Case {
    const char* what;
    std::string file;               // "" for none; "<folder>" for a folder where the file should be
    std::vector<std::string> said;  // what each stderr line must name, one line each
    bool first_places;
  };
  const Case cases[] = {
      {"missing", "", {}, true},
      {"empty", "\n", {}, true},
      {"damaged", std::string(DAMAGED, sizeof DAMAGED - 1), {"unknown"}, true},
      {"unreadable", "<folder>", {"cannot be read"}, true},
      {"a panel at -5000,-5000", "[windows]\nTRACK_x=-5000\nTRACK_y=-5000\n", {}, false},
      {"values out of range and of no use",
       "[export]\npasses=500\nextension=aiff\nquality=99\n[windows]\nPLAYER_x=abc\nPLAYER_y=9\n"
       "main_x=999999999\nmain_y=3\n",
       {"export/passes (\"500\")", "export/extension (\"aiff\")", "windows/PLAYER_x (\"abc\")",
        "windows/main_x", "1 unknown entries"},
       true},
      {"a folder that no longer exists", "[folders]\nsong=" + gone.string() + "\n", {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(File());
    if (c.file == "<folder>")
      fs::create_directory(File());
    else if (!c.file.empty())
      WriteFile(c.file);
    Start();
    // One line at most, naming every value it ignored.
    ASSERT_EQ(said.size(), c.said.empty() ? 0u : 1u) << (said.empty() ? "" : said[0]);
    for (const std::string& part : c.said)
      EXPECT_NE(said[0].find(part), std::string::npos) << said[0];
    if (c.first_places) {
      EXPECT_EQ(FirstStartPlaces(), first);
    } else {
      EXPECT_TRUE(OnSomeScreen(Panel(TRACK)))
          << Panel(TRACK)->pos().x() << "," << Panel(TRACK)->pos().y();
    }
    // The export's defaults stand; the song dialogs open in the working folder.
    const auto [passes, export_path] = ExportDefaults();
    EXPECT_EQ(passes, "1");
    EXPECT_EQ(fs::path(export_path).extension(), ".wav");
    asked.clear();
    Answer({{0, ""}});
    MainWindowCommand(CMD_OPEN);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].path, "NewData.mrv");
    End();
  }
}

TEST_F(KeptSettings, MovedPanelsFoldersAndExportChoicesComeBackAtTheNextStart) {
  Start();
  const std::vector<QPoint> first = FirstStartPlaces();
  Panel(PLAYER)->move(first[1] + QPoint(-40, 60));
  Panel(TRACK)->move(first[2] + QPoint(50, 90));
  QCoreApplication::processEvents();
  const QPoint player_at = Panel(PLAYER)->pos(), track_at = Panel(TRACK)->pos();
  // A song saved in one folder, an export written in another with its type and passes.
  // (Outside the shell's folder, which each start makes anew.)
  const fs::path songs = config / "songs", exports = config / "exports";
  fs::create_directories(songs);
  fs::create_directories(exports);
  Answer({{1, (songs / "tune.mrv").string()}, {1, ""}});  // and yes, create it
  MainWindowCommand(CMD_SAVE_AS);
  ASSERT_TRUE(fs::exists(songs / "tune.mrv"));
  QTimer::singleShot(0, [] {
    if (WindowHandle d = ActiveModalDialog()) {
      SetItemText(d, EXPORT_PASSES_ID, "3");
      QTest::keyClick(d, Qt::Key_Return);
    }
  });
  Answer({{1, (exports / "mix.flac").string()}});
  MainWindowCommand(CMD_EXPORT_WAV);
  ASSERT_TRUE(fs::exists(exports / "mix.flac"));
  End();

  // The file holds places, folders and choices only: nothing of the song.
  std::ifstream in(File());
  const std::string text{std::istreambuf_iterator<char>(in), {}};
  EXPECT_EQ(text.find("tune.mrv"), std::string::npos);
  // Not moved by the user (its frame shifted it only): its first start's place is not kept.
  EXPECT_EQ(text.find("main_x"), std::string::npos);

  Start();
  EXPECT_TRUE(said.empty()) << said[0];
  EXPECT_EQ(main_window->pos(), first[0]);  // not moved: where it was
  EXPECT_EQ(Panel(PLAYER)->pos(), player_at);
  EXPECT_EQ(Panel(TRACK)->pos(), track_at);
  const auto [passes, export_path] = ExportDefaults();
  EXPECT_EQ(passes, "3");
  EXPECT_EQ(export_path, (exports / "NewData.flac").string());
  asked.clear();
  Answer({{0, ""}});
  MainWindowCommand(CMD_OPEN);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].path, (songs / "NewData.mrv").string());
  // A song with a folder of its own opens the dialog there, as it always did.
  the_song.song_path = Path("here.mrv");
  asked.clear();
  MainWindowCommand(CMD_SAVE_AS);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].path, Path("here.mrv"));
  End();

  // --reset-settings: the first start's places and the defaults again.
  Start(true);
  EXPECT_FALSE(fs::exists(File()));
  EXPECT_EQ(FirstStartPlaces(), first);
  EXPECT_EQ(ExportDefaults().first, "1");
}

}  // namespace

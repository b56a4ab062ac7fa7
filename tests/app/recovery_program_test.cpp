// The safety net in the real program on a private X server, driven as a user drives it (a
// press in the piano roll, "ファイル" → "終了" with the mouse and the keys): two untitled songs in
// two sessions each keep their own copies; a read-only state folder is told once and 終了 then
// asks; after an exit signal the next start names the work it offers.
//
// The program runs with MURVANE_TEST_ANSWERS, which writes every message box and question on
// stdout and answers the questions from that list, and with a 1 s autosave interval.

#include <gtest/gtest.h>
#include <sys/mount.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "recovery/side_file.h"
#include "tests/app/real_program.h"

namespace {

namespace fs = std::filesystem;

// With no window manager the main window sits at (32, 32) with its menu bar on top; these
// points are in the piano roll, clear of the panels, and on the menu's first title.
constexpr int ROLL_X = 200, ROLL_Y = 150, FILE_MENU_X = 65, FILE_MENU_Y = 40;

class RecoveryProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string why = x.Start();
    if (!why.empty()) GTEST_SKIP() << why;
    if (FindOnPath("xdotool").empty())
      GTEST_SKIP() << "xdotool is not installed (scripts/test.sh installs it)";
    char pattern[] = "/tmp/murvane-recovery-XXXXXX";
    ASSERT_TRUE(mkdtemp(pattern));
    root = pattern;
    state = root / "state";
  }
  void TearDown() override {
    if (!mounted.empty()) ::umount(mounted.c_str());
    std::error_code ignored;
    if (!root.empty()) fs::remove_all(root, ignored);
  }

  // Starts a session on the shared state folder; `answers` answer its questions.
  void Start(Program& p, const std::string& answers, const fs::path& state_folder) {
    ASSERT_TRUE(p.Start(
        {"MURVANE_TEST_START=idle", "MURVANE_AUTOSAVE_SECONDS=1", "MURVANE_TEST_ANSWERS=" + answers,
         "XDG_STATE_HOME=" + state_folder.string(), "QT_QPA_PLATFORM=xcb", "DISPLAY=" + x.Display(),
         "PULSE_SERVER=unix:/nonexistent/murvane-no-sound-server",
         // No session bus: under X, libdbus would start one for Qt, which the test would leave
         // running (and whose connection Qt never frees).
         "DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/murvane-no-bus"}));
    ASSERT_TRUE(p.WaitUntilStarted()) << p.Stderr();
  }

  void Xdotool(const std::string& args) {
    const std::string command = "DISPLAY=" + x.Display() + " xdotool " + args;
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
  }
  // A left press in the piano roll `steps` columns right of the first point: a note there.
  void PlaceNote(int steps) {
    Xdotool("mousemove " + std::to_string(ROLL_X + 16 * steps) + " " + std::to_string(ROLL_Y) +
            " click 1");
  }
  // "ファイル" → "終了": the menu opened with the mouse, its last entry chosen with the keys.
  void ChooseExit() {
    Xdotool("mousemove " + std::to_string(FILE_MENU_X) + " " + std::to_string(FILE_MENU_Y) +
            " click 1");
    std::this_thread::sleep_for(std::chrono::milliseconds(700));  // the menu is open
    Xdotool("key Up Return");
  }

  fs::path Folder() const { return state / "murvane" / "recovery"; }
  // The copies (song files) in the recovery folder, by name.
  std::set<std::string> Copies() const {
    std::set<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(Folder(), ec)) {
      const std::string n = e.path().filename().string();
      if (n.size() > 4 && n.compare(n.size() - 4, 4, ".mrv") == 0) names.insert(n);
    }
    return names;
  }
  bool WaitForCopies(size_t n) {
    for (int i = 0; i < 200 && Copies().size() < n; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return Copies().size() >= n;
  }
  static std::string IdentityOf(const std::string& copy) {
    const size_t first = copy.find('~'), last = copy.rfind('~');
    return copy.substr(first + 1, last - first - 1);
  }
  static std::vector<std::string> Prompts(const std::string& out) {
    std::vector<std::string> prompts;
    size_t at = 0;
    while ((at = out.find("prompt ", at)) != std::string::npos) {
      const size_t end = out.find('\n', at);
      prompts.push_back(out.substr(at + 7, end - at - 7));
      at = end;
    }
    return prompts;
  }
  void ExpectCleanEnd(Program& p) {
    const std::optional<int> status = p.WaitForEnd();
    ASSERT_TRUE(status.has_value()) << "the program did not end:\n" << p.Stderr();
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status << p.Stderr();
  }

  PrivateXServer x;
  fs::path root, state;
  std::string mounted;  // a read-only file system the test mounted, unmounted at its end
};

// A sketch ended with 終了 (no question: it was kept), then a second untitled song edited for
// longer than five copies: the sketch's only copy stays, the second keeps its newest five.
TEST_F(RecoveryProgram, TwoUntitledSongsAcrossSessionsEachKeepTheirCopies) {
  std::string sketch;
  {
    Program first;
    Start(first, "", state);
    PlaceNote(0);
    ASSERT_TRUE(WaitForCopies(1)) << first.Stderr();
    sketch = *Copies().begin();
    ChooseExit();
    ExpectCleanEnd(first);
    EXPECT_TRUE(Prompts(first.Output()).empty()) << first.Output();
  }
  EXPECT_EQ(sketch.rfind("NewData~", 0), 0u) << sketch;
  Program second;
  Start(second, "", state);
  for (int i = 1; i <= 7; ++i) {
    SCOPED_TRACE(i);
    PlaceNote(2 * i);
    ASSERT_TRUE(WaitForCopies(std::min<size_t>(1 + i, 6)));
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));  // one interval at least
  }
  ChooseExit();
  ExpectCleanEnd(second);
  // After a clean exit nothing was offered at the start.
  EXPECT_TRUE(Prompts(second.Output()).empty()) << second.Output();
  const std::set<std::string> copies = Copies();
  EXPECT_EQ(copies.count(sketch), 1u);
  size_t of_second = 0;
  for (const std::string& c : copies)
    of_second += IdentityOf(c) != IdentityOf(sketch);
  EXPECT_EQ(of_second, 5u);
  EXPECT_EQ(copies.size(), 6u);
  // Each side file names the untitled song where it would be saved: an absolute path.
  for (const std::string& c : copies) {
    std::ifstream in(Folder() / (c + ".info"), std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    KeptCopyInfo info;
    ASSERT_TRUE(ParseSideFile(text, info)) << c;
    EXPECT_EQ(info.song_path, (fs::current_path() / "NewData.mrv").string());
  }
}

// The state folder on a read-only file system: the first copy fails, the user is told once
// with the folder and "read-only", and 終了 asks before it drops the song; No goes back to it,
// Yes ends the program.
TEST_F(RecoveryProgram, AReadOnlyStateFolderIsToldOnceAndExitAsks) {
  const fs::path read_only = root / "read-only";
  fs::create_directories(read_only);
  if (::mount("tmpfs", read_only.c_str(), "tmpfs", MS_RDONLY, "size=64k") != 0)
    GTEST_SKIP() << "cannot mount a read-only file system here (needs root)";
  mounted = read_only.string();
  Program p;
  Start(p, "0,1", read_only);
  PlaceNote(0);
  const std::string notice = "prompt Error (Autosave)|変更の控えを保存できません。\\n保存先: " +
                             (read_only / "murvane" / "recovery").string() +
                             "\\n理由: 読み取り専用です（read-only）";
  EXPECT_TRUE(p.WaitForOutput(notice, std::chrono::seconds(20))) << p.Output() << p.Stderr();
  ChooseExit();
  const std::string question = "prompt 確認|変更はどこにも保存されていません。破棄しますか？";
  EXPECT_TRUE(p.WaitForOutput(question, std::chrono::seconds(20))) << p.Output();
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  EXPECT_TRUE(p.Running()) << "No still ended the program";
  ChooseExit();
  ExpectCleanEnd(p);
  std::vector<std::string> prompts = Prompts(p.Output());
  ASSERT_EQ(prompts.size(), 3u) << p.Output();  // told once, asked twice
  EXPECT_EQ("prompt " + prompts[0].substr(0, notice.size() - 7), notice);
  EXPECT_EQ("prompt " + prompts[1], question);
  EXPECT_EQ("prompt " + prompts[2], question);
}

// Ended by SIGTERM (a logout) with a changed song: the next start asks about it by name, time
// and notes, as after a crash.
TEST_F(RecoveryProgram, AfterASignalTheNextStartNamesTheWorkItOffers) {
  {
    Program first;
    Start(first, "", state);
    PlaceNote(0);
    PlaceNote(3);
    ASSERT_TRUE(WaitForCopies(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // both notes kept
    first.Send(SIGTERM);
    ExpectCleanEnd(first);
  }
  // The newest copy and what its side file says.
  KeptCopyInfo newest;
  for (const std::string& c : Copies()) {
    std::ifstream in(Folder() / (c + ".info"), std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    KeptCopyInfo info;
    ASSERT_TRUE(ParseSideFile(text, info)) << c;
    if (info.time_ms > newest.time_ms) newest = info;
  }
  ASSERT_EQ(newest.notes, 2);
  const std::time_t t = std::time_t(newest.time_ms / 1000);
  std::tm local{};
  localtime_r(&t, &local);
  char line[200];
  std::snprintf(line, sizeof line, "NewData.mrv（%d月%d日 %02d:%02d、音符 2）", local.tm_mon + 1,
                local.tm_mday, local.tm_hour, local.tm_min);
  Program second;
  Start(second, "0", state);
  ChooseExit();
  ExpectCleanEnd(second);
  EXPECT_EQ(Prompts(second.Output()),
            std::vector<std::string>{std::string("復元|前回の作業を復元しますか？\\n") + line})
      << second.Output();
}

}  // namespace

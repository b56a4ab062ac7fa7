// The restore list in the real program on a private X server, driven with the mouse and the
// keys: 再生 pressed on the player panel while the list is open does nothing and leaves the
// keys with the list, so Return still takes the chosen copy; the same press once the list has
// closed plays, the menu is out of reach until 停止. A real message box (New's notice) holds
// the panels and the keys the same way.
//
// The program runs with MURVANE_TEST_ANSWERS (every message box written on stdout) and a 1 s
// autosave interval, so that a press in the piano roll soon gives the list a copy to show.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "tests/app/real_program.h"

namespace {

// With no window manager the main window sits at (32, 32) with its menu bar on top; these
// points are in the piano roll, clear of the panels, and on the menu's first title.
constexpr int ROLL_X = 200, ROLL_Y = 150, FILE_MENU_X = 65, FILE_MENU_Y = 40;
// The centres of the player panel's 再生 and 停止 in its template (dialog units of a 75 x 35
// panel): the panel is laid out in proportion.
constexpr double PLAY_X = 37.0 / 75, STOP_X = 61.0 / 75, BUTTONS_Y = 25.0 / 35;
constexpr const char* NEW_NOTICE = "prompt Message|初期化しました";

class ModalProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string why = x.Start();
    if (!why.empty()) GTEST_SKIP() << why;
    if (FindOnPath("xdotool").empty())
      GTEST_SKIP() << "xdotool is not installed (scripts/test.sh installs it)";
  }

  // xdotool's output, or nothing when it failed (no such window).
  std::optional<std::string> Xdotool(const std::string& args) {
    const std::string command = "DISPLAY=" + x.Display() + " xdotool " + args + " 2>/dev/null";
    std::FILE* out = ::popen(command.c_str(), "r");
    if (!out) return std::nullopt;
    std::string text;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, out))
      text += buffer;
    if (::pclose(out) != 0) return std::nullopt;
    return text;
  }
  void Press(int x_at, int y_at) {
    ASSERT_TRUE(
        Xdotool("mousemove " + std::to_string(x_at) + " " + std::to_string(y_at) + " click 1"));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
  }
  // The first window whose name is exactly `name`, or nothing.
  std::optional<std::string> WindowNamed(const std::string& name) {
    const std::optional<std::string> ids = Xdotool("search --name '^" + name + "$'");
    if (!ids || ids->empty()) return std::nullopt;
    return ids->substr(0, ids->find('\n'));
  }
  // A point of the player panel, as fractions of its width and height.
  void PressOnPlayerPanel(double fx, double fy) {
    const std::optional<std::string> panel = WindowNamed("プレイヤー");
    ASSERT_TRUE(panel);
    const std::optional<std::string> shell = Xdotool("getwindowgeometry --shell " + *panel);
    ASSERT_TRUE(shell);
    int px = 0, py = 0, width = 0, height = 0;
    for (const char* key : {"X=", "Y=", "WIDTH=", "HEIGHT="}) {
      const size_t at = shell->find(std::string("\n") + key);
      ASSERT_NE(at, std::string::npos) << *shell;
      const int value = std::stoi(shell->substr(at + 1 + std::string(key).size()));
      if (key[0] == 'X') px = value;
      if (key[0] == 'Y') py = value;
      if (key[0] == 'W') width = value;
      if (key[0] == 'H') height = value;
    }
    Press(px + int(fx * width), py + int(fy * height));
  }
  // "ファイル" → "新規作成": the menu opened with the mouse, its first entry chosen with the keys.
  void ChooseNew() {
    Press(FILE_MENU_X, FILE_MENU_Y);
    ASSERT_TRUE(Xdotool("key Down Return"));
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
  }

  PrivateXServer x;
};

TEST_F(ModalProgram, PlayPressedWhileTheRestoreListIsOpenDoesNothing) {
  Program p;
  ASSERT_TRUE(p.Start({"MURVANE_TEST_START=idle", "MURVANE_AUTOSAVE_SECONDS=1",
                       "MURVANE_TEST_ANSWERS=", "QT_QPA_PLATFORM=xcb", "DISPLAY=" + x.Display(),
                       "PULSE_SERVER=unix:/nonexistent/murvane-no-sound-server",
                       "DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/murvane-no-bus"}));
  ASSERT_TRUE(p.WaitUntilStarted()) << p.Stderr();

  // A note, kept within the interval: the list has a copy to show.
  Press(ROLL_X, ROLL_Y);
  const auto kept = [&] {
    for (const std::string& name : p.RecoveryNames())
      if (name.size() > 4 && name.compare(name.size() - 4, 4, ".mrv") == 0) return true;
    return false;
  };
  for (int i = 0; i < 100 && !kept(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ASSERT_TRUE(kept()) << p.Stderr();

  // "ファイル" → "復元...": two entries up from the bottom, past the separator.
  Press(FILE_MENU_X, FILE_MENU_Y);
  ASSERT_TRUE(Xdotool("key Up Up Return"));
  std::optional<std::string> list;
  for (int i = 0; i < 50 && !list; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    list = WindowNamed("復元");
  }
  ASSERT_TRUE(list) << "the restore list did not open\n" << p.Output() << p.Stderr();
  // The list opens centred over the panel; a user moves it aside to reach 再生.
  ASSERT_TRUE(Xdotool("windowmove " + *list + " 300 520"));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));

  PressOnPlayerPanel(PLAY_X, BUTTONS_Y);
  // The press took neither the song nor the keys: Return takes the chosen copy.
  EXPECT_EQ(Xdotool("getwindowfocus getwindowname").value_or(""), "復元\n");
  ASSERT_TRUE(Xdotool("key Return"));
  for (int i = 0; i < 50 && WindowNamed("復元"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(WindowNamed("復元")) << "Return did not reach the list";
  EXPECT_EQ(p.Stderr().find("refused"), std::string::npos) << p.Stderr();
  ChooseNew();
  EXPECT_TRUE(p.WaitForOutput(NEW_NOTICE, std::chrono::seconds(5)))
      << "the menu is not back after the list\n"
      << p.Output();

  // The same press with no dialog open plays: the menu is out of reach until 停止.
  const size_t notices = p.Output().size();
  PressOnPlayerPanel(PLAY_X, BUTTONS_Y);
  ChooseNew();
  EXPECT_EQ(p.Output().find(NEW_NOTICE, notices), std::string::npos) << p.Output();
  PressOnPlayerPanel(STOP_X, BUTTONS_Y);
  ChooseNew();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_NE(p.Output().find(NEW_NOTICE, notices), std::string::npos) << p.Output();

  p.Send(SIGTERM);
  const std::optional<int> status = p.WaitForEnd();
  ASSERT_TRUE(status.has_value()) << p.Stderr();
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << p.Stderr();
}

TEST_F(ModalProgram, PlayPressedUnderAMessageBoxDoesNothing) {
  Program p;
  ASSERT_TRUE(p.Start({"MURVANE_TEST_START=idle", "QT_QPA_PLATFORM=xcb", "DISPLAY=" + x.Display(),
                       "PULSE_SERVER=unix:/nonexistent/murvane-no-sound-server",
                       "DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/murvane-no-bus"}));
  ASSERT_TRUE(p.WaitUntilStarted()) << p.Stderr();
  for (const char* when : {"the first notice", "the notice after the press"}) {
    SCOPED_TRACE(when);
    // "初期化しました" in a message box captioned "Message"; while the song played the menu
    // would be out of reach and no box would open.
    ChooseNew();
    ASSERT_TRUE(WindowNamed("Message")) << "no message box";
    PressOnPlayerPanel(PLAY_X, BUTTONS_Y);
    EXPECT_EQ(Xdotool("getwindowfocus getwindowname").value_or(""), "Message\n");
    ASSERT_TRUE(Xdotool("key Return"));
    for (int i = 0; i < 50 && WindowNamed("Message"); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(WindowNamed("Message")) << "Return did not reach the message box";
  }
  p.Send(SIGTERM);
  const std::optional<int> status = p.WaitForEnd();
  ASSERT_TRUE(status.has_value()) << p.Stderr();
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << p.Stderr();
}

}  // namespace

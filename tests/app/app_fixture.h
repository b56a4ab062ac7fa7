#pragma once
// The whole shell started offscreen in a fresh current directory, with every message box and
// file dialog answered from a script and recorded.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "app/event_loop.h"
#include "app/file_commands.h"
#include "app/main_window.h"
#include "app/screens/player_panel.h"
#include "app/screens/screens.h"
#include "app/screens/track_panel.h"
#include "app/screens/windows.h"
#include "platform/ui/window_system.h"
#include "song/song.h"
#include "tests/ui/scripted_prompts.h"

class ShellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    old_dir = std::filesystem::current_path();
    dir = std::filesystem::temp_directory_path() /
          ("murvane_shell_" + std::to_string(::getpid()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    std::filesystem::current_path(dir);
    SetPromptHook(ScriptedPromptHook(asked, answers));
    the_song.song_path = "NewData.mrv";  // as the program starts
    ASSERT_EQ(StartMurvane(), 1);
    asked.clear();
  }

  void TearDown() override {
    CloseMurvane();
    SetPromptHook(nullptr);
    std::filesystem::current_path(old_dir);
    std::filesystem::remove_all(dir);
  }

  // The next answers: (answer, chosen path for a file dialog).
  void Answer(std::vector<std::pair<int, std::string>> a) { answers = std::move(a); }
  std::string Path(const char* name) const { return (dir / name).string(); }

  std::filesystem::path old_dir, dir;
  std::vector<Prompt> asked;
  std::vector<std::pair<int, std::string>> answers;
};

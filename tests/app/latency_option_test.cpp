// `--latency MS`: taken out of the arguments wherever it stands, 2 to 200 ms, anything else
// refused with a message that says what it takes; the real program ends with status 2 then.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/latency_option.h"
#include "platform/audio/audio_output.h"

namespace {

// Checks the option at two levels: TakeLatencyOption and ApplyLatencyOption called on argument
// arrays built here, and the whole program run through a shell for its exit status and error text.
// The parameterised tests build argv alike, from strings with a program name in front and a null
// pointer behind, because the call edits both the array and its count. A latency of -1 means that
// nothing was written to it. The default latency is shared by the process, so the test that
// changes it reads it first and writes it back last.
struct Taken {
  std::vector<std::string> args;  // after the program's name
  int latency_ms;                 // -1: left as it was
  std::vector<std::string> rest;
};

class LatencyOptionTaken : public testing::TestWithParam<Taken> {};

TEST_P(LatencyOptionTaken, LeavesTheOtherArgumentsInOrder) {
  const Taken& c = GetParam();
  // Owns the characters argv points into, so it must not change once the pointers are taken.
  std::vector<std::string> storage = {"murvane"};
  storage.insert(storage.end(), c.args.begin(), c.args.end());
  std::vector<char*> argv;
  for (std::string& s : storage)
    argv.push_back(s.data());
  argv.push_back(nullptr);
  // Counted from storage, since argv also holds the closing null and is one longer.
  int argc = static_cast<int>(storage.size());
  int latency = -1;
  EXPECT_EQ(TakeLatencyOption(argc, argv.data(), &latency), "");
  EXPECT_EQ(latency, c.latency_ms);
  // The call has lowered argc: {"--latency", "2", "song.mrv"} goes in with 4 and must come out
  // with 2, which leaves song.mrv alone.
  std::vector<std::string> rest;
  for (int i = 1; i < argc; i++)
    rest.push_back(argv[i]);
  EXPECT_EQ(rest, c.rest);
  // The closing null has to move down with the arguments, as code that walks argv may stop at it.
  EXPECT_EQ(argv[argc], nullptr);
}

// 2 and 200 are the accepted ends of the range. When the option is repeated, both pairs are
// removed and the later value wins.
INSTANTIATE_TEST_SUITE_P(Values, LatencyOptionTaken,
                         testing::Values(Taken{{}, -1, {}}, Taken{{"song.mrv"}, -1, {"song.mrv"}},
                                         Taken{{"--latency", "10"}, 10, {}},
                                         Taken{{"--latency", "2", "song.mrv"}, 2, {"song.mrv"}},
                                         Taken{{"song.mrv", "--latency", "200"}, 200, {"song.mrv"}},
                                         Taken{{"--latency=40", "song.mrv"}, 40, {"song.mrv"}},
                                         Taken{{"--latency", "10", "--latency", "20"}, 20, {}}));

class LatencyOptionRefused : public testing::TestWithParam<std::vector<std::string>> {};

TEST_P(LatencyOptionRefused, SaysWhatItTakesAndKeepsTheLatency) {
  std::vector<std::string> storage = {"murvane"};
  storage.insert(storage.end(), GetParam().begin(), GetParam().end());
  std::vector<char*> argv;
  for (std::string& s : storage)
    argv.push_back(s.data());
  argv.push_back(nullptr);
  int argc = static_cast<int>(storage.size());
  int latency = -1;
  const std::string refused = TakeLatencyOption(argc, argv.data(), &latency);
  EXPECT_NE(refused.find("--latency"), std::string::npos) << refused;
  EXPECT_NE(refused.find("milliseconds"), std::string::npos) << refused;
  // A refused value must not reach the caller's variable, not even clamped.
  EXPECT_EQ(latency, -1);
}

// 1 and 201 lie just outside the range, "10ms" must not be read as 10, and the last case ends
// before any value.
INSTANTIATE_TEST_SUITE_P(Values, LatencyOptionRefused,
                         testing::Values(std::vector<std::string>{"--latency", "1"},
                                         std::vector<std::string>{"--latency", "201"},
                                         std::vector<std::string>{"--latency", "0"},
                                         std::vector<std::string>{"--latency", "-10"},
                                         std::vector<std::string>{"--latency", "abc"},
                                         std::vector<std::string>{"--latency", "10ms"},
                                         std::vector<std::string>{"--latency", ""},
                                         std::vector<std::string>{"--latency="},
                                         std::vector<std::string>{"song.mrv", "--latency"}));

TEST(LatencyOption, ApplyingItSetsTheOutputsDefault) {
  // Arrays rather than literals, because argv needs writable characters.
  char name[] = "murvane", option[] = "--latency", value[] = "25";
  char* argv[] = {name, option, value, nullptr};
  int argc = 3;
  const int before = DefaultAudioLatencyMs();
  ASSERT_TRUE(ApplyLatencyOption(argc, argv));
  EXPECT_EQ(DefaultAudioLatencyMs(), 25);
  EXPECT_EQ(argc, 1);
  SetDefaultAudioLatencyMs(before);
}

// The program itself: a bad value ends it at once with status 2 and the message; a good one
// starts it (and the start-up test's variable closes it again).
struct ProgramRun {
  // -1 if the folder or pipe could not be made or the shell did not exit normally.
  int status;
  std::string stderr_text;
};

// Its recovery folder is a fresh one, never the user's.
ProgramRun RunProgram(const std::string& arguments) {
  // mkdtemp writes the chosen name over the X's, so this must be a writable array.
  char state[] = "/tmp/murvane-latency-XXXXXX";
  if (!mkdtemp(state)) return {-1, "no temporary folder"};
  // The order of the redirections matters: stderr is first sent to the pipe, then stdout alone to
  // /dev/null. The arguments stay unquoted so that the shell splits "--latency 500" in two.
  const std::string command = "XDG_STATE_HOME=" + std::string(state) +
                              " QT_QPA_PLATFORM=offscreen MURVANE_QUIT_AFTER_START=1 timeout 60 '" +
                              std::string(MURVANE_PROGRAM) + "' " + arguments + " 2>&1 >/dev/null";
  ProgramRun run{-1, ""};
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return run;
  char buffer[512];
  // Read to the end before pclose, which waits for the command; longer lines arrive in pieces and
  // are joined.
  while (fgets(buffer, sizeof buffer, pipe))
    run.stderr_text += buffer;
  const int status = pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::filesystem::remove_all(state);
  return run;
}

TEST(LatencyOption, TheProgramRefusesABadValueWithAClearMessage) {
  const ProgramRun run = RunProgram("--latency 500");
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.stderr_text.find("--latency takes a whole number of milliseconds from 2 to 200"),
            std::string::npos)
      << run.stderr_text;
}

TEST(LatencyOption, TheProgramStartsWithAGoodValue) {
  const ProgramRun run = RunProgram("--latency 20");
  EXPECT_EQ(run.status, 0) << run.stderr_text;
  // Other output on stderr is tolerated; only a mention of the option fails.
  EXPECT_EQ(run.stderr_text.find("--latency"), std::string::npos) << run.stderr_text;
}

}  // namespace

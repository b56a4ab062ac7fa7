// The underrun reporter's lines on stderr: one per burst of underruns the output noted and one
// per latency step-up, and none when a reopen only puts the earlier totals back (the sound
// output reopened after an export carries its underruns and step-ups over).

#include "platform/audio/underrun_reporter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio/output_status.h"

namespace {

// Long enough for the reporter's polls (every 100 ms) to end a burst (500 ms without one).
void WaitForBurstEnd() {
  std::this_thread::sleep_for(std::chrono::milliseconds(900));
}

// The reporter's thread takes what was noted so far when it starts.
void WaitForBaseline() {
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  return lines;
}

// What the output does on a reopen: its status starts again, then the totals of the output
// before it are put back.
void Reopen(const OutputStatus& before) {
  ResetOutputStatus("pulse", "test", 48000, 480, before.asked_latency_ms);
  CarryOverOutputStatus(before);
}

TEST(UnderrunReporter, TellsWhatTheOutputNotedAndNotTheTotalsAReopenPutsBack) {
  ResetOutputStatus("pulse", "test", 48000, 480, 10);
  testing::internal::CaptureStderr();
  StartUnderrunReporter();
  WaitForBaseline();
  for (int i = 0; i < 4; ++i)
    NoteOutputUnderrun();
  NoteLatencyStep(20);
  WaitForBurstEnd();
  const OutputStatus suspended = CurrentOutputStatus();
  ASSERT_EQ(suspended.underruns, 4);
  ASSERT_EQ(suspended.latency_steps, 1);

  // The reopen after an export: the output closes (and its reporter with it), opens again
  // (its status starts again, its reporter starts), then the earlier totals are put back.
  StopUnderrunReporter();
  ResetOutputStatus("pulse", "test", 48000, 480, suspended.asked_latency_ms);
  StartUnderrunReporter();
  WaitForBaseline();
  CarryOverOutputStatus(suspended);
  WaitForBurstEnd();
  // A reopen that finds its reporter running (a reconnect) is no burst either.
  Reopen(suspended);
  WaitForBurstEnd();
  EXPECT_EQ(CurrentOutputStatus().underruns, 4);

  NoteOutputUnderrun();
  NoteOutputUnderrun();
  WaitForBurstEnd();
  StopUnderrunReporter();
  const std::vector<std::string> lines = Lines(testing::internal::GetCapturedStderr());
  ASSERT_EQ(lines.size(), 3u) << testing::PrintToString(lines);
  // The step-up is told at once, the burst once it has ended.
  EXPECT_EQ(lines[0], "audio underrun: repeated underruns; latency raised to 20 ms");
  EXPECT_EQ(lines[1].rfind("audio underrun: 4 in ", 0), 0u) << lines[1];
  EXPECT_NE(lines[1].find("(4 since start) on pulse"), std::string::npos) << lines[1];
  EXPECT_EQ(lines[2].rfind("audio underrun: 2 in ", 0), 0u) << lines[2];
  EXPECT_NE(lines[2].find("(6 since start)"), std::string::npos) << lines[2];
}

}  // namespace

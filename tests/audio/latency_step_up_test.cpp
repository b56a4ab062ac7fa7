// When repeated underruns raise the latency: three within 10 s, counted afresh after a step;
// each step doubles the latency up to the limit.

#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>
#include <vector>

#include "platform/audio/latency_step_up.h"

namespace {

struct StepCase {
  const char* what;
  std::vector<double> seconds;  // when the underruns came
  std::vector<bool> steps;      // whether each asked for a step
};

// What a case's listing shows (gtest prints the parameter beside the name).
void PrintTo(const StepCase& c, std::ostream* out) {
  *out << c.what;
}

class LatencyStepUpCases : public testing::TestWithParam<StepCase> {};

TEST_P(LatencyStepUpCases, StepsOnlyOnTheThirdUnderrunWithinTenSeconds) {
  const StepCase& c = GetParam();
  LatencyStepUp step_up;
  std::vector<bool> got;
  for (double s : c.seconds)
    got.push_back(step_up.NoteUnderrun(static_cast<int64_t>(s * 1e6)));
  EXPECT_EQ(got, c.steps) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Bursts, LatencyStepUpCases,
    testing::Values(StepCase{"two are not enough", {0, 1}, {false, false}},
                    StepCase{"three close together", {0, 0.1, 0.2}, {false, false, true}},
                    StepCase{"exactly ten seconds", {0, 5, 10}, {false, false, true}},
                    StepCase{"spread over more than ten", {0, 6, 10.5}, {false, false, false}},
                    StepCase{"the window slides", {0, 6, 10.5, 12}, {false, false, false, true}},
                    StepCase{"a step needs three new ones",
                             {0, 1, 2, 3, 4, 5},
                             {false, false, true, false, false, true}},
                    StepCase{"a lone one long after", {0, 1, 2, 100}, {false, false, true, false}}),
    // Each case named after what it shows ("three close together": ThreeCloseTogether), not
    // after the bytes of its parameter.
    [](const testing::TestParamInfo<StepCase>& info) {
      std::string name;
      bool capital = true;
      for (const char* c = info.param.what; *c; c++) {
        if (!std::isalnum(static_cast<unsigned char>(*c))) {
          capital = true;
          continue;
        }
        name += capital ? char(std::toupper(static_cast<unsigned char>(*c))) : *c;
        capital = false;
      }
      return name;
    });

TEST(LatencyStepUp, EachStepDoublesUpToTheLimit) {
  const int steps[][2] = {{10, 20},   {20, 40},   {40, 80},   {80, 160}, {99, 198},
                          {100, 200}, {150, 200}, {200, 200}, {2, 4},    {5, 10}};
  for (const auto& s : steps)
    EXPECT_EQ(LatencyStepUp::NextLatencyMs(s[0]), s[1]) << s[0];
}

}  // namespace

namespace {

// After a minute without an underrun (and a minute after the last step) one step back down,
// half the latency but never under the one asked; an underrun starts the minute again.
TEST(LatencyStepUp, AQuietMinuteStepsBackDownToTheLatencyAsked) {
  constexpr int64_t S = 1'000'000;
  LatencyStepUp step_up;
  step_up.Restart(0);
  EXPECT_FALSE(step_up.StepDownDue(100 * S, 10, 10)) << "nothing to come down from";
  for (int64_t t : {1, 2, 3})
    step_up.NoteUnderrun(t * S);  // the third asks for 20 ms
  EXPECT_FALSE(step_up.StepDownDue(62 * S, 20, 10));
  EXPECT_TRUE(step_up.StepDownDue(63 * S, 20, 10));
  EXPECT_EQ(LatencyStepUp::LowerLatencyMs(20, 10), 10);
  // From 80 ms: 40 at once, 20 a minute later, then 10 (asked 10), and a fresh underrun waits.
  LatencyStepUp high;
  high.Restart(0);
  EXPECT_TRUE(high.StepDownDue(60 * S, 80, 10));
  EXPECT_EQ(LatencyStepUp::LowerLatencyMs(80, 10), 40);
  EXPECT_FALSE(high.StepDownDue(119 * S, 40, 10));
  high.NoteUnderrun(110 * S);
  EXPECT_FALSE(high.StepDownDue(169 * S, 40, 10));
  EXPECT_TRUE(high.StepDownDue(170 * S, 40, 10));
  EXPECT_EQ(LatencyStepUp::LowerLatencyMs(40, 30), 30);  // never under the latency asked
  EXPECT_EQ(LatencyStepUp::LowerLatencyMs(5, 2), 2);
}

}  // namespace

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

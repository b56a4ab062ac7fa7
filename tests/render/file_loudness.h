#pragma once
// The loudness and true peak of decoded samples as a user of libebur128 would measure them:
// one state for both figures, the whole signal at once. The tests that include this link
// PkgConfig::EBUR128.

#include <ebur128.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "player/loudness_meter.h"

namespace export_test {

// libebur128 as a user of the library would call it: one state for both figures, the whole
// signal at once.
inline Loudness LoudnessOfSamples(const std::vector<int16_t>& samples, int rate) {
  ebur128_state* st = ebur128_init(2, unsigned(rate), EBUR128_MODE_I | EBUR128_MODE_TRUE_PEAK);
  ebur128_add_frames_short(st, samples.data(), samples.size() / 2);
  Loudness out;
  ebur128_loudness_global(st, &out.integrated_lufs);
  double left = 0, right = 0;
  ebur128_true_peak(st, 0, &left);
  ebur128_true_peak(st, 1, &right);
  out.true_peak_dbtp =
      std::max(left, right) > 0 ? 20 * std::log10(std::max(left, right)) : -HUGE_VAL;
  out.measured = true;
  ebur128_destroy(&st);
  return out;
}

}  // namespace export_test

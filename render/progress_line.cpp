/*
 * Limits how often render progress reaches the stream. Update compares the clock with the start
 * and with the last print, and Print writes the line and records whether it still needs a newline.
 * Finish supplies that newline, so it belongs after the last Update.
 */
#include "render/progress_line.h"

#include <utility>

namespace {

constexpr double SHOW_AFTER_SECONDS = 1.0;
constexpr double IN_PLACE_INTERVAL_SECONDS = 0.2;
constexpr double PLAIN_LINE_INTERVAL_SECONDS = 5.0;

}  // namespace

void FormatDuration(uint64_t frames, int rate, char* text, size_t size) {
  const uint64_t seconds = rate > 0 ? frames / uint64_t(rate) : 0;
  std::snprintf(text, size, "%llu:%02llu", static_cast<unsigned long long>(seconds / 60),
                static_cast<unsigned long long>(seconds % 60));
}

// start_ is set by calling the member now_, so now_ must stay declared before start_.
ProgressLine::ProgressLine(std::FILE* out, int rate, std::function<double()> now,
                           ProgressStyle style)
    : out_(out), rate_(rate), now_(std::move(now)), style_(style), start_(now_()) {}

void ProgressLine::Update(uint64_t done, uint64_t total) {
  const double t = now_();
  if (t - start_ < SHOW_AFTER_SECONDS) return;
  const double interval =
      style_ == ProgressStyle::IN_PLACE ? IN_PLACE_INTERVAL_SECONDS : PLAIN_LINE_INTERVAL_SECONDS;
  // The end is always shown once a line was, so the last word is 100%.
  if (shown_ && t - last_print_ < interval && done < total) return;
  last_print_ = t;
  Print(done, total);
}

void ProgressLine::Finish() {
  if (!line_open_) return;
  std::fputc('\n', out_);
  std::fflush(out_);
  line_open_ = false;
}

void ProgressLine::Print(uint64_t done, uint64_t total) {
  char done_text[32], total_text[32];
  FormatDuration(done, rate_, done_text, sizeof done_text);
  FormatDuration(total, rate_, total_text, sizeof total_text);
  // Rounds down, so 100% appears only once done reaches total; a total of 0 counts as finished and
  // avoids the division.
  const unsigned percent = total > 0 ? unsigned(done * 100 / total) : 100;
  const bool in_place = style_ == ProgressStyle::IN_PLACE;
  std::fprintf(out_, "%smurvane-render: rendering %3u%% (%s of %s)%s", in_place ? "\r" : "",
               percent, done_text, total_text, in_place ? "" : "\n");
  std::fflush(out_);
  shown_ = true;
  // A plain line already carries its newline, so Finish then adds nothing.
  line_open_ = in_place;
}

#include "render/progress_line.h"

#include <utility>

namespace {

constexpr double SHOW_AFTER_SECONDS = 1.0;
constexpr double PRINT_INTERVAL_SECONDS = 0.2;

}  // namespace

void FormatDuration(uint64_t frames, int rate, char* text, size_t size) {
  const uint64_t seconds = rate > 0 ? frames / uint64_t(rate) : 0;
  std::snprintf(text, size, "%llu:%02llu", static_cast<unsigned long long>(seconds / 60),
                static_cast<unsigned long long>(seconds % 60));
}

ProgressLine::ProgressLine(std::FILE* out, int rate, std::function<double()> now)
    : out_(out), rate_(rate), now_(std::move(now)), start_(now_()) {}

void ProgressLine::Update(uint64_t done, uint64_t total) {
  const double t = now_();
  if (t - start_ < SHOW_AFTER_SECONDS) return;
  if (shown_ && t - last_print_ < PRINT_INTERVAL_SECONDS && done < total) return;
  last_print_ = t;
  Print(done, total);
}

void ProgressLine::Finish() {
  if (!shown_) return;
  std::fputc('\n', out_);
  std::fflush(out_);
  shown_ = false;
}

void ProgressLine::Print(uint64_t done, uint64_t total) {
  char done_text[32], total_text[32];
  FormatDuration(done, rate_, done_text, sizeof done_text);
  FormatDuration(total, rate_, total_text, sizeof total_text);
  const unsigned percent = total > 0 ? unsigned(done * 100 / total) : 100;
  std::fprintf(out_, "\rmurvane-render: rendering %3u%% (%s of %s)", percent, done_text,
               total_text);
  std::fflush(out_);
  shown_ = true;
}

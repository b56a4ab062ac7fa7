#pragma once
// The progress of a render on stderr, shown only once a render has taken a second, so that
// short renders print nothing. On a terminal it is one line rewritten in place a few times a
// second and ended with a newline; anywhere else (a log, a pipe) it is a plain line every few
// seconds, so that what collects it holds whole lines and not hundreds of rewrites.

#include <cstdint>
#include <cstdio>
#include <functional>

enum class ProgressStyle {
  IN_PLACE,    // a terminal: "\r" and the line again
  PLAIN_LINES  // one line with its newline now and then
};

class ProgressLine {
 public:
  // `now` gives seconds on a steady clock.
  ProgressLine(std::FILE* out, int rate, std::function<double()> now,
               ProgressStyle style = ProgressStyle::IN_PLACE);

  // `done` of `total` frames rendered.
  void Update(uint64_t done, uint64_t total);
  // Ends the line if one was shown.
  void Finish();

 private:
  void Print(uint64_t done, uint64_t total);

  std::FILE* out_;
  int rate_;
  std::function<double()> now_;
  ProgressStyle style_;
  double start_;
  double last_print_ = -1;
  bool shown_ = false;
  bool line_open_ = false;  // an in-place line waits for its newline
};

// Minutes and seconds of `frames` at `rate`, as "3:07".
void FormatDuration(uint64_t frames, int rate, char* text, size_t size);
